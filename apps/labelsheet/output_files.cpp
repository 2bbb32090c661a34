// labelsheet's output files: nameless while the run lasts, named only when the whole run has succeeded.
#include "apps/labelsheet/output_files.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files made under a temporary name, where the file system cannot make nameless ones: removed by the signal
// handler. Our temporary names are short whatever the output's name.
constexpr int kMaxNamed = 4100;
constexpr size_t kTemporaryName = 32;
char namedTemporaries[kMaxNamed][kTemporaryName];
volatile std::sig_atomic_t namedCount = 0;
volatile std::sig_atomic_t namedFolderFd = -1;

void onSignal(int signal) {
    for (int i = 0; i < namedCount; ++i)
        ::unlinkat(namedFolderFd, namedTemporaries[i], 0);
    // Ends the way the signal ends a program, so a shell sees what happened.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray temporaryName() {
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name(".labelsheet-");
    for (int i = 0; i < 10; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return name + ".part";
}

// The signals that end a run; blocked while commit() names the files, so names are given all or none.
sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&set, s);
    return set;
}

// Writes to a descriptor through a buffer whose every flush we see: a write that fails closes the device
// with the system's reason, and nothing later is taken for written.
class DescriptorDevice final : public QIODevice {
public:
    explicit DescriptorDevice(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    // Everything written is in the file; false (the device closed, the reason kept) if not.
    bool drain() {
        const char* data = buffer_.constData();
        size_t left = size_t(buffer_.size());
        while (left > 0) {
            const ssize_t n = ::write(fd_, data, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed(n < 0 ? errno : EIO);
                return false;
            }
            data += n;
            left -= size_t(n);
            written_ += n;
        }
        buffer_.clear();
        return isOpen();
    }
    qint64 written() const { return written_; }
    bool failed() const { return failed_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (failed_)
            return -1;
        buffer_.append(data, size);
        if (buffer_.size() >= kBuffer && !drain())
            return -1;
        return size;
    }

private:
    static constexpr qsizetype kBuffer = 256 * 1024;
    void failed(int error) {
        failed_ = true;
        setOpenMode(QIODevice::NotOpen);
        setErrorString(reason(error));
    }
    int fd_;
    QByteArray buffer_;
    qint64 written_ = 0;
    bool failed_ = false;
};

} // namespace

struct OutputFiles::File {
    QByteArray name;
    int fd = -1;
    QByteArray temporary;                     // its name until commit() renames it, when it has one
    std::unique_ptr<DescriptorDevice> device; // create()'s files
    qint64 size = 0;                          // bytes written by write()

    ~File() {
        device.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

OutputFiles::Error::Error(const QString& text) : std::runtime_error(text.toStdString()), message(text) {}

OutputFiles::OutputFiles(const QByteArray& folder) : folder_(folder) {
    folderFd_ = ::open(folder.isEmpty() ? "." : folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0)
        fail(QStringLiteral("cannot write in %1").arg(QFile::decodeName(folder.isEmpty() ? "." : folder)),
             errno);
    // Every page stays open until the end: allow as many descriptors as the system lets this user have.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

OutputFiles::~OutputFiles() {
    discard();
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

QString OutputFiles::shown(const QByteArray& name) const {
    return QFile::decodeName(folder_ + name);
}

void OutputFiles::fail(const QString& what, int error) const {
    throw Error(QStringLiteral("%1: %2").arg(what, reason(error)));
}

QIODevice& OutputFiles::create(const QByteArray& name) {
    if (files_.size() >= size_t(kMaxNamed))
        throw Error(QStringLiteral("%1: too many output files").arg(shown(name)));
    auto file = std::make_unique<File>();
    file->name = name;
    file->fd = ::openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file->fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No nameless files here: a private name of our own, made new (never an existing file or link).
        for (int attempt = 0; attempt < 100 && file->fd < 0; ++attempt) {
            file->temporary = temporaryName();
            file->fd = ::openat(folderFd_, file->temporary.constData(),
                                O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (file->fd < 0 && errno != EEXIST)
                break;
        }
        if (file->fd >= 0) {
            std::memcpy(namedTemporaries[namedCount], file->temporary.constData(),
                        size_t(file->temporary.size()) + 1);
            namedFolderFd = folderFd_;
            namedCount = namedCount + 1;
        }
    }
    if (file->fd < 0)
        fail(QStringLiteral("cannot write in %1").arg(QFile::decodeName(folder_.isEmpty() ? "." : folder_)),
             errno);
    file->device = std::make_unique<DescriptorDevice>(file->fd);
    files_.push_back(std::move(file));
    return *files_.back()->device;
}

void OutputFiles::write(const QByteArray& name, const QByteArray& bytes) {
    create(name);
    File& file = *files_.back();
    file.device.reset();
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(file.fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(QStringLiteral("cannot write %1").arg(shown(name)), n < 0 ? errno : EIO);
        data += n;
        left -= size_t(n);
    }
    file.size = bytes.size();
}

void OutputFiles::commit() {
    // Every byte in place: written, flushed by us, on the disk, and as many as were written.
    for (const auto& file : files_) {
        const QString what = QStringLiteral("cannot write %1").arg(shown(file->name));
        if (file->device) {
            if (file->device->failed() || !file->device->drain())
                throw Error(QStringLiteral("%1: %2").arg(what, file->device->errorString()));
            file->size = file->device->written();
        }
        if (::fsync(file->fd) != 0)
            fail(what, errno);
        struct stat st {};
        if (::fstat(file->fd, &st) != 0)
            fail(what, errno);
        if (st.st_size != file->size)
            throw Error(QStringLiteral("%1: %2 of %3 bytes reached the file")
                            .arg(what)
                            .arg(qint64(st.st_size))
                            .arg(file->size));
    }

    // A file that replaces another keeps its permission bits, and its owner where this user may say so.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const auto& file : files_) {
        mode_t mode = 0666 & ~mask;
        struct stat old {};
        if (::fstatat(folderFd_, file->name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(old.st_mode)) {
            mode = old.st_mode & 0777;
            if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
                if (::fchown(file->fd, old.st_uid, old.st_gid) != 0)
                    (void)::fchown(file->fd, uid_t(-1), old.st_gid);
            }
        }
        if (::fchmod(file->fd, mode) != 0)
            fail(QStringLiteral("cannot write %1").arg(shown(file->name)), errno);
    }

    // Names: first a private one each (linked from the descriptor), then every rename; an interruption
    // waits until all are named.
    const sigset_t ending = endingSignals();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    auto removeTemporaries = [this] {
        for (const auto& file : files_)
            if (!file->temporary.isEmpty())
                ::unlinkat(folderFd_, file->temporary.constData(), 0);
        for (const auto& file : files_)
            file->temporary.clear();
        namedCount = 0;
    };
    try {
        for (const auto& file : files_) {
            if (!file->temporary.isEmpty())
                continue;
            const QByteArray viaProc = "/proc/self/fd/" + QByteArray::number(file->fd);
            for (int attempt = 0; attempt < 100; ++attempt) {
                const QByteArray name = temporaryName();
                // AT_EMPTY_PATH needs a privilege; /proc's link to the descriptor works for anyone.
                int done = ::linkat(file->fd, "", folderFd_, name.constData(), AT_EMPTY_PATH);
                if (done != 0 && errno != EEXIST)
                    done = ::linkat(AT_FDCWD, viaProc.constData(), folderFd_, name.constData(),
                                    AT_SYMLINK_FOLLOW);
                if (done == 0) {
                    file->temporary = name;
                    break;
                }
                if (errno != EEXIST)
                    fail(QStringLiteral("cannot write %1").arg(shown(file->name)), errno);
            }
            if (file->temporary.isEmpty())
                fail(QStringLiteral("cannot write %1").arg(shown(file->name)), EEXIST);
        }
        for (const auto& file : files_) {
            if (::renameat(folderFd_, file->temporary.constData(), folderFd_, file->name.constData()) != 0)
                fail(QStringLiteral("cannot rename to %1").arg(shown(file->name)), errno);
            file->temporary.clear();
            // In a folder others may write, the short-lived name may have been swapped for something else
            // before the rename: then the name holds what was put there, not our file, and the run fails.
            struct stat ours {
            }, named{};
            if (::fstat(file->fd, &ours) != 0 ||
                ::fstatat(folderFd_, file->name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                ours.st_dev != named.st_dev || ours.st_ino != named.st_ino)
                throw Error(
                    QStringLiteral("cannot write %1: another user changed the folder while it was named")
                        .arg(shown(file->name)));
        }
    } catch (...) {
        removeTemporaries();
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
    namedCount = 0;
    files_.clear();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void OutputFiles::discard() {
    for (const auto& file : files_)
        if (!file->temporary.isEmpty())
            ::unlinkat(folderFd_, file->temporary.constData(), 0);
    namedCount = 0;
    files_.clear();
}

bool OutputFiles::removeIfRegular(const QByteArray& name) {
    struct stat st {};
    if (::fstatat(folderFd_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ::unlinkat(folderFd_, name.constData(), 0) == 0;
}

void installOutputSignalHandlers() {
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(s, onSignal);
    std::signal(SIGXFSZ, SIG_IGN);
}
