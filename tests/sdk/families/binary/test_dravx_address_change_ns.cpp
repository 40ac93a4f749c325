// Network settings change of a binary-family controller found on the network:
// the request goes out as a UDP broadcast, so this runs in a private network
// namespace with an interface of its own, where the simulated device listens
// on the wildcard address. Only the exact acknowledgement frame counts.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>

#include <string>
#include <vector>

#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "api/TcpSocket.h"
#include "discovery/ComFindItem.h"
#include "families/binary/KxControllerDRAVx.h"
#include "support/NetNamespace.h"
#include "support/SimulatorProcess.h"
#include "support/TestController.h"

using namespace kxlib;
using kxtest::CNetNamespace;

namespace {

const char kDeviceAddress[] = "198.18.9.1";

class DravxAddressChangeNs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = CNetNamespace::CheckPrivate();
        ASSERT_TRUE(why.empty()) << "needs a private network namespace: " << why;
        ASSERT_TRUE(ns.AddLink("kxt0", std::string(kDeviceAddress) + "/24")) << ns.Error();
        ASSERT_TRUE(sim.Start("binary_controller.py", {"--address", kDeviceAddress, "--udp-bind",
                                                       "0.0.0.0", "--model", "DRAV2"}));
        kxlib::InitKxLibAPI();
        api = kxlib::s_api;
        ASSERT_NE(api, nullptr);

        // The controller as the binary discovery phase hands it over: found on
        // the network, not connected.
        kxtest::RunOnWorker(api, [&]() {
            DISCOVERY_PARAMS r;
            r.model = "DRAV2";
            r.firmwareVersion = "1.2.3.4";
            r.fsblVersion = "0.9.0.2";
            r.hardwareVersion = "2.0.0.1";
            r.formatVersion = "1.1.0.4";
            r.serialNumber = 0x001A2B3C4D5EULL;
            r.macAddress = 0x001A2B3C4D5FULL;
            r.userDefinedName = "sim-controller";
            r.ipAddress = QHostAddress(QString::fromLatin1(kDeviceAddress)).toIPv4Address();
            r.ipMask = 0xFFFFFF00u;
            r.supplyCount = 1;
            r.channelCount = 2;
            r.triggerCount = 2;
            r.continuousMaxCurrent = 1.5;
            r.pulseMaxCurrent = 10.0;
            r.minVoltage = 5.0;
            r.maxVoltage = 48.0;
            ComFindItem item;
            item.connection = new CTcpSocket(QHostAddress(QString::fromLatin1(kDeviceAddress)), 30313);
            item.address = "001A2B3C4D5F";
            auto* c = new CKxControllerDRAVx(api, item.connection, r.supplyCount, r.channelCount,
                                             r.triggerCount);
            item.controller = c;
            c->SetSocketAddress(QHostAddress(QStringLiteral("0.0.0.0")));
            api->SetControllerParams(item, r, CT_ETHERNET);
            api->Controllers().push_back(c);
            ctrl = c;
        });
        ASSERT_NE(ctrl, nullptr);
        ASSERT_FALSE(ctrl->IsConnected());
    }

    void TearDown() override
    {
        if (api)
            kxlib::ExitKxLibAPI();
        sim.Stop();
    }

    QJsonObject Cmd(const QString& name, const QJsonObject& args = {})
    {
        QJsonObject reply = sim.Command(name, args);
        EXPECT_TRUE(reply.value("ok").toBool()) << name.toStdString();
        return reply;
    }
    // The network settings requests the device received, and how.
    std::vector<QJsonObject> SetNetworkRequests()
    {
        std::vector<QJsonObject> out;
        for (const QJsonValue& v : Cmd("received").value("received").toArray())
        {
            if (v.toObject().value("cmd").toString() == "set_network")
                out.push_back(v.toObject());
        }
        return out;
    }

    const std::vector<std::string> params = {"198.18.9.77", "255.255.255.0", "DHCP",
                                             "line 4 east", "198.18.9.254", "198.18.9.53",
                                             "0.0.0.0"};
    CNetNamespace ns;
    kxtest::CSimulatorProcess sim;
    CKxLibAPI* api = nullptr;
    CKxControllerBase* ctrl = nullptr;
};

TEST_F(DravxAddressChangeNs, AnythingButTheExactAnswerIsAFailure)
{
    api->SetOperationTimeout(0.3);
    const struct
    {
        const char* what;
        QJsonObject fault;
    } wrong[] = {
        {"silent device", {{"silent", true}}},
        {"acknowledged with 0", {{"network_reply", "a700000000"}}},
        {"acknowledged with 2", {{"network_reply", "a702000000"}}},
        {"another answer code", {{"network_reply", "c101000000"}}},
        {"one byte more", {{"network_reply", "a70100000000"}}},
        {"answer cut short", {{"network_reply", "a701"}}},
    };
    for (const auto& w : wrong)
    {
        SCOPED_TRACE(w.what);
        Cmd("clear_faults");
        Cmd("clear_received");
        Cmd("fault", w.fault);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(ctrl->ChangeConnectionParams(params));
        // Three tries of the budget, and no wait for a restart.
        EXPECT_LT(timer.elapsed(), 5000);
        // The request did reach the device through the broadcast.
        const std::vector<QJsonObject> requests = SetNetworkRequests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().value("via").toString().toStdString(), "udp");
        EXPECT_EQ(requests.front().value("identity").toString().toStdString(),
                  "001A2B3C4D5E0000");
    }

    // A device with another serial number does not answer a request that
    // is not meant for it.
    Cmd("clear_faults");
    Cmd("set_network", {{"ip", kDeviceAddress}});
    Cmd("set_identity", {{"serial", "001A2B3C4D5D"}});
    EXPECT_FALSE(ctrl->ChangeConnectionParams(params));
    EXPECT_EQ(Cmd("get_network").value("network").toObject().value("ip").toString().toStdString(),
              kDeviceAddress)
        << "the settings of the other device are unchanged";
}

TEST_F(DravxAddressChangeNs, TheExactAnswerIsSuccessAfterTheRestartWait)
{
    api->SetOperationTimeout(1.0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(ctrl->ChangeConnectionParams(params));
    EXPECT_GE(timer.elapsed(), 15000) << "the device gets time to restart its network";

    const std::vector<QJsonObject> requests = SetNetworkRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().value("via").toString().toStdString(), "udp");
    EXPECT_EQ(requests.front().value("address").toInt(), 0);
    EXPECT_EQ(requests.front().value("length").toInt(), 56);
    const QJsonObject net = Cmd("get_network").value("network").toObject();
    EXPECT_EQ(net.value("ip").toString().toStdString(), "198.18.9.77");
    EXPECT_EQ(net.value("mask").toString().toStdString(), "255.255.255.0");
    EXPECT_EQ(net.value("dhcp").toInt(), 1);
    EXPECT_EQ(net.value("name").toString().toStdString(), "line 4 east");
    EXPECT_EQ(net.value("gateway").toString().toStdString(), "198.18.9.254");
    EXPECT_EQ(net.value("dns1").toString().toStdString(), "198.18.9.53");
    EXPECT_EQ(net.value("dns2").toString().toStdString(), "0.0.0.0");
    // The controller object keeps what discovery gave it.
    EXPECT_EQ(ctrl->GetConnectionParam(0), kDeviceAddress);
}

} // namespace
