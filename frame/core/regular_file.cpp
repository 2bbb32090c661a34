// Opening a file to read that must be a regular file: never waits on a FIFO without a writer, and tells
// a folder, a device or a link loop apart with the system's reason.
#include "frame/core/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kNotRegular = -1;
}

QString OpenResult::reason() const {
    if (error == kNotRegular)
        return QStringLiteral("not a regular file");
    return QString::fromLocal8Bit(std::strerror(error));
}

OpenResult openForReading(QFile& file, const QString& path, bool anyStream) {
    if (path.isEmpty())
        return {ENOENT};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {errno};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return {error};
    }
    if (!S_ISREG(st.st_mode) && (S_ISDIR(st.st_mode) || !anyStream)) {
        ::close(fd);
        return {S_ISDIR(st.st_mode) ? EISDIR : kNotRegular};
    }
    // Reads wait for data as usual once the file is open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {EIO};
    }
    return {};
}
