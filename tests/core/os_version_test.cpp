/*
 * Checks AXOSVersion, which turns a version text or the contents of os-release into a name, two
 * numbers and a build, and prints them as one line. The first two tests feed it fixed texts, so
 * they give the same result on any machine. The last one compares the shared values with what
 * uname reports for the running system.
 */
#include "core/os_version.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

namespace tallyrin {
namespace {

// One version text with the parts expected from it; line is the printed form with the name macOS
// in front.
struct VersionCase {
    const char* text;
    std::int64_t major;
    std::int64_t minor;
    const char* build;
    const char* line;
};

TEST(OsVersion, ReadsVersionTexts)
{
    // The third number is dropped, so 10.15.7 prints as 10.15. With two bracketed parts, the build
    // comes from the last one and (a) is skipped. "(Build )" has a blank but nothing after it,
    // which gives an empty build and not 0.
    const VersionCase cases[] = {
        { "Version 10.15.7 (Build 19H2)", 10, 15, "19H2", "macOS 10.15 (19H2)" },
        { "Version 13.4.1 (a) (Build 22F770820d)", 13, 4, "22F770820d", "macOS 13.4 (22F770820d)" },
        { "Version 14.0 (Build 23A344)", 14, 0, "23A344", "macOS 14.0 (23A344)" },
        // A build part without a blank has no identifier.
        { "Version 10.15.7 (19H2)", 10, 15, "0", "macOS 10.15 (0)" },
        // Missing pieces read as 0.
        { "Version 12 (Build 6.1.0-18-amd64)", 12, 0, "6.1.0-18-amd64", "macOS 12.0 (6.1.0-18-amd64)" },
        { "", 0, 0, "0", "macOS 0.0 (0)" },
        { "Version", 0, 0, "0", "macOS 0.0 (0)" },
        { "Version x.y (Build )", 0, 0, "", "macOS 0.0 ()" },
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.text);
        const AXOSVersion v = AXOSVersion::fromVersionText(c.text, "macOS");
        EXPECT_EQ(v.pMajorVersion, c.major);
        EXPECT_EQ(v.pMinorVersion, c.minor);
        EXPECT_EQ(v.pBuildPhase, c.build);
        EXPECT_EQ(v.versionString(), c.line);
    }
}

TEST(OsVersion, ReadsThisKindOfSystemFromOsRelease)
{
    // The name comes from NAME without its quotes, not from PRETTY_NAME, which would bring
    // (bookworm) into the line. A VERSION_ID without a dot gets minor 0.
    const AXOSVersion debian = AXOSVersion::fromOsRelease(
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
        "6.1.0-18-amd64");
    EXPECT_EQ(debian.versionString(), "Debian GNU/Linux 12.0 (6.1.0-18-amd64)");

    // The minor version is read as a number, so 22.04 prints as 22.4. NAME may also come without
    // quotes.
    const AXOSVersion ubuntu = AXOSVersion::fromOsRelease("NAME=Ubuntu\nVERSION_ID=\"22.04\"\n", "5.15.0-91-generic");
    EXPECT_EQ(ubuntu.versionString(), "Ubuntu 22.4 (5.15.0-91-generic)");

    // Without a version (rolling releases) the kernel release gives the numbers.
    const AXOSVersion rolling = AXOSVersion::fromOsRelease("NAME=\"Arch Linux\"\n", "6.7.4-arch1-1");
    EXPECT_EQ(rolling.versionString(), "Arch Linux 6.7 (6.7.4-arch1-1)");

    // With nothing to read, the name falls back to Linux and the numbers and build to 0.
    const AXOSVersion unknown = AXOSVersion::fromOsRelease("", "");
    EXPECT_EQ(unknown.versionString(), "Linux 0.0 (0)");
}

TEST(OsVersion, SharedValuesDescribeThisMachine)
{
    struct utsname info { };
    ASSERT_EQ(uname(&info), 0);
    EXPECT_EQ(AXOSVersion::BuildVersion(), info.release);
    const std::string line = AXOSVersion::VersionString();
    // The system name differs per machine, so only the end of the line is compared.
    const std::string tail = " " + std::to_string(AXOSVersion::MajorVersion()) + "."
        + std::to_string(AXOSVersion::MinorVersion()) + " (" + info.release + ")";
    // Both sizes are unsigned: if the line were shorter than the tail, the subtraction below would
    // wrap around. Being strictly longer also means that there is a name in front.
    ASSERT_GT(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    EXPECT_EQ(AXOSVersion::VersionString(), line);
}

} // namespace
} // namespace tallyrin
