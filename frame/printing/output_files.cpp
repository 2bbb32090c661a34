// labelsheet's output files: nameless while the run lasts, named only when the whole run has succeeded.
#include "frame/printing/output_files.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files made under a temporary name, where the file system cannot make nameless ones, and the short-lived
// names commit() links: removed by the signal handlers, from paths prepared beforehand. Our temporary names
// are short whatever the output's name.
constexpr int kMaxNamed = 4100;
constexpr size_t kTemporaryName = 32;
char namedTemporaries[kMaxNamed][kTemporaryName];
volatile std::sig_atomic_t namedCount = 0;
volatile std::sig_atomic_t namedFolderFd = -1;

void removeNamedTemporaries() {
    for (int i = 0; i < namedCount; ++i)
        ::unlinkat(namedFolderFd, namedTemporaries[i], 0);
}

void addNamedTemporary(int folderFd, const QByteArray& name) {
    std::memcpy(namedTemporaries[namedCount], name.constData(), size_t(name.size()) + 1);
    namedFolderFd = folderFd;
    namedCount = namedCount + 1;
}

// The signals that end a program unless it catches them (SIGKILL and SIGSTOP cannot be), those of a fault
// aside; SIGXFSZ is ignored instead, so a file-size limit fails a write.
std::vector<int> endingSignals() {
    std::vector<int> ending{SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM,
                            SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL};
#ifdef SIGPWR
    ending.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    ending.push_back(SIGSTKFLT);
#endif
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        ending.push_back(s);
    return ending;
}
// The signals of a fault, and abort()'s.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void onEndingSignal(int signal) {
    removeNamedTemporaries();
    // Ends the way the signal ends a program, so a shell sees what happened.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

struct sigaction faultActions[NSIG]; // what each fault signal did before ours

void onFault(int signal, siginfo_t* info, void*) {
    removeNamedTemporaries();
    // Then as before (the default, or a sanitizer's report): a fault of the program happens again once this
    // returns, with its own address; one sent by kill() or abort() is sent again.
    ::sigaction(signal, &faultActions[signal], nullptr);
    const bool faultAgain = info->si_code > 0 && signal != SIGABRT && signal != SIGTRAP && signal != SIGSYS;
    if (!faultAgain)
        ::raise(signal);
}

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray temporaryName(const char* suffix = ".part") {
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name(".labelsheet-");
    for (int i = 0; i < 10; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return name + suffix;
}

// Blocked while commit() names the files, so names are given all or none.
sigset_t endingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : endingSignals())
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
        if (file->fd >= 0)
            addNamedTemporary(folderFd_, file->temporary);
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

    // A file that replaces one of this user's keeps its permission bits and its group. Any other file is
    // this user's own with the usual bits: what someone else left at the name (in a folder open to others)
    // decides neither who owns the output nor who may read it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const auto& file : files_) {
        mode_t mode = 0666 & ~mask;
        struct stat old {};
        if (::fstatat(folderFd_, file->name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(old.st_mode) && old.st_uid == ::geteuid()) {
            mode = old.st_mode & 0777;
            if (old.st_gid != ::getegid())
                (void)::fchown(file->fd, uid_t(-1), old.st_gid);
        }
        if (::fchmod(file->fd, mode) != 0)
            fail(QStringLiteral("cannot write %1").arg(shown(file->name)), errno);
    }

    // A name a file cannot take (a folder, a device, a FIFO stands there) fails the run before any name
    // changes.
    for (const auto& file : files_) {
        struct stat st {};
        if (::fstatat(folderFd_, file->name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
            continue;
        if (S_ISDIR(st.st_mode))
            fail(QStringLiteral("cannot rename to %1").arg(shown(file->name)), EISDIR);
        throw Error(QStringLiteral("cannot rename to %1: not a regular file").arg(shown(file->name)));
    }

    // Names: first a private one each (linked from the descriptor), then every rename; an interruption
    // waits until all are named. A rename that fails puts back what the earlier ones replaced.
    const sigset_t ending = endingSignalSet();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    struct Renamed {
        File* file;
        QByteArray previous; // where what the name held waits, empty when it held nothing
    };
    std::vector<Renamed> renamed;
    auto undo = [&] {
        for (auto r = renamed.rbegin(); r != renamed.rend(); ++r) {
            if (!r->previous.isEmpty()) {
                ::renameat(folderFd_, r->previous.constData(), folderFd_, r->file->name.constData());
                continue;
            }
            // The name was free: it goes again, if it still holds our file.
            struct stat ours {
            }, named{};
            if (::fstat(r->file->fd, &ours) == 0 &&
                ::fstatat(folderFd_, r->file->name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                ours.st_dev == named.st_dev && ours.st_ino == named.st_ino)
                ::unlinkat(folderFd_, r->file->name.constData(), 0);
        }
    };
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
                    addNamedTemporary(folderFd_, name);
                    break;
                }
                if (errno != EEXIST)
                    fail(QStringLiteral("cannot write %1").arg(shown(file->name)), errno);
            }
            if (file->temporary.isEmpty())
                fail(QStringLiteral("cannot write %1").arg(shown(file->name)), EEXIST);
        }
        for (const auto& file : files_) {
            renamed.push_back({file.get(), keepPrevious(file->name)});
            if (::renameat(folderFd_, file->temporary.constData(), folderFd_, file->name.constData()) != 0) {
                const int error = errno;
                if (!renamed.back().previous.isEmpty())
                    ::renameat(folderFd_, renamed.back().previous.constData(), folderFd_,
                               file->name.constData());
                renamed.pop_back();
                fail(QStringLiteral("cannot rename to %1").arg(shown(file->name)), error);
            }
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
        undo();
        removeTemporaries();
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
    for (const Renamed& r : renamed)
        if (!r.previous.isEmpty())
            ::unlinkat(folderFd_, r.previous.constData(), 0);
    namedCount = 0;
    files_.clear();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

QByteArray OutputFiles::keepPrevious(const QByteArray& name) {
    struct stat st {};
    if (::fstatat(folderFd_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    // A second name for what the name holds (the link itself for a link); where the file system has no
    // such names, or refuses one for another user's file, the entry moves there until the rename.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray previous = temporaryName(".old");
        if (::linkat(folderFd_, name.constData(), folderFd_, previous.constData(), 0) == 0)
            return previous;
        if (errno == EEXIST)
            continue;
        if (::renameat2(folderFd_, name.constData(), folderFd_, previous.constData(), RENAME_NOREPLACE) == 0)
            return previous;
        if (errno != EEXIST)
            return {};
    }
    return {};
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
    // A signal ignored from the start stays ignored (nohup's hang-up).
    for (int s : endingSignals()) {
        struct sigaction before {};
        if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            std::signal(s, onEndingSignal);
    }
    for (int s : kFaultSignals) {
        struct sigaction action {};
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(s, &action, &faultActions[s]);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}
