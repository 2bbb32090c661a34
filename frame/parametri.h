// The parameters dialog Parametri (placeholder: loads the settings, OK and Cancel close it).
#pragma once

#include "frame/app_profile.h"

#include <QDialog>

class Parametri : public QDialog {
    Q_OBJECT
public:
    // Runs the dialog's Load: the settings are read again from their file.
    explicit Parametri(const AppProfile& profile, QWidget* parent = nullptr);
};
