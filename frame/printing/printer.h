// The printer surface: exactly the members the programs use. Concrete surfaces add finish() and abort().
#pragma once

#include <QString>
#include <cstdint>

inline constexpr int32_t kBlack = 0;
inline constexpr int32_t kWhite = 16777215;
inline constexpr int16_t kScaleMillimetres = 6;

class Printer {
public:
    virtual ~Printer() = default;

    virtual void setScaleMode(int16_t mode) = 0;
    // Filled, outlined box with corners (x1, y1) and (x2, y2); the current position becomes (x2, y2).
    virtual void Line(float x1, float y1, float x2, float y2, int32_t colour) = 0;
    virtual float CurrentX() const = 0;
    virtual float CurrentY() const = 0;
    virtual void setCurrentX(float x) = 0;
    virtual void setCurrentY(float y) = 0;
    virtual void setFontName(const QString& name) = 0;
    virtual void setFontSize(float points) = 0;
    // Text with the top-left of its first character cell at the current position.
    virtual void Print(const QString& text) = 0;
    virtual void NewPage() = 0;
};

// A surface that makes one document: completed by finish(), discarded by abort().
class DocumentPrinter : public Printer {
public:
    virtual void finish() = 0;
    virtual void abort() = 0;
    // Whether anything was drawn: a surface that drew nothing makes no document.
    virtual bool documentBegun() const = 0;
};
