/*
 * Gives each test a folder of its own and reads or writes whole files in binary, so that line ends
 * stay as they are.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <zlib.h>

namespace tallyrin::testing {

TempDir::TempDir()
{
    static std::atomic<int> counter { 0 };
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The counter keeps the names apart within one process, the random number between
        // processes.
        auto candidate = base / ("tallyrin-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        // False means the name is already taken, so the next attempt draws another; other failures
        // throw from here.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string readGzipFile(const std::string& path)
{
    gzFile in = gzopen(path.c_str(), "rb");
    std::string out;
    if (!in)
        return out;
    char buffer[1 << 16];
    // gzread gives the bytes unpacked, 0 at the end and a negative number on an error.
    for (int got; (got = gzread(in, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    gzclose(in);
    return out;
}

} // namespace tallyrin::testing
