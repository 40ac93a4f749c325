// The main window against simulated text-family controllers: the status
// table of a first-generation "DRAV1" model, the lighthead limit check
// (Check), the periodic refresh and its pause while a tool dialog is open,
// the page on show through a transaction chain, and the keys F1, F5, Return
// and Enter pressed as a user presses them.
#include <QtTest>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "client/views/ViewTestSupport.h"
#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "support/ModalDialog.h"
#include "support/SimulatedControllers.h"
#include "support/UrlCatcher.h"
#include "tools/address/SetDeviceIpDlg.h"
#include "tools/firmware/FirmwareUpdateDlg.h"
#include "views/ChannelsWidget.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

namespace {

QString A(int slot)
{
    return CClientSimulators::Address(slot);
}

} // namespace

class TestCheckKeysRefresh : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void statusTableOfTheFirstGeneration_data();
    void statusTableOfTheFirstGeneration();
    void checkLimitsTheViewsAndSendsNothing_data();
    void checkLimitsTheViewsAndSendsNothing();
    void refreshShowsConnectionsAndKeepsTheViews();
    void refreshPausesWhileAToolDialogIsOpen();
    void f1OpensHelpFromAnyWidget();
    void f5ReadsTheSelectedControllerOnly();
    void chainKeepsThePageShown();
    void returnAndEnterAskBeforeSendAndSave_data();
    void returnAndEnterAskBeforeSendAndSave();

private:
    QPushButton* Button(const char* name) const { return m_win->Child<QPushButton>(name); }
    QDoubleSpinBox* CurrentBox(int channel) const
    {
        return viewtest::Cell<QDoubleSpinBox>(m_channels, 1 + channel, 1);
    }
    // The 10 s refresh timer of the window: the one repeating timer of that
    // interval among its children.
    QTimer* RefreshTimer() const;
    QString TreeState(int slot) const { return m_win->Row(A(slot))->toolTip(0); }
    QStringList Lines(int slot) const { return SimTextLines(*m_bySlot.value(slot)); }

    CClientSimulators m_sims;
    QMap<int, CSimulatorProcess*> m_bySlot;
    std::unique_ptr<CClientWindow> m_win;
    CChannelsWidget* m_channels = nullptr;
    QTemporaryDir m_pages;
};

QTimer* TestCheckKeysRefresh::RefreshTimer() const
{
    QTimer* found = nullptr;
    for (QTimer* timer :
         m_win->Window().findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->interval() == 10000 && !timer->isSingleShot()) {
            if (found)
                return nullptr;
            found = timer;
        }
    }
    return found;
}

void TestCheckKeysRefresh::initTestCase()
{
    QVERIFY(m_pages.isValid());
    QVERIFY(QDir(m_pages.path()).mkpath("doc"));
    qputenv("KXLIB_PATH", m_pages.path().toLocal8Bit());

    // Slot 1: a PELKX with a digital lighthead of one circuit on channels 1
    // and 2 (0.2 A continuous, 1.0 A pulse).
    CSimulatorProcess* pelkx = m_sims.StartText(1, "PELKX");
    QVERIFY(pelkx);
    QVERIFY(SimSet(*pelkx, {{"signature_id", "2301020304050607"},
                            {"pages", kxclienttest::LightheadPages("Vendor A", "Head 1")}}));
    // Slots 2 and 3: the text protocol's DRAVX class, reporting the model
    // type "DRAV1" (the first generation, no FSBL version) and "DRAVX"; both
    // report an ID check mode, which becomes a status item, and hold a
    // lighthead.
    for (int slot : {2, 3}) {
        CSimulatorProcess* sim = m_sims.StartText(slot, "DRAVX");
        QVERIFY(sim);
        QVERIFY(SimSet(*sim, {{"identity", QJsonObject{{"type", slot == 2 ? "DRAV1" : "DRAVX"},
                                                       {"id_check", "Strict"}}},
                              {"signature_id", "2301020304050608"},
                              {"pages", kxclienttest::LightheadPages("Vendor B", "Head 2")}}));
        m_bySlot[slot] = sim;
    }
    m_bySlot[1] = pelkx;
    m_win.reset(new CClientWindow);
    QVERIFY(m_win->Window().IsVerOk());
    QVERIFY(m_win->SearchRange(A(1), A(3)));
    m_channels = m_win->Window().findChild<CChannelsWidget*>();
    QVERIFY(m_channels);
}

void TestCheckKeysRefresh::cleanup()
{
    QVERIFY(m_win->Settle({A(1), A(2), A(3)}));
}

void TestCheckKeysRefresh::cleanupTestCase()
{
    m_win.reset();
    m_sims.StopAll();
}

void TestCheckKeysRefresh::statusTableOfTheFirstGeneration_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("itemsShown");
    QTest::addColumn<bool>("lightheadPage");
    // "DRAV1" without FSBL version: vendor, serial number and hardware
    // version only; the lighthead page stays off for this old model.
    QTest::newRow("DRAV1") << 2 << "DRAV1" << false << false;
    QTest::newRow("DRAVX") << 3 << "DRAVX" << true << true;
}

void TestCheckKeysRefresh::statusTableOfTheFirstGeneration()
{
    QFETCH(int, slot);
    QFETCH(QString, model);
    QFETCH(bool, itemsShown);
    QFETCH(bool, lightheadPage);
    QVERIFY(m_win->Connect(A(slot)));
    IKxController ctrl = m_win->Selected();
    QCOMPARE(QString::fromStdString(ctrl->GetControllerModel()), model);
    QVERIFY(ctrl->GetFsblVersion().empty());
    // The device reports status items in both cases.
    const int items = ctrl->GetStatusInfoCount();
    QVERIFY(items >= 1);

    QTableWidget* table = m_win->Child<QTableWidget>("m_statusTable");
    QCOMPARE(table->rowCount(), itemsShown ? 3 + items : 3);
    const QStringList names = {"Controller Vendor", "Serial Number", "Hardware Version"};
    const QStringList values = {"Tolvane", QString::fromStdString(ctrl->GetSerialNumber()),
                                QString::fromStdString(ctrl->GetHardwareVersion())};
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(table->item(row, 0)->text(), names[row]);
        QCOMPARE(table->item(row, 1)->text(), values[row]);
    }
    QVERIFY(!values[1].isEmpty());
    for (int row = 3; row < table->rowCount(); ++row)
        QCOMPARE(table->item(row, 0)->text(),
                 QString::fromStdString(ctrl->GetStatusInfoName(row - 3)));
    bool idCheckShown = false;
    for (int row = 0; row < table->rowCount(); ++row)
        idCheckShown |= table->item(row, 0) && table->item(row, 0)->text() == "ID Check Mode";
    QCOMPARE(idCheckShown, itemsShown);
    QCOMPARE(m_win->Child<QLabel>("m_typeLabel")->text(), model);
    QCOMPARE(m_win->Child<QTabWidget>("m_tabWidget")->isTabEnabled(1), lightheadPage);
}

void TestCheckKeysRefresh::checkLimitsTheViewsAndSendsNothing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("shown");
    // Continuous light: the circuit's two channels share its 0.2 A DC limit
    // equally, channels without a circuit get no current.
    QTest::newRow("continuous") << int(RM_CONTINUOUS) << QStringList{"100", "100", "0", "0"};
    // Off: the check changes nothing.
    QTest::newRow("off") << int(RM_OFF) << QStringList{"300", "100", "250", "50"};
}

void TestCheckKeysRefresh::checkLimitsTheViewsAndSendsNothing()
{
    QFETCH(int, mode);
    QFETCH(QStringList, shown);
    QVERIFY(m_win->Connect(A(1)));
    IKxController ctrl = m_win->Selected();
    QCOMPARE(ctrl->GetLightheadCount(), 1);
    QPushButton* check = Button("m_checkParamsButton");
    QVERIFY(check->isEnabled());
    QComboBox* modes = m_win->Child<QComboBox>("m_modeCB");
    QVERIFY(modes->findData(mode) >= 0);

    // Edits in the window only: a mode and four currents.
    modes->setCurrentIndex(modes->findData(RM_CONTINUOUS));
    const double typed[] = {300, 100, 250, 50};
    for (int c = 0; c < 4; ++c) {
        QVERIFY(CurrentBox(c));
        CurrentBox(c)->setValue(typed[c]);
    }
    modes->setCurrentIndex(modes->findData(mode));
    const QJsonObject before = SimState(*m_bySlot[1]);
    QVERIFY(SimClearReceived(*m_bySlot[1]));

    QTest::mouseClick(check, Qt::LeftButton);
    QTest::qWait(100);

    // The views show the model as the check left it, the mode included.
    for (int c = 0; c < 4; ++c)
        QCOMPARE(CurrentBox(c)->text(), shown[c]);
    QCOMPARE(modes->currentData().toInt(), mode);
    QCOMPARE(int(ctrl->GetRunningMode()), mode);
    // Nothing went to the device.
    QCOMPARE(Lines(1), QStringList());
    QCOMPARE(SimState(*m_bySlot[1]).value("channels"), before.value("channels"));
    QVERIFY(!m_win->ChainRunning());
    QVERIFY(CUserPrompt::TakeShown().isEmpty());
}

void TestCheckKeysRefresh::refreshShowsConnectionsAndKeepsTheViews()
{
    QTimer* refresh = RefreshTimer();
    QVERIFY(refresh);
    QVERIFY(refresh->isActive());

    // Selected, not connected; then connected behind the window's back (the
    // library reports no event for a connect).
    QVERIFY(m_win->Select(A(1)));
    IKxController ctrl = m_win->Selected();
    QVERIFY(!ctrl->IsConnected());
    QCOMPARE(TreeState(1), QString("Disconnected"));
    QVERIFY(Button("m_connectButton")->isEnabled());
    QVERIFY(CurrentBox(0));
    CurrentBox(0)->setValue(321);
    QVERIFY(SimClearReceived(*m_bySlot[1]));
    QVERIFY(ctrl->Connect());
    QTest::qWait(100);
    QCOMPARE(TreeState(1), QString("Disconnected"));

    // One period of the timer: tree and buttons follow the connection, the
    // views keep what the user typed and nothing is read.
    QVERIFY(QMetaObject::invokeMethod(refresh, "timeout"));
    QCOMPARE(TreeState(1), QString("Connected"));
    QVERIFY(!Button("m_connectButton")->isEnabled());
    QVERIFY(Button("m_disconnectButton")->isEnabled());
    QVERIFY(Button("m_readButton")->isEnabled());
    QVERIFY(!Button("m_setIpButton")->isEnabled());
    QCOMPARE(CurrentBox(0)->value(), 321.0);
    QVERIFY(!m_win->ChainRunning());
    QVERIFY(Lines(1).filter(QRegularExpression("^R")).isEmpty());

    // And back: disconnected behind its back, shown so after the next period.
    ctrl->Disconnect();
    QVERIFY(QMetaObject::invokeMethod(refresh, "timeout"));
    QCOMPARE(TreeState(1), QString("Disconnected"));
    QVERIFY(Button("m_connectButton")->isEnabled());
    QVERIFY(!Button("m_readButton")->isEnabled());
    QCOMPARE(CurrentBox(0)->value(), 321.0);
    // Still running with its period.
    QVERIFY(refresh->isActive());
    QCOMPARE(refresh->interval(), 10000);
}

void TestCheckKeysRefresh::refreshPausesWhileAToolDialogIsOpen()
{
    QTimer* refresh = RefreshTimer();
    QVERIFY(refresh);

    // The address dialog, for a controller that is not connected.
    QVERIFY(m_win->Select(A(3)));
    bool activeInside = true;
    bool answered = false;
    AnswerNextModal<CSetDeviceIpDlg>(
        [&](CSetDeviceIpDlg& dlg) {
            activeInside = refresh->isActive();
            dlg.reject();
        },
        &answered);
    QTest::mouseClick(Button("m_setIpButton"), Qt::LeftButton);
    QVERIFY(answered);
    QVERIFY(!activeInside);
    QVERIFY(refresh->isActive());
    QCOMPARE(refresh->interval(), 10000);

    // The firmware update dialog, for a connected one.
    QVERIFY(m_win->Connect(A(3)));
    activeInside = true;
    AnswerNextModal<CFirmwareUpdateDlg>(
        [&](CFirmwareUpdateDlg& dlg) {
            activeInside = refresh->isActive();
            dlg.reject();
        },
        &answered);
    QTest::mouseClick(Button("m_firmwareUpdateButton"), Qt::LeftButton);
    QVERIFY(answered);
    QVERIFY(!activeInside);
    QVERIFY(refresh->isActive());
    QCOMPARE(refresh->interval(), 10000);
}

void TestCheckKeysRefresh::f1OpensHelpFromAnyWidget()
{
    CUrlCatcher catcher;
    const QUrl help =
        QUrl::fromLocalFile(QDir(m_pages.filePath("doc")).absolutePath() + "/KxLib_API.chm");
    QVERIFY(m_win->Activate());
    QTest::keyClick(&m_win->Window(), Qt::Key_F1);
    // From a widget deep in the window, and with nothing selected.
    QTreeWidget* tree = m_win->Child<QTreeWidget>("m_controllersTree");
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F1);
    QCOMPARE(catcher.urls, (QList<QUrl>{help, help}));
    QVERIFY(CUserPrompt::TakeShown().isEmpty());
}

void TestCheckKeysRefresh::f5ReadsTheSelectedControllerOnly()
{
    QVERIFY(m_win->Connect(A(1)));
    const QString durationBefore = m_win->LastOpText();

    // Nothing selected: F5 reads nothing and leaves the duration alone.
    m_win->Child<QTreeWidget>("m_controllersTree")->clearSelection();
    QVERIFY(SimClearReceived(*m_bySlot[1]));
    QVERIFY(m_win->Activate());
    QTest::keyClick(&m_win->Window(), Qt::Key_F5);
    QVERIFY(!m_win->ChainRunning());
    QTest::qWait(100);
    QCOMPARE(Lines(1), QStringList());
    QCOMPARE(m_win->LastOpText(), durationBefore);

    // Selected again, F5 pressed in a view's spin box reads it.
    QVERIFY(m_win->Select(A(1)));
    QVERIFY(CurrentBox(0));
    CurrentBox(0)->setFocus();
    QTest::keyClick(CurrentBox(0), Qt::Key_F5);
    QVERIFY(m_win->ChainRunning());
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY(!m_win->LastOpFailed());
    QCOMPARE(Lines(1).filter(QRegularExpression("^R")), QStringList{"RA"});
    QVERIFY(CUserPrompt::TakeShown().isEmpty());
}

// A page that is off only while a chain runs stays the one shown: the
// connect's first read leaves the parameters on show, the lighthead
// detection the lighthead page.
void TestCheckKeysRefresh::chainKeepsThePageShown()
{
    QTabWidget* tabs = m_win->Child<QTabWidget>("m_tabWidget");
    QVERIFY(m_win->Select(A(1)));
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(m_win->Connect(A(1)));
    QCOMPARE(tabs->currentIndex(), 0);

    QVERIFY(tabs->isTabEnabled(1));
    tabs->setCurrentIndex(1);
    QTest::mouseClick(Button("m_detectDidButton"), Qt::LeftButton);
    QVERIFY(m_win->ChainRunning());
    QVERIFY(!tabs->isTabEnabled(1));
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(m_win->WaitChainEnd());
    QVERIFY(!m_win->LastOpFailed());
    QVERIFY(tabs->isTabEnabled(1));
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(m_win->Child<QLabel>("m_lightModelLabel")->text(), QString("Head 1"));

    // F5 from the parameters page: it stays on show through the read.
    tabs->setCurrentIndex(0);
    QVERIFY(m_win->Activate());
    QTest::keyClick(&m_win->Window(), Qt::Key_F5);
    QVERIFY(m_win->ChainRunning());
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(m_win->WaitChainEnd());
    QCOMPARE(tabs->currentIndex(), 0);
}

void TestCheckKeysRefresh::returnAndEnterAskBeforeSendAndSave_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("yes");
    QTest::newRow("Return, answered No") << int(Qt::Key_Return) << false;
    QTest::newRow("Enter, answered Yes") << int(Qt::Key_Enter) << true;
}

void TestCheckKeysRefresh::returnAndEnterAskBeforeSendAndSave()
{
    QFETCH(int, key);
    QFETCH(bool, yes);
    QVERIFY(m_win->Connect(A(1)));
    // The keys belong to the button: it must be enabled and on show.
    QVERIFY(Button("m_sendAndSaveButton")->isEnabled());
    QVERIFY(Button("m_sendAndSaveButton")->isVisible());
    QVERIFY(SimClearReceived(*m_bySlot[1]));
    CUserPrompt::TakeShown();
    if (yes)
        CUserPrompt::PresetAnswer(QMessageBox::Yes);
    QVERIFY(m_win->Activate());
    QTest::keyClick(&m_win->Window(), Qt::Key(key));

    const QList<CUserPrompt::Shown> shown = CUserPrompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, QMessageBox::Question);
    QVERIFY2(shown[0].text.endsWith("Send and save new params?\n"), qPrintable(shown[0].text));
    QCOMPARE(m_win->ChainRunning(), yes);
    QVERIFY(m_win->WaitChainEnd());
    // Yes: the parameters are written and read back; No: nothing goes out.
    const QStringList lines = Lines(1);
    if (yes) {
        QVERIFY2(!lines.filter(QRegularExpression("^PM#")).isEmpty(), qPrintable(lines.join(' ')));
        QVERIFY2(lines.contains("RA"), qPrintable(lines.join(' ')));
    } else {
        QCOMPARE(lines, QStringList());
    }

    // Disconnected, the button is off and the keys do nothing.
    m_win->Selected()->Disconnect();
    m_win->Window().UpdateControllerActions(CKxLibClient::UPDATE_ALL);
    QVERIFY(!Button("m_sendAndSaveButton")->isEnabled());
    QTest::keyClick(&m_win->Window(), Qt::Key(key));
    QVERIFY(CUserPrompt::TakeShown().isEmpty());
}

QTEST_MAIN(TestCheckKeysRefresh)
#include "test_check_keys_refresh.moc"
