// A trivial symbology for grid tests and benchmarks: every line not starting with "#" is one black box of a
// fixed width, so the label grid can be checked apart from any bar code.
#pragma once

#include "frame/core/checked.h"
#include "frame/job/symbology.h"

class FixedWidthSymbology final : public Symbology {
public:
    static constexpr double kWidthMm = 20;
    static constexpr double kHeightMm = 5;

    const SymbologyFacts& facts() const override {
        static const SymbologyFacts facts{
            QStringLiteral("fixed width"), 0, 0, 0.1f, 0, 1, 1, QStringLiteral("x")};
        return facts;
    }
    std::optional<QString> skipReason(const QString& line) const override {
        if (filterLine(line))
            return std::nullopt;
        return QStringLiteral("a comment");
    }
    QStringList textWarnings(const QString&) const override { return {}; }
    std::optional<QString> filterLine(const QString& line) const override {
        if (line.startsWith(u'#'))
            return std::nullopt;
        return line;
    }
    void composeLabel(const QString&, LabelContext& ctx) const override {
        LabelState& s = ctx.state;
        ctx.printer.Line(toFloatChecked(s.CursorX), toFloatChecked(s.CursorY),
                         toFloatChecked(s.CursorX + kWidthMm), toFloatChecked(s.CursorY + kHeightMm), 0);
        s.CursorX += kWidthMm;
    }
};

// Lines from memory, or n copies of one line generated on the fly.
#include "frame/job/line_source.h"

#include <QStringList>

class ListLines final : public LineSource {
public:
    explicit ListLines(QStringList lines) : lines_(std::move(lines)) {}
    std::optional<QString> nextLine() override {
        if (next_ >= lines_.size())
            return std::nullopt;
        return lines_[next_++];
    }

private:
    QStringList lines_;
    qsizetype next_ = 0;
};

class RepeatedLines final : public LineSource {
public:
    RepeatedLines(QString line, int64_t count) : line_(std::move(line)), left_(count) {}
    std::optional<QString> nextLine() override {
        if (left_ <= 0)
            return std::nullopt;
        --left_;
        return line_;
    }

private:
    QString line_;
    int64_t left_;
};
