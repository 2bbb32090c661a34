// Font substitutions for the faces the windows and labels name but this system does not have.
#include "frame/printing/fonts.h"

#include <QFont>

void installFontSubstitutions() {
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("times new roman"), QStringLiteral("Liberation Serif"));
}
