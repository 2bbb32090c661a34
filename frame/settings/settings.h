// The settings module: the process-wide Settings record, its file beside the executable, load and save.
#pragma once

#include "frame/settings/app_profile.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace Module1 {

// The float nearest to 0.325 (0x3EA66666): default and lower bound of LineThickness.
inline constexpr float kLineThicknessFloor = 0.325f;

// No settings line is anywhere near this long; the cap keeps a stray huge file from being read whole. Every
// reader of settings files reads at most this much.
inline constexpr qint64 kMaxSettingsBytes = 1 << 20;

// Fields in record order; the file order differs (LineThickness before DataFile).
struct SettingsRecord {
    int16_t LabelsPerRow = 1;
    int16_t TotalRows = 1;
    float TopMargin = 25;
    float LeftMargin = 25;
    float HorizontalSpace = 0;
    float VerticalSpace = 0;
    QString DataFile;
    float LineThickness = kLineThicknessFloor;

    bool operator==(const SettingsRecord&) const = default;
};

// The process-wide record and the path of its file, read and written directly.
extern SettingsRecord Settings;
extern QString SettingsPath;

// Set once by the program's entry point before the main window loads.
extern const AppProfile* Profile;
// lintra's command line: the arguments after the program name joined by single spaces.
extern QString CommandLine;

// Outcome of a save: success, or the reason shown to the user.
struct SaveResult {
    bool ok = true;
    QString error; // "path: reason" when !ok
};

// Never fails towards its caller: defaults, then the file, then the command line (lintra) and the example
// path.
void LoadSettings();
// Replaces the file atomically where its folder allows a temporary file beside it; where it does not, writes
// the file in place when the file itself may be written. On failure the reason is in the result (an atomic
// replace leaves the old file intact). A DataFile holding CR or LF (or characters the locale's encoding
// cannot write) is refused the same way, before anything is written.
SaveResult SaveSettings();

// Pure parts, testable without files.
// Reads values in file order into `record` (which holds the defaults on entry), stopping at the first
// failure. The first line only, ended by CR LF, LF, CR or nothing; a leading UTF-8 BOM is skipped. A number
// in double quotes reads as the number. The quoted path, always the last value, runs to the line's last
// double quote, so a path holding quotes reads back unchanged.
void parseSettingsLine(const QByteArray& content, bool hasLineThickness, SettingsRecord& record);
// The text of the line's number at `index` in file order (0: LabelsPerRow), as the reader takes it; nothing
// when the line has fewer values.
std::optional<QByteArray> settingsNumberText(const QByteArray& content, int index);
// Why a settings file's LineThickness cannot be printed: a number below `minimumMm`, or one that the
// programs' reader passes over for the default (nan, inf, beyond the float range); nothing when it can.
// `path` names the file in the message.
std::optional<QString> lineThicknessRefusal(const QString& path, const QByteArray& content, float minimumMm);
// The one line, CR LF included.
QByteArray formatSettingsLine(const SettingsRecord& record, bool hasLineThickness);
// Shortest text with a full stop that reads back to the same float.
QByteArray formatFloat(float value);
// Locale-independent reader of the forms formatFloat writes and the usual others; rejects inf/nan and values
// beyond the float range; a value below the smallest float reads as 0.
std::optional<float> parseFloat(QByteArrayView text);
// Any number the float reader takes, rounded to the nearest integer (a half to the even neighbour: 2.5 gives
// 2), then it must lie within -32768..32767.
std::optional<int16_t> parseInt16(QByteArrayView text);

// Leading and trailing spaces removed (spaces only, as the programs have always trimmed).
QString trimSpaces(const QString& text);

// Directory of the running executable joined with a file name, using the platform's separator.
QString besideExecutable(const QString& fileName);
QString examplePath();

} // namespace Module1
