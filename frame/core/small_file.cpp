// Writing a small file (settings, profiles) whole or not at all, and the names a file may be written to.
#include "frame/core/small_file.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNotRegular = -1;
// More is not a small file; an old file kept for writing in place is read up to this.
constexpr qsizetype kMaxKept = 1 << 20;

QString reason(int error) {
    if (error == kNotRegular)
        return QStringLiteral("not a regular file");
    return QString::fromLocal8Bit(std::strerror(error));
}

struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    // close() itself may report a failed write (NFS).
    int close() {
        const int result = ::close(fd);
        fd = -1;
        return result;
    }
};

// Every signal that may end the program waits while the file is made and named; the faults cannot wait.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t held;
        sigfillset(&held);
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
            sigdelset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t before_;
};

// The folder part and the name part of a path, as bytes.
struct SplitPath {
    QByteArray folder;
    QByteArray name;
};

SplitPath split(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    const qsizetype slash = bytes.lastIndexOf('/');
    if (slash < 0)
        return {".", bytes};
    return {slash == 0 ? QByteArray("/") : bytes.left(slash), bytes.mid(slash + 1)};
}

// 0 when the name may take a new file, else an errno value or kNotRegular.
int refusalAt(int folderFd, const QByteArray& name) {
    if (name.isEmpty() || name == "." || name == "..")
        return EISDIR;
    struct stat st {};
    if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : kNotRegular;
}

// From the start of the file.
bool writeAll(int fd, const char* data, size_t size, int& error) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        error = errno;
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

QByteArray temporaryName(const QByteArray& name) {
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Short enough for any file system's longest name, whatever the target's name.
    QByteArray temporary = '.' + name.left(64) + '.';
    for (int i = 0; i < 8; ++i)
        temporary += kLetters[random() % (sizeof kLetters - 1)];
    return temporary + ".new";
}

// The bits and group the new file takes: those of the file it replaces when it is this user's.
void takeModeOf(int folderFd, const QByteArray& name, int fd) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat old {};
    if (::fstatat(folderFd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
        old.st_uid == ::geteuid()) {
        mode = old.st_mode & 07777;
        if (old.st_gid != ::getegid())
            (void)::fchown(fd, uid_t(-1), old.st_gid);
    }
    (void)::fchmod(fd, mode);
}

// The folder allows no new file: the existing file itself is written, and on a failure the old bytes are
// put back as far as the disk allows.
int writeInPlace(int folderFd, const QByteArray& name, const QByteArray& bytes) {
    Descriptor file(
        ::openat(folderFd, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0 && errno == EACCES)
        file.fd =
            ::openat(folderFd, name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return kNotRegular;
    QByteArray old;
    if (st.st_size <= kMaxKept) {
        old.resize(qsizetype(st.st_size));
        if (::pread(file.fd, old.data(), size_t(old.size()), 0) != old.size())
            old.clear();
    }
    int error = 0;
    if (!writeAll(file.fd, bytes.constData(), size_t(bytes.size()), error) ||
        ::ftruncate(file.fd, off_t(bytes.size())) != 0 || ::fsync(file.fd) != 0) {
        if (error == 0)
            error = errno;
        int ignored = 0;
        if (!old.isEmpty() && writeAll(file.fd, old.constData(), size_t(old.size()), ignored))
            (void)::ftruncate(file.fd, off_t(old.size()));
        return error;
    }
    return file.close() == 0 ? 0 : errno;
}

int writeBeside(int folderFd, const QByteArray& name, const QByteArray& bytes, InPlace inPlace) {
    if (const int refusal = refusalAt(folderFd, name))
        return refusal;
    struct stat old {};
    const bool exists = ::fstatat(folderFd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // A file made read-only stays as it is, even where the folder would let it be replaced.
    if (exists && S_ISREG(old.st_mode) && ::faccessat(folderFd, name.constData(), W_OK, AT_EACCESS) != 0)
        return errno;

    QByteArray temporary;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        temporary = temporaryName(name);
        file.fd = ::openat(folderFd, temporary.constData(),
                           O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file.fd < 0 && errno != EEXIST)
            break;
    }
    if (file.fd < 0) {
        const int error = errno;
        if (error == EACCES && inPlace == InPlace::WhenFolderIsClosed && exists && S_ISREG(old.st_mode))
            return writeInPlace(folderFd, name, bytes);
        return error;
    }
    int error = 0;
    struct stat written {};
    if (!writeAll(file.fd, bytes.constData(), size_t(bytes.size()), error)) {
    } else if (::fsync(file.fd) != 0 || ::fstat(file.fd, &written) != 0) {
        error = errno;
    } else if (written.st_size != bytes.size()) {
        error = EIO;
    } else {
        takeModeOf(folderFd, name, file.fd);
        if (file.close() != 0 || ::renameat(folderFd, temporary.constData(), folderFd, name.constData()) != 0)
            error = errno;
    }
    if (error != 0) {
        ::unlinkat(folderFd, temporary.constData(), 0);
        return error;
    }
    return 0;
}

} // namespace

std::optional<QString> targetRefusal(const QString& path) {
    const SplitPath parts = split(path);
    const Descriptor folder(::open(parts.folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0)
        return errno == ENOENT ? std::nullopt : std::optional(reason(errno));
    if (const int refusal = refusalAt(folder.fd, parts.name))
        return reason(refusal);
    return std::nullopt;
}

std::optional<QString> writeSmallFile(const QString& path, const QByteArray& bytes, InPlace inPlace) {
    const SplitPath parts = split(path);
    const EndingSignalsHeld held;
    const Descriptor folder(::open(parts.folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0)
        return reason(errno);
    if (const int error = writeBeside(folder.fd, parts.name, bytes, inPlace))
        return reason(error);
    // The rename itself on the disk, where the folder can be opened for it.
    const Descriptor synced(::openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced.fd >= 0)
        (void)::fsync(synced.fd);
    return std::nullopt;
}

std::optional<QString> makeFolders(const QString& folder) {
    QByteArray bytes = QFile::encodeName(folder);
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    if (bytes.isEmpty())
        return reason(ENOENT);
    // Each part from the root down; one that is there already must be a folder.
    for (qsizetype end = 1; end <= bytes.size(); ++end) {
        if (end < bytes.size() && bytes[end] != '/')
            continue;
        const QByteArray part = bytes.left(end);
        if (part.endsWith('/'))
            continue;
        int error = 0;
        if (::mkdir(part.constData(), 0777) != 0) {
            error = errno;
            struct stat st {};
            if (::stat(part.constData(), &st) == 0)
                error = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        }
        if (error != 0) {
            const QString why = reason(error);
            return end == bytes.size() ? why : QStringLiteral("%1: %2").arg(QFile::decodeName(part), why);
        }
    }
    return std::nullopt;
}
