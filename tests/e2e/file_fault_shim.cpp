// Preloaded into labelsheet by the output tests: the file system faults of other machines, asked for in the
// environment, so the run meets them here.
//   LABELS_FAULT_NO_TMPFILE=1         openat(O_TMPFILE) fails with EOPNOTSUPP, as on vfat, NFS or CIFS
//   LABELS_FAULT_FULL=FOLDER          files under FOLDER take LABELS_FAULT_ROOM bytes in all (0 unless
//   LABELS_FAULT_ROOM=BYTES           given), then a write fails with ENOSPC, as on a full disk
//   LABELS_FAULT_CRASH=segv|bus|abort the first write to a temporary output file (.labelsheet-*.part)
//                                     crashes the program that way
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The path behind a descriptor, empty when unknown.
bool pathOf(int fd, char* path, size_t size) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, size - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    return true;
}

// How many of `size` bytes to `fd` still fit: all of them outside the full folder; in it, what is left of
// its room, which they then take.
size_t roomFor(int fd, size_t size) {
    const char* folder = std::getenv("LABELS_FAULT_FULL");
    char path[4096];
    if (!folder || !*folder || !pathOf(fd, path, sizeof path) ||
        std::strncmp(path, folder, std::strlen(folder)) != 0)
        return size;
    static size_t used = 0;
    const char* room = std::getenv("LABELS_FAULT_ROOM");
    const size_t total = room ? std::strtoull(room, nullptr, 10) : 0;
    const size_t fits = used >= total ? 0 : std::min(size, total - used);
    used += fits;
    return fits;
}

void crashIfTemporary(int fd) {
    const char* kind = std::getenv("LABELS_FAULT_CRASH");
    char path[4096];
    if (!kind || !pathOf(fd, path, sizeof path))
        return;
    const char* name = std::strrchr(path, '/');
    if (!name || std::strncmp(name, "/.labelsheet-", 13) != 0 || !std::strstr(name, ".part"))
        return;
    if (std::strcmp(kind, "segv") == 0) {
        *static_cast<volatile int*>(nullptr) = 1;
    } else if (std::strcmp(kind, "bus") == 0) {
        // A page of a file that has none: touching it is a bus error.
        char empty[] = "/tmp/labels-fault-XXXXXX";
        const int file = ::mkstemp(empty);
        ::unlink(empty);
        auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, file, 0));
        (void)page[0];
    } else if (std::strcmp(kind, "abort") == 0) {
        std::abort();
    }
}

} // namespace

extern "C" {

int openat(int dirfd, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("LABELS_FAULT_NO_TMPFILE")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    using Real = int (*)(int, const char*, int, ...);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "openat"));
    return real(dirfd, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
    // As a disk fills: a write that does not fit writes what does (a short write), the next one fails.
    const size_t fits = roomFor(fd, size);
    if (fits == 0 && size > 0) {
        errno = ENOSPC;
        return -1;
    }
    crashIfTemporary(fd);
    using Real = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "write"));
    return real(fd, data, fits);
}

} // extern "C"
