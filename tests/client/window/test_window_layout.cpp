// The main window at the size a 1920 x 1080 screen gives it, with a
// controller of each network family selected: every text label of the status
// box and of the parameter views gets the height its lines need, so no text
// is cut off at the top or the bottom (a box of fixed height that holds more
// rows than its margins leave room for squeezes them).
#include <QtTest>

#include <QGroupBox>
#include <QLabel>

#include <memory>

#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"

using kxtest::CClientSimulators;
using kxtest::CClientWindow;

class TestWindowLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void labelsGetTheHeightTheyNeed_data();
    void labelsGetTheHeightTheyNeed();

private:
    CClientSimulators m_sims;
    std::unique_ptr<CClientWindow> m_win;
};

void TestWindowLayout::initTestCase()
{
    QVERIFY(m_sims.StartText(1, "PELKX")); // four channels
    QVERIFY(m_sims.StartBinary(2, "DRAV2"));
    m_win.reset(new CClientWindow);
    QVERIFY(m_win->Window().IsVerOk());
    QVERIFY(m_win->SearchRange(CClientSimulators::Address(1), CClientSimulators::Address(2)));
    QVERIFY(m_win->Connect(CClientSimulators::Address(1)));
    QVERIFY(m_win->Connect(CClientSimulators::Address(2)));
    m_win->Window().resize(1123, 895);
    m_win->Window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_win->Window()));
}

void TestWindowLayout::cleanupTestCase()
{
    // A picture of the window with the text-family controller's views, for a
    // look at the layout.
    QVERIFY(
        m_win->Window().grab().save(QStringLiteral(KXTEST_BINARY_DIR) + "/KxLibClient_views.png"));
    m_win.reset();
    m_sims.StopAll();
}

void TestWindowLayout::labelsGetTheHeightTheyNeed_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("box");
    // PELKX again after DRAV2: its rows rebuilt in place of fewer ones.
    int pass = 0;
    for (int slot : {1, 2, 1}) {
        ++pass;
        for (const char* box :
             {"groupBox", "m_triggerInputBox", "m_physicalOutputBox", "m_switchesBox"})
            QTest::addRow("%s of %s, pass %d", box, slot == 1 ? "PELKX" : "DRAV2", pass)
                << slot << box;
    }
}

void TestWindowLayout::labelsGetTheHeightTheyNeed()
{
    QFETCH(int, slot);
    QFETCH(QString, box);
    QVERIFY(m_win->Select(CClientSimulators::Address(slot)));
    QVERIFY(m_win->WaitChainEnd());
    QTest::qWait(100); // rows built at attach are shown and laid out by the event loop
    QGroupBox* group = m_win->Child<QGroupBox>(box);
    QVERIFY(group);
    int checked = 0;
    for (const QLabel* label : group->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const int needed =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        QVERIFY2(label->height() >= needed, qPrintable(QStringLiteral("\"%1\": %2 of %3 pixels")
                                                           .arg(label->text())
                                                           .arg(label->height())
                                                           .arg(needed)));
        ++checked;
    }
    QVERIFY(checked > 0);
}

QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
