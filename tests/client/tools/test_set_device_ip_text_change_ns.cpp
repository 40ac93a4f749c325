// A text-family controller on the network moved to a new permanent address
// and name through the main window's address button, in a private network
// namespace (with a /dev of its own, since the window's search also looks at
// serial ports): the device takes the request, and the search that follows
// lists it under its new address and name.
#include <QtTest>

#include <QElapsedTimer>

#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "support/NetNamespace.h"
#include "support/SerialPorts.h"
#include "support/SimulatedControllers.h"
#include "tools/AddressChange.h"

using namespace kxlib;
using kxtest::SimOk;
using kxtest::SimState;

class TestSetDeviceIpTextChangeNs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void movedControllerIsListedUnderItsNewAddressAndName();

private:
    kxtest::CNetNamespace m_ns;
    kxtest::CPrivateDev m_dev;
    kxtest::CSimulatorProcess m_sim;
};

void TestSetDeviceIpTextChangeNs::initTestCase()
{
    const std::string why = kxtest::CNetNamespace::CheckPrivate();
    QVERIFY2(why.empty(), why.c_str());
    QVERIFY2(kxtest::CPrivateDev::InPrivateMountNamespace(),
             "run through tests/tools/run_in_namespace.sh");
    QVERIFY2(m_ns.AddLink("kxt0", "198.18.7.1/24"), m_ns.Error().c_str());
    QString error;
    QVERIFY2(kxtest::MountSerialPorts(m_dev, {}, &error), qPrintable(error));
    QVERIFY(m_sim.Start("text_controller.py",
                        {"--no-tcp", "--udp", "--udp-bind", "0.0.0.0", "--model", "PELKX"}));
    const QJsonObject identity{{"mac", "00A0B1C2D3E4"},
                               {"ip", kxclienttest::Hex32("198.18.7.2")},
                               {"mask", "FFFFFF00"},
                               {"dhcp", true},
                               {"name", "Line 7"}};
    QVERIFY(SimOk(m_sim, "set", {{"state", QJsonObject{{"identity", identity}}}}));
}

void TestSetDeviceIpTextChangeNs::cleanupTestCase()
{
    m_sim.Stop();
    m_dev.Unmount();
}

void TestSetDeviceIpTextChangeNs::movedControllerIsListedUnderItsNewAddressAndName()
{
    kxtest::CClientWindow win;
    GetKxLibAPI()->SetOperationTimeout(1.0);
    win->FindAllControllers(true); // the window's own search settings
    QVERIFY(win.Select("198.18.7.2"));
    QPushButton* setIp = win.Child<QPushButton>("m_setIpButton");
    QVERIFY(setIp->isEnabled());

    kxtest::AddressChange change;
    change.dhcp = false;
    change.ip = "198.018.007.050";
    change.mask = "255.255.255.000";
    change.name = "Line 15 chars!!";
    QString outcome;
    bool answered = false;
    kxtest::AnswerNextAddressDialog(change, &outcome, &answered);
    QElapsedTimer timer;
    timer.start();
    setIp->click(); // returns after the dialog and the search that follows it
    QVERIFY(answered);
    QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
    QVERIFY2(timer.elapsed() >= 15000, "the library waits for the device's restart");

    const QJsonArray changes = SimState(m_sim).value("address_changes").toArray();
    QCOMPARE(changes,
             QJsonArray{"Tolvane#I#00A0B1C2D3E4#F#198.18.7.50#255.255.255.0#Line 15 chars!!"});

    QVERIFY(!win.Row("198.18.7.2"));
    QTreeWidgetItem* row = win.Row("198.18.7.50");
    QVERIFY(row);
    QCOMPARE(row->text(1), QStringLiteral("PELKX"));
    QCOMPARE(row->text(2), QStringLiteral("Line 15 chars!!"));
    const IKxController moved = win.Controller("198.18.7.50");
    QCOMPARE(moved->GetConnectionParam(1), std::string("255.255.255.0"));
    QCOMPARE(moved->GetConnectionParam(2), std::string("PERSISTENT"));
}

QTEST_MAIN(TestSetDeviceIpTextChangeNs)
#include "test_set_device_ip_text_change_ns.moc"
