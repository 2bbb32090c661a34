// The parameters dialog Parametri (placeholder: loads the settings, OK and Cancel close it).
#include "frame/parametri.h"

#include "frame/settings.h"

#include <QHBoxLayout>
#include <QPushButton>

Parametri::Parametri(const AppProfile&, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Parametri"));
    setWindowTitle(QStringLiteral("Paramters/Parametri"));
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel/Annulla"), this);
    cancel->setObjectName(QStringLiteral("Command3"));
    auto* row = new QHBoxLayout(this);
    row->addWidget(cancel);
    row->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Module1::LoadSettings();
}
