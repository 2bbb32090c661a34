// Answers a modal dialog from a test: polls the event loop the dialog runs until a modal widget is up.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Calls `act` once on the first modal widget to appear; fails the test if none appears within ~5 s.
inline void whenModalAppears(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && ++*tries <= 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (modal)
            act(modal);
        else
            ADD_FAILURE() << "no modal dialog appeared";
    });
    timer->start(10);
}
