// A text-family controller on the network moved to a new permanent address
// and name through the address dialog, in a private network namespace: the
// device takes the request, and the search that follows lists it under its
// new address and name.
#include <QtTest>

#include <QElapsedTimer>

#include "support/NetNamespace.h"
#include "tools/AddressChange.h"
#include "tools/ToolSims.h"

using namespace kxlib;
using kxtest::SimAnswer;

class TestSetDeviceIpTextChangeNs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void movedControllerIsFoundUnderItsNewAddressAndName();

private:
    kxtest::CNetNamespace m_ns;
    kxtest::CSimulatorProcess m_sim;
    IKxLibAPI m_api;
};

void TestSetDeviceIpTextChangeNs::initTestCase()
{
    const std::string why = kxtest::CNetNamespace::CheckPrivate();
    QVERIFY2(why.empty(), why.c_str());
    QVERIFY2(m_ns.AddLink("kxt0", "198.18.7.1/24"), m_ns.Error().c_str());
    CUserPrompt::SetScripted(true);
    QVERIFY(m_sim.Start("text_controller.py", {"--no-tcp", "--udp", "--udp-bind", "0.0.0.0", "--model", "PELKX"}));
    const QJsonObject identity{{"mac", "00A0B1C2D3E4"}, {"ip", kxtest::Hex32("198.18.7.2")},
                               {"mask", "FFFFFF00"},    {"dhcp", true},
                               {"name", "Line 7"}};
    QVERIFY(!SimAnswer(m_sim, "set", {{"state", QJsonObject{{"identity", identity}}}}).isEmpty());
    InitKxLibAPI();
    m_api = GetKxLibAPI();
    QVERIFY(m_api);
    m_api->SetOperationTimeout(1.0);
}

void TestSetDeviceIpTextChangeNs::cleanupTestCase()
{
    if (m_api)
        ExitKxLibAPI();
    m_sim.Stop();
}

void TestSetDeviceIpTextChangeNs::movedControllerIsFoundUnderItsNewAddressAndName()
{
    QVERIFY(m_api->FindControllers(CT_NETWORK_MASK, "*"));
    const std::vector<IKxController> before = kxtest::ListedAt(m_api, "198.18.7.2");
    QCOMPARE(int(before.size()), 1);

    kxtest::AddressChange change;
    change.dhcp = false;
    change.ip = "198.018.007.050";
    change.mask = "255.255.255.000";
    change.name = "Line 15 chars!!";
    QElapsedTimer timer;
    timer.start();
    const QString failure = kxtest::ChangeAddress(m_api, before.front(), change);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(timer.elapsed() >= 15000, "the library waits for the device's restart");

    const QJsonArray changes = SimAnswer(m_sim, "get").value("state").toObject().value("address_changes").toArray();
    QCOMPARE(changes, QJsonArray{"Tolvane#I#00A0B1C2D3E4#F#198.18.7.50#255.255.255.0#Line 15 chars!!"});

    // The search after an accepted change, as the main window runs it.
    QVERIFY(m_api->FindControllers(CT_NETWORK_MASK, "*"));
    QVERIFY(kxtest::ListedAt(m_api, "198.18.7.2").empty());
    const std::vector<IKxController> after = kxtest::ListedAt(m_api, "198.18.7.50");
    QCOMPARE(int(after.size()), 1);
    QCOMPARE(after.front()->GetUserDefinedName(), std::string("Line 15 chars!!"));
    QCOMPARE(after.front()->GetConnectionParam(1), std::string("255.255.255.0"));
    QCOMPARE(after.front()->GetConnectionParam(2), std::string("PERSISTENT"));
}

QTEST_MAIN(TestSetDeviceIpTextChangeNs)
#include "test_set_device_ip_text_change_ns.moc"
