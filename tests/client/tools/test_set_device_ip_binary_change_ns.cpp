// A binary-family controller on the network switched to DHCP with a new
// address, name, gateway and DNS servers through the main window's address
// button, in a private network namespace (with a /dev of its own, since the
// window's search also looks at serial ports): the device takes all seven
// fields, and the search that follows lists it with its new settings.
#include <QtTest>

#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "support/NetNamespace.h"
#include "support/SerialPorts.h"
#include "support/SimulatedControllers.h"
#include "tools/AddressChange.h"

using namespace kxlib;
using kxtest::SimOk;
using kxtest::SimState;

class TestSetDeviceIpBinaryChangeNs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void controllerTakesAllSevenFieldsAndIsListedAgain();

private:
    kxtest::CNetNamespace m_ns;
    kxtest::CPrivateDev m_dev;
    kxtest::CSimulatorProcess m_sim;
};

void TestSetDeviceIpBinaryChangeNs::initTestCase()
{
    const std::string why = kxtest::CNetNamespace::CheckPrivate();
    QVERIFY2(why.empty(), why.c_str());
    QVERIFY2(kxtest::CPrivateDev::InPrivateMountNamespace(),
             "run through tests/tools/run_in_namespace.sh");
    QVERIFY2(m_ns.AddLink("kxt0", "198.18.9.1/24"), m_ns.Error().c_str());
    QString error;
    QVERIFY2(kxtest::MountSerialPorts(m_dev, {}, &error), qPrintable(error));
    // DRAV4: a binary model the window's search asks for.
    QVERIFY(m_sim.Start("binary_controller.py", {"--address", "198.18.9.1", "--udp-bind", "0.0.0.0",
                                                 "--model", "DRAV4", "--no-pty"}));
    const QJsonObject network{{"name", "Binary 1"}, {"mask", "255.255.255.0"}, {"dhcp", 0}};
    QVERIFY(SimOk(m_sim, "set", {{"state", QJsonObject{{"network", network}}}}));
}

void TestSetDeviceIpBinaryChangeNs::cleanupTestCase()
{
    m_sim.Stop();
    m_dev.Unmount();
}

void TestSetDeviceIpBinaryChangeNs::controllerTakesAllSevenFieldsAndIsListedAgain()
{
    kxtest::CClientWindow win;
    GetKxLibAPI()->SetOperationTimeout(1.0);
    win->FindAllControllers(true); // the window's own search settings
    QVERIFY(win.Select("198.18.9.1"));
    QCOMPARE(win.Selected()->GetConnectionParam(2), std::string("PERSISTENT"));

    kxtest::AddressChange change;
    change.dhcp = true;
    change.ip = "198.18.9.77";
    change.mask = "255.255.255.0";
    change.gateway = "198.18.9.254";
    change.dns1 = "198.18.9.053";
    change.dns2 = "1.1.1.1";
    change.name = "Binary renamed!";
    QString outcome;
    bool answered = false;
    kxtest::AnswerNextAddressDialog(change, &outcome, &answered);
    win.Child<QPushButton>("m_setIpButton")->click();
    QVERIFY(answered);
    QVERIFY2(outcome.isEmpty(), qPrintable(outcome));

    const QJsonObject network = SimState(m_sim).value("network").toObject();
    const QJsonObject expected{{"name", "Binary renamed!"}, {"ip", "198.18.9.77"},
                               {"mask", "255.255.255.0"},   {"dhcp", 1},
                               {"gateway", "198.18.9.254"}, {"dns1", "198.18.9.53"},
                               {"dns2", "1.1.1.1"}};
    QCOMPARE(network, expected);

    QVERIFY(!win.Row("198.18.9.1"));
    QTreeWidgetItem* row = win.Row("198.18.9.77");
    QVERIFY(row);
    QCOMPARE(row->text(1), QStringLiteral("DRAV4"));
    QCOMPARE(row->text(2), QStringLiteral("Binary renamed!"));
    const IKxController moved = win.Controller("198.18.9.77");
    const std::vector<std::string> params = {"198.18.9.77",  "255.255.255.0", "DHCP",
                                             "198.18.9.254", "198.18.9.53",   "1.1.1.1"};
    for (int i = 0; i < int(params.size()); ++i)
        QCOMPARE(moved->GetConnectionParam(i), params[size_t(i)]);
}

QTEST_MAIN(TestSetDeviceIpBinaryChangeNs)
#include "test_set_device_ip_binary_change_ns.moc"
