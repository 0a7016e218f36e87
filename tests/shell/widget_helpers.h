// Acting on a modal dialog or pop-up menu from inside its own event loop.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kavu::test {

// Polls until a widget of type T is the active modal dialog (or pop-up), then runs
// act on it once. Gives up after a bounded number of polls and closes whatever is
// open, so that a test that went wrong fails instead of hanging.
template <typename T>
void whenShown(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    auto polls = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, polls, act] {
        QWidget* open = QApplication::activePopupWidget();
        if (!open) open = QApplication::activeModalWidget();
        if (T* target = qobject_cast<T*>(open)) {
            timer->stop();
            timer->deleteLater();
            act(target);
        } else if (++*polls > 1000) {
            timer->stop();
            timer->deleteLater();
            if (open) open->close();
        }
    });
    timer->start();
}

}  // namespace kavu::test
