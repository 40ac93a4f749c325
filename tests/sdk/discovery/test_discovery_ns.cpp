// Searches that need a machine of their own: broadcast discovery through two
// interfaces of a private network namespace, and the serial search over a
// private /dev whose only ports are simulated devices under ttyUSB names.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <sys/sysmacros.h>

#include <map>

#include "api/LibraryEntry.h"
#include "families/binary/KxControllerDRAVx.h"
#include "families/serial/KxControllerKXxBase.h"
#include "families/text/KxTextModels.h"
#include "sdk/discovery/DiscoverySims.h"
#include "support/NetNamespace.h"
#include "support/PrivateDev.h"
#include "support/Pty.h"
#include "support/SimulatorCommand.h"

using namespace kxlib;
using namespace kxtest;

namespace {

class DiscoveryNs : public CSearchNsTest
{
protected:
    void SetUp() override
    {
        const std::string why = CNetNamespace::CheckPrivate();
        ASSERT_TRUE(why.empty()) << "needs a private network namespace: " << why;
        CSearchNsTest::SetUp();
    }
    void StartApi() { CSearchNsTest::StartApi(2.0); }
    QJsonObject Cmd(CSimulatorProcess& sim, const QString& name, const QJsonObject& args = {})
    {
        return kxtest::CommandOk(sim, name, args);
    }

    CNetNamespace ns;
};

TEST_F(DiscoveryNs, BroadcastFindsTextAndBinaryControllersOnceThroughTwoInterfaces)
{
    ASSERT_TRUE(ns.AddLink("kxt0", "10.201.0.1/24")) << ns.Error();
    ASSERT_TRUE(ns.AddLink("kxt1", "10.202.0.1/24")) << ns.Error();
    TextIdentity pelkx;
    pelkx.ip = "10.201.0.1";
    ASSERT_TRUE(StartTextSim(NewSim(), pelkx, "0.0.0.0", QString()));
    TextIdentity dravx;
    dravx.model = "DRAVX";
    dravx.mac = "00A0B1C2D302";
    dravx.ip = "10.202.0.1";
    ASSERT_TRUE(StartTextSim(NewSim(), dravx, "0.0.0.0", QString()));
    BinaryIdentity drav2;
    drav2.model = "DRAV2";
    drav2.channels = 2;
    drav2.triggers = 2;
    ASSERT_TRUE(StartBinarySim(NewSim(), drav2, "10.201.0.1", "0.0.0.0"));
    StartApi();

    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(api->FindControllers(CT_ETHERNET, "*"));
    const double seconds = Seconds(timer);
    // One text and one binary phase of three network rounds each.
    EXPECT_GT(seconds, 1.2);
    EXPECT_LT(seconds, 2.5);

    std::vector<std::string> models = Models(api);
    std::sort(models.begin(), models.end());
    ASSERT_EQ(models, (std::vector<std::string>{"DRAV2", "DRAVX", "PELKX"}));
    for (CKxControllerBase* c : Found(api)) {
        SCOPED_TRACE(c->GetControllerModel());
        EXPECT_EQ(c->GetConnectionType(), CT_ETHERNET);
        if (c->GetControllerModel() == "PELKX") {
            EXPECT_NE(dynamic_cast<CKxControllerPELKX*>(c), nullptr);
            EXPECT_EQ(c->GetConnectionParam(0), "10.201.0.1");
        } else if (c->GetControllerModel() == "DRAVX") {
            EXPECT_NE(dynamic_cast<CKxControllerDRAV1*>(c), nullptr);
            EXPECT_EQ(c->GetConnectionParam(0), "10.202.0.1");
        } else {
            EXPECT_NE(dynamic_cast<CKxControllerDRAVx*>(c), nullptr);
            EXPECT_EQ(c->GetConnectionParam(0), "10.201.0.1");
            EXPECT_EQ(c->GetUniqueAddress(), "00:1A:2B:3C:4E:01");
        }
    }
    // Each text device got the request through both interfaces, so it
    // answered more than once per round.
    for (int i = 0; i < 2; ++i) {
        int requests = 0;
        for (const QJsonValue& v : Cmd(*sims[i], "received").value("udp").toArray())
            requests += v.toString() == QLatin1String("Tolvane#D") ? 1 : 0;
        EXPECT_GE(requests, 4) << i;
    }
}

TEST_F(DiscoveryNs, SerialSearchOverSimulatedPorts)
{
    // Devices first: their pseudo-terminals are made in the machine's /dev.
    TextIdentity pelkx;
    pelkx.name = " Serial A ";
    ASSERT_TRUE(StartTextSim(NewSim(), pelkx, QString(), QString(), true));
    CSimulatorProcess& textSim = *sims.back();
    ASSERT_TRUE(NewSim().Start(kSerialSimulator, {"--model", "KX1"}));
    CSimulatorProcess& kxSim = *sims.back();
    ASSERT_TRUE(NewSim().Start(kBinarySimulator,
                               {"--address", "127.0.0.1", "--no-udp", "--model", "DRAV1"}));
    CSimulatorProcess& binarySim = *sims.back();
    // A DRAVX device whose details stop before their "V!" line.
    TextIdentity unfinished;
    unfinished.model = "DRAVX";
    ASSERT_TRUE(StartTextSim(NewSim(), unfinished, QString(), QString(), true));
    Cmd(*sims.back(), "identity_answers",
        {{"rv", QJsonArray{"VV#Tolvane#DRAVX#1.0#1.3", "VI#00A0B1C2D3E9#F#7F000001#FF000000",
                           "VN#half", "VT#DRAVX#2#1#1", "VL#570#8000#24#200"}}});
    CSimulatorProcess& unfinishedSim = *sims.back();
    // A PELK4 device with an implausible count in its details.
    TextIdentity badCount;
    badCount.model = "PELK4";
    ASSERT_TRUE(StartTextSim(NewSim(), badCount, QString(), QString(), true));
    Cmd(*sims.back(), "identity_answers",
        {{"rv", QJsonArray{"VV#Tolvane#PELK4#1.0#1.3", "VI#00A0B1C2D3EA#F#7F000001#FF000000",
                           "VT#PELK4#-4#1#2", "VL#570#8000#24#200", "V!"}}});
    CSimulatorProcess& badCountSim = *sims.back();
    CPty silent;
    ASSERT_TRUE(silent.IsOpen());

    const std::map<QString, CSimulatorProcess*> ports = {
        {"/dev/ttyUSB0", &textSim},     {"/dev/ttyUSB1", &kxSim},
        {"/dev/ttyUSB2", &binarySim},   {"/dev/ttyUSB4", &unfinishedSim},
        {"/dev/ttyUSB5", &badCountSim},
    };
    for (const auto& p : ports)
        dev.AddBind(p.first.mid(5), p.second->ReadyInfo().value("pty").toString());
    dev.AddBind("ttyUSB3", silent.SlavePath());
    dev.AddCharDevice("null", makedev(1, 3));
    QString error;
    ASSERT_TRUE(dev.Mount(&error)) << error.toStdString();
    StartApi();

    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(api->FindControllers(CT_SERIAL, "*"));
    const double seconds = Seconds(timer);
    // Text phase (1 s, the silent port never answers), detail phase (3 s, one
    // device never completes), binary phase (1 s), closing exchanges.
    EXPECT_LT(seconds, 7.5);

    std::map<std::string, CKxControllerBase*> byPort;
    for (CKxControllerBase* c : Found(api)) {
        EXPECT_EQ(c->GetConnectionType(), CT_SERIAL);
        EXPECT_EQ(c->GetConnectionParam(1), "");
        EXPECT_EQ(c->ComGetState(), CKxControllerBase::CS_IDLE);
        byPort[c->GetConnectionParam(0)] = c;
    }
    ASSERT_EQ(byPort.size(), 3u);
    ASSERT_EQ(byPort.count("/dev/ttyUSB0"), 1u);
    ASSERT_EQ(byPort.count("/dev/ttyUSB1"), 1u);
    ASSERT_EQ(byPort.count("/dev/ttyUSB2"), 1u);

    CKxControllerBase* text = byPort["/dev/ttyUSB0"];
    EXPECT_NE(dynamic_cast<CKxControllerPELKX*>(text), nullptr);
    EXPECT_EQ(text->GetUniqueAddress(), "00:A0:B1:C2:D3:01");
    EXPECT_EQ(text->GetUserDefinedName(), "Serial A");
    EXPECT_EQ(StatusItem(text, "IP Address"), "127.0.0.1");
    EXPECT_EQ(StatusItem(text, "IP Mask"), "255.0.0.0");
    EXPECT_EQ(StatusItem(text, "DHCP"), "No");
    EXPECT_EQ(text->GetPhysOutput()->GetCurrentOutputsCount(), 4);

    CKxControllerBase* kx = byPort["/dev/ttyUSB1"];
    EXPECT_NE(dynamic_cast<CKxControllerKX1*>(kx), nullptr);
    EXPECT_EQ(kx->GetControllerModel(), "KX1");

    CKxControllerBase* binary = byPort["/dev/ttyUSB2"];
    EXPECT_NE(dynamic_cast<CKxControllerDRAVx*>(binary), nullptr);
    EXPECT_EQ(binary->GetControllerModel(), "DRAV1");
    EXPECT_EQ(StatusItem(binary, "IP Address"), "127.0.0.1");
    EXPECT_EQ(StatusItem(binary, "DHCP"), "No");

    // Every port is closed again: those of the controllers, the silent one,
    // and those of the devices that were refused.
    EXPECT_EQ(OpenPorts(), QStringList());

    // The silent port got the identification request in every text round and
    // the binary request in every binary round.
    const QByteArray heard = silent.ReadUntilQuiet(100, 2000);
    EXPECT_EQ(heard.count("*\r"), 5);
    EXPECT_EQ(heard.count(QByteArray("\x01\x20", 2)), 5);

    // The serial-family device was left outside its programming mode; the
    // text device was asked once for its details.
    EXPECT_FALSE(State(kxSim).value("programming").toBool());
    QStringList kxLines;
    for (const QJsonValue& v : Received(kxSim))
        kxLines << v.toString();
    EXPECT_EQ(kxLines.join(' ').toStdString(), "* T PC");
    QStringList textLines;
    for (const QJsonValue& v : Received(textSim))
        textLines << v.toString();
    EXPECT_EQ(textLines.mid(0, 2).join(' ').toStdString(), "* RV");
    EXPECT_FALSE(State(textSim).value("in_bracket").toBool());

    // A second search keeps the connected KX1 and does not create it again on
    // its port; the device ends outside its programming mode.
    ASSERT_TRUE(kx->Connect());
    ASSERT_TRUE(api->FindControllers(CT_SERIAL, "KX1"));
    EXPECT_EQ(Found(api), std::vector<CKxControllerBase*>{kx});
    EXPECT_TRUE(api->IsConnected(kx));
    EXPECT_FALSE(State(kxSim).value("programming").toBool());
    EXPECT_EQ(OpenPorts(), QStringList{"/dev/ttyUSB1"});
}

} // namespace
