#include "platform/db/engine_files.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::db {

namespace {

sqlite3_vfs *g_base = nullptr;
sqlite3_vfs g_layer;

// The engine's file open. Besides the files of its databases it opens a database's folder,
// read-only, to sync it, and its source of random numbers.
int openEngineFile(const char *path, int flags, int mode)
{
    if (std::strcmp(path, "/dev/urandom") == 0)
        return ::open(path, flags, mode_t(mode));
    // The engine's default for a new main file; a journal passes its database's own mode and
    // has it set exactly afterwards, whatever the umask made of it.
    if ((flags & O_CREAT) && mode == 0644)
        mode = 0666;
    const bool readOnly = (flags & O_ACCMODE) == O_RDONLY && !(flags & O_CREAT);
    // Never blocks on a pipe put under the name; the flag goes again once the file is known.
    int fd;
    do {
        fd = ::open(path, flags | O_NONBLOCK | O_NOFOLLOW, mode_t(mode));
    } while (fd < 0 && errno == EINTR);
    // A folder to sync may be named through a link: a private folder by its descriptor.
    if (fd < 0 && errno == ELOOP && readOnly) {
        do {
            fd = ::open(path, flags | O_NONBLOCK | O_DIRECTORY, mode_t(mode));
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == ENOTDIR)
            errno = ELOOP;
    }
    if (fd < 0)
        return fd;
    struct stat st {};
    int refusal = 0;
    if (::fstat(fd, &st) != 0)
        refusal = errno;
    else if (S_ISDIR(st.st_mode) ? !readOnly : !S_ISREG(st.st_mode))
        refusal = EINVAL;
    else if (S_ISREG(st.st_mode) && st.st_nlink != 1)
        refusal = EMLINK;
    if (refusal == 0 && !(flags & O_NONBLOCK)) {
        const int current = ::fcntl(fd, F_GETFL);
        if (current < 0 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) != 0)
            refusal = errno;
    }
    if (refusal != 0) {
        ::close(fd);
        errno = refusal;
        return -1;
    }
    return fd;
}

// An absolute name made from the text alone: a link at the name is not resolved (the engine's
// own does, and would then open and derive the journal's name from the link's target).
int layerFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    std::string full;
    if (name[0] == '/') {
        full = name;
    } else {
        std::string cwd(4096, '\0');
        if (!::getcwd(cwd.data(), cwd.size()))
            return SQLITE_CANTOPEN;
        cwd.resize(std::strlen(cwd.c_str()));
        full = cwd + (cwd.size() > 1 ? "/" : "") + name;
    }
    if (full.size() + 1 > size_t(size))
        return SQLITE_CANTOPEN;
    std::memcpy(out, full.c_str(), full.size() + 1);
    return SQLITE_OK;
}

int layerOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    return g_base->xOpen(g_base, name, file, flags, outFlags);
}
int layerRemove(sqlite3_vfs *, const char *name, int syncDir)
{
    return g_base->xDelete(g_base, name, syncDir);
}
int layerAccess(sqlite3_vfs *, const char *name, int flags, int *result)
{
    return g_base->xAccess(g_base, name, flags, result);
}
void *layerDlOpen(sqlite3_vfs *, const char *name)
{
    return g_base->xDlOpen(g_base, name);
}
void layerDlError(sqlite3_vfs *, int size, char *out)
{
    g_base->xDlError(g_base, size, out);
}
void (*layerDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return g_base->xDlSym(g_base, handle, symbol);
}
void layerDlClose(sqlite3_vfs *, void *handle)
{
    g_base->xDlClose(g_base, handle);
}
int layerRandomness(sqlite3_vfs *, int size, char *out)
{
    return g_base->xRandomness(g_base, size, out);
}
int layerSleep(sqlite3_vfs *, int microseconds)
{
    return g_base->xSleep(g_base, microseconds);
}
int layerCurrentTime(sqlite3_vfs *, double *now)
{
    return g_base->xCurrentTime(g_base, now);
}
int layerLastError(sqlite3_vfs *, int size, char *out)
{
    return g_base->xGetLastError ? g_base->xGetLastError(g_base, size, out) : 0;
}
int layerCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *now)
{
    return g_base->xCurrentTimeInt64(g_base, now);
}
int layerSetSystemCall(sqlite3_vfs *, const char *name, sqlite3_syscall_ptr call)
{
    return g_base->xSetSystemCall(g_base, name, call);
}
sqlite3_syscall_ptr layerGetSystemCall(sqlite3_vfs *, const char *name)
{
    return g_base->xGetSystemCall(g_base, name);
}
const char *layerNextSystemCall(sqlite3_vfs *, const char *name)
{
    return g_base->xNextSystemCall(g_base, name);
}

void install()
{
    g_base = sqlite3_vfs_find(nullptr);
    if (!g_base || g_base->iVersion < 3)
        throw std::runtime_error("the database engine has no usable file layer");
    // The system layer's own calls are the engine's to exchange; every file of every
    // connection is opened through this one.
    if (g_base->xSetSystemCall(g_base, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openEngineFile)) != SQLITE_OK)
        throw std::runtime_error("the database engine's file open cannot be replaced");
    g_layer = sqlite3_vfs{};
    g_layer.iVersion = 3;
    g_layer.szOsFile = g_base->szOsFile;
    g_layer.mxPathname = g_base->mxPathname;
    g_layer.zName = kEngineFilesName;
    g_layer.xOpen = &layerOpen;
    g_layer.xDelete = &layerRemove;
    g_layer.xAccess = &layerAccess;
    g_layer.xFullPathname = &layerFullPathname;
    g_layer.xDlOpen = &layerDlOpen;
    g_layer.xDlError = &layerDlError;
    g_layer.xDlSym = &layerDlSym;
    g_layer.xDlClose = &layerDlClose;
    g_layer.xRandomness = &layerRandomness;
    g_layer.xSleep = &layerSleep;
    g_layer.xCurrentTime = &layerCurrentTime;
    g_layer.xGetLastError = &layerLastError;
    g_layer.xCurrentTimeInt64 = &layerCurrentTimeInt64;
    g_layer.xSetSystemCall = &layerSetSystemCall;
    g_layer.xGetSystemCall = &layerGetSystemCall;
    g_layer.xNextSystemCall = &layerNextSystemCall;
    if (sqlite3_vfs_register(&g_layer, 1) != SQLITE_OK)
        throw std::runtime_error("the database engine's file layer cannot be registered");
}

} // namespace

void installEngineFiles()
{
    static std::once_flag once;
    std::call_once(once, install);
}

} // namespace platform::db
