#include "StandIns/Library/UnsyncedSqliteVfs.h"

#include <sqlite3.h>

#include <cstddef>
#include <stdexcept>

namespace standin {

namespace {

constexpr const char* VfsName = "varnel-standin-unsynced";

sqlite3_vfs* systemVfs = nullptr;

// Each open file: our header, then the system VFS's file.
struct File
{
    sqlite3_file base;
};

sqlite3_file* real(sqlite3_file* file)
{
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(File));
}

const sqlite3_io_methods* realMethods(sqlite3_file* file)
{
    return real(file)->pMethods;
}

int fileClose(sqlite3_file* file)
{
    return realMethods(file)->xClose(real(file));
}
int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return realMethods(file)->xRead(real(file), buffer, amount, offset);
}
int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    return realMethods(file)->xWrite(real(file), buffer, amount, offset);
}
int fileTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return realMethods(file)->xTruncate(real(file), size);
}
int fileSync(sqlite3_file*, int)
{
    return SQLITE_OK;
}
int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return realMethods(file)->xFileSize(real(file), size);
}
int fileLock(sqlite3_file* file, int level)
{
    return realMethods(file)->xLock(real(file), level);
}
int fileUnlock(sqlite3_file* file, int level)
{
    return realMethods(file)->xUnlock(real(file), level);
}
int fileCheckReservedLock(sqlite3_file* file, int* reserved)
{
    return realMethods(file)->xCheckReservedLock(real(file), reserved);
}
int fileControl(sqlite3_file* file, int operation, void* argument)
{
    return realMethods(file)->xFileControl(real(file), operation, argument);
}
int fileSectorSize(sqlite3_file* file)
{
    return realMethods(file)->xSectorSize(real(file));
}
int fileDeviceCharacteristics(sqlite3_file* file)
{
    return realMethods(file)->xDeviceCharacteristics(real(file));
}
int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    return realMethods(file)->xShmMap(real(file), region, size, extend, memory);
}
int fileShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    return realMethods(file)->xShmLock(real(file), offset, count, flags);
}
void fileShmBarrier(sqlite3_file* file)
{
    realMethods(file)->xShmBarrier(real(file));
}
int fileShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return realMethods(file)->xShmUnmap(real(file), deleteFlag);
}
int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pointer)
{
    return realMethods(file)->xFetch(real(file), offset, amount, pointer);
}
int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer)
{
    return realMethods(file)->xUnfetch(real(file), offset, pointer);
}

// The methods of a file whose system methods are of version `version` (1 to
// 3): a call the system file lacks is never offered.
const sqlite3_io_methods* methodsOfVersion(int version)
{
    static const sqlite3_io_methods methods[3] = {
        {1, fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize, fileLock, fileUnlock, fileCheckReservedLock,
         fileControl, fileSectorSize, fileDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {2, fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize, fileLock, fileUnlock, fileCheckReservedLock,
         fileControl, fileSectorSize, fileDeviceCharacteristics, fileShmMap, fileShmLock, fileShmBarrier, fileShmUnmap,
         nullptr, nullptr},
        {3, fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize, fileLock, fileUnlock, fileCheckReservedLock,
         fileControl, fileSectorSize, fileDeviceCharacteristics, fileShmMap, fileShmLock, fileShmBarrier, fileShmUnmap,
         fileFetch, fileUnfetch},
    };
    return version >= 3 ? &methods[2] : version == 2 ? &methods[1] : &methods[0];
}

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* own = reinterpret_cast<File*>(file);
    own->base.pMethods = nullptr;
    const int rc = systemVfs->xOpen(systemVfs, name, real(file), flags, outFlags);
    // Without system methods SQLite closes nothing; with them it closes through ours.
    if (real(file)->pMethods)
        own->base.pMethods = methodsOfVersion(real(file)->pMethods->iVersion);
    return rc;
}
int vfsDelete(sqlite3_vfs*, const char* name, int)
{
    return systemVfs->xDelete(systemVfs, name, 0);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return systemVfs->xAccess(systemVfs, name, flags, result);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return systemVfs->xFullPathname(systemVfs, name, size, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name)
{
    return systemVfs->xDlOpen(systemVfs, name);
}
void vfsDlError(sqlite3_vfs*, int size, char* message)
{
    systemVfs->xDlError(systemVfs, size, message);
}
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return systemVfs->xDlSym(systemVfs, handle, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* handle)
{
    systemVfs->xDlClose(systemVfs, handle);
}
int vfsRandomness(sqlite3_vfs*, int size, char* out)
{
    return systemVfs->xRandomness(systemVfs, size, out);
}
int vfsSleep(sqlite3_vfs*, int microseconds)
{
    return systemVfs->xSleep(systemVfs, microseconds);
}
int vfsCurrentTime(sqlite3_vfs*, double* now)
{
    return systemVfs->xCurrentTime(systemVfs, now);
}
int vfsGetLastError(sqlite3_vfs*, int size, char* out)
{
    return systemVfs->xGetLastError ? systemVfs->xGetLastError(systemVfs, size, out) : 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return systemVfs->xCurrentTimeInt64(systemVfs, now);
}

sqlite3_vfs* makeVfs()
{
    systemVfs = sqlite3_vfs_find(nullptr);
    if (!systemVfs || systemVfs->iVersion < 2 || !systemVfs->xCurrentTimeInt64)
        throw std::runtime_error("SQLite has no default VFS of version 2 or later");
    static sqlite3_vfs vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(sizeof(File)) + systemVfs->szOsFile;
    vfs.mxPathname = systemVfs->mxPathname;
    vfs.zName = VfsName;
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK)
        throw std::runtime_error("the stand-ins' SQLite VFS cannot be registered");
    return &vfs;
}

} // namespace

const char* unsyncedSqliteVfsName()
{
    static const sqlite3_vfs* vfs = makeVfs();
    return vfs->zName;
}

} // namespace standin
