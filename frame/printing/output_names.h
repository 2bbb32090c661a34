// The names of a run's numbered files: PNG pages and the parts of a PDF split over several files.
#pragma once

#include <QByteArray>

// PNG pages are numbered from 1 up to this many.
inline constexpr int kMaxPngPages = 4096;
// A run split into files (--pages-per-file) or jobs (--pages-per-job) makes at most this many:
// NAME-0001.pdf ... NAME-9999.pdf.
inline constexpr int kMaxParts = 9999;

// "sheet.png" -> "sheet-3.png" for page 3; bytes as given.
QByteArray pngPageName(const QByteArray& requested, int page);
// "sheet.pdf" -> "sheet-0003.pdf" for part 3: the parts sort by name in their order.
QByteArray partName(const QByteArray& requested, int part);
// Throws a printer error when `part` passes kMaxParts; `what` names the parts ("files", "jobs").
void requirePartNumber(int part, const char* what);
