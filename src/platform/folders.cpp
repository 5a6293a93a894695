/*
 * Finds the folders a program uses on a Linux system and keeps file names made from text inside a
 * given folder. Each lookup that needs the environment or the program's place takes them as
 * arguments in a "For" function, and a short companion passes in those of the running process. The
 * data, configuration and user-dirs lookups go through baseFolder, so they share the rule that a
 * relative variable counts as not set. Only dataFolderFor changes the file system. isInside
 * decides both whether the program runs from its build tree and whether fileInFolder may hand out
 * a path.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace tallyrin::folders {

namespace fs = std::filesystem;

namespace {

// Asks the password database for the home of the real user id. sysconf gives -1 when the system
// names no limit, and the buffer is then 16384 bytes.
std::optional<std::string> passwordHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // A user without an entry gives return value 0 with found still null, so both have to be
    // tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::nullopt;
    // pw_dir points into buffer, which goes away on return, so the text is copied.
    return std::string(found->pw_dir);
}

// An absolute folder from the environment, or nullopt.
std::optional<fs::path> absoluteFromEnvironment(const Environment& environment, const std::string& name)
{
    auto value = environment(name);
    if (!value || value->empty())
        return std::nullopt;
    fs::path path(*value);
    // A relative value would depend on the working directory, so it is dropped: XDG_DATA_HOME=data
    // has the same effect as no variable at all.
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

// A HOME that is empty or relative gives nullopt, as a missing one does.
std::optional<fs::path> homeFolder(const Environment& environment)
{
    return absoluteFromEnvironment(environment, "HOME");
}

// An XDG base folder: the variable when absolute, else home / fallback.
Result<fs::path> baseFolder(const Environment& environment, const std::string& variable, const char* fallback)
{
    if (auto value = absoluteFromEnvironment(environment, variable))
        return *value;
    if (auto home = homeFolder(environment))
        return *home / fallback;
    return Error::make(ErrorKind::Io, "no home folder known (HOME is not set)");
}

// With an error code in place of exceptions, a folder that cannot be examined simply counts as
// absent.
bool isFolder(const fs::path& path)
{
    std::error_code ec;
    return path.is_absolute() && fs::is_directory(path, ec);
}

// "$HOME/Documenten" or "${HOME}/Documenten" as user-dirs.dirs writes them.
std::optional<fs::path> expandHome(std::string value, const Environment& environment)
{
    // Neither prefix is the start of the other, so their order does not matter.
    for (const char* prefix : { "${HOME}", "$HOME" }) {
        std::string_view p(prefix);
        if (value.starts_with(p)) {
            auto home = homeFolder(environment);
            if (!home)
                return std::nullopt;
            std::string rest = value.substr(p.size());
            // The slashes must go because path's operator/ drops its left side when the right side
            // is absolute. With home /home/u, "$HOME/Docs" leaves "/Docs", then "Docs", and gives
            // /home/u/Docs.
            while (!rest.empty() && rest.front() == '/')
                rest.erase(0, 1);
            return rest.empty() ? *home : *home / rest;
        }
    }
    // Text without a prefix comes back as it is, even when relative; both uses in
    // documentsFolderFor pass the result to isFolder, which refuses relative paths.
    return fs::path(value);
}

// XDG_DOCUMENTS_DIR from the user's user-dirs.dirs.
std::optional<fs::path> documentsFromUserDirs(const Environment& environment)
{
    auto config = baseFolder(environment, "XDG_CONFIG_HOME", ".config");
    if (!config)
        return std::nullopt;
    std::ifstream in(config.value() / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    // A file that could not be opened yields no lines and so ends in nullopt. The first line with
    // the key decides; later ones are not read.
    while (std::getline(in, line)) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        // Trailing blanks and a carriage return go first, so that a closing quote is the last
        // character when the quotes are tested.
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        // The size test keeps a single quote character from serving as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return expandHome(value, environment);
    }
    return std::nullopt;
}

// An existing data folder that other users may read or enter is limited to
// its user, with a note on standard error (the program's log) saying so.
void limitToOwner(const fs::path& folder)
{
    struct stat info { };
    // 077 masks the rights of group and others: 0750 leaves 050 and is limited, 0700 leaves 0 and
    // is left alone. A folder that cannot be examined is left alone too.
    if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & 077) == 0)
        return;
    char mode[8];
    // The mask 07777 leaves at most four octal digits, which fit in mode with their closing zero.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    // A failing chmod is only reported; dataFolderFor goes on to return the folder all the same.
    if (::chmod(folder.c_str(), 0700) == 0) {
        std::fprintf(stderr,
            "Tallyrin: de datamap %s had de rechten %s; die zijn nu 0700 (alleen de eigen gebruiker).\n",
            folder.c_str(), mode);
    } else {
        std::fprintf(stderr,
            "Tallyrin: de datamap %s heeft de rechten %s en kan niet tot de eigen gebruiker beperkt worden: %s\n",
            folder.c_str(), mode, std::strerror(errno));
    }
}

} // namespace

Environment processEnvironment()
{
    // The lambda holds no state and reads the environment at each call, so later changes to it are
    // seen.
    return [](const std::string& name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name.c_str()))
            return std::string(value);
        // Reached only when HOME is not set at all; a HOME set to nothing has already been
        // returned as an empty string.
        if (name == "HOME")
            return passwordHome();
        return std::nullopt;
    };
}

fs::path programFolder()
{
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // The empty path stands for "unknown"; dataFolderFor and resourcesFolderFor both test for it.
    return ec ? fs::path() : program.parent_path();
}

// The location file goes before the environment. Once it exists, trouble with it is an error and
// not a reason to fall back on the XDG folder, so data does not quietly land somewhere else.
Result<fs::path> dataFolderFor(const fs::path& programFolder, const Environment& environment)
{
    fs::path folder;
    std::error_code ec;
    const fs::path locationFile = programFolder / kLocationFileName;
    // symlink_status does not follow links, so a dangling link named lokatie.ini counts as present
    // and ends in the read error below.
    if (!programFolder.empty() && fs::exists(fs::symlink_status(locationFile, ec))) {
        std::ifstream in(locationFile, std::ios::binary);
        std::string content;
        if (in && fs::is_regular_file(locationFile, ec))
            std::getline(in, content);
        // An empty file sets eof as well as the failure flag and passes here; it gets the "names
        // no folder" error instead.
        if (!in && !in.eof())
            return Error::make(ErrorKind::Io, "cannot read the file", locationFile.string());
        // getline removes the line feed but, in binary mode, leaves the carriage return of a
        // Windows line end: "data\r" becomes "data".
        content = content.substr(0, content.find_first_of("\r\n"));
        if (content.empty())
            return Error::make(ErrorKind::Invalid, "the file names no folder", locationFile.string());
        folder = fs::path(content);
        // With the program in /opt/app, a first line "data" gives /opt/app/data.
        if (folder.is_relative())
            folder = programFolder / folder;
    } else {
        auto base = baseFolder(environment, "XDG_DATA_HOME", ".local/share");
        if (!base)
            return base.error();
        folder = base.value() / kDataFolderName;
    }

    if (fs::is_directory(folder, ec)) {
        limitToOwner(folder);
        return folder;
    }
    // Missing parents are made as well. The permissions set afterwards apply to the last folder
    // alone; the parents keep the mode they were created with.
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        return Error::make(
            ErrorKind::Io, "cannot create the data folder: " + (ec ? ec.message() : "not a folder"), folder.string());
    // The working and settings databases are the user's alone.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec)
        return Error::make(ErrorKind::Io, "cannot limit the data folder to its user: " + ec.message(), folder.string());
    return folder;
}

Result<fs::path> dataFolder()
{
    return dataFolderFor(programFolder(), processEnvironment());
}

// Tries each source in turn and moves on when one names no existing absolute folder. Unlike the
// data and configuration lookups it has no error: without a home the result is an empty path,
// which callers must expect.
fs::path documentsFolderFor(const Environment& environment)
{
    if (auto value = environment("XDG_DOCUMENTS_DIR"); value && !value->empty()) {
        if (auto path = expandHome(*value, environment); path && isFolder(*path))
            return *path;
    }
    if (auto path = documentsFromUserDirs(environment); path && isFolder(*path))
        return *path;
    auto home = homeFolder(environment);
    if (!home)
        return {};
    if (isFolder(*home / "Documents"))
        return *home / "Documents";
    // Home itself is returned without a check that it exists.
    return *home;
}

fs::path documentsFolder()
{
    return documentsFolderFor(processEnvironment());
}

// The parent of buildFolder is taken as the build tree. With /src/build/resources, a program in
// /src/build/bin lies below /src/build and gets the build folder; one in /usr/bin gets
// installedFolder.
fs::path resourcesFolderFor(const fs::path& programFolder, const fs::path& installedFolder, const fs::path& buildFolder)
{
    std::error_code ec;
    const bool runFromBuildTree
        = !programFolder.empty() && !buildFolder.empty() && isInside(buildFolder.parent_path(), programFolder);
    // The build folder must also still exist, or the installed one is used.
    if (runFromBuildTree && fs::is_directory(buildFolder, ec))
        return buildFolder;
    return installedFolder;
}

fs::path resourcesFolder()
{
    return resourcesFolderFor(programFolder(), TALLYRIN_INSTALL_DATADIR, TALLYRIN_BUILD_RESOURCES_DIR);
}

Result<fs::path> configFolderFor(const Environment& environment)
{
    auto base = baseFolder(environment, "XDG_CONFIG_HOME", ".config");
    if (!base)
        return base.error();
    return base.value() / kConfigFolderName;
}

Result<fs::path> configFolder()
{
    return configFolderFor(processEnvironment());
}

// Works byte by byte and keeps the length of any text that isn't empty or dots only. "a/b" becomes
// "a_b" and ".." becomes "_", while "../x" becomes ".._x", a plain name.
std::string safeFileName(std::string_view text)
{
    std::string name;
    name.reserve(text.size());
    bool onlyDots = true;
    for (char c : text) {
        // char may be signed, and the bytes of a UTF-8 letter would then be negative and count as
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f)
            c = '_';
        // Looks at c after the replacement, so "./" has become "._" and is not a name of dots
        // only.
        onlyDots = onlyDots && c == '.';
        name += c;
    }
    if (name.empty() || onlyDots)
        return "_";
    return name;
}

// Relative arguments are taken from the working directory. When a path cannot be resolved the
// answer is false, so a failure refuses and does not allow.
bool isInside(const fs::path& folder, const fs::path& path)
{
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec)
        return false;
    const fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec)
        return false;
    // Compares whole components, which a test on the start of the text would not. Against /data,
    // /data/a/b gives "a/b" and is inside; /data2 gives "../data2" and is not.
    const fs::path relative = target.lexically_relative(base);
    if (relative.empty() || relative == ".")
        return false;
    const fs::path first = *relative.begin();
    return first != ".." && !relative.is_absolute();
}

// Nothing is created or opened here; the answer holds for the links as they are at the time of the
// call.
Result<fs::path> fileInFolder(const fs::path& folder, std::string_view name)
{
    const fs::path file = folder / safeFileName(name);
    std::error_code ec;
    bool inside = isInside(folder, file);
    // A dangling link is not resolved above; writing through it would leave the folder.
    if (inside && fs::is_symlink(fs::symlink_status(file, ec))) {
        // A relative link target counts from the folder that holds the link, not from the working
        // directory.
        fs::path target = fs::read_symlink(file, ec);
        inside = !ec && isInside(folder, target.is_absolute() ? target : file.parent_path() / target);
    }
    if (!inside)
        return Error::make(ErrorKind::Invalid, "the file would lie outside its folder", file.string());
    return file;
}

} // namespace tallyrin::folders
