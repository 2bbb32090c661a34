// The annotated scan: findings in colour over the grey scan, each with a short caption.
#include "calibration/annotated_scan.h"

#include <QBuffer>
#include <QPainter>
#include <QPolygonF>
#include <QSaveFile>
#include <QTransform>
#include <cmath>

namespace {

QPointF along(QPointF from, double turn, QPointF byPx) {
    const double c = std::cos(turn), s = std::sin(turn);
    return from + QPointF(c * byPx.x() - s * byPx.y(), s * byPx.x() + c * byPx.y());
}

} // namespace

QImage annotatedScan(const QImage& scan, const CalibrationMeasurement& m) {
    QImage out = scan.transformed(QTransform().rotate(-90.0 * m.quarterTurns))
                     .convertToFormat(QImage::Format_Grayscale8)
                     .convertToFormat(QImage::Format_RGB32);
    const CalibrationMeasurement::Drawn& f = m.found;
    const double k = f.pxPerMm;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    const double line = std::max(1.0, k * 0.25);
    QFont font = p.font();
    font.setPixelSize(std::max(10, int(k * 3)));
    p.setFont(font);
    auto caption = [&](QPointF at, const QColor& colour, const QString& text) {
        p.setPen(colour);
        p.drawText(at, text);
    };

    // The marks used: a box around each square.
    p.setPen(QPen(QColor(0, 160, 255), line));
    for (const QPointF& c : f.squares)
        p.drawRect(QRectF(c - QPointF(5 * k, 5 * k), c + QPointF(5 * k, 5 * k)));
    caption(f.squares[1] + QPointF(-4 * k, -7 * k), QColor(0, 160, 255), QStringLiteral("marks used"));

    // The paper: its outline from the corner taken, on its own turn; dashed when the corner is assumed.
    const QColor paper = f.edges ? QColor(0, 170, 0) : QColor(230, 140, 0);
    QPen outline(paper, line);
    if (!f.edges)
        outline.setStyle(Qt::DashLine);
    p.setPen(outline);
    const double W = f.paperMm.width() * k, H = f.paperMm.height() * k;
    p.drawPolygon(QPolygonF({f.corner, along(f.corner, f.paperTurn, {W, 0}),
                             along(f.corner, f.paperTurn, {W, H}), along(f.corner, f.paperTurn, {0, H})}));
    p.drawEllipse(f.corner, 3 * k, 3 * k);
    caption(f.corner + QPointF(4 * k, 8 * k), paper,
            f.edges ? QStringLiteral("paper's corner, from its edges")
                    : QStringLiteral("paper's corner assumed (white lid): +- %1 mm")
                          .arg(m.whiteLidAmbiguityMm, 0, 'f', 2));

    // The cross: where a true printer would have put it, and where it printed.
    auto plus = [&](QPointF c, const QColor& colour) {
        p.setPen(QPen(colour, line));
        p.drawLine(c - QPointF(8 * k, 0), c + QPointF(8 * k, 0));
        p.drawLine(c - QPointF(0, 8 * k), c + QPointF(0, 8 * k));
        p.drawEllipse(c, 2 * k, 2 * k);
    };
    plus(f.crossDrawn, QColor(0, 90, 255));
    plus(f.crossPrinted, QColor(230, 0, 0));
    p.setPen(QPen(QColor(230, 0, 0), line));
    p.drawLine(f.crossDrawn, f.crossPrinted);
    caption(f.crossPrinted + QPointF(9 * k, -2 * k), QColor(230, 0, 0),
            QStringLiteral("cross printed (+- %1 mm)").arg(m.offsetUncertaintyMm, 0, 'f', 2));
    caption(f.crossDrawn + QPointF(9 * k, 4 * k), QColor(0, 90, 255), QStringLiteral("cross as drawn"));

    // The turns: the marks' row against the paper's edge, from the bottom left square.
    const double reach = 60 * k;
    const QPointF from = f.squares[1];
    p.setPen(QPen(QColor(200, 0, 200), line));
    p.drawLine(from, along(from, f.marksTurn, {reach, 0}));
    p.setPen(QPen(paper, line, Qt::DotLine));
    p.drawLine(from, along(from, f.paperTurn, {reach, 0}));
    caption(from + QPointF(0, 6 * k), QColor(200, 0, 200),
            m.skewDegrees
                ? QStringLiteral("printer skew %1 degrees").arg(*m.skewDegrees, 0, 'f', 2)
                : QStringLiteral("turn %1 degrees, sheet or printer").arg(m.turnDegrees, 0, 'f', 2));
    return out;
}

void writeAnnotatedScan(const QImage& scan, const CalibrationMeasurement& m, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw CalibrationScanError{QStringLiteral("cannot write %1: %2").arg(path, file.errorString())};
    if (!annotatedScan(scan, m).save(&file, "PNG") || !file.commit())
        throw CalibrationScanError{QStringLiteral("cannot write %1: %2").arg(path, file.errorString())};
}
