// Text-family models: offers by firmware version, fixed PELK4 set-up,
// description files, and the DRAVX address change over its serial line.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>

#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "families/text/KxTextModels.h"
#include "support/ControllerFixture.h"
#include "support/SimulatorCommand.h"

using namespace kxlib;

namespace {

// The offer depends on the version read as a decimal number, at least 1.3. "1.29" is therefore
// older than "1.3", "1.2.9" is too old as well, and a text without a leading number, such as
// "v1.5" or an empty one, offers nothing.
TEST(TextModels, PelkxOffersTriggerActiveFromFirmware13)
{
    const struct
    {
        const char* firmware;
        bool available;
    } cases[] = {{"1.2.9", false}, {"1.3", true}, {"2.0", true},
                 {"v1.5", false},  {"", false},   {"1.29", false}};
    for (const auto& c : cases) {
        // A new controller for each case, because an offer once made is kept and would carry over
        // to the next row.
        CKxControllerPELKX ctrl(nullptr, nullptr);
        EXPECT_EQ(ctrl.GetAvailableRunningModes(), 31);
        EXPECT_EQ(ctrl.GetAvailableTransactionTypes(), 63);
        ctrl.SetVersion(c.firmware, "1.0");
        EXPECT_EQ(ctrl.IsTriggerActiveAvailable(), c.available) << c.firmware;
        // The offer adds 64 to the running modes, 31 to 95, and 192 to the transaction types, 63
        // to 255.
        EXPECT_EQ(ctrl.GetAvailableRunningModes(), c.available ? 95 : 31) << c.firmware;
        EXPECT_EQ(ctrl.GetAvailableTransactionTypes(), c.available ? 255 : 63) << c.firmware;
    }
    // Never withdrawn by a later, older version.
    CKxControllerPELKX ctrl(nullptr, nullptr);
    ctrl.SetVersion("1.3", "1");
    ctrl.SetVersion("1.0", "1");
    EXPECT_TRUE(ctrl.IsTriggerActiveAvailable());
    EXPECT_EQ(ctrl.GetFirmwareVersion(), "1.0");
}

// A host whose numeric locale uses a decimal comma still sees firmware 1.3
// as 1.3. The German locale is compiled into a private folder, so the test
// needs only the locale sources, not an installed locale.
TEST(TextModels, FirmwareVersionReadWithDecimalPointUnderCommaLocale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("de_DE.UTF-8"));
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), target});
    // Skipping here is possible without any clean-up, since neither the environment nor the locale
    // has been changed yet.
    if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit
        || localedef.exitCode() != 0)
        GTEST_SKIP() << "cannot compile the de_DE locale here";

    // Kept so that it can be put back. A null value means the variable was not set, which is
    // different from being set but empty.
    const QByteArray oldLocPath = qgetenv("LOCPATH");
    // Has to be in place before setlocale, which looks for the compiled locale there.
    qputenv("LOCPATH", dir.path().toLocal8Bit());
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    if (switched) {
        // With a decimal comma atof stops at the point and gives 1.0, which proves that the locale
        // is in force.
        ASSERT_EQ(std::atof("1.5"), 1.0) << "the locale does not use a decimal comma";
        // A version read by the locale's rules would turn "1.3" into 1 and withdraw the offer, and
        // would turn "1,5" into 1.5 and grant it. Both must come out the other way.
        const struct
        {
            const char* firmware;
            bool available;
        } cases[] = {{"1.3", true}, {"2.0", true}, {"1.2.9", false}, {"1,5", false}};
        for (const auto& c : cases) {
            CKxControllerPELKX ctrl(nullptr, nullptr);
            ctrl.SetVersion(c.firmware, "1.0");
            EXPECT_EQ(ctrl.IsTriggerActiveAvailable(), c.available) << c.firmware;
        }
    }
    std::setlocale(LC_NUMERIC, "C");
    if (oldLocPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldLocPath);
    // The skip waits until the locale and the environment have been restored, because it leaves
    // the test at once.
    if (!switched)
        GTEST_SKIP() << "the compiled de_DE locale could not be selected";
}

TEST(TextModels, FixedSetUpsAndDescriptionFiles)
{
    CKxControllerPELK4 pelk4(nullptr, nullptr);
    EXPECT_EQ(pelk4.GetControllerModel(), "PELK4");
    EXPECT_EQ(pelk4.GetCurrentOutputsCount(), 4);
    EXPECT_EQ(pelk4.GetVoltageOutputsCount(), 1);
    EXPECT_EQ(pelk4.GetTriggerInputCount(), 4);
    // Even a version far above 1.3 does not bring the trigger-active offer to this model.
    pelk4.SetVersion("9.9", "1");
    EXPECT_FALSE(pelk4.IsTriggerActiveAvailable());
    // The fixed model ignores the type when it names its file, while the two controllers below
    // take the name from it.
    pelk4.SetModelType("OTHER");
    EXPECT_EQ(pelk4.GetDescriptionFileName(), "tolvane/PELK4.htm");
    EXPECT_EQ(pelk4.GetControllerVendor(), "Tolvane");
    EXPECT_TRUE(pelk4.IsLightheadAutoDetectable());
    // The ranges and start values checked from here on are read after Init.
    pelk4.Init();
    EXPECT_DOUBLE_EQ(pelk4.GetCurrentOutputParams(0)->GetMax(), 8.0);
    EXPECT_DOUBLE_EQ(pelk4.GetVoltageOutputParams(0)->GetMin(), 24.0);
    EXPECT_DOUBLE_EQ(pelk4.GetVoltageOutputParams(0)->GetMax(), 200.0);
    EXPECT_EQ(pelk4.GetTriggerEdge(), TE_POSITIVE);
    EXPECT_NEAR(pelk4.GetTriggerOffTime(0)->GetMin(), 200e-6, 1e-12);
    EXPECT_NEAR(pelk4.GetTriggerDelayTime(0)->GetValue(), 2e-6, 1e-12);

    CKxControllerDRAV1 dravx(nullptr, nullptr);
    dravx.SetModelType("DRAVX");
    EXPECT_EQ(dravx.GetDescriptionFileName(), "tolvane/DRAVX.htm");
    EXPECT_FALSE(dravx.IsTriggerActiveAvailable());
    // The lowest version still has the full set of transaction types, so this model's offer does
    // not depend on firmware.
    dravx.SetVersion("0.0", "1");
    EXPECT_EQ(dravx.GetAvailableTransactionTypes(), 255);
    EXPECT_FALSE(dravx.IsLightheadAutoDetectable());

    CKxControllerPELKX pelkx(nullptr, nullptr);
    pelkx.SetModelType("PELKX");
    EXPECT_EQ(pelkx.GetDescriptionFileName(), "tolvane/PELKX.htm");
}

TEST(TextModels, ClampUsesTheContinuousLimitOutsidePulseModes)
{
    CKxControllerPELK4 ctrl(nullptr, nullptr);
    ctrl.Init();
    // Within the output's maximum of 8.0 but above the continuous limit of 0.57, so the running
    // mode alone decides whether it is cut.
    ctrl.GetCurrentOutputParams(0)->SetValue(3.0);
    ctrl.SetRunningMode(RM_OFF);
    ctrl.CheckParams();
    EXPECT_DOUBLE_EQ(ctrl.GetCurrentOutputParams(0)->GetValue(), 3.0);
    ctrl.SetRunningMode(RM_CONTINUOUS);
    ctrl.CheckParams();
    EXPECT_DOUBLE_EQ(ctrl.GetCurrentOutputParams(0)->GetValue(), 0.57);
}

// The simulator has no TCP here, only the serial line. The controller is added but not connected;
// the tests change its address in that state.
class Drav1SerialAddress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start(kxtest::kTextSimulator, {"--no-tcp", "--pty", "--model", "DRAVX"}));
        kxlib::InitKxLibAPI();
        api = kxlib::s_api;
        kxtest::ControllerSetup setup;
        setup.model = "DRAVX";
        ctrl = kxtest::AddSerialTextController(api, sim.ReadyInfo().value("pty").toString(), setup);
        ASSERT_NE(ctrl, nullptr);
    }
    void TearDown() override
    {
        kxlib::ExitKxLibAPI();
        sim.Stop();
    }
    QJsonArray Changes() { return kxtest::State(sim).value("address_changes").toArray(); }

    kxtest::CSimulatorProcess sim;
    CKxLibAPI* api = nullptr;
    CKxControllerBase* ctrl = nullptr;
};

TEST_F(Drav1SerialAddress, ExactEchoAccepted)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(ctrl->ChangeConnectionParams({"10.0.0.9", "255.0.0.0", "DHCP", "New name"}));
    // An accepted change includes the restart wait of at least 15 s, as with the broadcast.
    EXPECT_GE(timer.elapsed(), 15000);
    EXPECT_EQ(Changes(), (QJsonArray{"Tolvane#I#00A0B1C2D3E4#D#10.0.0.9#255.0.0.0#New name"}));
}

TEST_F(Drav1SerialAddress, WrongOrLateEchoAndShortListsFail)
{
    // The device ignores a request for another serial number: no echo.
    kxtest::SetState(sim, {{"identity", QJsonObject{{"mac", "FFFFFFFFFFFF"}}}});
    EXPECT_FALSE(ctrl->ChangeConnectionParams({"10.0.0.9", "255.0.0.0", "DHCP", "n"}));
    // An echo later than the fixed wait does not count.
    kxtest::SetState(sim, {{"identity", QJsonObject{{"mac", "00A0B1C2D3E4"}}}});
    kxtest::Fault(sim, "late", {{"delay", 0.5}});
    EXPECT_FALSE(ctrl->ChangeConnectionParams({"10.0.0.9", "255.0.0.0", "DHCP", "n"}));
    // With the fault gone and the list cleared, the last failure can come only from the missing
    // name, and it must come before anything is sent.
    kxtest::Heal(sim);
    kxtest::ClearReceived(sim);
    EXPECT_FALSE(ctrl->ChangeConnectionParams({"10.0.0.9", "255.0.0.0", "DHCP"}));
    EXPECT_TRUE(kxtest::Received(sim).isEmpty());
}

} // namespace
