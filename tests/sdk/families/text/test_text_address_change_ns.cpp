// Network address change of the text family by UDP broadcast, inside a
// private network namespace with an interface of its own.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "model/KxControllerBase.h"
#include "support/ControllerFixture.h"
#include "support/NetNamespace.h"
#include "support/SimulatorCommand.h"

using namespace kxlib;
using kxtest::CNetNamespace;

namespace {

class TextAddressChangeNs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked before the link is added, so that no interface is created outside a private
        // namespace. The returned text is empty on success and otherwise tells the reason.
        const std::string why = CNetNamespace::CheckPrivate();
        ASSERT_TRUE(why.empty()) << "needs a private network namespace: " << why;
        ASSERT_TRUE(ns.AddLink("kxt0", "198.18.7.1/24")) << ns.Error();
        ASSERT_TRUE(
            sim.Start(kxtest::kTextSimulator, {"--no-tcp", "--udp", "--udp-bind", "0.0.0.0"}));
        kxlib::InitKxLibAPI();
        api = kxlib::s_api;
        ASSERT_NE(api, nullptr);
    }
    void TearDown() override
    {
        // An assertion in SetUp may have ended it before the library was started; api is then
        // still null.
        if (api)
            kxlib::ExitKxLibAPI();
        sim.Stop();
    }

    CKxControllerBase* Controller(const std::string& model)
    {
        kxtest::ControllerSetup setup;
        setup.model = model;
        return kxtest::AddTcpTextController(api, "198.18.7.2", setup);
    }
    QJsonArray Changes() { return kxtest::State(sim).value("address_changes").toArray(); }
    QJsonArray UdpReceived() { return kxtest::CommandOk(sim, "received").value("udp").toArray(); }

    CNetNamespace ns;
    kxtest::CSimulatorProcess sim;
    CKxLibAPI* api = nullptr;
};

TEST_F(TextAddressChangeNs, BroadcastRequestAcceptedByTheDevice)
{
    CKxControllerBase* ctrl = Controller("PELKX");
    api->SetOperationTimeout(2.0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(ctrl->ChangeConnectionParams({"198.18.7.50", "255.255.255.0", "DHCP", "Line 9"}));
    // The lower bound is far above the 2 s operation timeout, so that timeout must not shorten the
    // restart wait.
    EXPECT_GE(timer.elapsed(), 15000) << "the device gets time to restart its network";
    EXPECT_EQ(Changes(), (QJsonArray{"Tolvane#I#00A0B1C2D3E4#D#198.18.7.50#255.255.255.0#Line 9"}));
    // The controller keeps its old parameters.
    EXPECT_EQ(ctrl->GetConnectionParam(0), "198.18.7.2");
}

TEST_F(TextAddressChangeNs, AnswerFromAnotherPortDoesNotCount)
{
    CKxControllerBase* ctrl = Controller("DRAVX");
    // The device still answers, but from a port other than the one the request went to.
    ASSERT_TRUE(sim.Command("udp_reply_port", {{"other", true}}).value("ok").toBool());
    api->SetOperationTimeout(0.5);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(ctrl->ChangeConnectionParams({"198.18.7.50", "255.255.255.0", "dhcp", "x"}));
    // The limit lies below the 15 s restart wait, which a failed change must not go through.
    EXPECT_LT(timer.elapsed(), 5000);
    // Lower-case "dhcp" is a fixed address; the device still got the request.
    ASSERT_FALSE(Changes().isEmpty());
    EXPECT_EQ(Changes()[0].toString(), "Tolvane#I#00A0B1C2D3E4#F#198.18.7.50#255.255.255.0#x");
}

TEST_F(TextAddressChangeNs, IncompleteOrUnsafeListsSendNothing)
{
    CKxControllerBase* pelkx = Controller("PELKX");
    CKxControllerBase* dravx = Controller("DRAVX");
    api->SetOperationTimeout(0.5);
    EXPECT_TRUE(pelkx->ChangeConnectionParams({"198.18.7.50", "255.255.255.0", "DHCP"}));
    EXPECT_FALSE(dravx->ChangeConnectionParams({"198.18.7.50", "255.255.255.0", "DHCP"}));
    // A separator in the name would add a field to the request.
    EXPECT_FALSE(pelkx->ChangeConnectionParams({"198.18.7.50", "255.255.255.0", "DHCP", "a#b"}));
    // The list was not cleared between the calls, so it covers all three of them, including the
    // incomplete PELKX list that returned true.
    EXPECT_TRUE(UdpReceived().isEmpty());
}

} // namespace
