/*
 * Forks a child for each of two cases, with the limit signal ignored and with its default action,
 * and lets it write past a small file-size limit. The parent judges by how the child ended: an
 * exit code, or death by SIGXFSZ.
 */
#include "platform/file_size_signal.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// A write past the file-size limit fails with EFBIG in a process that ignores
// the signal, where it ended the process before.
TEST(FileSizeSignal, AWritePastTheLimitFailsInsteadOfEndingTheProcess)
{
    tallyrin::testing::TempDir dir;
    const std::string file = (dir.path() / "groot.bin").string();
    for (const bool ignored : { false, true }) {
        SCOPED_TRACE(ignored ? "ignored" : "default");
        // Limit and signal setting belong to the child process, so neither reaches the test
        // program or the next round.
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            if (ignored)
                tallyrin::filesize::ignoreLimitSignal();
            // A block of 8192 bytes against 4096: the first write returns 4096, and the second
            // starts at the limit and has no room left.
            const rlimit limit { 4096, 4096 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const std::string block(8192, 'x');
            const ssize_t first = ::write(fd, block.data(), block.size()); // cut at the limit
            const ssize_t second = ::write(fd, block.data(), block.size());
            ::_exit(first == 4096 && second == -1 && errno == EFBIG ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (ignored) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        }
    }
}
