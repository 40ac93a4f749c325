// The exported functions driven as a host drives them, against simulated
// devices of each family: values outside an enumeration and NaN set-values
// arriving through the int and double arguments. Run in the sanitizer build,
// an enumeration loaded with a value outside its range aborts the program.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <climits>
#include <cmath>

#include "api/IKxController.h"
#include "api/KxLibAPI.h"
#include "families/binary/KxControllerDRAVx.h"
#include "kxlib.h"
#include "model/KxControllerBase.h"
#include "support/ControllerFixture.h"
#include "support/SimulatorCommand.h"
#include "support/Timing.h"

using namespace kxlib;

namespace {

// Runs the exported C functions on a live controller of each device family, with a simulator
// process standing in for the device. Set-up starts the library and a simulator, adds the matching
// controller, connects it and reads everything, so model and device agree before the first check.
// The checks then push odd values through the untyped handles, write them out, and compare what
// the getters return with what the simulator reports. They share one device and run in a fixed
// order, so each has to leave the controller usable for the next.
enum class Family
{
    Text,
    Binary,
    Serial
};

class ExportsWithDevices : public ::testing::TestWithParam<Family>
{
protected:
    void SetUp() override
    {
        api = kxtest::StartLibrary(events, kBudget);
        ASSERT_NE(api, nullptr);
        CKxControllerBase* ctrl = nullptr;
        switch (GetParam()) {
        case Family::Text: {
            const QString address = kxtest::UniqueLoopbackAddress(41);
            ASSERT_TRUE(sim.Start(kxtest::kTextSimulator, {"--address", address}));
            ctrl = kxtest::AddTcpTextController(api, address);
            break;
        }
        case Family::Binary: {
            const QString address = kxtest::UniqueLoopbackAddress(42);
            ASSERT_TRUE(sim.Start(kxtest::kBinarySimulator,
                                  {"--address", address, "--no-udp", "--no-pty"}));
            ctrl = kxtest::AddTcpBinaryController(api, address, kxtest::BinarySimRecord());
            break;
        }
        case Family::Serial:
            ASSERT_TRUE(sim.Start(kxtest::kSerialSimulator, {"--model", "KX6"}));
            // The serial port's path is known once the simulator has started and reported its pty,
            // so the controller can't be added earlier.
            ctrl =
                kxtest::AddSerialKxController(api, sim.ReadyInfo().value("pty").toString(), "KX6");
            break;
        }
        ASSERT_NE(ctrl, nullptr);
        // Converted to the interface before it becomes a void*, so that the handle holds the
        // interface's address even if that differs from the object's own.
        handle = static_cast<IKxController*>(ctrl);
        timing = kxlib_IKxController_GetTiming(handle);
        output = kxlib_IKxController_GetPhysOutput(handle);
        ASSERT_TRUE(kxlib_IKxController_Connect(handle));
        ASSERT_TRUE(Run(TR_READ_ALL));
    }

    void TearDown() override
    {
        // The library goes first, so the simulated device is still there while its controller
        // shuts down.
        kxtest::StopLibrary(api, events);
        sim.Stop();
    }

    bool Run(int kind)
    {
        // A refused begin gives false without waiting, as there would be no transaction to wait
        // for.
        return kxlib_IKxController_BeginTransaction(handle, kind)
               && kxlib_IKxController_WaitForTransaction(handle);
    }

    // What the device holds, without what changes by itself.
    QJsonObject DeviceParameters()
    {
        QJsonObject state = kxtest::State(sim);
        // The image is hex text with two characters per byte, so 480 characters keep the first 240
        // bytes and drop the memory behind them.
        if (GetParam() == Family::Binary)
            state.insert("image", state.value("image").toString().left(2 * 240));
        state.remove("saves"); // the text family saves with every write
        return state;
    }

    // The checks, each on the device as the one before left it.
    void TransactionKindsOutsideTheEnumeration();
    void RunningModeOutsideTheEnumerationIsStoredAndWritten();
    void TriggerEdgeAndModesOutsideTheEnumerationsAreKeptAsInt();
    void NaNSetValuesLeaveTheModelAndTheDeviceAsTheyWere();

    static std::string Text(const QJsonObject& object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Indented).toStdString();
    }

    static constexpr double kBudget = 2.0;
    CKxLibAPI* api = nullptr;
    kxtest::CEventLog events;
    kxtest::CSimulatorProcess sim;
    void* handle = nullptr;
    void* timing = nullptr;
    void* output = nullptr;
};

// A kind with no bit of the offered ones is refused at once; any other kind
// no family has is accepted without traffic and completes on its own.
void ExportsWithDevices::TransactionKindsOutsideTheEnumeration()
{
    // The offered kinds form a bit mask. INT_MIN has just bit 31 set and misses it, while -1 has
    // every bit set and overlaps it; 512 alone is refused, but 512 | TR_READ_ALL shares the read
    // bits.
    const int offered = kxlib_IKxController_GetAvailableTransactionTypes(handle);
    const struct
    {
        int kind;
        bool refused;
    } cases[] = {{512, true},
                 {1024, true},
                 {0x40000000, true},
                 {INT_MIN, true},
                 {-1, false},
                 {INT_MAX, false},
                 {512 | TR_READ_ALL, false},
                 {TR_READ_ALL | TR_WRITE_PARAMS, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Confirms that the table fits this family's mask; a family that offered bit 512, say,
        // would make the first row wrong rather than the library.
        ASSERT_EQ((c.kind & offered) == 0, c.refused);
        // Emptied for each case, so that the check at the end of the loop sees this case's traffic
        // alone.
        kxtest::ClearReceived(sim);
        if (c.refused) {
            // Refused without a wait; the fastest of a few tries counts, so
            // that a loaded machine holding one back does not.
            const double took = kxtest::FastestRun(
                [&] { EXPECT_FALSE(kxlib_IKxController_BeginTransaction(handle, c.kind)); });
            EXPECT_LT(took, 0.2);
            EXPECT_EQ(kxlib_IKxController_GetTransaction(handle), TR_NONE);
        } else {
            EXPECT_TRUE(kxlib_IKxController_BeginTransaction(handle, c.kind));
            // The kind comes back as the same int, unknown bits included, and stays reported until
            // the wait has ended the transaction.
            EXPECT_EQ(kxlib_IKxController_GetTransaction(handle), c.kind);
            EXPECT_TRUE(kxlib_IKxController_WaitForTransaction(handle));
            EXPECT_EQ(kxlib_IKxController_GetTransaction(handle), TR_NONE);
        }
        EXPECT_TRUE(kxtest::Received(sim).isEmpty());
    }
    EXPECT_TRUE(Run(TR_READ_ALL)) << "the controller is usable afterwards";
}

void ExportsWithDevices::RunningModeOutsideTheEnumerationIsStoredAndWritten()
{
    // Every pass also writes, so a mode must survive the setter and getter and then the family's
    // own encoding.
    for (int mode : {-1, 0, 128, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(mode);
        kxlib_IKxController_SetRunningMode(handle, mode);
        EXPECT_EQ(kxlib_IKxController_GetRunningMode(handle), mode);
        ASSERT_TRUE(Run(TR_WRITE_PARAMS));
        // The text and serial families write every mode they have no code
        // for as mode 0; the binary family writes the value as it is.
        const QJsonObject state = kxtest::State(sim);
        switch (GetParam()) {
        case Family::Text:
            // The fallback of -99 keeps a missing or non-numeric entry from passing as mode 0.
            EXPECT_EQ(state.value("mode").toInt(-99), 0);
            break;
        case Family::Serial:
            EXPECT_EQ(state.value("values").toObject().value("M").toInt(-99), 0);
            break;
        case Family::Binary: {
            const QByteArray image =
                QByteArray::fromHex(state.value("image").toString().toLatin1());
            ASSERT_GE(image.size(), 4);
            // Puts the first four bytes together with the lowest first. Going through uint8_t
            // stops a byte such as 0x80 from being sign-extended into the higher bits: mode 128
            // arrives as 80 00 00 00 and gives 128, and -1 arrives as four FF bytes and equals
            // uint32_t(-1).
            const uint32_t word = uint32_t(uint8_t(image[0])) | uint32_t(uint8_t(image[1])) << 8
                                  | uint32_t(uint8_t(image[2])) << 16
                                  | uint32_t(uint8_t(image[3])) << 24;
            EXPECT_EQ(word, uint32_t(mode));
            break;
        }
        }
    }
}

void ExportsWithDevices::TriggerEdgeAndModesOutsideTheEnumerationsAreKeptAsInt()
{
    // Kept so the edge can be put back after the loop, which ends with INT_MIN in all three
    // settings.
    const int edge = kxlib_IKxTiming_GetTriggerEdge(timing);
    for (int value : {-1, 3, INT_MIN}) {
        SCOPED_TRACE(value);
        kxlib_IKxTiming_SetTriggerEdge(timing, value);
        EXPECT_EQ(kxlib_IKxTiming_GetTriggerEdge(timing), value);
        kxlib_IKxTiming_SetTriggerMode(timing, 0, value);
        EXPECT_EQ(kxlib_IKxTiming_GetTriggerMode(timing, 0), value);
        kxlib_IKxTiming_SetTriggerActive(timing, 0, value);
        EXPECT_EQ(kxlib_IKxTiming_GetTriggerActive(timing, 0), value);
        // The values need not mean anything to the device, but a write that carries them still has
        // to complete.
        EXPECT_TRUE(Run(TR_WRITE_PARAMS));
    }
    kxlib_IKxTiming_SetTriggerEdge(timing, edge);
    kxlib_IKxTiming_SetTriggerMode(timing, 0, TM_ENABLED);
    kxlib_IKxTiming_SetTriggerActive(timing, 0, TM_ENABLED);
    // Writing the restored settings and reading them back leaves model and device in step for the
    // next check.
    EXPECT_TRUE(Run(TR_WRITE_PARAMS));
    EXPECT_TRUE(Run(TR_READ_ALL));
}

void ExportsWithDevices::NaNSetValuesLeaveTheModelAndTheDeviceAsTheyWere()
{
    // The running-mode check ended on INT_MAX, so a regular mode is set before the reference state
    // is taken.
    kxlib_IKxController_SetRunningMode(handle, RM_CONTINUOUS);
    std::vector<void*> ranges = {kxlib_IKxPhysOutput_GetCurrentOutputParams(output, 0),
                                 kxlib_IKxPhysOutput_GetVoltageOutputParams(output, 0),
                                 kxlib_IKxTiming_GetTriggerDelayTime(timing, 0),
                                 kxlib_IKxTiming_GetTriggerOnTime(timing, 0),
                                 kxlib_IKxTiming_GetTriggerOffTime(timing, 0)};
    for (void* range : ranges) {
        ASSERT_NE(range, nullptr);
        const double low = kxlib_IRangeValue_GetMin(range);
        const double high = kxlib_IRangeValue_GetMax(range);
        // A quarter of the way up lies inside the limits whatever they are: a range from 2 to 10
        // gives 4.
        kxlib_IRangeValue_SetValue(range, low + (high - low) * 0.25);
    }
    kxlib_IKxController_SetMaxInputPower(handle, 100.0);
    kxlib_IKxController_SetMaxTemp(handle, 50.0);
    ASSERT_TRUE(Run(TR_WRITE_PARAMS));
    // Taken after the first write, so the later comparison is against what the device made of
    // ordinary values.
    const QJsonObject before = DeviceParameters();
    // The values as the write left them (its clamp may have moved some).
    std::vector<double> values;
    for (void* range : ranges)
        values.push_back(kxlib_IRangeValue_GetValue(range));

    for (size_t k = 0; k < ranges.size(); ++k) {
        SCOPED_TRACE(k);
        kxlib_IRangeValue_SetValue(ranges[k], std::nan(""));
        // Exact equality is intended, as the old value must remain untouched. A stored NaN would
        // fail here too, since NaN compares unequal to everything.
        EXPECT_EQ(kxlib_IRangeValue_GetValue(ranges[k]), values[k]);
    }
    kxlib_IKxController_SetMaxInputPower(handle, std::nan(""));
    EXPECT_EQ(kxlib_IKxController_GetMaxInputPower(handle), 100.0);
    kxlib_IKxController_SetMaxTemp(handle, std::nan(""));
    EXPECT_EQ(kxlib_IKxController_GetMaxTemp(handle), 50.0);

    // This second write would carry a NaN to the device if one had slipped into the model past the
    // getters.
    ASSERT_TRUE(Run(TR_WRITE_PARAMS));
    // Compared as indented text, so that a failure prints both states in readable form.
    EXPECT_EQ(Text(DeviceParameters()), Text(before));
}

// One device per family for all checks: starting a simulator and the library
// is what takes the time here.
TEST_P(ExportsWithDevices, ValuesOutsideTheirTypes)
{
    {
        // Each check has its own block, which ends its trace label before the next begins. A
        // failed ASSERT inside a check returns from that check alone, so the following ones still
        // run on whatever state it left.
        SCOPED_TRACE("transaction kinds");
        TransactionKindsOutsideTheEnumeration();
    }
    {
        SCOPED_TRACE("running modes");
        RunningModeOutsideTheEnumerationIsStoredAndWritten();
    }
    {
        SCOPED_TRACE("trigger edge and modes");
        TriggerEdgeAndModesOutsideTheEnumerationsAreKeptAsInt();
    }
    {
        SCOPED_TRACE("NaN set-values");
        NaNSetValuesLeaveTheModelAndTheDeviceAsTheyWere();
    }
}

INSTANTIATE_TEST_SUITE_P(Families, ExportsWithDevices,
                         ::testing::Values(Family::Text, Family::Binary, Family::Serial),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             // Supplies the last part of the test name, so a failure shows the
                             // family instead of an index.
                             return info.param == Family::Text     ? "Text"
                                    : info.param == Family::Binary ? "Binary"
                                                                   : "Serial";
                         });

} // namespace
