// Before a search every connected controller is asked with a read that is
// then aborted. That read opens a session on the device (the serial family's
// programming bracket, the text family's command bracket); the controller's
// family closes it again, so a controller that stays listed is left as the
// search found it. This program runs in private network and mount namespaces:
// the searches send discovery datagrams, and the serial ones list a /dev whose
// only port is the simulated device.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <sys/sysmacros.h>

#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "model/KxControllerBase.h"
#include "support/ControllerFixture.h"
#include "support/NetNamespace.h"
#include "support/PrivateDev.h"
#include "support/SimulatorCommand.h"
#include "support/SimulatorProcess.h"
#include "support/Timing.h"

using namespace kxlib;
using kxtest::Seconds;

namespace {

const char* const kPort = "/dev/ttyUSB0";

enum SearchKind
{
    NetworkBroadcast,
    NetworkRange,
    Serial
};

struct SearchCase
{
    const char* name;
    SearchKind kind;
    const char* models;
};

void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

bool RunSearch(CKxLibAPI* api, const SearchCase& c)
{
    switch (c.kind) {
    case NetworkBroadcast:
        return api->FindControllers(CT_ETHERNET, c.models);
    case NetworkRange:
        return api->FindControllersOnIp(c.models, 0x7F000001u, 0);
    case Serial:
        return api->FindControllers(CT_SERIAL, c.models);
    }
    return false;
}

QStringList Lines(kxtest::CSimulatorProcess& sim)
{
    QStringList lines;
    for (const QJsonValue& v : kxtest::Received(sim))
        lines << v.toString();
    return lines;
}

class SearchEndsSessions : public ::testing::TestWithParam<SearchCase>
{
protected:
    void SetUp() override
    {
        const std::string why = kxtest::CNetNamespace::CheckPrivate();
        ASSERT_TRUE(why.empty()) << "needs a private network namespace: " << why;
        ASSERT_TRUE(kxtest::CPrivateDev::InPrivateMountNamespace())
            << "run through tests/tools/run_in_namespace.sh";
    }
    void TearDown() override
    {
        if (api)
            kxlib::ExitKxLibAPI();
        sim.Stop();
        dev.Unmount();
    }

    // A private /dev whose only port, if any, is the device's
    // pseudo-terminal (made in the machine's /dev before this one hides it).
    void MountDev(const QString& pty)
    {
        if (!pty.isEmpty())
            dev.AddBind(QString(kPort).mid(5), pty);
        dev.AddCharDevice("null", makedev(1, 3));
        QString error;
        ASSERT_TRUE(dev.Mount(&error)) << error.toStdString();
    }
    void StartApi()
    {
        kxlib::InitKxLibAPI();
        api = kxlib::s_api;
        ASSERT_NE(api, nullptr);
        api->SetOperationTimeout(2.0);
    }
    bool Listed(CKxControllerBase* ctrl) const
    {
        for (IKxController* c : api->GetAllControllers())
            if (c == ctrl)
                return true;
        return false;
    }

    kxtest::CPrivateDev dev;
    kxtest::CSimulatorProcess sim;
    CKxLibAPI* api = nullptr;
};

using KxSearch = SearchEndsSessions;

TEST_P(KxSearch, LeavesTheProgrammingBracketClosedAndTriggersOutsideIt)
{
    const SearchCase& c = GetParam();
    ASSERT_TRUE(sim.Start(kxtest::kSerialSimulator, {"--model", "KX1"}));
    MountDev(sim.ReadyInfo().value("pty").toString());
    StartApi();
    CKxControllerBase* kx = kxtest::AddSerialKxController(api, kPort, "KX1");
    ASSERT_NE(kx, nullptr);
    ASSERT_TRUE(kx->Connect());
    ASSERT_TRUE(kx->BeginTransaction(TR_READ_ALL) && kx->WaitForTransaction());
    ASSERT_FALSE(kxtest::State(sim).value("programming").toBool());
    kxtest::ClearReceived(sim);

    ASSERT_TRUE(RunSearch(api, c));

    EXPECT_TRUE(Listed(kx));
    EXPECT_TRUE(kx->IsConnected());
    EXPECT_FALSE(kxtest::State(sim).value("programming").toBool())
        << "received: " << Lines(sim).join(' ').toStdString();
    // The check closes the bracket its own read opened, before anything
    // else could reach the device (a serial search leaves the line that the
    // connected controller holds alone).
    EXPECT_EQ(Lines(sim).mid(0, 3).join(' ').toStdString(), "* GA PC");

    ASSERT_TRUE(kx->SendSoftwareTrigger(0));
    // The line goes out without an answer; let it arrive.
    QElapsedTimer timer;
    timer.start();
    while (kxtest::State(sim).value("triggers").toInt() < 1 && Seconds(timer) < 2.0)
        CKxLibAPI::sleep(0.02);
    const QJsonObject state = kxtest::State(sim);
    EXPECT_EQ(state.value("triggers").toInt(), 1);
    EXPECT_EQ(state.value("triggers_in_bracket").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, KxSearch,
    ::testing::Values(SearchCase{"NetworkBroadcast", NetworkBroadcast, "*"},
                      SearchCase{"NetworkRange", NetworkRange, "*"},
                      SearchCase{"SerialAllModels", Serial, "*"},
                      // The probe finds a serial-family device whose models
                      // were not asked for, once named by its answer, once not.
                      SearchCase{"SerialOtherModelsOnly", Serial, "PELKX,DRAVX,DRAV2"},
                      SearchCase{"SerialDravxOnly", Serial, "DRAVX"}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

using TextSearch = SearchEndsSessions;

TEST_P(TextSearch, ClosesTheCommandBracketWithTheClosingLine)
{
    const SearchCase& c = GetParam();
    ASSERT_TRUE(sim.Start(kxtest::kTextSimulator, {"--address", "127.0.0.1"}));
    MountDev(QString()); // no serial port at all
    StartApi();
    CKxControllerBase* text = kxtest::AddTcpTextController(api, "127.0.0.1");
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->Connect());
    kxtest::ClearReceived(sim);

    ASSERT_TRUE(RunSearch(api, c));

    EXPECT_TRUE(Listed(text));
    EXPECT_EQ(Lines(sim).join(' ').toStdString(), "+ RA -");
    EXPECT_FALSE(kxtest::State(sim).value("in_bracket").toBool());
}

INSTANTIATE_TEST_SUITE_P(Searches, TextSearch,
                         ::testing::Values(SearchCase{"NetworkBroadcast", NetworkBroadcast, "*"},
                                           SearchCase{"Serial", Serial, "*"}),
                         [](const ::testing::TestParamInfo<SearchCase>& info) {
                             return info.param.name;
                         });

} // namespace
