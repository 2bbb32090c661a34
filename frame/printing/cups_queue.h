// CUPS printer queues through libcups: the queues there are, a queue's printable area and resolution, and
// a PDF document submitted to a queue as it is.
#pragma once

#include <QIODevice>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

// The part of a sheet a queue's printer can mark, in mm from the paper's top-left corner.
struct PrintableArea {
    QSizeF paperMm;
    double leftMm = 0, topMm = 0, rightMm = 0, bottomMm = 0; // edges, not margins
    bool insidePaper() const {
        return leftMm > 0.005 || topMm > 0.005 || rightMm < paperMm.width() - 0.005 ||
               bottomMm < paperMm.height() - 0.005;
    }
};

// What goes with a document to the queue.
struct QueueJob {
    enum class Sides { Default, OneSided, LongEdge, ShortEdge };
    QString title;
    int copies = 1;
    QPageSize pageSize{QPageSize::A4};
    QString pageRanges; // "1-3,5"; empty: all pages
    Sides sides = Sides::Default;
};

// The queues of the CUPS server the client library talks to (CUPS_SERVER, ~/.cups/client.conf, ...), as
// "name" or "name/instance"; empty when there is none or no server answers.
QStringList cupsQueueNames();

// Why the CUPS server the client library talks to cannot be reached ("cannot reach the printer server
// /run/cups/cups.sock: No such file or directory"), naming it; nothing when it takes a connection.
std::optional<QString> cupsServerUnreachable();

// Why a run cannot print on queue `name`: the server unreachable, or no such queue (naming those there are).
std::optional<QString> printerQueueRefusal(const QString& name);

// The printable area the queue reports for paper of `pageSize` (from its IPP media attributes, which CUPS
// makes from a PPD's ImageableArea); nothing when the queue does not exist or reports no such paper.
std::optional<PrintableArea> cupsPrintableArea(const QString& queue, const QPageSize& pageSize);

// The queue's default resolution in dots per inch (IPP printer-resolution-default, else the PPD's
// DefaultResolution); 0 when it reports none.
int cupsQueueResolution(const QString& queue);

// Sends the PDF document read from `pdf` (from its start to its end) to the queue with print-scaling=none,
// so that no filter fits the page into the printable area: the paper gets the page as it is. Raises
// RuntimeError Printer error with CUPS' reason when the queue refuses it or cannot be reached.
void submitPdfToQueue(const QString& queue, const QueueJob& job, QIODevice& pdf);
