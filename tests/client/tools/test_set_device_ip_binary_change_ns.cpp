// A binary-family controller on the network switched to DHCP with a new
// address, name, gateway and DNS servers through the address dialog, in a private
// network namespace: the device takes all seven fields, and the search that
// follows lists it with its new settings.
#include <QtTest>

#include "support/NetNamespace.h"
#include "tools/AddressChange.h"
#include "tools/ToolSims.h"

using namespace kxlib;
using kxtest::SimAnswer;

class TestSetDeviceIpBinaryChangeNs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void controllerTakesAllSevenFieldsAndIsFoundAgain();

private:
    kxtest::CNetNamespace m_ns;
    kxtest::CSimulatorProcess m_sim;
    IKxLibAPI m_api;
};

void TestSetDeviceIpBinaryChangeNs::initTestCase()
{
    const std::string why = kxtest::CNetNamespace::CheckPrivate();
    QVERIFY2(why.empty(), why.c_str());
    QVERIFY2(m_ns.AddLink("kxt0", "198.18.9.1/24"), m_ns.Error().c_str());
    CUserPrompt::SetScripted(true);
    QVERIFY(m_sim.Start("binary_controller.py",
                        {"--address", "198.18.9.1", "--udp-bind", "0.0.0.0", "--model", "DRAV2", "--no-pty"}));
    const QJsonObject network{{"name", "Binary 1"}, {"mask", "255.255.255.0"}, {"dhcp", 0}};
    QVERIFY(!SimAnswer(m_sim, "set", {{"state", QJsonObject{{"network", network}}}}).isEmpty());
    InitKxLibAPI();
    m_api = GetKxLibAPI();
    QVERIFY(m_api);
    m_api->SetOperationTimeout(1.0);
}

void TestSetDeviceIpBinaryChangeNs::cleanupTestCase()
{
    if (m_api)
        ExitKxLibAPI();
    m_sim.Stop();
}

void TestSetDeviceIpBinaryChangeNs::controllerTakesAllSevenFieldsAndIsFoundAgain()
{
    QVERIFY(m_api->FindControllers(CT_NETWORK_MASK, "*"));
    const std::vector<IKxController> before = kxtest::ListedAt(m_api, "198.18.9.1");
    QCOMPARE(int(before.size()), 1);
    QCOMPARE(before.front()->GetConnectionParam(2), std::string("PERSISTENT"));

    kxtest::AddressChange change;
    change.dhcp = true;
    change.ip = "198.18.9.77";
    change.mask = "255.255.255.0";
    change.gateway = "198.18.9.254";
    change.dns1 = "198.18.9.053";
    change.dns2 = "1.1.1.1";
    change.name = "Binary renamed!";
    const QString failure = kxtest::ChangeAddress(m_api, before.front(), change);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const QJsonObject network = SimAnswer(m_sim, "get").value("state").toObject().value("network").toObject();
    const QJsonObject expected{{"name", "Binary renamed!"}, {"ip", "198.18.9.77"},      {"mask", "255.255.255.0"},
                               {"dhcp", 1},                 {"gateway", "198.18.9.254"}, {"dns1", "198.18.9.53"},
                               {"dns2", "1.1.1.1"}};
    QCOMPARE(network, expected);

    QVERIFY(m_api->FindControllers(CT_NETWORK_MASK, "*"));
    QVERIFY(kxtest::ListedAt(m_api, "198.18.9.1").empty());
    const std::vector<IKxController> after = kxtest::ListedAt(m_api, "198.18.9.77");
    QCOMPARE(int(after.size()), 1);
    QCOMPARE(after.front()->GetUserDefinedName(), std::string("Binary renamed!"));
    const std::vector<std::string> params = {"198.18.9.77",  "255.255.255.0", "DHCP",
                                             "198.18.9.254", "198.18.9.53",   "1.1.1.1"};
    for (int i = 0; i < int(params.size()); ++i)
        QCOMPARE(after.front()->GetConnectionParam(i), params[size_t(i)]);
}

QTEST_MAIN(TestSetDeviceIpBinaryChangeNs)
#include "test_set_device_ip_binary_change_ns.moc"
