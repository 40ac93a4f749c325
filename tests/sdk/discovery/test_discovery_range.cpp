// Searches on a range of loopback addresses, each address served by its own
// simulated controller: what a search creates, what a second search keeps,
// restricted model lists, answers that must be refused, and the fixed length
// of a search. A range search is network-only and never opens serial ports.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "api/IKxPhysOutput.h"
#include "api/IKxTiming.h"
#include "api/IRangeValue.h"
#include "api/LibraryEntry.h"
#include "families/binary/KxControllerDRAVx.h"
#include "families/text/KxTextModels.h"
#include "sdk/discovery/DiscoverySims.h"
#include "support/ControllerFixture.h"

using namespace kxlib;
using namespace kxtest;

namespace {

class DiscoveryRange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kxlib::InitKxLibAPI();
        api = kxlib::s_api;
        ASSERT_NE(api, nullptr);
        api->SetOperationTimeout(2.0);
    }
    void TearDown() override
    {
        kxlib::ExitKxLibAPI();
        for (auto& s : sims)
            s->Stop();
    }

    // The address of slot i (1..) of this test program's own loopback range.
    static QString Addr(int i) { return UniqueLoopbackAddress(i); }

    CSimulatorProcess& NewSim()
    {
        sims.emplace_back(new CSimulatorProcess);
        return *sims.back();
    }
    void Text(int slot, TextIdentity id)
    {
        id.ip = Addr(slot);
        ASSERT_TRUE(StartTextSim(NewSim(), id, Addr(slot), Addr(slot)));
    }
    void Binary(int slot, const BinaryIdentity& id)
    {
        ASSERT_TRUE(StartBinarySim(NewSim(), id, Addr(slot), Addr(slot)));
    }
    // Runs a range search and returns its wall time in seconds.
    double Search(const std::string& models, int first, int last)
    {
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(api->FindControllersOnIp(models, Ip(Addr(first)), Ip(Addr(last))));
        return Seconds(timer);
    }

    CKxLibAPI* api = nullptr;
    std::vector<std::unique_ptr<CSimulatorProcess>> sims;
};

TEST_F(DiscoveryRange, EachControllerFoundWithItsIdentityThenPrunedBySecondSearch)
{
    TextIdentity pelkx;
    pelkx.mac = "00A0B1C2D301";
    pelkx.name = "  Line A  ";
    pelkx.dhcp = true;
    pelkx.idCheck = "2";
    Text(1, pelkx);
    TextIdentity dravx;
    dravx.model = "DRAVX";
    dravx.mac = "00A0B1C2D302";
    dravx.name = "Line B";
    dravx.channels = 2;
    dravx.triggers = 1;
    dravx.maxV = 48;
    Text(2, dravx);
    TextIdentity pelk4;
    pelk4.model = "PELK4";
    pelk4.mac = "00A0B1C2D303";
    pelk4.name = "Line C";
    Text(3, pelk4);
    BinaryIdentity drav4;
    Binary(4, drav4);
    BinaryIdentity zaft;
    zaft.model = "ZAFT-QEM";
    zaft.serial = "001A2B3C4D05";
    zaft.mac = "001A2B3C4E05";
    zaft.channels = 2;
    zaft.triggers = 2;
    zaft.dhcp = 1;
    zaft.name = "Binary B";
    Binary(5, zaft);

    // Six addresses, the last without a device: a text and a binary phase each.
    const double seconds = Search("*", 1, 6);
    EXPECT_GT(seconds, 6 * 1.2);
    EXPECT_LT(seconds, 6 * 1.45 + 1.0);

    const std::vector<CKxControllerBase*> found = Found(api);
    ASSERT_EQ(Models(api),
              (std::vector<std::string>{"PELKX", "DRAVX", "PELK4", "DRAV4", "ZAFT-QEM"}));

    // Text family, from the UDP answers.
    EXPECT_NE(dynamic_cast<CKxControllerPELKX*>(found[0]), nullptr);
    EXPECT_NE(dynamic_cast<CKxControllerDRAV1*>(found[1]), nullptr);
    EXPECT_NE(dynamic_cast<CKxControllerPELK4*>(found[2]), nullptr);
    struct TextCase
    {
        const TextIdentity& id;
        int slot;
        std::string unique, dhcp;
    } texts[] = {
        {pelkx, 1, "00:A0:B1:C2:D3:01", "DHCP"},
        {dravx, 2, "00:A0:B1:C2:D3:02", "PERSISTENT"},
        {pelk4, 3, "00:A0:B1:C2:D3:03", "PERSISTENT"},
    };
    for (int i = 0; i < 3; ++i) {
        const TextCase& t = texts[i];
        const CKxControllerBase* c = found[i];
        SCOPED_TRACE(t.id.model.toStdString());
        EXPECT_EQ(c->GetUniqueAddress(), t.unique);
        EXPECT_EQ(c->GetSerialNumber(), t.id.mac.toStdString());
        EXPECT_EQ(c->GetConnectionType(), CT_ETHERNET);
        EXPECT_EQ(Params(c),
                  (std::vector<std::string>{Addr(t.slot).toStdString(), "255.0.0.0", t.dhcp}));
        EXPECT_EQ(c->GetUserDefinedName(), t.id.name.trimmed().toStdString());
        EXPECT_EQ(c->GetFirmwareVersion(), "1.3");
        EXPECT_EQ(c->GetHardwareVersion(), "1.0");
        EXPECT_TRUE(c->GetFsblVersion().empty());
        EXPECT_EQ(c->ComGetState(), CKxControllerBase::CS_IDLE);
        EXPECT_FALSE(api->IsConnected(const_cast<CKxControllerBase*>(c)));
    }
    EXPECT_EQ(StatusItem(found[0], "ID Check Mode"), "2");
    EXPECT_EQ(StatusItem(found[1], "ID Check Mode"), "<none>");
    EXPECT_EQ(found[0]->GetPhysOutput()->GetCurrentOutputsCount(), 4);
    EXPECT_EQ(found[0]->GetTiming()->GetTriggerInputCount(), 2);
    EXPECT_EQ(found[1]->GetPhysOutput()->GetCurrentOutputsCount(), 2);
    EXPECT_EQ(found[1]->GetTiming()->GetTriggerInputCount(), 1);
    EXPECT_DOUBLE_EQ(found[1]->GetPhysOutput()->GetVoltageOutputParams(0)->GetMax(), 48.0);

    // Binary family, from the discovery records.
    EXPECT_NE(dynamic_cast<CKxControllerDRAVx*>(found[3]), nullptr);
    EXPECT_NE(dynamic_cast<CKxControllerDRAVx*>(found[4]), nullptr);
    EXPECT_EQ(found[3]->GetUniqueAddress(), "00:1A:2B:3C:4E:01");
    EXPECT_EQ(found[3]->GetSerialNumber(), "001A2B3C4D01");
    EXPECT_EQ(found[3]->GetConnectionType(), CT_ETHERNET);
    EXPECT_EQ(Params(found[3]),
              (std::vector<std::string>{Addr(4).toStdString(), "255.0.0.0", "PERSISTENT",
                                        "127.0.0.254", "0.0.0.0", "0.0.0.0"}));
    EXPECT_EQ(found[3]->GetUserDefinedName(), "Binary A");
    EXPECT_EQ(found[3]->GetPhysOutput()->GetCurrentOutputsCount(), 4);
    EXPECT_EQ(found[3]->GetTiming()->GetTriggerInputCount(), 4);
    EXPECT_EQ(found[3]->GetFirmwareVersion(), "1.2.3.4");
    EXPECT_EQ(found[3]->GetFsblVersion(), "0.9.0.2");
    EXPECT_EQ(found[4]->GetUniqueAddress(), "00:1A:2B:3C:4E:05");
    EXPECT_EQ(Params(found[4]).at(2), "DHCP");
    EXPECT_EQ(found[4]->GetPhysOutput()->GetCurrentOutputsCount(), 2);

    // Connect two; then the DRAVX device and the connected DRAV4 go away.
    CKxControllerBase* keptPelkx = found[0];
    CKxControllerBase* lostDrav4 = found[3];
    ASSERT_TRUE(keptPelkx->Connect());
    ASSERT_TRUE(lostDrav4->Connect());
    sims[1]->Stop();
    sims[3]->Stop();
    QElapsedTimer wait;
    wait.start();
    while (api->IsConnected(lostDrav4) && Seconds(wait) < 3.0)
        CKxLibAPI::sleep(0.05);

    Search("*", 1, 5);
    // The connected PELKX stays as it was; the unconnected ones were dropped
    // and found again as new objects; the vanished ones are gone.
    const std::vector<CKxControllerBase*> again = Found(api);
    ASSERT_EQ(Models(api), (std::vector<std::string>{"PELKX", "PELK4", "ZAFT-QEM"}));
    EXPECT_EQ(again[0], keptPelkx);
    EXPECT_TRUE(api->IsConnected(keptPelkx));
    EXPECT_EQ(keptPelkx->GetUniqueAddress(), "00:A0:B1:C2:D3:01");
    EXPECT_EQ(api->GetControllerByUnique("00:1A:2B:3C:4E:01"), nullptr);
    EXPECT_EQ(api->GetControllerByUnique("00:A0:B1:C2:D3:02"), nullptr);
    // A dropped controller's handle stays usable.
    EXPECT_EQ(lostDrav4->GetControllerModel(), "DRAV4");
    EXPECT_FALSE(api->IsConnected(lostDrav4));
    // The PELKX device was left outside its command bracket by the pruning.
    EXPECT_FALSE(State(*sims[0]).value("in_bracket").toBool());
}

TEST_F(DiscoveryRange, ModelListRestrictsWhatIsCreated)
{
    TextIdentity pelkx;
    Text(1, pelkx);
    TextIdentity dravx;
    dravx.model = "DRAVX";
    dravx.mac = "00A0B1C2D302";
    Text(2, dravx);
    BinaryIdentity drav2;
    drav2.model = "DRAV2";
    drav2.channels = 2;
    drav2.triggers = 2;
    Binary(3, drav2);

    // Only the text phase runs: about 0.65 s per address.
    double seconds = Search(" DRAVX ", 1, 3);
    EXPECT_EQ(Models(api), (std::vector<std::string>{"DRAVX"}));
    EXPECT_LT(seconds, 3 * 0.8 + 0.5);

    // Lower-case names request nothing; the list is compared exactly.
    Search("pelkx,dravx", 1, 3);
    EXPECT_TRUE(api->GetAllControllers().empty());

    // The binary phase accepts every binary model once it runs; no text
    // phase runs for a binary-only list.
    seconds = Search("DRAV1", 1, 3);
    EXPECT_EQ(Models(api), (std::vector<std::string>{"DRAV2"}));
    EXPECT_LT(seconds, 3 * 0.8 + 0.5);

    // PELK4 answers are not accepted for PELKX-only searches and vice versa.
    Search("PELK4", 1, 1);
    EXPECT_TRUE(api->GetAllControllers().empty());
    Search("PELKX", 1, 1);
    EXPECT_EQ(Models(api), (std::vector<std::string>{"PELKX"}));
}

TEST_F(DiscoveryRange, MalformedAnswersAreRefusedAndValidOnesStillCount)
{
    // A text device that sends, on each request, a series of broken or
    // implausible answers (each under a MAC of its own) and then a good one.
    ASSERT_TRUE(StartTextSim(NewSim(), TextIdentity(), Addr(1), QString()));
    const QString bigCount = QStringLiteral("VT#PELKX#%1#1#2").arg(QString(30, QLatin1Char('9')));
    const QJsonArray datagrams = {
        "",                                                                   // empty datagram
        QString::fromLatin1("\x01\x02garbage\xff\r\r\r"),                     // garbage
        "VV#Tolvane#PELKX#1.0#1.3\rVI#00A0B1C2E001#F#7F000001#FF000000\r",    // truncated
        TextAnswer("00A0B1C2E002", "VT#PELKX#-1#1#2"),                        // negative count
        TextAnswer("00A0B1C2E003", "VT#PELKX#100000#1#2"),                    // huge count
        TextAnswer("00A0B1C2E004", bigCount),                                 // count beyond int
        TextAnswer("00A0B1C2E005", "VT#PELKX#four#1#2"),                      // not a number
        TextAnswer("00A0B1C2E006", "VT#PELKX#4#1#2", "VL#-570#8000#24#200"),  // negative limit
        TextAnswer("00A0B1C2E007", "VT#PELKX#4#1#2", "VL#570#inf#24#200"),    // infinite limit
        TextAnswer("00A0B1C2E008", "VT#PELKX#4#1#2", "VL#570#8000#24#1e300"), // huge limit
        TextAnswer("00A0B1C2E009", "VT#PELKX#4#1#2", "VL#570#8000#x#200"),    // not a number
        TextAnswer("00A0B1C2E00A", "VT#PELKX#4#1#2", "VL#570#8000#24#200",
                   "VV#Acme#PELKX#1.0#1.3"), // not the text answer
        TextAnswer("00A0B1C2E00B", "VT#PELKX#4#1#2", "VL#570#8000#24#200",
                   "VV#Tolvane#PELKX9#1.0#1.3"), // unknown model
        TextAnswer("00A0B1C2E0FF"),              // the good one
    };
    ASSERT_TRUE(
        sims.back()->Command("identity_answers", {{"udp", datagrams}}).value("ok").toBool());

    // A binary device that sends broken answers before its own.
    BinaryIdentity good;
    ASSERT_TRUE(StartBinarySim(NewSim(), good, Addr(2), Addr(2)));
    auto variant = [](int n, QJsonObject v) {
        v.insert("mac", QStringLiteral("001A2B3C4F%1").arg(n, 2, 10, QLatin1Char('0')));
        return v;
    };
    const QJsonArray variants = {
        variant(1, {{"length_delta", 3}}),     // length field too long
        variant(2, {{"length_delta", -1}}),    // length field too short
        variant(3, {{"vendor", "Acme"}}),      // no "Tolvane"
        variant(4, {{"model", "DRAV9"}}),      // unknown model
        variant(5, {{"model", "DRAV44"}}),     // longer name than a known one
        variant(6, {{"payload_length", 100}}), // truncated payload, length agrees
        variant(7, {{"cut", 40}}),             // truncated frame
        variant(8, {{"bad_crc", true}}),       // corrupted
    };
    ASSERT_TRUE(
        sims.back()->Command("discover_variants", {{"variants", variants}}).value("ok").toBool());

    Search("*", 1, 2);
    const std::vector<CKxControllerBase*> found = Found(api);
    ASSERT_EQ(Models(api), (std::vector<std::string>{"PELKX", "DRAV4"}));
    EXPECT_EQ(found[0]->GetSerialNumber(), "00A0B1C2E0FF");
    EXPECT_EQ(found[0]->GetPhysOutput()->GetCurrentOutputsCount(), 4);
    EXPECT_EQ(found[1]->GetUniqueAddress(), "00:1A:2B:3C:4E:01");
    // The text device was asked in each of the three network rounds, so every
    // broken answer came three times.
    int requests = 0;
    for (const QJsonValue& v : CommandOk(*sims[0], "received").value("udp").toArray())
        requests += v.toString() == QLatin1String("Tolvane#D") ? 1 : 0;
    EXPECT_EQ(requests, 3);
}

} // namespace
