#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyrin {

// The operating-system version, read once per run: major and minor number, a
// build identifier and one line of text for the error report header.
class AXOSVersion {
public:
    static std::int64_t MajorVersion();
    static std::int64_t MinorVersion();
    static std::string BuildVersion();
    // System name, " ", major, ".", minor, " (", build, ")".
    static std::string VersionString();

    // Reads a version text shaped like "Version 13.4.1 (a) (Build 22F770820d)".
    // Missing pieces give 0 for a number and "0" for the build.
    static AXOSVersion fromVersionText(std::string_view text, std::string systemName);
    // This system from the contents of /etc/os-release and the kernel release:
    // the name is NAME, the numbers come from VERSION_ID (else the kernel
    // release) and the build is the kernel release.
    static AXOSVersion fromOsRelease(std::string_view osRelease, std::string_view kernelRelease);

    std::string versionString() const;

    std::int64_t pMajorVersion = 0;
    std::int64_t pMinorVersion = 0;
    std::string pBuildPhase = "0";
    std::string pSystemName;

private:
    static const AXOSVersion& sharedInstance();
};

} // namespace tallyrin
