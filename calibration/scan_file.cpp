// Reading a scan file for the calibration: the file refused or read, libpng's own words caught, the scan
// measured, annotated and reported.
#include "calibration/scan_file.h"

#include "calibration/annotated_scan.h"
#include "frame/core/regular_file.h"
#include "frame/core/terminal_text.h"

#include <QFile>
#include <QImageReader>
#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// libpng writes its errors to standard error itself ("libpng error: Read Error"), bypassing Qt's messages:
// caught while a scan is read, they become part of the program's own message.
class CaughtStandardError {
public:
    CaughtStandardError() {
        std::fflush(stderr);
        caught_ = ::memfd_create("libpng", MFD_CLOEXEC);
        saved_ = caught_ >= 0 ? ::dup(STDERR_FILENO) : -1;
        if (saved_ >= 0 && ::dup2(caught_, STDERR_FILENO) < 0)
            restore();
    }
    ~CaughtStandardError() {
        restore();
        if (caught_ >= 0)
            ::close(caught_);
    }
    CaughtStandardError(const CaughtStandardError&) = delete;
    CaughtStandardError& operator=(const CaughtStandardError&) = delete;

    // Standard error as it was, and the lines written meanwhile (at most 4 KiB of them).
    QStringList lines() {
        restore();
        QByteArray text(4096, '\0');
        const ssize_t n = caught_ >= 0 ? ::pread(caught_, text.data(), size_t(text.size()), 0) : 0;
        text.resize(n > 0 ? qsizetype(n) : 0);
        QStringList out;
        for (const QString& line : QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << line.trimmed();
        return out;
    }

private:
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    int caught_ = -1;
    int saved_ = -1;
};

} // namespace

CalibrationMeasurement printCalibrationMeasurement(const QString& scanPath, double printerDpi,
                                                   const QString& annotatePath) {
    QFile file;
    // Only a regular file, opened without waiting: a FIFO or a folder is refused at once, with its reason.
    if (const OpenResult opened = openForReading(file, scanPath); opened.error != 0)
        throw CalibrationScanError{QStringLiteral("cannot read scan %1: %2").arg(scanPath, opened.reason())};
    QImageReader reader(&file);
    // A 600 dpi A4 scan in colour is 140 MB; Qt's default limit would refuse it.
    QImageReader::setAllocationLimit(1024);
    // A4 at 1200 dpi is 140 million pixels; the marks read from 150 dpi up.
    constexpr int64_t kMostPixels = 200'000'000;
    CaughtStandardError libraryText;
    const QSize size = reader.size();
    if (size.isValid() && int64_t(size.width()) * size.height() > kMostPixels)
        throw CalibrationScanError{QStringLiteral("scan %1 has %2 x %3 pixels, more than %4 million: scan at "
                                                  "600 dpi or less")
                                       .arg(scanPath)
                                       .arg(size.width())
                                       .arg(size.height())
                                       .arg(kMostPixels / 1'000'000)};
    const QImage image = reader.read();
    const QStringList said = libraryText.lines();
    if (image.isNull())
        throw CalibrationScanError{
            QStringLiteral("cannot read scan %1: %2")
                .arg(scanPath, said.isEmpty() ? reader.errorString()
                                              : QStringLiteral("%1 (%2)").arg(
                                                    reader.errorString(), said.join(QStringLiteral("; "))))};
    for (const QString& line : said) {
        const QByteArray text = "labelsheet: " + escapeControls(line).toLocal8Bit() + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    }
    const CalibrationMeasurement found = measureCalibrationScan(image, printerDpi);
    if (!annotatePath.isEmpty())
        writeAnnotatedScan(image, found, annotatePath);
    if (const std::optional<QString> why = doubtRefusal(found))
        throw CalibrationScanError{*why};
    const QByteArray text = calibrationReport(found).join('\n').toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    return found;
}
