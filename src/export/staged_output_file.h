#pragma once

// An output file written beside its final name and renamed onto it when
// complete. Dropped without commit(), the partial file is removed and a file
// already at the final name stays as it was. The partial file is locked while
// it is written; one of the same target that no process holds (an export that
// was cut off) is removed by the next export.

#include "platform/result.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace tallyrin::exports {

// The folder for the temporary files of a run (a content document, table
// files, an archive or workbook being written): this process's run folder
// (run_folder.h) in `preferred` when that is an existing folder, else in the
// system's temporary folder. Only the finished output goes beside its target.
std::filesystem::path workFolder(const std::filesystem::path& preferred);

// Fails at once, as writing the output would, when no file can be made
// beside the target (a missing folder, no rights), so that a long run does
// not find out at its end. Leaves nothing behind.
Status checkTargetFolder(const std::filesystem::path& target);

// A write that failed for want of room (a full disk) told as such, naming the
// output: "Kan \"<target>\" niet opslaan: de schijf is vol (...)", and the
// folder that is full when the failed file is one of the export's temporary
// files away from the target. Other failures, and messages that already name
// the target and say why, are left as they are.
Status namedWhenOutOfRoom(Status status, const std::filesystem::path& target);

class StagedOutputFile {
public:
    static Result<StagedOutputFile> create(const std::filesystem::path& target);

    StagedOutputFile(StagedOutputFile&& other) noexcept;
    StagedOutputFile& operator=(StagedOutputFile&&) = delete;
    StagedOutputFile(const StagedOutputFile&) = delete;
    StagedOutputFile& operator=(const StagedOutputFile&) = delete;
    ~StagedOutputFile();

    Status write(std::string_view bytes);
    // Overwrites bytes already written, from `offset` on, and goes back to the end.
    Status overwrite(std::uint64_t offset, std::string_view bytes);
    std::uint64_t size() const { return m_size; }
    // Flushes and closes (both checked), then renames the file onto the target.
    Status commit();

    const std::filesystem::path& stagedPath() const { return m_staged; }
    const std::filesystem::path& target() const { return m_target; }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    StagedOutputFile(std::filesystem::path target, std::filesystem::path staged, std::FILE* file);
    Error ioError(std::string_view what) const;

    std::filesystem::path m_target;
    std::filesystem::path m_staged;
    std::unique_ptr<std::FILE, Closer> m_file;
    std::unique_ptr<char[]> m_buffer;
    std::uint64_t m_size = 0;
    bool m_committed = false;
};

} // namespace tallyrin::exports
