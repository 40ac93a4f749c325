// Answers a dialog that the program runs modally with exec(): waits for it
// to come up in its modal loop and runs the test's answer inside that loop.
#ifndef KXTEST_MODALDIALOG_H
#define KXTEST_MODALDIALOG_H

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

namespace kxtest {

// Waits (up to 10 s) for a modal dialog of class T, then calls answer(dialog)
// once; *answered tells whether it came up. Call before the action that
// opens the dialog.
template <class T>
void AnswerNextModal(std::function<void(T&)> answer, bool* answered)
{
    *answered = false;
    QTimer* poll = new QTimer(qApp);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, answer, answered, ticks]() {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog && ++*ticks < 1000)
            return;
        poll->stop();
        poll->deleteLater();
        if (dialog) {
            *answered = true;
            answer(*dialog);
        }
    });
    poll->start(10);
}

} // namespace kxtest

#endif
