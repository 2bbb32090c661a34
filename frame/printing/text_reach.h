// How much of a long text the surfaces lay out: the part that can reach the page's right edge.
#pragma once

#include "frame/core/control_character.h"

#include <QFontMetricsF>
#include <QString>

// The part of `text` that can reach `roomPx` to the right, measured with `metrics`. A data line of millions
// of characters would otherwise be laid out whole (seconds and a gigabyte for a 10 MB line) for the few
// characters that show, and Qt lays out no text at all past about 65,000 characters. A text whose first
// strong character is right-to-left runs from its end at the left: its end is kept instead of its start.
// Never more than 16,384 characters, whatever their width (combining marks have none). No room at all: one
// character, which the surface then drops as off the page.
QString partReachingPage(const QString& text, double roomPx, const QFontMetricsF& metrics);

// Texts up to this many characters are laid out whole, unmeasured.
inline constexpr qsizetype kTextLaidOutWhole = 256;
