/*
 * Drives the main window through its own widgets, looked up by object name, so a test takes the
 * same paths as a user's clicks. An action on a controller goes from its tree row to the
 * selection, then to a button, then to a wait until the progress bar is hidden. The find dialog
 * runs inside the click that opens it, so its answer has to be queued before that click.
 * CUserPrompt is reached through static calls and not through the window, so its state is reset
 * around the window's life and between test cases.
 */
#include "support/ClientWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "support/ModalDialog.h"
#include "window/FindDlg.h"
#include "window/TTreeWidgetItem.h"
#include "window/UserPrompt.h"

namespace kxtest {

CClientWindow::CClientWindow()
{
    // Scripting is on before the window exists, so a question raised while it is built or shown is
    // already scripted.
    kxlib::CUserPrompt::SetScripted(true);
    kxlib::CUserPrompt::Reset();
    m_window.reset(new kxlib::CKxLibClient());
    m_window->show();
    if (!Activate())
        qWarning("main window not active");
}

CClientWindow::~CClientWindow()
{
    // The window goes first, so whatever its shutdown leaves in the prompt script is cleared as
    // well.
    m_window.reset();
    kxlib::CUserPrompt::Reset();
}

bool CClientWindow::Activate()
{
    m_window->activateWindow();
    QApplication::setActiveWindow(m_window.get());
    return QTest::qWaitForWindowActive(m_window.get());
}

bool CClientWindow::AnswerFind(const std::function<void(kxlib::CFindDlg&)>& answer)
{
    QPushButton* find = Child<QPushButton>("m_findButton");
    // The dialog object is a child of the window even before it is shown. Leaving here, before
    // anything is queued, keeps a poll timer from answering some later dialog.
    if (!m_window->findChild<kxlib::CFindDlg*>() || !find || !find->isEnabled())
        return false;
    bool answered = false;
    AnswerNextModal<kxlib::CFindDlg>(answer, &answered);
    find->click(); // returns when the dialog is closed and any search has ended
    // Activate() stands first so that the window is made active again whatever became of the
    // dialog.
    return Activate() && answered;
}

bool CClientWindow::SearchRange(const QString& first, const QString& last)
{
    return AnswerFind([first, last](kxlib::CFindDlg& dialog) {
        dialog.findChild<QRadioButton*>("m_unicastRB")->setChecked(true);
        dialog.findChild<QLineEdit*>("m_minIp")->setText(first);
        dialog.findChild<QLineEdit*>("m_maxIp")->setText(last);
        dialog.findChild<QDialogButtonBox*>("m_buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
}

bool CClientWindow::SearchSerialPorts()
{
    return AnswerFind([](kxlib::CFindDlg& dialog) {
        dialog.findChild<QRadioButton*>("m_broadcastRB")->setChecked(true);
        // Both boxes are set explicitly, because the dialog object outlives a search and may still
        // hold earlier choices.
        dialog.findChild<QCheckBox*>("m_ethernetCB")->setChecked(false);
        dialog.findChild<QCheckBox*>("m_rs232CB")->setChecked(true);
        dialog.findChild<QDialogButtonBox*>("m_buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
}

// True means that the dialog came up and the window is active again, not that a search ran.
bool CClientWindow::CancelSearch()
{
    return AnswerFind([](kxlib::CFindDlg& dialog) {
        dialog.findChild<QDialogButtonBox*>("m_buttonBox")
            ->button(QDialogButtonBox::Cancel)
            ->click();
    });
}

QTreeWidgetItem* CClientWindow::Row(const QString& connection) const
{
    QTreeWidget* tree = Child<QTreeWidget>("m_controllersTree");
    if (!tree)
        return nullptr;
    // The match is exact and covers top-level rows only; with duplicates the first one wins.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == connection)
            return tree->topLevelItem(i);
    return nullptr;
}

bool CClientWindow::Select(const QString& connection)
{
    QTreeWidgetItem* row = Row(connection);
    if (!row)
        return false;
    // The tree's selection mode decides whether the current row also becomes selected, so the
    // result is read back from the row.
    row->treeWidget()->setCurrentItem(row);
    return row->isSelected();
}

bool CClientWindow::Press(const QString& connection, const char* button)
{
    QPushButton* pressed = Child<QPushButton>(QString::fromLatin1(button));
    // The row is selected before isEnabled() is asked, since the selection can change which
    // buttons are enabled.
    if (!pressed || !Select(connection) || !pressed->isEnabled())
        return false;
    // Only the send buttons ask; an answer left over would say Yes to the
    // next question of the test.
    if (QByteArray(button).startsWith("m_send"))
        kxlib::CUserPrompt::PresetAnswer(QMessageBox::Yes);
    pressed->click();
    return true;
}

bool CClientWindow::PressAndWait(const QString& connection, const char* button)
{
    // The label is read last, as before the chain's end it may still show the previous operation.
    // The wait returns at once when the bar is hidden, so this relies on the click having shown
    // it.
    return Press(connection, button) && WaitChainEnd() && !LastOpFailed();
}

kxlib::IKxController CClientWindow::Selected() const
{
    return m_window->GetSelectedController();
}

kxlib::IKxController CClientWindow::Controller(const QString& connection) const
{
    // The cast gives null both for a missing row and for a row of another item type.
    const auto* row =
        dynamic_cast<const kxlib::TTreeWidgetItem<kxlib::IKxController>*>(Row(connection));
    return row ? row->GetModel() : kxlib::IKxController();
}

bool CClientWindow::ChainRunning() const
{
    const QProgressBar* bar = Child<QProgressBar>("m_progressBar");
    // isHidden() asks for the bar's own state, so the answer does not depend on whether its
    // parents are visible.
    return bar && !bar->isHidden();
}

bool CClientWindow::WaitChainEnd(double seconds)
{
    return QTest::qWaitFor([this]() { return !ChainRunning(); }, static_cast<int>(seconds * 1000));
}

bool CClientWindow::Connect(const QString& connection)
{
    if (!Select(connection))
        return false;
    QPushButton* button = Child<QPushButton>("m_connectButton");
    if (!button || !button->isEnabled())
        return false;
    button->click();
    if (!WaitChainEnd())
        return false;
    // The connection state decides, not the duration label.
    kxlib::IKxController ctrl = Selected();
    return ctrl && ctrl->IsConnected();
}

bool CClientWindow::Settle(const QStringList& connections)
{
    // The result is kept for the end, so the cleanup below also runs after a timeout.
    const bool ended = WaitChainEnd();
    for (const QString& connection : connections) {
        kxlib::IKxController ctrl = Controller(connection);
        if (ctrl && ctrl->IsConnected())
            ctrl->Disconnect();
    }
    if (QTreeWidget* tree = Child<QTreeWidget>("m_controllersTree"))
        tree->clearSelection();
    QTest::qWait(50); // queued library events of the test case
    // Reset after the wait, so that prompts raised by those late events are cleared too.
    kxlib::CUserPrompt::Reset();
    return ended;
}

QString CClientWindow::LastOpText() const
{
    const QLabel* label = Child<QLabel>("m_lastOpTime");
    return label ? label->text() : QString();
}

bool CClientWindow::LastOpFailed() const
{
    const QLabel* label = Child<QLabel>("m_lastOpTime");
    // Both signs are required: "35 [ms] (timeout)" counts as a failure only while the style sheet
    // names red.
    return label && label->text().endsWith(" [ms] (timeout)")
           && label->styleSheet().contains("red");
}

kxlib::CCallbackEventHandler* CClientWindow::Bridge() const
{
    return m_window->findChild<kxlib::CCallbackEventHandler*>();
}

} // namespace kxtest
