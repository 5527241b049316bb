/*
 * Sits between SQLite and its default file layer and gathers neighbouring log writes in memory.
 * install() copies the default layer into walVfs and replaces only its name, file size and open
 * call. vfsOpen then opens the real file behind a File and gives a log, and no other file, a
 * buffer. fileWrite fills that buffer, and writeHeld passes it on when a transaction's last page
 * arrives, when a write does not continue it or does not fit, or before a read, truncate, sync,
 * size query, control call or close. Errors of a held write therefore surface in the later call
 * that triggers it.
 */
#include "register/db/SqliteWalVfs.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

// SQLite's own file layer writes at most this much in one call.
constexpr int HeldBytes = 0x1ffff;
// A write of this size is taken for a frame header. SQLite's pages are at least 512 bytes, so a
// whole page is never mistaken for one.
constexpr int FrameHeaderBytes = 24;

// Set once in install() and used by vfsOpen for the real open, so it must never point to walVfs
// itself.
sqlite3_vfs* underlying = nullptr;
sqlite3_vfs walVfs;

// The layer's file: SQLite's own file follows it in the same allocation.
struct File {
    sqlite3_file base;
    // Points just behind this struct; it is not allocated or freed on its own.
    sqlite3_file* real;
    // Writes to a log are held here, contiguous from heldAt.
    unsigned char* held;
    // Bytes in use from the start of held; 0 means nothing is waiting and heldAt has no meaning.
    int heldBytes;
    sqlite3_int64 heldAt;
    // The frame header just held closes a transaction: its page is the last write.
    bool commitFrame;
};

File* fileOf(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
sqlite3_file* realOf(sqlite3_file* file) { return fileOf(file)->real; }

// Empties the buffer with one write. The count goes back to 0 even when that write fails, so the
// bytes are not tried again and the caller must pass the code on.
int writeHeld(File* file)
{
    if (file->heldBytes == 0)
        return SQLITE_OK;
    const int code = file->real->pMethods->xWrite(file->real, file->held, file->heldBytes, file->heldAt);
    file->heldBytes = 0;
    return code;
}

int fileWrite(sqlite3_file* handle, const void* data, int bytes, sqlite3_int64 offset)
{
    File* file = fileOf(handle);
    if (!file->held)
        return file->real->pMethods->xWrite(file->real, data, bytes, offset);
    // With 4120 bytes held from offset 32, only a write at offset 4152 continues them. Any other
    // offset, such as a log started over from its beginning, would leave a gap or an overlap in
    // the buffer.
    const bool follows = file->heldBytes > 0 && offset == file->heldAt + file->heldBytes;
    // With 4096-byte pages a frame takes 4120 bytes: 31 frames and the next header make 127744
    // bytes, and that header's page no longer fits in 131071. The held part goes out first and the
    // page starts a new buffer.
    if ((file->heldBytes > 0 && !follows) || file->heldBytes + bytes > HeldBytes) {
        if (const int code = writeHeld(file); code != SQLITE_OK)
            return code;
    }
    // The log's own header, and anything too large to hold, go at once.
    if (offset < 32 || bytes > HeldBytes)
        return file->real->pMethods->xWrite(file->real, data, bytes, offset);
    if (file->heldBytes == 0)
        file->heldAt = offset;
    // The bytes are copied because SQLite may reuse its own buffer as soon as this call returns.
    std::memcpy(file->held + file->heldBytes, data, std::size_t(bytes));
    file->heldBytes += bytes;
    if (bytes == FrameHeaderBytes) {
        // Bytes 4-7 of a frame header: the database's size after a commit, 0 otherwise.
        const auto* header = static_cast<const unsigned char*>(data);
        file->commitFrame = (header[4] | header[5] | header[6] | header[7]) != 0;
        return SQLITE_OK;
    }
    // The page after a commit header completes the transaction, so all of it must reach the file
    // before SQLite is told the write succeeded. Three 4096-byte pages go out here as one write of
    // 12360 bytes instead of six writes.
    if (file->commitFrame) {
        file->commitFrame = false;
        return writeHeld(file);
    }
    return SQLITE_OK;
}

// The real file is closed and the buffer freed even if the last write fails; that first failure is
// the one reported. For a file without a buffer nothing is held and freeing null does nothing.
int fileClose(sqlite3_file* handle)
{
    File* file = fileOf(handle);
    const int written = writeHeld(file);
    const int closed = file->real->pMethods->xClose(file->real);
    sqlite3_free(file->held);
    file->held = nullptr;
    return written != SQLITE_OK ? written : closed;
}

// Everything but a write sees the file with what is held written.
int fileRead(sqlite3_file* handle, void* data, int bytes, sqlite3_int64 offset)
{
    if (const int code = writeHeld(fileOf(handle)); code != SQLITE_OK)
        return code;
    return realOf(handle)->pMethods->xRead(realOf(handle), data, bytes, offset);
}

int fileTruncate(sqlite3_file* handle, sqlite3_int64 size)
{
    // Held bytes written after the cut could make the file longer again.
    if (const int code = writeHeld(fileOf(handle)); code != SQLITE_OK)
        return code;
    return realOf(handle)->pMethods->xTruncate(realOf(handle), size);
}

int fileSync(sqlite3_file* handle, int flags)
{
    // A sync covers only what the real file has received.
    if (const int code = writeHeld(fileOf(handle)); code != SQLITE_OK)
        return code;
    return realOf(handle)->pMethods->xSync(realOf(handle), flags);
}

int fileSize(sqlite3_file* handle, sqlite3_int64* size)
{
    // Without this the size would come out short by heldBytes.
    if (const int code = writeHeld(fileOf(handle)); code != SQLITE_OK)
        return code;
    return realOf(handle)->pMethods->xFileSize(realOf(handle), size);
}

int fileControl(sqlite3_file* handle, int operation, void* argument)
{
    if (const int code = writeHeld(fileOf(handle)); code != SQLITE_OK)
        return code;
    return realOf(handle)->pMethods->xFileControl(realOf(handle), operation, argument);
}

// Locks and the shared-memory calls below go straight through without writing what is held. Other
// connections read only committed frames, and those are in the file once the commit's last write
// has returned.
int fileLock(sqlite3_file* handle, int level) { return realOf(handle)->pMethods->xLock(realOf(handle), level); }
int fileUnlock(sqlite3_file* handle, int level) { return realOf(handle)->pMethods->xUnlock(realOf(handle), level); }
int fileCheckReservedLock(sqlite3_file* handle, int* reserved)
{
    return realOf(handle)->pMethods->xCheckReservedLock(realOf(handle), reserved);
}
int fileSectorSize(sqlite3_file* handle) { return realOf(handle)->pMethods->xSectorSize(realOf(handle)); }
int fileDeviceCharacteristics(sqlite3_file* handle)
{
    return realOf(handle)->pMethods->xDeviceCharacteristics(realOf(handle));
}
int fileShmMap(sqlite3_file* handle, int region, int size, int extend, void volatile** mapped)
{
    return realOf(handle)->pMethods->xShmMap(realOf(handle), region, size, extend, mapped);
}
int fileShmLock(sqlite3_file* handle, int offset, int count, int flags)
{
    return realOf(handle)->pMethods->xShmLock(realOf(handle), offset, count, flags);
}
void fileShmBarrier(sqlite3_file* handle) { realOf(handle)->pMethods->xShmBarrier(realOf(handle)); }
int fileShmUnmap(sqlite3_file* handle, int deleteFlag)
{
    return realOf(handle)->pMethods->xShmUnmap(realOf(handle), deleteFlag);
}
int fileFetch(sqlite3_file* handle, sqlite3_int64 offset, int bytes, void** pages)
{
    return realOf(handle)->pMethods->xFetch(realOf(handle), offset, bytes, pages);
}
int fileUnfetch(sqlite3_file* handle, sqlite3_int64 offset, void* pages)
{
    return realOf(handle)->pMethods->xUnfetch(realOf(handle), offset, pages);
}

// One table per version of SQLite's own file methods: a version-1 file
// offers no shared memory, and SQLite asks for what the version names only.
constexpr sqlite3_io_methods methodsOf(int version)
{
    return {version,     fileClose,      fileRead,
            fileWrite,   fileTruncate,   fileSync,
            fileSize,    fileLock,       fileUnlock,
            fileCheckReservedLock, fileControl, fileSectorSize,
            fileDeviceCharacteristics, fileShmMap, fileShmLock,
            fileShmBarrier, fileShmUnmap, fileFetch,
            fileUnfetch};
}
const sqlite3_io_methods Methods[3] = {methodsOf(1), methodsOf(2), methodsOf(3)};

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* handle, int flags, int* outFlags)
{
    File* file = fileOf(handle);
    std::memset(file, 0, sizeof(File));
    // SQLite allocates szOsFile bytes per file, which install() sets large enough for both
    // structs.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int code = underlying->xOpen(underlying, name, file->real, flags, outFlags);
    if (code != SQLITE_OK) {
        // base.pMethods is still null here, so SQLite will not call fileClose for this handle. A
        // real file that did set its methods has to be closed now.
        if (file->real->pMethods)
            file->real->pMethods->xClose(file->real);
        return code;
    }
    if (flags & SQLITE_OPEN_WAL) {
        // Without the memory the log is written as SQLite writes it.
        file->held = static_cast<unsigned char*>(sqlite3_malloc(HeldBytes));
    }
    const int version = file->real->pMethods->iVersion;
    // Versions outside 1 to 3 are clamped: 0 takes the first table, 2 the second and 5 the third.
    file->base.pMethods = &Methods[version < 1 ? 0 : version > 3 ? 2 : version - 1];
    return SQLITE_OK;
}

}  // namespace

bool SqliteWalVfs::install()
{
    static bool installed = false;
    static std::once_flag once;
    std::call_once(once, [] {
        // Has to come before the registration below; afterwards the default would be this layer,
        // and vfsOpen would call itself.
        underlying = sqlite3_vfs_find(nullptr);
        if (!underlying)
            return;
        // The copied functions are called with walVfs as their layer, so they depend on the copied
        // fields, pAppData among them.
        walVfs = *underlying;
        walVfs.zName = "talu-wal";
        walVfs.szOsFile = int(sizeof(File)) + underlying->szOsFile;
        walVfs.xOpen = vfsOpen;
        installed = sqlite3_vfs_register(&walVfs, 1) == SQLITE_OK;
    });
    return installed;
}

void SqliteWalVfs::makeDefault(bool ours)
{
    // Registering a layer that is already known only changes which one is the default. Connections
    // already open keep the layer they were opened with.
    if (install())
        sqlite3_vfs_register(ours ? &walVfs : underlying, 1);
}
