/*
 * Finds the key text for the settings database: a non-empty environment value comes first, then
 * the key file in the configuration folder, which is made when absent. settingsKey looks up the
 * environment and hands on to resolveSettingsKey, which picks readKeyFile or createKeyFile. A new
 * key from randomKey goes through a temporary file, and a process that loses the race to create
 * the file goes back to readKeyFile, so both end up with the same key.
 */
#include "core/settings_key.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyrin::core {

namespace fs = std::filesystem;

namespace {

// The code is a parameter because a later call such as unlink can overwrite errno before the
// message is built.
Error ioError(const std::string& what, const fs::path& file, int code)
{
    return Error::make(ErrorKind::Io, what + ": " + std::strerror(code), file.string());
}

// Takes off the newline that createKeyFile writes after the key, so the key read back equals the
// one returned at creation.
std::string trimmedKey(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    return text.substr(start);
}

Result<std::string> readKeyFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return ioError("Kan het sleutelbestand niet lezen", file, errno);
    std::ostringstream content;
    content << in.rdbuf();
    std::string key = trimmedKey(content.str());
    if (key.empty())
        return Error::make(ErrorKind::Format, "Het sleutelbestand is leeg", file.string());
    // Readable by the user alone, also when someone loosened it.
    struct stat info { };
    // Mode 0644 & 077 is 044, so it is set back to 0600. A chmod that fails does not keep the key
    // from being used.
    if (::stat(file.c_str(), &info) == 0 && (info.st_mode & 077) != 0)
        ::chmod(file.c_str(), S_IRUSR | S_IWUSR);
    return key;
}

// Writes a new key to a private temporary file and links it into place, so
// the key file appears whole or not at all; a process that started at the
// same moment and linked first wins, and its key is used.
Result<std::string> createKeyFile(const fs::path& file)
{
    auto key = randomKey();
    if (!key)
        return key.error();
    fs::path temp = file;
    temp += ".tmp-" + std::to_string(::getpid());
    // O_EXCL refuses a name that already exists, and the mode is private from the first byte on.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return ioError("Kan het sleutelbestand niet aanmaken", temp, errno);
    std::string content = key.value() + "\n";
    const char* data = content.data();
    std::size_t left = content.size();
    int writeError = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            writeError = errno;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data must be on disk before link gives it the final name, or a crash could leave an
    // incomplete key file.
    if (writeError == 0 && ::fsync(fd) != 0)
        writeError = errno;
    if (::close(fd) != 0 && writeError == 0)
        writeError = errno;
    if (writeError != 0) {
        ::unlink(temp.c_str());
        return ioError("Kan het sleutelbestand niet schrijven", temp, writeError);
    }
    // link fails with EEXIST when the name is taken, where rename would replace the other
    // process's key.
    int linked = ::link(temp.c_str(), file.c_str());
    // Saved here because the unlink below may change errno.
    int linkError = errno;
    ::unlink(temp.c_str());
    if (linked != 0) {
        if (linkError == EEXIST)
            return readKeyFile(file);
        return ioError("Kan het sleutelbestand niet aanmaken", file, linkError);
    }
    return key;
}

} // namespace

Result<std::string> randomKey()
{
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        // getrandom may return fewer bytes than asked or be interrupted; the loop fills the rest.
        ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::make(
                ErrorKind::Io, std::string("Geen willekeurige sleutel beschikbaar: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    key.reserve(64);
    for (unsigned char b : bytes) {
        // High half first: byte 0xA7 becomes "a7".
        key.push_back(kHex[b >> 4]);
        key.push_back(kHex[b & 0x0f]);
    }
    return key;
}

Result<std::string> resolveSettingsKey(const std::optional<std::string>& environmentValue, const fs::path& configFolder)
{
    // Used as it stands, without the trimming that a key from the file gets.
    if (environmentValue && !environmentValue->empty())
        return *environmentValue;

    std::error_code ec;
    if (!fs::exists(configFolder, ec)) {
        fs::create_directories(configFolder, ec);
        if (ec)
            return Error::make(
                ErrorKind::Io, "Kan de map voor de instellingen niet aanmaken: " + ec.message(), configFolder.string());
        fs::permissions(configFolder, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    const fs::path file = configFolder / kSettingsKeyFileName;
    // The file may still appear between this check and createKeyFile; the link step there covers
    // that.
    if (fs::exists(file, ec))
        return readKeyFile(file);
    return createKeyFile(file);
}

Result<std::string> settingsKey(const fs::path& configFolder)
{
    // getenv gives null for an unset variable, from which no std::string may be built.
    const char* value = std::getenv(kSettingsKeyVariable);
    return resolveSettingsKey(value ? std::optional<std::string>(value) : std::nullopt, configFolder);
}

} // namespace tallyrin::core
