/*
 * Builds a zip archive in a temporary file and puts it at its final path only when everything has
 * been written, so a failure while writing leaves the target as it was. create() reserves the
 * temporary file, the add functions check a name and queue an entry in m_entries, and close()
 * hands the queue to libzip and moves the result into place. File contents are read during
 * close(), not when they are added, so source files must stay unchanged until then. The writer
 * owns its temporary file: discard() removes it on destruction, on move assignment and at the end
 * of close().
 */
#include "platform/zip_writer.h"

#include "platform/run_folder.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <system_error>

namespace tallyrin::zip {

namespace fs = std::filesystem;

namespace {

Error ioError(const std::string& what, const fs::path& file, int err)
{
    Error error = Error::make(ErrorKind::Io, what + ": " + std::strerror(err), file.string());
    // With err 0 the error keeps its default code, so a caller does not take 0 for a system error
    // number.
    if (err != 0)
        error.code = err;
    return error;
}

std::string zipOpenError(int code)
{
    // The text belongs to the zip_error_t, so it is copied into a std::string before
    // zip_error_fini releases it.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// A new, empty file in `folder` named after `path`, created with the usual permissions.
Result<fs::path> createTempIn(const fs::path& folder, const fs::path& path)
{
    // Shared by all writers of the process and atomic, so two threads that draw the same random
    // number still get different names.
    static std::atomic<unsigned> counter { 0 };
    std::random_device random;
    int lastError = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The longest suffix is 6 + 8 + 4 characters and the terminator, 19 bytes of the 32. The
        // mask keeps the counter at four hex digits.
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".part-%08x%04x", random(), counter++ & 0xffffu);
        // For "out.zip", random number 0x1a2b and counter 3 this gives
        // ".out.zip.part-00001a2b0003", a hidden file in the given folder.
        fs::path candidate = folder / ("." + path.filename().string() + suffix);
        // O_EXCL makes the call fail if the name exists, so a file of another writer is never
        // reused. The umask reduces mode 0666 as for an ordinary new file.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Only a name that is already taken is worth another try. Any other error, such as a
        // missing folder, would come back each time and ends the loop.
        lastError = errno;
        if (lastError != EEXIST)
            break;
    }
    return ioError("cannot create a file beside " + path.filename().string(), path, lastError);
}

void removeQuietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

bool isControl(unsigned char c)
{
    // Takes an unsigned char so that UTF-8 bytes from 0x80 up do not turn negative and count as
    // control characters.
    return c < 0x20 || c == 0x7f;
}

// A file of deflated data as a source whose data libzip copies as it is.
struct DeflatedSource {
    std::string path;
    zip::DeflatedData data;
    // Taken from the file's size when the source is made; readDeflated holds the file to it.
    zip_uint64_t compressedSize = 0;
    std::time_t modified = 0;
    std::FILE* file = nullptr;
    // Bytes delivered since the last open, compared with compressedSize.
    zip_uint64_t read = 0;
    zip_error_t error;
};

// The callback through which libzip reads a DeflatedSource. A failing command stores its reason in
// source->error and returns -1; libzip then fetches the reason with ZIP_SOURCE_ERROR.
zip_int64_t readDeflated(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* source = static_cast<DeflatedSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->file = std::fopen(source->path.c_str(), "rb");
        if (!source->file) {
            zip_error_set(&source->error, ZIP_ER_OPEN, errno);
            return -1;
        }
        source->read = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const std::size_t n = std::fread(data, 1, static_cast<std::size_t>(length), source->file);
        if (n < length && std::ferror(source->file)) {
            // errno may be 0 after a failed fread, so EIO stands in to keep the error from looking
            // like success.
            zip_error_set(&source->error, ZIP_ER_READ, errno ? errno : EIO);
            return -1;
        }
        // With compressedSize 1000, a file grown to 1200 fails as soon as the total passes 1000,
        // and one cut to 900 fails at the read that returns 0. A short read above 0 is no error;
        // the next call continues.
        source->read += n;
        // A file that changed since it was added would make a wrong entry.
        if (source->read > source->compressedSize || (n == 0 && source->read != source->compressedSize)) {
            zip_error_set(&source->error, ZIP_ER_READ, EIO);
            return -1;
        }
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        if (source->file)
            std::fclose(source->file);
        source->file = nullptr;
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        // libzip uses only the fields flagged here. Size and CRC describe the data before
        // deflating and come from the caller, while comp_size is the length of the file itself.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME
            | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = source->data.size;
        st->comp_size = source->compressedSize;
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = source->data.crc;
        st->mtime = source->modified;
        st->encryption_method = ZIP_EM_NONE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        // The last command for this state. It also closes a file left open when reading stopped
        // without a close.
        if (source->file)
            std::fclose(source->file);
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The source of a deflated file, or null with errno set.
zip_source_t* deflatedFileSource(zip_t* archive, const fs::path& path, zip::DeflatedData data)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return nullptr;
    // From a successful zip_source_function on, the state belongs to the source and is deleted by
    // ZIP_SOURCE_FREE. If that call fails, it is still ours and is deleted below.
    auto* state = new DeflatedSource { path.string(), data, static_cast<zip_uint64_t>(info.st_size), info.st_mtime,
        nullptr, 0, {} };
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(archive, readDeflated, state);
    if (!source) {
        zip_error_fini(&state->error);
        delete state;
        // The caller reads the reason from errno, which libzip does not set for this failure.
        errno = ENOMEM;
    }
    return source;
}

} // namespace

// Accepts relative names with "/" between non-empty parts, such as "a/b.txt", and one trailing "/"
// for a folder.
Status checkEntryName(std::string_view name)
{
    auto invalid = [&](const char* why) {
        return Error::make(ErrorKind::Invalid, "invalid entry name \"" + std::string(name) + "\": " + why);
    };
    if (name.empty())
        return invalid("empty");
    // The zip format stores the name's length in 16 bits.
    if (name.size() > 0xffff)
        return invalid("too long");
    if (name.front() == '/')
        return invalid("absolute path");
    if (name.size() >= 2 && name[1] == ':')
        return invalid("drive letter");
    // The name is not empty here, so back() is defined. One trailing slash is dropped so that
    // "a/b/" is checked as "a" and "b" without an empty last part.
    std::string_view rest = name;
    if (rest.back() == '/')
        rest.remove_suffix(1);
    for (unsigned char c : name) {
        if (c == '\\')
            return invalid("backslash");
        if (isControl(c))
            return invalid("control character");
    }
    std::size_t start = 0;
    // The test is <= so that an empty part at the end is seen: "a//" leaves "a/", where start
    // reaches 2, the size, and the part found there is empty. After a proper last part start is
    // size + 1 and the loop ends.
    while (start <= rest.size()) {
        std::size_t end = rest.find('/', start);
        if (end == std::string_view::npos)
            end = rest.size();
        std::string_view part = rest.substr(start, end - start);
        if (part.empty())
            return invalid("empty path part");
        if (part == "." || part == "..")
            return invalid("\".\" or \"..\" part");
        start = end + 1;
    }
    return Status::success();
}

ZipWriter::ZipWriter(fs::path path, fs::path tempPath, bool beside)
    : m_path(std::move(path))
    , m_tempPath(std::move(tempPath))
    , m_beside(beside)
{
}

ZipWriter::ZipWriter(ZipWriter&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_tempPath(std::move(other.m_tempPath))
    , m_entries(std::move(other.m_entries))
    , m_firstCount(other.m_firstCount)
    , m_cancelled(std::move(other.m_cancelled))
    , m_level(other.m_level)
    , m_beside(other.m_beside)
{
    // A moved-from path may keep its value. Cleared, it keeps the other writer's destructor from
    // deleting the file this one now owns.
    other.m_tempPath.clear();
    other.m_entries.clear();
    other.m_firstCount = 0;
}

ZipWriter& ZipWriter::operator=(ZipWriter&& other) noexcept
{
    if (this != &other) {
        // Removes this writer's own temporary file first, as its path is about to be overwritten.
        discard();
        m_path = std::move(other.m_path);
        m_tempPath = std::move(other.m_tempPath);
        m_entries = std::move(other.m_entries);
        m_firstCount = other.m_firstCount;
        m_cancelled = std::move(other.m_cancelled);
        m_level = other.m_level;
        m_beside = other.m_beside;
        other.m_tempPath.clear();
        other.m_entries.clear();
        other.m_firstCount = 0;
    }
    return *this;
}

ZipWriter::~ZipWriter()
{
    discard();
}

// Without a work folder the temporary file lies beside the target, or in "." for a bare name like
// "out.zip", so that close() can rename it within one folder. With a work folder, close() uses
// files::placeFile instead.
Result<ZipWriter> ZipWriter::create(const fs::path& path, const fs::path& workFolder)
{
    if (path.empty() || !path.has_filename())
        return Error::make(ErrorKind::Invalid, "no archive file name given", path.string());
    const bool beside = workFolder.empty();
    auto temp = createTempIn(beside ? (path.has_parent_path() ? path.parent_path() : fs::path(".")) : workFolder, path);
    if (!temp)
        return temp.error();
    return ZipWriter(path, std::move(temp.value()), beside);
}

void ZipWriter::discard()
{
    // After a successful rename nothing is left under this name, and the failed removal is
    // ignored.
    if (!m_tempPath.empty())
        removeQuietly(m_tempPath);
    m_tempPath.clear();
    m_entries.clear();
    m_firstCount = 0;
}

// Every add function ends here. An entry that is refused leaves the queue unchanged.
Status ZipWriter::addEntry(Entry entry, bool first)
{
    if (!isOpen())
        return Error::make(ErrorKind::Invalid, "archive is not open", m_path.string());
    if (Status check = checkEntryName(entry.name); !check)
        return check;
    // Names are compared byte for byte, so "A" and "a" are two entries.
    for (const Entry& existing : m_entries) {
        if (existing.name == entry.name)
            return Error::make(ErrorKind::Invalid, "duplicate entry name \"" + entry.name + "\"", m_path.string());
    }
    if (first) {
        // Entries added as first stay ahead of the others in the order of their calls: with x and
        // y queued, adding a and then b as first gives a, b, x, y.
        m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(m_firstCount), std::move(entry));
        ++m_firstCount;
    } else {
        m_entries.push_back(std::move(entry));
    }
    return Status::success();
}

Status ZipWriter::addFolder(std::string_view name)
{
    std::string folder(name);
    // An empty name stays empty, so that checkEntryName reports it as empty and not as the
    // absolute path "/".
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return addEntry(Entry { std::move(folder), Kind::Folder, Method::Stored, {}, {}, {} }, false);
}

Status ZipWriter::addText(std::string_view name, std::string text, Method method)
{
    // In a zip archive a trailing "/" marks a folder, so a file must not have one.
    if (!name.empty() && name.back() == '/')
        return Error::make(ErrorKind::Invalid, "file entry name ends with \"/\": " + std::string(name));
    return addEntry(Entry { std::string(name), Kind::Text, method, std::move(text), {}, {} }, false);
}

Status ZipWriter::addFile(std::string_view name, const fs::path& source, Method method)
{
    return addFileEntry(Entry { std::string(name), Kind::File, method, {}, source, {} });
}

Status ZipWriter::addDeflatedFile(std::string_view name, const fs::path& source, DeflatedData data)
{
    return addFileEntry(Entry { std::string(name), Kind::DeflatedFile, Method::Deflated, {}, source, data });
}

Status ZipWriter::addFileEntry(Entry entry)
{
    if (!entry.name.empty() && entry.name.back() == '/')
        return Error::make(ErrorKind::Invalid, "file entry name ends with \"/\": " + entry.name);
    std::error_code ec;
    // The error_code overload returns false for a missing file instead of throwing.
    if (!fs::is_regular_file(entry.source, ec))
        return Error::make(ErrorKind::Io, "not a readable file", entry.source.string());
    return addEntry(std::move(entry), false);
}

Status ZipWriter::addFirst(std::string_view name, std::string text)
{
    if (!name.empty() && name.back() == '/')
        return Error::make(ErrorKind::Invalid, "file entry name ends with \"/\": " + std::string(name));
    return addEntry(Entry { std::string(name), Kind::Text, Method::Stored, std::move(text), {}, {} }, true);
}

// Writes the queue to the temporary file. Up to zip_close libzip only collects the entries;
// zip_close reads the sources, compresses and writes.
Status ZipWriter::writeArchive()
{
    const std::string file = m_path.string();
    int code = 0;
    // The temporary file already exists, empty. ZIP_TRUNCATE makes libzip start a new archive
    // instead of reading that file as one.
    zip_t* archive = zip_open(m_tempPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return Error::make(ErrorKind::Io, "cannot create archive: " + zipOpenError(code), file);

    // Builds the error before zip_discard, which frees the archive along with its error text. The
    // archive must not be used after this call.
    auto fail = [&](const std::string& what) {
        Error error = Error::make(ErrorKind::Io, what + ": " + zip_strerror(archive), file);
        // The system's error number of a failed read or write, for the message.
        zip_error_t* reason = zip_get_error(archive);
        if (zip_error_system_type(reason) == ZIP_ET_SYS && zip_error_code_system(reason) != 0)
            error.code = zip_error_code_system(reason);
        zip_discard(archive);
        return error;
    };

    for (const Entry& entry : m_entries) {
        if (entry.kind == Kind::Folder) {
            if (zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
                return fail("cannot add folder \"" + entry.name + "\"");
            continue;
        }
        // Text stays in m_entries until zip_close has read it.
        zip_source_t* source = entry.kind == Kind::Text
            ? zip_source_buffer(archive, entry.text.data(), entry.text.size(), 0)
            : entry.kind == Kind::File ? zip_source_file(archive, entry.source.c_str(), 0, 0)
                                       : deflatedFileSource(archive, entry.source, entry.deflated);
        if (!source && entry.kind == Kind::DeflatedFile) {
            // deflatedFileSource reports through errno and not through the archive, so fail()
            // would have no reason to show. errno is saved first, as zip_discard may change it.
            const int err = errno;
            zip_discard(archive);
            return ioError("cannot read \"" + entry.source.string() + "\"", m_path, err);
        }
        if (!source)
            return fail("cannot read \"" + (entry.kind == Kind::File ? entry.source.string() : entry.name) + "\"");
        zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes over the source only when it succeeds.
            zip_source_free(source);
            return fail("cannot add entry \"" + entry.name + "\"");
        }
        // Left at the default method, libzip copies the data without deflating it again.
        if (entry.kind == Kind::DeflatedFile)
            continue;
        zip_int32_t method = entry.method == Method::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        const zip_uint32_t level = entry.method == Method::Stored ? 0 : static_cast<zip_uint32_t>(m_level);
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, level) < 0)
            return fail("cannot set compression of \"" + entry.name + "\"");
    }

    if (m_cancelled) {
        // libzip calls this from within zip_close, and a result other than 0 stops the writing. It
        // holds a pointer to m_cancelled, which must therefore stay in place until zip_close
        // returns.
        zip_register_cancel_callback_with_state(
            archive, [](zip_t*, void* state) { return (*static_cast<std::function<bool()>*>(state))() ? 1 : 0; },
            nullptr, &m_cancelled);
    }
    if (zip_close(archive) < 0) {
        // A failed zip_close leaves the archive open, so both branches discard it. Cancelling gets
        // its own error, so callers can tell it from a failed write.
        if (zip_error_code_zip(zip_get_error(archive)) == ZIP_ER_CANCELLED) {
            zip_discard(archive);
            return Error::cancelled();
        }
        return fail("cannot write archive");
    }

    // libzip removes the file of an archive without entries; write the empty archive itself.
    std::error_code ec;
    if (m_entries.empty() && !fs::exists(m_tempPath, ec)) {
        // The initializer gives four bytes; the other 18 are zero.
        static const char emptyArchive[22] = { 'P', 'K', 5, 6 };
        std::ofstream out(m_tempPath, std::ios::binary | std::ios::trunc);
        out.write(emptyArchive, sizeof emptyArchive);
        // Closed before the check so that an error in flushing the last bytes is noticed too.
        out.close();
        if (!out)
            return Error::make(ErrorKind::Io, "cannot write archive", m_path.string());
    }
    return Status::success();
}

Status ZipWriter::close()
{
    if (!isOpen())
        return Error::make(ErrorKind::Invalid, "archive is not open", m_path.string());
    Status written = writeArchive();
    // rename replaces an existing target in one step, so readers see either the old archive or the
    // complete new one. If writing failed, neither branch runs and the target is not touched.
    if (written && m_beside && std::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        written = ioError("cannot rename the archive into place", m_path, errno);
    else if (written && !m_beside)
        written = files::placeFile(m_tempPath, m_path);
    // Runs after success and failure alike and drops the entries with the temporary file, so a
    // failed close() cannot be repeated; a new writer has to be created.
    discard();
    return written;
}

} // namespace tallyrin::zip
