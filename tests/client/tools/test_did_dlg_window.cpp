// F4 in the main window opens the lighthead signature editor for the
// selected controller, or without one when none is selected.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "support/ModalDialog.h"
#include "tools/SignatureImages.h"
#include "tools/signature/DidDlg.h"

using namespace kxlib;

namespace {

// What the editor showed when it came up.
struct Shown
{
    QString connection;
    QString model;
    QString vendor;
    // Starts at a count no tab widget can report, so an editor that was never inspected can't pass
    // for an empty one with 0 circuits.
    int circuits = -1;
    bool readEnabled = false;
};

// Runs while the editor is open and finds its widgets by object name; findChild gives null for an
// unknown name, so renaming a widget there breaks this code.
void Inspect(CDidDlg& dlg, Shown* shown)
{
    shown->connection = dlg.findChild<QLabel*>("m_ctrlConnection")->text();
    shown->model = dlg.findChild<QLabel*>("m_ctrlModel")->text();
    shown->vendor = dlg.findChild<QLineEdit*>("m_vendorEdit")->text();
    shown->circuits = dlg.findChild<QTabWidget*>("m_circuitsTab")->count();
    shown->readEnabled = dlg.findChild<QPushButton*>("m_readButton")->isEnabled();
    // Closes the modal editor; until then the key press that opened it doesn't return.
    dlg.reject();
}

} // namespace

class TestDidDlgWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void f4OpensTheEditorForTheSelectedController();
    void f4WithoutSelectionOpensAnEmptyEditor();

private:
    bool PressF4(Shown* shown);

    kxtest::CClientSimulators m_sims;
    // Shared by both cases, so a selection made in one carries over to the next.
    std::unique_ptr<kxtest::CClientWindow> m_win;
};

void TestDidDlgWindow::initTestCase()
{
    kxtest::CSimulatorProcess* sim = m_sims.StartText(1, "PELKX");
    QVERIFY(sim);
    QVERIFY(kxtest::SimSet(*sim, {{"signature_id", kxtest::DeviceImageId()},
                                  {"pages", kxtest::PagesAsHex(kxtest::DeviceImage())}}));
    m_win.reset(new kxtest::CClientWindow);
    const QString address = kxtest::CClientSimulators::Address(1);
    // The same address at both ends limits the search to the one simulator.
    QVERIFY(m_win->SearchRange(address, address));
}

void TestDidDlgWindow::cleanupTestCase()
{
    // The window goes first, while the simulator it found is still running.
    m_win.reset();
    m_sims.StopAll();
}

bool TestDidDlgWindow::PressF4(Shown* shown)
{
    bool answered = false;
    // Must be set up before the key press, since the modal editor holds up keyClick until it is
    // closed.
    kxtest::AnswerNextModal<CDidDlg>([shown](CDidDlg& dlg) { Inspect(dlg, shown); }, &answered);
    if (!m_win->Activate())
        return false;
    QTest::keyClick(&m_win->Window(), Qt::Key_F4);
    return answered;
}

void TestDidDlgWindow::f4OpensTheEditorForTheSelectedController()
{
    const QString address = kxtest::CClientSimulators::Address(1);
    QVERIFY(m_win->Connect(address));
    Shown shown;
    QVERIFY(PressF4(&shown));
    QCOMPARE(shown.connection, address);
    QCOMPARE(shown.model, QStringLiteral("PELKX"));
    // Vendor and circuit count come from the device image loaded in initTestCase; the test never
    // presses the read button.
    QCOMPARE(shown.vendor, QStringLiteral("Tolvane"));
    QCOMPARE(shown.circuits, 2);
    QVERIFY(shown.readEnabled);
    // Not reached when a check above fails, because QVERIFY and QCOMPARE return from the function.
    m_win->Selected()->Disconnect();
}

void TestDidDlgWindow::f4WithoutSelectionOpensAnEmptyEditor()
{
    // Drops any selection left by the search or the previous case.
    m_win->Child<QTreeWidget>("m_controllersTree")->clearSelection();
    QVERIFY(!m_win->Selected());
    Shown shown;
    QVERIFY(PressF4(&shown));
    QCOMPARE(shown.connection, QStringLiteral("Not Connected"));
    QVERIFY(shown.model.isEmpty());
    QVERIFY(shown.vendor.isEmpty());
    QCOMPARE(shown.circuits, 0);
    QVERIFY(!shown.readEnabled);
}

QTEST_MAIN(TestDidDlgWindow)
#include "test_did_dlg_window.moc"
