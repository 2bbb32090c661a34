// Text for a terminal: data and file names shown with their control characters escaped, and Qt's own
// messages kept off standard error.
#include "frame/core/terminal_text.h"

#include "frame/core/control_character.h"

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler qtHandler = nullptr;
QByteArray programPrefix;

void programMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        if (qtHandler)
            qtHandler(type, context, message);
        std::abort();
    }
    if (type != QtCriticalMsg)
        return;
    const QByteArray text = programPrefix + escapeControls(message).toLocal8Bit() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString escapeControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0)
            out += QLatin1String("\\0");
        else if (u == u'\t')
            out += QLatin1String("\\t");
        else if (isControlCharacter(u))
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

qsizetype characterUnitsAt(QStringView text, qsizetype k) {
    return text[k].isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate() ? 2 : 1;
}

QString characterForMessage(QStringView character) {
    const char32_t code = character.size() == 2 ? QChar::surrogateToUcs4(character[0], character[1])
                                                : char32_t(character[0].unicode());
    const QString shown = QChar::isSurrogate(code) ? QString(QChar::ReplacementCharacter)
                                                   : escapeControls(character.toString());
    return QStringLiteral("'%1' (U+%2)")
        .arg(shown, QString::number(uint(code), 16).toUpper().rightJustified(4, u'0'));
}

void installProgramMessageHandler(const QString& programName) {
    programPrefix = programName.toLocal8Bit() + ": Qt: ";
    QtMessageHandler previous = qInstallMessageHandler(programMessageHandler);
    if (!qtHandler)
        qtHandler = previous;
}
