#pragma once
// Acts on a modal window once it is shown: tests start the action before calling exec().
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `action` with the active modal window as soon as one is shown and active, so that it has
// its focus (polled by a timer on the event loop of that window).
inline void whenModalShown(std::function<void(QWidget *)> action)
{
    // A window may refuse to close while it is busy (the logger window during its port
    // search): the action is repeated until the window it acted on has gone.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action, acted = QPointer<QWidget>()]() mutable {
        QWidget *modal = QApplication::activeModalWidget();
        if (acted && (!acted->isVisible() || modal != acted)) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (!modal || !modal->isVisible() || !modal->isActiveWindow())
            return;
        acted = modal;
        action(modal);
        if (!modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}
