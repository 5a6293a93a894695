#pragma once

#include <filesystem>
#include <string>

namespace tallyrin::testing {

// A fresh folder under the system temp folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Writes text to a file, replacing it.
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
// The unpacked content of a gzip file; empty when it cannot be read.
std::string readGzipFile(const std::string& path);

} // namespace tallyrin::testing
