// A search checks every connected controller by beginning a read and
// aborting it. The controllers stay connected and read, and a read of a few
// lines afterwards (the status read after Fire or Start, the lighthead read
// of Auto Detect) must leave the rest of the model as the last completed
// read left it: the views then still show the device's values, and Send &&
// Save over them writes back what the device holds, not power-on defaults.
#include <QtTest>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "views/ViewTestSupport.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

namespace {

// The controllers by their slot in this program's address range: one of the
// binary family, two of the text family with different family bases.
constexpr int kDrav2 = 1, kPelkx = 2, kDravx = 3;

} // namespace

class TestViewsAfterSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase()
    {
        m_win.reset();
        m_simulators.StopAll();
    }
    void partialReadAfterSearch_data();
    void partialReadAfterSearch();

private:
    static QString A(int slot) { return CClientSimulators::Address(slot); }
    CSimulatorProcess* Sim(int slot) { return m_sims[slot - 1]; }
    QStringList ShownValues() const { return viewtest::ShownValues(m_win->Window()); }
    // Presses the controller's button (answering Yes to Send && Save); its
    // chain must end and succeed.
    void PressAndWait(int slot, const char* button)
    {
        QVERIFY2(m_win->PressAndWait(A(slot), button),
                 qPrintable(QStringLiteral("%1: %2").arg(button, m_win->LastOpText())));
    }

    CClientSimulators m_simulators;
    std::unique_ptr<CClientWindow> m_win;
    CSimulatorProcess* m_sims[3] = {};
    viewtest::Views m_views;
    // Counts the cases, which each set values of their own.
    int m_case = 0;
};

void TestViewsAfterSearch::initTestCase()
{
    m_sims[kDrav2 - 1] = m_simulators.StartBinary(kDrav2, "DRAV2");
    m_sims[kPelkx - 1] = m_simulators.StartText(kPelkx, "PELKX");
    m_sims[kDravx - 1] = m_simulators.StartText(kDravx, "DRAVX");
    QVERIFY(Sim(kDrav2) && Sim(kPelkx) && Sim(kDravx));
    m_win.reset(new CClientWindow);
    QVERIFY(m_win->SearchRange(A(kDrav2), A(kDravx)));
    for (int slot : {kDrav2, kPelkx, kDravx})
        QVERIFY(m_win->Connect(A(slot)));
    m_views = viewtest::WindowViews(m_win->Window());
    QVERIFY(m_views.trigger && m_views.channels && m_views.switches);
}

void TestViewsAfterSearch::init()
{
    QVERIFY(m_win->WaitChainEnd());
    CUserPrompt::Reset();
}

void TestViewsAfterSearch::partialReadAfterSearch_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("action");
    for (const auto& device : {std::make_pair("DRAV2", kDrav2), std::make_pair("PELKX", kPelkx)}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, Fire 1").arg(device.first)))
            << device.second << int(RM_SOFTWARE_TRIGGER) << "Fire";
        QTest::newRow(qPrintable(QStringLiteral("%1, Start 1").arg(device.first)))
            << device.second << int(RM_EXTERNAL_TRIGGER) << "Start";
    }
    // The other text family base; one case, as a search costs seconds.
    QTest::newRow("DRAVX, Start 1") << kDravx << int(RM_EXTERNAL_TRIGGER) << "Start";
    // Only the PELKX detects its lighthead: the binary family and the DRAVX
    // load it from a file.
    QTest::newRow("PELKX, Auto Detect") << kPelkx << int(RM_EXTERNAL_TRIGGER) << "Detect";
}

void TestViewsAfterSearch::partialReadAfterSearch()
{
    QFETCH(int, slot);
    QFETCH(int, mode);
    QFETCH(QString, action);
    CSimulatorProcess& sim = *Sim(slot);
    const int other = slot == kDrav2 ? kPelkx : kDrav2;
    ++m_case;

    // The device holds values far from the power-on defaults (mode Off,
    // times of a few microseconds, no current), sent and saved from the
    // views; each case its own, so that none is left from the case before.
    QVERIFY(m_win->Select(A(slot)));
    QComboBox* modes = m_win->Child<QComboBox>("m_modeCB");
    modes->setCurrentIndex(modes->findData(mode));
    QCOMPARE(modes->currentData().toInt(), mode);
    const QString modeText = modes->currentText();
    QVector<QPair<QAbstractSpinBox*, int>> typed;
    // Trigger t's first grid row; two grid rows per trigger with an FSBL version.
    const int perTrigger = slot == kDrav2 ? 2 : 1;
    for (int t = 0; t < 2; ++t) {
        const int row = 2 + perTrigger * t;
        QCheckBox* enable = viewtest::Cell<QCheckBox>(m_views.trigger, row, 0);
        QVERIFY(enable);
        enable->setChecked(true);
        typed << qMakePair(viewtest::Cell<QAbstractSpinBox>(m_views.trigger, row, 2),
                           20 + 10 * t + m_case)
              << qMakePair(viewtest::Cell<QAbstractSpinBox>(m_views.trigger, row, 3),
                           140 + 50 * t + m_case);
    }
    for (int c = 0; c < 2; ++c)
        typed << qMakePair(viewtest::Cell<QAbstractSpinBox>(m_views.channels, 1 + c, 1),
                           250 - 70 * c + m_case);
    typed << qMakePair(viewtest::Cell<QAbstractSpinBox>(m_views.switches, 1, 1), 30 + m_case);
    for (const auto& value : typed) {
        QVERIFY(value.first);
        viewtest::Type(value.first, QString::number(value.second));
    }
    PressAndWait(slot, "m_sendAndSaveButton");

    // Read back; the binary device reports trigger 1 active (a text device
    // reports an enabled input as active), so the button fires in Software
    // Trigger and offers Stop in External Trigger.
    if (slot == kDrav2)
        viewtest::SetMemory(sim, 104, "u32", 1);
    PressAndWait(slot, "m_readButton");
    const QStringList device = viewtest::DeviceParameters(sim);
    const QStringList loaded = ShownValues();
    QCOMPARE(modes->currentText(), modeText);
    for (const auto& value : typed)
        QCOMPARE(value.first->property("value").toInt(), value.second);
    // Trigger 1's button; the view makes its rows anew for a controller.
    QPushButton* button = viewtest::Cell<QPushButton>(m_views.trigger, 2, 6);
    QVERIFY(button);
    if (action == "Start") {
        // The user stopped listening on input 1 before the search.
        QCOMPARE(button->text(), QString("Stop"));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(m_win->WaitChainEnd());
        QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
    }

    // Found again, the controllers still connected and read.
    QVERIFY(m_win->SearchRange(A(kDrav2), A(kDravx)));
    QVERIFY(m_win->Select(A(slot)));
    QVERIFY(m_win->Selected()->IsConnected());
    QCOMPARE(ShownValues().join(", "), loaded.join(", "));

    if (action == "Detect") {
        // On the Lightheads page; the lighthead read reloads every view.
        m_win->Child<QTabWidget>("m_tabWidget")->setCurrentIndex(1);
        PressAndWait(slot, "m_detectDidButton");
        QCOMPARE(modes->currentText(), modeText);
    } else {
        // Fire 1 or Start 1, then the status read; the button then offers
        // the mode's action on the input's new state.
        button = viewtest::Cell<QPushButton>(m_views.trigger, 2, 6);
        QVERIFY(button && button->isEnabled());
        QCOMPARE(button->text(), action);
        const int fired = viewtest::SoftwareTriggers(sim);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(m_win->ChainRunning());
        QVERIFY(m_win->WaitChainEnd());
        QVERIFY2(!m_win->LastOpFailed(), qPrintable(m_win->LastOpText()));
        QCOMPARE(viewtest::SoftwareTriggers(sim), fired + (action == "Fire" ? 1 : 0));
        QVERIFY2(button->isEnabled(), "the button is greyed after the status read");
        QCOMPARE(button->text(), QString(action == "Fire" ? "Fire" : "Stop"));
        // The views are loaded in full when the row is selected again.
        QVERIFY(m_win->Select(A(other)));
        QVERIFY(m_win->Select(A(slot)));
        QVERIFY(m_win->WaitChainEnd());
    }
    QCOMPARE(ShownValues().join(", "), loaded.join(", "));

    // Send && Save over these views writes back what the device holds.
    PressAndWait(slot, "m_sendAndSaveButton");
    QCOMPARE(viewtest::DeviceParameters(sim).join(", "), device.join(", "));
    QCOMPARE(ShownValues().join(", "), loaded.join(", "));
}

QTEST_MAIN(TestViewsAfterSearch)
#include "test_views_after_search.moc"
