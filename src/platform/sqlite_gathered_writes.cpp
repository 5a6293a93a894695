/*
 * Adds a file layer between SQLite and the "unix" one that joins adjoining page writes to a main
 * database into larger writes. SQLite calls the layer's open function, which places a GatheredFile
 * in front of the lower layer's file; reads, writes and locks then go through the methods below.
 * One buffer per file holds a single unbroken run of bytes, and each call that depends on the
 * file's content flushes it first. The remaining functions pass their calls straight down.
 */
#include "platform/sqlite_gathered_writes.h"

#include <sqlite3.h>

#include <cstring>

namespace tallyrin::sqlite {

namespace {

// A main database file opened for writing. Gathered bytes reach the file before
// anything that could read them or count on their being there: a read at or
// past their start, the file's size, a sync (or the notice SQLite gives at each
// commit in its place when syncs are off), a truncation, a lock given up, any
// file control but a size hint, and the close. A write that fails is reported
// by the call that sent it to the file. Other files are the layer below's own.
//
// The methods are of the first version: no shared memory (so no WAL, whose
// readers could not see gathered bytes) and no memory mapping.
struct GatheredFile {
    // Must stay the first member: SQLite knows the object only as an sqlite3_file pointer, and
    // gathered() casts that pointer back.
    sqlite3_file base;
    sqlite3_file* below; // lies right after this
    char* bytes; // kGatheredWriteSize of them
    sqlite3_int64 offset; // of bytes[0] in the file
    // Zero means that nothing is waiting, and `offset` then has no meaning.
    std::size_t size;
};
static_assert(sizeof(GatheredFile) % 8 == 0, "the file below stays aligned");

GatheredFile& gathered(sqlite3_file* file)
{
    return *reinterpret_cast<GatheredFile*>(file);
}

sqlite3_file* below(sqlite3_file* file)
{
    return gathered(file).below;
}

sqlite3_vfs* below(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

// Sends the whole run down as one write. With nothing gathered it succeeds without touching the
// file.
int flush(GatheredFile& f)
{
    if (f.size == 0)
        return SQLITE_OK;
    const int rc = f.below->pMethods->xWrite(f.below, f.bytes, static_cast<int>(f.size), f.offset);
    // The run is dropped even when the write failed. The caller must pass rc on, since no later
    // flush will try these bytes again.
    f.size = 0;
    return rc;
}

int flush(sqlite3_file* file)
{
    return flush(gathered(file));
}

// Closes the lower file and frees the buffer even if the last flush fails. The flush error comes
// first in the result, because it means lost data.
int fileClose(sqlite3_file* file)
{
    GatheredFile& f = gathered(file);
    const int flushed = flush(f);
    const int closed = f.below->pMethods->xClose(f.below);
    sqlite3_free(f.bytes);
    f.bytes = nullptr;
    return flushed != SQLITE_OK ? flushed : closed;
}

int fileRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    GatheredFile& f = gathered(file);
    // A read that ends at or before the run's start cannot touch it and leaves it waiting. With a
    // run at 8192, reading 4096 bytes at 4096 ends at 8192 and needs no flush; the same read at
    // 8192 does.
    if (f.size > 0 && offset + amount > f.offset) {
        if (const int rc = flush(f); rc != SQLITE_OK)
            return rc;
    }
    return f.below->pMethods->xRead(f.below, data, amount, offset);
}

// Tries in turn to overwrite inside the run, to extend it, and to flush it and start a new one.
// Take a run of 8192 bytes at 40960, so that end is 49152: a 4096-byte write at 45056 lands
// inside, one at 49152 extends it if there is room, and one at 61440 flushes it.
int fileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    GatheredFile& f = gathered(file);
    const auto n = static_cast<std::size_t>(amount);
    if (f.size > 0) {
        const sqlite3_int64 end = f.offset + static_cast<sqlite3_int64>(f.size);
        // Both ends of the write must lie within the run. One that overlaps only in part goes on
        // to the flush, so older bytes reach the file before newer ones.
        if (offset >= f.offset && offset + amount <= end) {
            std::memcpy(f.bytes + (offset - f.offset), data, n);
            return SQLITE_OK;
        }
        if (offset == end && f.size + n <= kGatheredWriteSize) {
            std::memcpy(f.bytes + f.size, data, n);
            f.size += n;
            return SQLITE_OK;
        }
        if (const int rc = flush(f); rc != SQLITE_OK)
            return rc;
    }
    // The run is empty here, so a write too large for the buffer can go straight down without
    // overtaking earlier bytes.
    if (n > kGatheredWriteSize)
        return f.below->pMethods->xWrite(f.below, data, amount, offset);
    std::memcpy(f.bytes, data, n);
    f.offset = offset;
    f.size = n;
    return SQLITE_OK;
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    // Flushing after the cut could make the file grow again with bytes that lie past the new end.
    if (const int rc = flush(file); rc != SQLITE_OK)
        return rc;
    return below(file)->pMethods->xTruncate(below(file), size);
}

int fileSync(sqlite3_file* file, int flags)
{
    if (const int rc = flush(file); rc != SQLITE_OK)
        return rc;
    return below(file)->pMethods->xSync(below(file), flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    // Gathered bytes may lie past the file's present end, and the size would come out too small
    // without them.
    if (const int rc = flush(file); rc != SQLITE_OK)
        return rc;
    return below(file)->pMethods->xFileSize(below(file), size);
}

// Taking a lock shows nothing to other connections, so the run can go on waiting.
int fileLock(sqlite3_file* file, int level)
{
    return below(file)->pMethods->xLock(below(file), level);
}

int fileUnlock(sqlite3_file* file, int level)
{
    // The bytes go out while the lock is still held, since another connection may read the file
    // once it is released. The unlock happens even if the flush fails, and the flush error is the
    // one returned.
    const int flushed = flush(file);
    const int unlocked = below(file)->pMethods->xUnlock(below(file), level);
    return flushed != SQLITE_OK ? flushed : unlocked;
}

int fileCheckReservedLock(sqlite3_file* file, int* reserved)
{
    return below(file)->pMethods->xCheckReservedLock(below(file), reserved);
}

int fileControl(sqlite3_file* file, int op, void* argument)
{
    // A size hint comes before the pages of every spill; it only grows the file.
    if (op != SQLITE_FCNTL_SIZE_HINT) {
        if (const int rc = flush(file); rc != SQLITE_OK)
            return rc;
    }
    return below(file)->pMethods->xFileControl(below(file), op, argument);
}

int fileSectorSize(sqlite3_file* file)
{
    return below(file)->pMethods->xSectorSize(below(file));
}

int fileDeviceCharacteristics(sqlite3_file* file)
{
    return below(file)->pMethods->xDeviceCharacteristics(below(file));
}

const sqlite3_io_methods kFileMethods = {
    1,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int layerOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_vfs* const real = below(vfs);
    // Journals, temp files and read-only databases are opened by the lower layer in the same
    // memory. Its own methods then serve them, and no GatheredFile exists.
    if (!(flags & SQLITE_OPEN_MAIN_DB) || (flags & SQLITE_OPEN_READONLY))
        return real->xOpen(real, name, file, flags, outFlags);
    GatheredFile& f = gathered(file);
    // While this is null SQLite does not call fileClose on the object, so every failure below has
    // to clean up by itself.
    f.base.pMethods = nullptr;
    f.below = reinterpret_cast<sqlite3_file*>(&f + 1);
    f.below->pMethods = nullptr;
    f.bytes = nullptr;
    f.offset = 0;
    f.size = 0;
    const int rc = real->xOpen(real, name, f.below, flags, outFlags);
    if (rc != SQLITE_OK) {
        // A failed open may still have set the methods, and then the lower file needs closing.
        if (f.below->pMethods)
            f.below->pMethods->xClose(f.below);
        return rc;
    }
    f.bytes = static_cast<char*>(sqlite3_malloc64(kGatheredWriteSize));
    if (!f.bytes) {
        f.below->pMethods->xClose(f.below);
        return SQLITE_NOMEM;
    }
    // Set last, once the lower file and the buffer both exist, because from here on fileClose
    // releases them.
    f.base.pMethods = &kFileMethods;
    return SQLITE_OK;
}

int layerDelete(sqlite3_vfs* vfs, const char* name, int syncFolder)
{
    return below(vfs)->xDelete(below(vfs), name, syncFolder);
}

int layerAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result)
{
    return below(vfs)->xAccess(below(vfs), name, flags, result);
}

int layerFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return below(vfs)->xFullPathname(below(vfs), name, size, out);
}

void* layerDlOpen(sqlite3_vfs* vfs, const char* name)
{
    return below(vfs)->xDlOpen(below(vfs), name);
}

void layerDlError(sqlite3_vfs* vfs, int size, char* message)
{
    below(vfs)->xDlError(below(vfs), size, message);
}

void (*layerDlSym(sqlite3_vfs* vfs, void* library, const char* symbol))(void)
{
    return below(vfs)->xDlSym(below(vfs), library, symbol);
}

void layerDlClose(sqlite3_vfs* vfs, void* library)
{
    below(vfs)->xDlClose(below(vfs), library);
}

int layerRandomness(sqlite3_vfs* vfs, int size, char* out)
{
    return below(vfs)->xRandomness(below(vfs), size, out);
}

int layerSleep(sqlite3_vfs* vfs, int microseconds)
{
    return below(vfs)->xSleep(below(vfs), microseconds);
}

int layerCurrentTime(sqlite3_vfs* vfs, double* now)
{
    return below(vfs)->xCurrentTime(below(vfs), now);
}

int layerGetLastError(sqlite3_vfs* vfs, int size, char* message)
{
    return below(vfs)->xGetLastError(below(vfs), size, message);
}

int layerCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now)
{
    return below(vfs)->xCurrentTimeInt64(below(vfs), now);
}

} // namespace

// Registers the layer on the first call and returns its name for sqlite3_open_v2. The result is
// kept, so a failure on the first call gives null for the rest of the process.
const char* gatheredWritesLayer()
{
    // Static because SQLite keeps a pointer to the registered structure.
    static sqlite3_vfs layer {};
    static const char* const name = []() -> const char* {
        if (sqlite3_initialize() != SQLITE_OK)
            return nullptr;
        sqlite3_vfs* const real = sqlite3_vfs_find("unix");
        if (!real)
            return nullptr;
        layer.iVersion = 2;
        // SQLite allocates this many bytes per file: room for a GatheredFile and, right behind it,
        // the lower layer's own file object.
        layer.szOsFile = static_cast<int>(sizeof(GatheredFile)) + real->szOsFile;
        layer.mxPathname = real->mxPathname;
        layer.zName = "tallyrin-gathered";
        layer.pAppData = real;
        layer.xOpen = layerOpen;
        layer.xDelete = layerDelete;
        layer.xAccess = layerAccess;
        layer.xFullPathname = layerFullPathname;
        layer.xDlOpen = layerDlOpen;
        layer.xDlError = layerDlError;
        layer.xDlSym = layerDlSym;
        layer.xDlClose = layerDlClose;
        layer.xRandomness = layerRandomness;
        layer.xSleep = layerSleep;
        layer.xCurrentTime = layerCurrentTime;
        layer.xGetLastError = layerGetLastError;
        layer.xCurrentTimeInt64 = layerCurrentTimeInt64;
        // The 0 keeps the layer from becoming the default, so only connections that ask for it by
        // name use it.
        return sqlite3_vfs_register(&layer, 0) == SQLITE_OK ? layer.zName : nullptr;
    }();
    return name;
}

} // namespace tallyrin::sqlite
