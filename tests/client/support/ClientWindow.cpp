#include "support/ClientWindow.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "window/FindDlg.h"
#include "window/TTreeWidgetItem.h"
#include "window/UserPrompt.h"

namespace kxtest {

namespace {

// Waits for the find dialog to come up in its modal loop, then runs `answer`
// inside it. The wait ends after 10 s without the dialog (the test then
// fails on its own checks).
void AnswerFindDialog(kxlib::CFindDlg* dialog, std::function<void()> answer, bool* answered)
{
    QTimer* poll = new QTimer(dialog);
    poll->setInterval(10);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, dialog, [poll, dialog, answer, answered, ticks]() {
        if (!dialog->isVisible()) {
            if (++*ticks > 1000) {
                poll->stop();
                poll->deleteLater();
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        *answered = true;
        answer();
    });
    poll->start();
}

} // namespace

CClientWindow::CClientWindow()
{
    kxlib::CUserPrompt::SetScripted(true);
    kxlib::CUserPrompt::Reset();
    m_window.reset(new kxlib::CKxLibClient());
    m_window->show();
    if (!Activate())
        qWarning("main window not active");
}

CClientWindow::~CClientWindow()
{
    m_window.reset();
    kxlib::CUserPrompt::Reset();
}

bool CClientWindow::Activate()
{
    m_window->activateWindow();
    QApplication::setActiveWindow(m_window.get());
    return QTest::qWaitForWindowActive(m_window.get());
}

bool CClientWindow::SearchRange(const QString& first, const QString& last)
{
    kxlib::CFindDlg* dialog = m_window->findChild<kxlib::CFindDlg*>();
    QPushButton* find = Child<QPushButton>("m_findButton");
    if (!dialog || !find || !find->isEnabled())
        return false;
    bool answered = false;
    AnswerFindDialog(dialog, [dialog, first, last]() {
        dialog->findChild<QRadioButton*>("m_unicastRB")->setChecked(true);
        dialog->findChild<QLineEdit*>("m_minIp")->setText(first);
        dialog->findChild<QLineEdit*>("m_maxIp")->setText(last);
        dialog->findChild<QDialogButtonBox*>("m_buttonBox")->button(QDialogButtonBox::Ok)->click();
    }, &answered);
    find->click(); // returns when the search has ended
    return Activate() && answered;
}

bool CClientWindow::CancelSearch()
{
    kxlib::CFindDlg* dialog = m_window->findChild<kxlib::CFindDlg*>();
    QPushButton* find = Child<QPushButton>("m_findButton");
    if (!dialog || !find || !find->isEnabled())
        return false;
    bool answered = false;
    AnswerFindDialog(dialog, [dialog]() {
        dialog->findChild<QDialogButtonBox*>("m_buttonBox")->button(QDialogButtonBox::Cancel)->click();
    }, &answered);
    find->click();
    return Activate() && answered;
}

QTreeWidgetItem* CClientWindow::Row(const QString& connection) const
{
    QTreeWidget* tree = Child<QTreeWidget>("m_controllersTree");
    if (!tree)
        return nullptr;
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
    row->treeWidget()->setCurrentItem(row);
    return row->isSelected();
}

kxlib::IKxController CClientWindow::Selected() const
{
    return m_window->GetSelectedController();
}

kxlib::IKxController CClientWindow::Controller(const QString& connection) const
{
    const auto* row = dynamic_cast<const kxlib::TTreeWidgetItem<kxlib::IKxController>*>(Row(connection));
    return row ? row->GetModel() : kxlib::IKxController();
}

bool CClientWindow::ChainRunning() const
{
    const QProgressBar* bar = Child<QProgressBar>("m_progressBar");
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
    kxlib::IKxController ctrl = Selected();
    return ctrl && ctrl->IsConnected();
}

QString CClientWindow::LastOpText() const
{
    const QLabel* label = Child<QLabel>("m_lastOpTime");
    return label ? label->text() : QString();
}

bool CClientWindow::LastOpFailed() const
{
    const QLabel* label = Child<QLabel>("m_lastOpTime");
    return label && label->text().endsWith(" [ms] (timeout)") && label->styleSheet().contains("red");
}

kxlib::CCallbackEventHandler* CClientWindow::Bridge() const
{
    return m_window->findChild<kxlib::CCallbackEventHandler*>();
}

} // namespace kxtest
