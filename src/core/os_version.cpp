/*
 * Works out the system's name, version numbers and build text once, and answers the static getters
 * from that shared instance. The first getter call reads the kernel release and the os-release
 * file; fromOsRelease turns them into a "Version … (Build …)" text, and fromVersionText takes that
 * text apart, so both ways in share one parser. What cannot be read falls back to a default
 * instead of an error.
 */
#include "core/os_version.h"

#include "core/string_helpers.h"
#include "core/text_value.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace tallyrin {

namespace {

// Gives at least one part, even for empty text, so callers may use element 0 unchecked. The parts
// are views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The value of KEY=value in an os-release text, quotes removed.
std::string osReleaseValue(std::string_view content, std::string_view key)
{
    for (std::string_view line : split(content, '\n')) {
        line = trimmed(line);
        // The size test keeps line[key.size()] in range. The "=" must follow the key directly, so
        // the key NAME does not match a line starting with NAMES=.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
            continue;
        std::string_view value = line.substr(key.size() + 1);
        // Without the size test a value of one lone quote would count as both opening and closing
        // quote.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return {};
}

std::string readTextFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

AXOSVersion AXOSVersion::fromVersionText(std::string_view text, std::string systemName)
{
    AXOSVersion v;
    v.pSystemName = std::move(systemName);
    // "Version 13.4.1 (a) (Build 22F770820d)" splits into "Version 13.4.1 ", "a) " and "Build
    // 22F770820d)".
    const std::vector<std::string_view> parts = split(text, '(');

    // The first part gives "Version 13", "4" and "1 ": major is the second word of the first
    // piece, minor the second piece, and the third is not used.
    const std::vector<std::string_view> pieces = split(parts[0], '.');
    const std::vector<std::string_view> words = split(pieces[0], ' ');
    if (words.size() >= 2)
        v.pMajorVersion = core::leadingWholeNumber(words[1]);
    if (pieces.size() >= 2)
        v.pMinorVersion = core::leadingWholeNumber(trimmed(pieces[1]));

    std::string_view build = parts.size() >= 2 ? trimmed(parts[1]) : std::string_view();
    // A single character in brackets, such as "a)", is not the build; with three parts the build
    // is in the last one.
    if (build.size() == 2 && build.back() == ')' && parts.size() == 3)
        build = parts[2];
    // Drops the closing bracket. remove_suffix on an empty view is undefined, hence the test.
    if (!build.empty())
        build.remove_suffix(1);
    const std::vector<std::string_view> buildWords = split(build, ' ');
    v.pBuildPhase = buildWords.size() >= 2 ? std::string(buildWords[1]) : std::string("0");
    return v;
}

AXOSVersion AXOSVersion::fromOsRelease(std::string_view osRelease, std::string_view kernelRelease)
{
    std::string name = osReleaseValue(osRelease, "NAME");
    if (name.empty())
        name = "Linux";
    // VERSION_ID is optional in os-release, and rolling distributions may leave it out.
    std::string version = osReleaseValue(osRelease, "VERSION_ID");
    if (version.empty())
        version = std::string(kernelRelease);
    // An empty build would be parsed as an empty second word, not as "0", so the default is filled
    // in here.
    const std::string build = kernelRelease.empty() ? std::string("0") : std::string(kernelRelease);
    return fromVersionText("Version " + version + " (Build " + build + ")", std::move(name));
}

std::string AXOSVersion::versionString() const
{
    return pSystemName + " " + std::to_string(pMajorVersion) + "." + std::to_string(pMinorVersion) + " (" + pBuildPhase
        + ")";
}

const AXOSVersion& AXOSVersion::sharedInstance()
{
    // C++ runs this initialiser once, and threads that arrive during the first call wait for it.
    static const AXOSVersion instance = [] {
        struct utsname info { };
        std::string kernel;
        if (uname(&info) == 0)
            kernel = info.release;
        std::string osRelease = readTextFile("/etc/os-release");
        if (osRelease.empty())
            osRelease = readTextFile("/usr/lib/os-release");
        return fromOsRelease(osRelease, kernel);
    }();
    return instance;
}

std::int64_t AXOSVersion::MajorVersion()
{
    return sharedInstance().pMajorVersion;
}

std::int64_t AXOSVersion::MinorVersion()
{
    return sharedInstance().pMinorVersion;
}

std::string AXOSVersion::BuildVersion()
{
    return sharedInstance().pBuildPhase;
}

std::string AXOSVersion::VersionString()
{
    return sharedInstance().versionString();
}

} // namespace tallyrin
