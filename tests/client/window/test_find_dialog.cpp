// The find dialog: its defaults, the choices it keeps from one search to the
// next, the connection kinds of each search type, the address fields and
// their conversion by the library, and Cancel restoring the stored choices.
#include <QtTest>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "kxlib.h"
#include "window/FindDlg.h"

using kxlib::CFindDlg;

// Works CFindDlg as a user would, with clicks on its radio buttons, keys typed into its address
// fields and OK or Cancel, and compares the widgets with what the getters report. Each test builds
// its own dialog, finds its parts by object name through Find and presses its buttons through
// Press. The library is started once for the whole run, and its API object is handed to the
// dialogs before OK or Cancel is pressed. Connection kinds are read as one bit mask.
class TestFindDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void form();
    void defaults();
    void searchTypeSetsConnectionKinds();
    void cancelRestoresStoredChoices();
    void okStoresChoices_data();
    void okStoresChoices();
    void choicesPersistBetweenRuns();

private:
    // The dialog owns these widgets, so the pointers are valid only as long as the dialog given to
    // Find. A name that is not found leaves null, which form() checks for all seven.
    struct Widgets
    {
        QRadioButton* broadcast;
        QRadioButton* unicast;
        QCheckBox* ethernet;
        QCheckBox* rs232;
        QLineEdit* minIp;
        QLineEdit* maxIp;
        QDialogButtonBox* buttons;
    };
    static Widgets Find(CFindDlg& dlg);
    static void Press(CFindDlg& dlg, QDialogButtonBox::StandardButton which);

    kxlib::IKxLibAPI m_api;
};

TestFindDialog::Widgets TestFindDialog::Find(CFindDlg& dlg)
{
    Widgets w{
        dlg.findChild<QRadioButton*>("m_broadcastRB"),  dlg.findChild<QRadioButton*>("m_unicastRB"),
        dlg.findChild<QCheckBox*>("m_ethernetCB"),      dlg.findChild<QCheckBox*>("m_rs232CB"),
        dlg.findChild<QLineEdit*>("m_minIp"),           dlg.findChild<QLineEdit*>("m_maxIp"),
        dlg.findChild<QDialogButtonBox*>("m_buttonBox")};
    return w;
}

// Finds the button by its role and not by its text, which can change with style and language. A
// real click runs the dialog's own handling, including the close.
void TestFindDialog::Press(CFindDlg& dlg, QDialogButtonBox::StandardButton which)
{
    QPushButton* button = Find(dlg).buttons->button(which);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestFindDialog::initTestCase()
{
    kxlib::InitKxLibAPI();
    // Fetched only after InitKxLibAPI has run; this one object serves every test that needs the
    // library.
    m_api = kxlib::GetKxLibAPI();
    QVERIFY(m_api);
}

void TestFindDialog::cleanupTestCase()
{
    kxlib::ExitKxLibAPI();
}

void TestFindDialog::form()
{
    CFindDlg dlg;
    QCOMPARE(dlg.windowTitle(), QString("Find Controllers"));
    QCOMPARE(dlg.maximumSize(), QSize(330, 450));
    QCOMPARE(dlg.font().family(), QString("Arial"));
    const Widgets w = Find(dlg);
    QVERIFY(w.broadcast && w.unicast && w.ethernet && w.rs232 && w.minIp && w.maxIp && w.buttons);
    QCOMPARE(w.broadcast->text(), QString("Broadcast"));
    QCOMPARE(w.unicast->text(), QString("By IP"));
    QCOMPARE(w.ethernet->text(), QString("Ethernet"));
    QCOMPARE(w.rs232->text(), QString("RS232/USB"));
    QVERIFY(w.ethernet->font().bold() && w.rs232->font().bold());
    QCOMPARE(w.buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(dlg.findChild<QLabel*>("label")->text().count('\n'), 4);
    QCOMPARE(dlg.GetControllerModels(), QString("KX1,KX6,PELKX,DRAVX,PELK4,DRAV4"));

    // Four groups of up to three digits; a blank shows as an underscore and
    // an empty field reads as "...".
    for (QLineEdit* edit : {w.minIp, w.maxIp}) {
        QCOMPARE(edit->inputMask(), QString("000.000.000.000;_"));
        QCOMPARE(edit->text(), QString("..."));
        // Broadcast is the default and keeps the address fields disabled, and a disabled field
        // takes no keys.
        edit->setEnabled(true);
        edit->setFocus();
        // With an input mask, typing starts at the cursor, so it has to stand on the first digit.
        edit->home(false);
        QTest::keyClicks(edit, "10a.x0.1.255");
        // The mask drops keys that do not fit, and a typed dot moves on to the next group:
        // "10a.x0.1.255" loses the "a" and the "x".
        QCOMPARE(edit->text(), QString("10.0.1.255"));
        edit->clear();
        QCOMPARE(edit->text(), QString("..."));
    }
}

void TestFindDialog::defaults()
{
    CFindDlg dlg;
    const Widgets w = Find(dlg);
    QVERIFY(dlg.isBroadcast());
    QVERIFY(!dlg.isUnicast());
    QVERIFY(w.broadcast->isChecked());
    QVERIFY(!w.unicast->isChecked());
    QVERIFY(w.ethernet->isChecked() && w.ethernet->isEnabled());
    QVERIFY(w.rs232->isChecked() && w.rs232->isEnabled());
    QVERIFY(!w.minIp->isEnabled() && !w.maxIp->isEnabled());
    // 0x1D is 0x1C for Ethernet plus 1 for RS232/USB, as the rows of okStoresChoices_data show one
    // by one.
    QCOMPARE(dlg.GetConnectionTypes(), 0x1D);
    QCOMPARE(dlg.GetMinIpAddress(), 0u);
    QCOMPARE(dlg.GetMaxIpAddress(), 0u);
}

void TestFindDialog::searchTypeSetsConnectionKinds()
{
    CFindDlg dlg;
    const Widgets w = Find(dlg);
    // "By IP" is a network search, at once and before OK.
    w.unicast->click();
    QVERIFY(dlg.isUnicast() && !dlg.isBroadcast());
    QCOMPARE(dlg.GetConnectionTypes(), 0x1C);
    QVERIFY(w.ethernet->isChecked() && !w.ethernet->isEnabled());
    QVERIFY(!w.rs232->isChecked() && !w.rs232->isEnabled());
    QVERIFY(w.minIp->isEnabled() && w.maxIp->isEnabled());
    // Back to broadcast: unlocked, Ethernet checked, RS232/USB not.
    w.broadcast->click();
    QVERIFY(dlg.isBroadcast() && !dlg.isUnicast());
    QVERIFY(w.ethernet->isEnabled() && w.rs232->isEnabled());
    // Going back is not an undo: RS232/USB was checked at the start, "By IP" cleared it, and it
    // stays cleared.
    QVERIFY(w.ethernet->isChecked() && !w.rs232->isChecked());
    QCOMPARE(dlg.GetConnectionTypes(), 0x1C);
    QVERIFY(!w.minIp->isEnabled());
}

void TestFindDialog::cancelRestoresStoredChoices()
{
    CFindDlg dlg;
    dlg.SetKxLibApi(m_api);
    const Widgets w = Find(dlg);
    dlg.show();
    // Changes only the check box, with no OK to store it, so Cancel has to put the check mark
    // back.
    w.rs232->click();
    QVERIFY(!w.rs232->isChecked());
    Press(dlg, QDialogButtonBox::Cancel);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.isVisible());
    QVERIFY(w.rs232->isChecked());
    QCOMPARE(dlg.GetConnectionTypes(), 0x1D);

    // A search type change was stored at once and survives Cancel.
    dlg.show();
    w.unicast->click();
    Press(dlg, QDialogButtonBox::Cancel);
    QVERIFY(dlg.isUnicast());
    QVERIFY(w.unicast->isChecked());
    QCOMPARE(dlg.GetConnectionTypes(), 0x1C);
}

void TestFindDialog::okStoresChoices_data()
{
    QTest::addColumn<bool>("byIp");
    QTest::addColumn<bool>("ethernet");
    QTest::addColumn<bool>("rs232");
    QTest::addColumn<QString>("minIp");
    QTest::addColumn<QString>("maxIp");
    QTest::addColumn<int>("types");
    QTest::addColumn<uint>("min");
    QTest::addColumn<uint>("max");
    QTest::newRow("range") << true << true << false << "192.168.0.10"
                           << "192.168.0.20" << 0x1C << 0xC0A8000Au << 0xC0A80014u;
    // Empty fields are accepted and count as address 0; OK does not refuse them.
    QTest::newRow("range, empty fields") << true << true << false << ""
                                         << "" << 0x1C << 0u << 0u;
    // With nothing checked the mask is 0, and OK still closes the dialog as accepted.
    QTest::newRow("broadcast, nothing checked") << false << false << false << ""
                                                << "" << 0 << 0u << 0u;
    QTest::newRow("broadcast, serial only") << false << false << true << ""
                                            << "" << 1 << 0u << 0u;
    // The addresses are converted whatever the search type.
    QTest::newRow("broadcast converts the fields too")
        << false << true << true << "10.0.0.1"
        << "10.0.0.9" << 0x1D << 0x0A000001u << 0x0A000009u;
}

void TestFindDialog::okStoresChoices()
{
    QFETCH(bool, byIp);
    QFETCH(bool, ethernet);
    QFETCH(bool, rs232);
    QFETCH(QString, minIp);
    QFETCH(QString, maxIp);
    QFETCH(int, types);
    QFETCH(uint, min);
    QFETCH(uint, max);
    CFindDlg dlg;
    dlg.SetKxLibApi(m_api);
    const Widgets w = Find(dlg);
    dlg.show();
    // "By IP" sets and locks both check boxes itself, so the ethernet and rs232 columns are
    // applied only for broadcast rows.
    if (byIp) {
        w.unicast->click();
    } else {
        w.ethernet->setChecked(ethernet);
        w.rs232->setChecked(rs232);
    }
    for (auto field : {std::make_pair(w.minIp, minIp), std::make_pair(w.maxIp, maxIp)}) {
        // Broadcast rows have these fields disabled; enabling them lets the last row type
        // addresses that OK must convert.
        field.first->setEnabled(true);
        field.first->setFocus();
        field.first->home(false);
        QTest::keyClicks(field.first, field.second);
    }
    Press(dlg, QDialogButtonBox::Ok);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.isUnicast(), byIp);
    QCOMPARE(dlg.isBroadcast(), !byIp);
    QCOMPARE(dlg.GetConnectionTypes(), types);
    QCOMPARE(dlg.GetMinIpAddress(), min);
    QCOMPARE(dlg.GetMaxIpAddress(), max);
}

void TestFindDialog::choicesPersistBetweenRuns()
{
    CFindDlg dlg;
    dlg.SetKxLibApi(m_api);
    Widgets w = Find(dlg);
    dlg.show();
    // Also enables both address fields, so they take keys here without setEnabled.
    w.unicast->click();
    w.minIp->setFocus();
    w.minIp->home(false);
    QTest::keyClicks(w.minIp, "127.0.0.5");
    w.maxIp->setFocus();
    w.maxIp->home(false);
    QTest::keyClicks(w.maxIp, "127.0.0.9");
    Press(dlg, QDialogButtonBox::Ok);

    // The next search shows the same dialog with what was chosen and typed.
    dlg.show();
    QVERIFY(w.unicast->isChecked());
    QCOMPARE(w.minIp->text(), QString("127.0.0.5"));
    QCOMPARE(w.maxIp->text(), QString("127.0.0.9"));
    QVERIFY(w.minIp->isEnabled());
    Press(dlg, QDialogButtonBox::Ok);
    QCOMPARE(dlg.GetMinIpAddress(), 0x7F000005u);
    QCOMPARE(dlg.GetMaxIpAddress(), 0x7F000009u);
    QCOMPARE(dlg.GetConnectionTypes(), 0x1C);
}

QTEST_MAIN(TestFindDialog)
#include "test_find_dialog.moc"
