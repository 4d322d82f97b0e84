#pragma once
// Acts on a modal window once it is shown: tests start the action before calling exec().
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `action` with the active modal window as soon as one is shown (polled by a timer on the
// event loop of that window).
inline void whenModalShown(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}
