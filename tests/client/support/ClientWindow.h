#ifndef KXCLIENT_TEST_CLIENTWINDOW_H
#define KXCLIENT_TEST_CLIENTWINDOW_H

#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "binding/CallbackEventHandler.h"
#include "window/KxLibClient.h"

class QLabel;
class QProgressBar;

namespace kxlib {
class CFindDlg;
}

namespace kxtest {

// The program's main window for a GUI test: made with every question, message
// box and file dialog scripted (kxlib::CUserPrompt), shown offscreen, and
// driven as a user would, through the widgets of its form. The window starts
// and stops the library itself.
class CClientWindow
{
public:
    CClientWindow();
    ~CClientWindow();
    CClientWindow(const CClientWindow&) = delete;
    CClientWindow& operator=(const CClientWindow&) = delete;

    kxlib::CKxLibClient& Window() { return *m_window; }
    kxlib::CKxLibClient* operator->() { return m_window.get(); }

    // A widget of the window's forms by object name (null when missing).
    template <class T>
    T* Child(const QString& name) const
    {
        return m_window->findChild<T*>(name);
    }

    // Makes the window the active one, as after a click into it: its own
    // shortcuts (F5, Return, Enter) act only then.
    bool Activate();

    // Presses Find and answers the find dialog: "By IP" from `first` to
    // `last`, OK. True when the dialog was shown and accepted.
    bool SearchRange(const QString& first, const QString& last);
    // Presses Find and answers the find dialog: a search of the serial
    // ports only, OK. True when the dialog was shown and accepted.
    bool SearchSerialPorts();
    // Presses Find and cancels the find dialog.
    bool CancelSearch();

    // The controller row whose "Connection" column is `connection`.
    QTreeWidgetItem* Row(const QString& connection) const;
    // Selects that row (as a click would); false when there is none.
    bool Select(const QString& connection);
    kxlib::IKxController Selected() const;
    // Selects the controller and presses the button named `button`,
    // answering Yes to the question of a send button; false when there is no
    // such row or the button is disabled.
    bool Press(const QString& connection, const char* button);
    // Press, then waits for the chain the button started: true when it
    // ended in time and did not fail (LastOpText() tells why otherwise).
    bool PressAndWait(const QString& connection, const char* button);
    // The controller of that row (a null handle when there is none).
    kxlib::IKxController Controller(const QString& connection) const;

    // A transaction chain runs (the progress bar is shown exactly then).
    bool ChainRunning() const;
    // Waits, processing events, until no chain runs.
    bool WaitChainEnd(double seconds = 12.0);
    // Selects the controller, presses Connect and waits for its first read:
    // true when it ended connected.
    bool Connect(const QString& connection);
    // Back to where each test case starts: no chain running (false when one
    // still ran after the wait), the controllers at `connections`
    // disconnected and their queued events handled, no row selected, no
    // preset answers.
    bool Settle(const QStringList& connections);

    // The duration display: its text, and whether it shows a failure.
    QString LastOpText() const;
    bool LastOpFailed() const;

    // The bridge whose signals carry the library's events to the window; a
    // test emits them to play an event.
    kxlib::CCallbackEventHandler* Bridge() const;

private:
    // Presses Find and runs `answer` in the find dialog's modal loop.
    bool AnswerFind(const std::function<void(kxlib::CFindDlg&)>& answer);

    std::unique_ptr<kxlib::CKxLibClient> m_window;
};

} // namespace kxtest

#endif
