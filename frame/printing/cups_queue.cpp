// CUPS printer queues through libcups: the queues there are, a queue's printable area and resolution, and
// a PDF document submitted to a queue as it is.
#include "frame/printing/cups_queue.h"

#include "frame/core/errors.h"

#include <QByteArray>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cups/cups.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct DestFree {
    void operator()(cups_dest_t* d) const { cupsFreeDests(1, d); }
};
struct InfoFree {
    void operator()(cups_dinfo_t* i) const { cupsFreeDestInfo(i); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;
using DestInfo = std::unique_ptr<cups_dinfo_t, InfoFree>;

// "name/instance" as CUPS keeps it: the queue and its instance apart.
struct QueueName {
    QByteArray name, instance;
};

QueueName split(const QString& queue) {
    const QByteArray bytes = queue.toUtf8();
    const qsizetype slash = bytes.indexOf('/');
    return slash < 0 ? QueueName{bytes, {}} : QueueName{bytes.left(slash), bytes.mid(slash + 1)};
}

// The queue, or nothing: an empty name would give the default queue, which was not asked for.
Dest namedDest(const QString& queue) {
    const QueueName q = split(queue);
    if (q.name.isEmpty() || q.name.contains('\0'))
        return nullptr;
    return Dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, q.name.constData(),
                                 q.instance.isEmpty() ? nullptr : q.instance.constData()));
}

int hundredthsOfMm(double mm) {
    return int(std::lround(mm * 100));
}

// Seconds an upload may make no progress: 60, or LABELS_CUPS_STALL_SECONDS (for tests).
int stallSeconds() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("LABELS_CUPS_STALL_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 60;
}

QString lastError() {
    return QString::fromUtf8(cupsLastErrorString());
}

} // namespace

QStringList cupsQueueNames() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QString name = QString::fromUtf8(dests[i].name);
        if (dests[i].instance)
            name += QLatin1Char('/') + QString::fromUtf8(dests[i].instance);
        names << name;
    }
    cupsFreeDests(count, dests);
    return names;
}

namespace {

// 0 when a connection to `address` is made within 10 s, else the errno value of the failure.
int connectError(const sockaddr* address, socklen_t length) {
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    int error = ::connect(fd, address, length) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        error = ::poll(&wait, 1, 10000) == 1 ? 0 : ETIMEDOUT;
        socklen_t size = sizeof error;
        if (error == 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
    }
    ::close(fd);
    return error;
}

} // namespace

std::optional<QString> cupsServerUnreachable() {
    // libcups says "Host is down" for every failure: the connection is tried here, for the system's reason.
    const QByteArray server = cupsServer();
    const QByteArray port = QByteArray::number(ippPort());
    auto unreachable = [&](const QString& reason) {
        const QByteArray shown = server.startsWith('/') ? server : server + ':' + port;
        return QStringLiteral("cannot reach the printer server %1: %2").arg(QString::fromUtf8(shown), reason);
    };
    if (server.startsWith('/')) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(server.size()) >= sizeof address.sun_path)
            return unreachable(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
        std::memcpy(address.sun_path, server.constData(), size_t(server.size()));
        const int error = connectError(reinterpret_cast<const sockaddr*>(&address), sizeof address);
        return error ? std::optional(unreachable(QString::fromLocal8Bit(std::strerror(error))))
                     : std::nullopt;
    }
    http_addrlist_t* list = httpAddrGetList(server.constData(), AF_UNSPEC, port.constData());
    if (!list)
        return unreachable(lastError());
    int error = 0;
    for (http_addrlist_t* a = list; a; a = a->next)
        if ((error = connectError(&a->addr.addr, socklen_t(httpAddrLength(&a->addr)))) == 0)
            break;
    httpAddrFreeList(list);
    return error ? std::optional(unreachable(QString::fromLocal8Bit(std::strerror(error)))) : std::nullopt;
}

std::optional<PrintableArea> cupsPrintableArea(const QString& queue, const QPageSize& pageSize) {
    const Dest dest = namedDest(queue);
    if (!dest)
        return std::nullopt;
    const DestInfo info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!info)
        return std::nullopt;
    const QSizeF paper = pageSize.size(QPageSize::Millimeter);
    cups_size_t size{};
    if (!cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, dest.get(), info.get(), hundredthsOfMm(paper.width()),
                                hundredthsOfMm(paper.height()), CUPS_MEDIA_FLAGS_DEFAULT, &size))
        return std::nullopt;
    // Margins in hundredths of a millimetre, from each edge of the paper as it is fed (portrait).
    PrintableArea area;
    area.paperMm = paper;
    area.leftMm = size.left / 100.0;
    area.topMm = size.top / 100.0;
    area.rightMm = paper.width() - size.right / 100.0;
    area.bottomMm = paper.height() - size.bottom / 100.0;
    if (!(area.rightMm > area.leftMm && area.bottomMm > area.topMm))
        return std::nullopt;
    return area;
}

int cupsQueueResolution(const QString& queue) {
    const Dest dest = namedDest(queue);
    if (!dest)
        return 0;
    const DestInfo info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!info)
        return 0;
    ipp_attribute_t* attr =
        cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest.get(), info.get(), "printer-resolution");
    if (!attr)
        attr = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest.get(), info.get(), "printer-resolution");
    if (!attr || ippGetValueTag(attr) != IPP_TAG_RESOLUTION)
        return 0;
    int y = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    const int x = ippGetResolution(attr, 0, &y, &units);
    return units == IPP_RES_PER_CM ? int(std::lround(x * 2.54)) : x;
}

void submitPdfToQueue(const QString& queue, const QueueJob& job, QIODevice& pdf) {
    const Dest dest = namedDest(queue);
    if (!dest)
        throw RuntimeError::printer(QStringLiteral("no printer named '%1'").arg(queue));
    const QueueName q = split(queue);

    // The instance's own options first; ours replace them where both speak.
    int count = 0;
    cups_option_t* options = nullptr;
    for (int i = 0; i < dest->num_options; ++i)
        count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
    auto add = [&](const char* name, const QByteArray& value) {
        count = cupsAddOption(name, value.constData(), count, &options);
    };
    add("print-scaling", "none");
    add("copies", QByteArray::number(std::max(1, job.copies)));
    const QSizeF paper = job.pageSize.size(QPageSize::Millimeter);
    if (pwg_media_t* media = pwgMediaForSize(hundredthsOfMm(paper.width()), hundredthsOfMm(paper.height())))
        add("media", media->pwg);
    if (!job.pageRanges.isEmpty())
        add("page-ranges", job.pageRanges.toLatin1());
    switch (job.sides) {
    case QueueJob::Sides::Default:
        break;
    case QueueJob::Sides::OneSided:
        add("sides", "one-sided");
        break;
    case QueueJob::Sides::LongEdge:
        add("sides", "two-sided-long-edge");
        break;
    case QueueJob::Sides::ShortEdge:
        add("sides", "two-sided-short-edge");
        break;
    }
    struct OptionsFree {
        int& count;
        cups_option_t*& options;
        ~OptionsFree() { cupsFreeOptions(count, options); }
    } freeOptions{count, options};

    // A connection of the job's own, whose every wait gives up after the stall time: a server that stops
    // taking the document would otherwise hold the run for ever.
    const int stall = stallSeconds();
    const QString server = QString::fromUtf8(cupsServer());
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, stall * 1000, nullptr);
    if (!http)
        throw RuntimeError::printer(cupsServerUnreachable().value_or(
            QStringLiteral("cannot reach the printer server %1").arg(server)));
    struct Connection {
        http_t* http;
        ~Connection() { httpClose(http); }
    } connection{http};
    bool stalled = false;
    httpSetTimeout(
        http, double(stall),
        [](http_t*, void* flag) {
            *static_cast<bool*>(flag) = true;
            return 0; // give up
        },
        &stalled);
    // A blocking send that the server never makes room for returns too.
    const timeval wait{stall, 0};
    ::setsockopt(httpGetFd(http), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    ::setsockopt(httpGetFd(http), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    auto reason = [&] {
        return stalled || errno == EAGAIN || errno == ETIMEDOUT
                   ? QStringLiteral("the printer server %1 took nothing more for %2 s").arg(server).arg(stall)
                   : lastError();
    };

    const QByteArray title = job.title.toUtf8();
    const int id = cupsCreateJob(http, q.name.constData(), title.constData(), count, options);
    if (id <= 0)
        throw RuntimeError::printer(QStringLiteral("printer %1 refused the job: %2").arg(queue, reason()));
    auto fail = [&](const QString& why) {
        if (!stalled)
            cupsCancelJob2(http, q.name.constData(), id, 0);
        throw RuntimeError::printer(QStringLiteral("cannot send the job to printer %1: %2").arg(queue, why));
    };
    if (cupsStartDocument(http, q.name.constData(), id, title.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
        fail(reason());
    if (!pdf.seek(0))
        fail(pdf.errorString());
    QByteArray chunk;
    while (!(chunk = pdf.read(1 << 16)).isEmpty())
        if (cupsWriteRequestData(http, chunk.constData(), size_t(chunk.size())) != HTTP_STATUS_CONTINUE) {
            const QString why = reason();
            if (!stalled)
                cupsFinishDocument(http, q.name.constData());
            fail(why);
        }
    if (!pdf.atEnd()) {
        cupsFinishDocument(http, q.name.constData());
        fail(pdf.errorString());
    }
    if (cupsFinishDocument(http, q.name.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        fail(reason());
}

std::optional<QString> printerQueueRefusal(const QString& name) {
    // libcups would print on no queue, or another, for a name it does not know.
    const QStringList names = cupsQueueNames();
    if (names.contains(name))
        return std::nullopt;
    // No server is no printer queue: said as such, with the server's name.
    if (const auto unreachable = cupsServerUnreachable())
        return unreachable;
    return names.isEmpty() ? QStringLiteral("no printer named '%1': no printer queue is available").arg(name)
                           : QStringLiteral("no printer named '%1' (available: %2)")
                                 .arg(name, names.join(QStringLiteral(", ")));
}
