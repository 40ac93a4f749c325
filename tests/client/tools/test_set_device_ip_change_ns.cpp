// A controller on the network moved through the main window's address button,
// one row per family, each in a network of its own inside a private network
// namespace (with a /dev of its own, since the window's search also looks at
// serial ports): a text-family device to a new permanent address and name, a
// binary-family device to DHCP with a new address, name, gateway and DNS
// servers. The device takes the fields as sent, the library waits for its
// restart, and the search that follows lists it under its new address and
// name with its new settings.
#include <QtTest>

#include <QElapsedTimer>
#include <QJsonDocument>

#include "support/ClientSimulators.h"
#include "support/ClientWindow.h"
#include "support/NetNamespace.h"
#include "support/SerialPorts.h"
#include "support/SimulatedControllers.h"
#include "tools/AddressChange.h"

using namespace kxlib;
using kxtest::SimOk;
using kxtest::SimState;

Q_DECLARE_METATYPE(kxtest::AddressChange)

namespace {

// A JSON value as one line, for a failure message.
QString Compact(const QJsonValue& value)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

} // namespace

class TestSetDeviceIpChangeNs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void movedControllerIsListedUnderItsNewAddressAndName_data();
    void movedControllerIsListedUnderItsNewAddressAndName();

private:
    kxtest::CPrivateDev m_dev;
};

void TestSetDeviceIpChangeNs::initTestCase()
{
    const std::string why = kxtest::CNetNamespace::CheckPrivate();
    QVERIFY2(why.empty(), why.c_str());
    QVERIFY2(kxtest::CPrivateDev::InPrivateMountNamespace(),
             "run through tests/tools/run_in_namespace.sh");
    QString error;
    QVERIFY2(kxtest::MountSerialPorts(m_dev, {}, &error), qPrintable(error));
}

void TestSetDeviceIpChangeNs::cleanupTestCase()
{
    m_dev.Unmount();
}

void TestSetDeviceIpChangeNs::movedControllerIsListedUnderItsNewAddressAndName_data()
{
    // The host's address on the row's network, and the device there.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("simulator");
    QTest::addColumn<QStringList>("simulatorArgs");
    QTest::addColumn<QJsonObject>("deviceState");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("modeBefore");
    // What is typed into the address dialog.
    QTest::addColumn<kxtest::AddressChange>("change");
    // What the device then holds under the simulator state key `received`.
    QTest::addColumn<QString>("received");
    QTest::addColumn<QJsonValue>("sent");
    // Where the search finds it, and its connection parameters from 0 on.
    QTest::addColumn<QString>("newAddress");
    QTest::addColumn<QStringList>("paramsAfter");

    kxtest::AddressChange persistent;
    persistent.dhcp = false;
    persistent.ip = "198.018.007.050";
    persistent.mask = "255.255.255.000";
    persistent.name = "Line 15 chars!!";
    const QJsonObject identity{{"mac", "00A0B1C2D3E4"},
                               {"ip", kxclienttest::Hex32("198.18.7.2")},
                               {"mask", "FFFFFF00"},
                               {"dhcp", true},
                               {"name", "Line 7"}};
    QTest::newRow("text family to a permanent address")
        << "198.18.7.1/24" << kxtest::kTextSimulator
        << QStringList{"--no-tcp", "--udp", "--udp-bind", "0.0.0.0", "--model", "PELKX"}
        << QJsonObject{{"identity", identity}} << "198.18.7.2"
        << "PELKX"
        << "DHCP" << persistent << "address_changes"
        << QJsonValue(
               QJsonArray{"Tolvane#I#00A0B1C2D3E4#F#198.18.7.50#255.255.255.0#Line 15 chars!!"})
        << "198.18.7.50" << QStringList{"198.18.7.50", "255.255.255.0", "PERSISTENT"};

    kxtest::AddressChange dhcp;
    dhcp.dhcp = true;
    dhcp.ip = "198.18.9.77";
    dhcp.mask = "255.255.255.0";
    dhcp.gateway = "198.18.9.254";
    dhcp.dns1 = "198.18.9.053";
    dhcp.dns2 = "1.1.1.1";
    dhcp.name = "Binary renamed!";
    const QJsonObject network{{"name", "Binary 1"}, {"mask", "255.255.255.0"}, {"dhcp", 0}};
    const QJsonObject networkAfter{{"name", "Binary renamed!"}, {"ip", "198.18.9.77"},
                                   {"mask", "255.255.255.0"},   {"dhcp", 1},
                                   {"gateway", "198.18.9.254"}, {"dns1", "198.18.9.53"},
                                   {"dns2", "1.1.1.1"}};
    // DRAV4: a binary model the window's search asks for.
    QTest::newRow("binary family to DHCP with all seven fields")
        << "198.18.9.1/24" << kxtest::kBinarySimulator
        << QStringList{"--address", "198.18.9.1", "--udp-bind", "0.0.0.0",
                       "--model",   "DRAV4",      "--no-pty"}
        << QJsonObject{{"network", network}} << "198.18.9.1"
        << "DRAV4"
        << "PERSISTENT" << dhcp << "network" << QJsonValue(networkAfter) << "198.18.9.77"
        << QStringList{"198.18.9.77",  "255.255.255.0", "DHCP",
                       "198.18.9.254", "198.18.9.53",   "1.1.1.1"};
}

void TestSetDeviceIpChangeNs::movedControllerIsListedUnderItsNewAddressAndName()
{
    QFETCH(QString, link);
    QFETCH(QString, simulator);
    QFETCH(QStringList, simulatorArgs);
    QFETCH(QJsonObject, deviceState);
    QFETCH(QString, address);
    QFETCH(QString, model);
    QFETCH(QString, modeBefore);
    QFETCH(kxtest::AddressChange, change);
    QFETCH(QString, received);
    QFETCH(QJsonValue, sent);
    QFETCH(QString, newAddress);
    QFETCH(QStringList, paramsAfter);

    // The row's network and device go with the row.
    kxtest::CNetNamespace ns;
    QVERIFY2(ns.AddLink("kxt0", link.toStdString()), ns.Error().c_str());
    kxtest::CSimulatorProcess sim;
    QVERIFY(sim.Start(simulator, simulatorArgs));
    QVERIFY(SimOk(sim, "set", {{"state", deviceState}}));

    kxtest::CClientWindow win;
    GetKxLibAPI()->SetOperationTimeout(1.0);
    win->FindAllControllers(true); // the window's own search settings
    QVERIFY(win.Select(address));
    QCOMPARE(QString::fromStdString(win.Selected()->GetConnectionParam(2)), modeBefore);
    QPushButton* setIp = win.Child<QPushButton>("m_setIpButton");
    QVERIFY(setIp->isEnabled());

    QString outcome;
    bool answered = false;
    kxtest::AnswerNextAddressDialog(change, &outcome, &answered);
    QElapsedTimer timer;
    timer.start();
    setIp->click(); // returns after the dialog and the search that follows it
    QVERIFY(answered);
    QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
    QVERIFY2(timer.elapsed() >= 15000, "the library waits for the device's restart");

    const QJsonValue held = SimState(sim).value(received);
    QVERIFY2(held == sent, qPrintable(Compact(held) + " instead of " + Compact(sent)));

    QVERIFY(!win.Row(address));
    QTreeWidgetItem* row = win.Row(newAddress);
    QVERIFY(row);
    QCOMPARE(row->text(1), model);
    QCOMPARE(row->text(2), change.name);
    const IKxController moved = win.Controller(newAddress);
    for (int i = 0; i < paramsAfter.size(); ++i)
        QCOMPARE(QString::fromStdString(moved->GetConnectionParam(i)), paramsAfter[i]);
}

QTEST_MAIN(TestSetDeviceIpChangeNs)
#include "test_set_device_ip_change_ns.moc"
