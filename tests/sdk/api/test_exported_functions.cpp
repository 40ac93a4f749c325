// The exported C functions: argument and result conversion, the calling
// thread's result slots, and host input that must not crash the library.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeApiObjects.h"
#include "api/IKxLightheadCircuit.h"
#include "kxlib.h"
#include "model/RangeValue.h"
#include "signature/IKxSignatureBase.h"

using kxtest::CFakeController;
using kxtest::CFakeLibAPI;

TEST(ExportedFunctions, NullTextArgumentsArriveAsEmptyTexts)
{
    CFakeLibAPI api;
    CFakeController controller;

    // Each row makes one call with a null text and names the object on which the fake records what
    // arrived.
    struct Case
    {
        const char* name;
        // The lambdas capture nothing and so convert to plain function pointers, which is why both
        // objects are passed in.
        void (*call)(CFakeLibAPI*, CFakeController*);
        bool onController;
    };
    const Case cases[] = {
        {"FindControllers",
         [](CFakeLibAPI* a, CFakeController*) {
             EXPECT_TRUE(kxlib_IKxLibAPI_FindControllers(a, CT_ETHERNET, nullptr));
         },
         false},
        {"FindControllersOnIp",
         [](CFakeLibAPI* a, CFakeController*) {
             kxlib_IKxLibAPI_FindControllersOnIp(a, nullptr, 1, 2);
         },
         false},
        {"GetControllerByUnique",
         [](CFakeLibAPI* a, CFakeController*) {
             EXPECT_EQ(kxlib_IKxLibAPI_GetControllerByUnique(a, nullptr), nullptr);
         },
         false},
        {"StringToIPAddress",
         [](CFakeLibAPI* a, CFakeController*) {
             // The fake returns the length of the text, so 0 means an empty text here and not a
             // parsed address.
             EXPECT_EQ(kxlib_IKxLibAPI_StringToIPAddress(a, nullptr), 0u);
         },
         false},
        {"GetControllers",
         [](CFakeLibAPI* a, CFakeController*) {
             void** h = nullptr;
             int n = -1;
             // The fake's list is empty, so no handles come back; the row is about the recorded
             // text alone.
             kxlib_IKxLibAPI_GetControllers(a, CT_SERIAL, nullptr, &h, &n);
         },
         false},
        {"LoadLightheadDefFromFile",
         [](CFakeLibAPI*, CFakeController* c) {
             kxlib_IKxController_LoadLightheadDefFromFile(c, nullptr);
         },
         true},
        {"SaveParamsToFile",
         [](CFakeLibAPI*, CFakeController* c) { kxlib_IKxController_SaveParamsToFile(c, nullptr); },
         true},
        {"LoadParamsFromFile",
         [](CFakeLibAPI*, CFakeController* c) {
             kxlib_IKxController_LoadParamsFromFile(c, nullptr);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, an empty text left by the previous row would satisfy the check even
        // if this call never arrived.
        api.m_lastText = "<unset>";
        controller.m_lastFileName = "<unset>";
        c.call(&api, &controller);
        EXPECT_EQ(c.onController ? controller.m_lastFileName : api.m_lastText, "");
    }

    // Checked outside the table because two texts are recorded together: the null model becomes
    // empty while "u" stays in second place.
    EXPECT_EQ(kxlib_IKxLibAPI_CreateDummyController(&api, nullptr, "u"), nullptr);
    EXPECT_EQ(api.m_lastText, "|u");
}

TEST(ExportedFunctions, ChangeConnectionParamsCopiesTheHostTexts)
{
    CFakeController controller;
    // The null sits in the middle to show that it becomes an empty element and keeps its position.
    // Dropping it would shift the last text into the wrong parameter.
    const char* texts[] = {"192.168.1.7", nullptr, "255.255.255.0"};
    unsigned int count = 3;
    EXPECT_TRUE(kxlib_IKxController_ChangeConnectionParams(&controller, texts, &count));
    // The vectors are compared by content, so the controller received its own strings and not the
    // host's pointers.
    EXPECT_EQ(controller.m_changedParams,
              (std::vector<std::string>{"192.168.1.7", "", "255.255.255.0"}));

    // A shorter list afterwards is not padded with the earlier texts.
    count = 1;
    EXPECT_TRUE(kxlib_IKxController_ChangeConnectionParams(&controller, texts, &count));
    EXPECT_EQ(controller.m_changedParams, (std::vector<std::string>{"192.168.1.7"}));
}

TEST(ExportedFunctions, ChangeConnectionParamsWithoutTextsPassesAnEmptyListOrRefuses)
{
    CFakeController controller;
    unsigned int zero = 0;
    // A null list is accepted here because the count is zero; the controller is still called and
    // told that there are no parameters.
    EXPECT_TRUE(kxlib_IKxController_ChangeConnectionParams(&controller, nullptr, &zero));
    EXPECT_TRUE(controller.m_changedParams.empty());
    EXPECT_EQ(controller.m_changeCalls, 1);

    const char* texts[] = {"x"};
    // Filled in advance, so an empty list afterwards must come from the call.
    controller.m_changedParams = {"stale"};
    EXPECT_TRUE(kxlib_IKxController_ChangeConnectionParams(&controller, texts, nullptr));
    EXPECT_TRUE(controller.m_changedParams.empty()) << "no count means no texts";
    EXPECT_EQ(controller.m_changeCalls, 2);

    // A count with no texts behind it cannot be read: refused, not sent.
    unsigned int two = 2;
    EXPECT_FALSE(kxlib_IKxController_ChangeConnectionParams(&controller, nullptr, &two));
    // The count stays at 2, so the refusal happened before the controller was called.
    EXPECT_EQ(controller.m_changeCalls, 2);
}

TEST(ExportedFunctions, ListResultsGiveNullAndZeroWhenEmptyAndTolerateNullOutPointers)
{
    CFakeLibAPI api;
    // A non-null marker that is never followed. The call has to replace it with null, which a
    // variable already holding null could not prove.
    void** handles = reinterpret_cast<void**>(0x1);
    int count = -1;
    kxlib_IKxLibAPI_GetAllControllers(&api, &handles, &count);
    EXPECT_EQ(handles, nullptr);
    EXPECT_EQ(count, 0);

    CFakeController serial("KX1");
    // The two controllers differ in both connection type and first parameter, so either part of
    // the filter can be exercised.
    serial.m_connectionType = CT_SERIAL;
    serial.m_firstParam = "/dev/ttyUSB0";
    CFakeController network("PELKX");
    api.m_controllers = {&serial, &network};

    handles = reinterpret_cast<void**>(0x1);
    count = -1;
    // Neither controller has this first parameter, so the fake drops both and the host must get
    // null with a zero count.
    kxlib_IKxLibAPI_GetControllers(&api, CT_NETWORK_MASK, "10.9.9.9", &handles, &count);
    EXPECT_EQ(handles, nullptr);
    EXPECT_EQ(count, 0);

    // The combined mask admits both types and the empty text switches off the comparison of the
    // parameter.
    kxlib_IKxLibAPI_GetControllers(&api, CT_NETWORK_MASK | CT_SERIAL, "", &handles, &count);
    ASSERT_EQ(count, 2);
    // Each entry must be the address of the IKxController base, since the host passes it back as a
    // controller handle.
    EXPECT_EQ(handles[0], static_cast<kxlib::IKxController*>(&serial));
    EXPECT_EQ(handles[1], static_cast<kxlib::IKxController*>(&network));

    // Either out-pointer may be left out.
    count = -1;
    kxlib_IKxLibAPI_GetAllControllers(&api, nullptr, &count);
    EXPECT_EQ(count, 2);
    handles = nullptr;
    kxlib_IKxLibAPI_GetAllControllers(&api, &handles, nullptr);
    EXPECT_NE(handles, nullptr);
    // With nowhere to put a result, the call only has to return without writing.
    kxlib_IKxLibAPI_GetAllControllers(&api, nullptr, nullptr);

    // Two list functions use two arrays: the first result survives the second.
    void** all = nullptr;
    int allCount = 0;
    kxlib_IKxLibAPI_GetAllControllers(&api, &all, &allCount);
    // Asks for one controller while the two-entry result is still held. If both functions filled
    // the same array, this call would replace the list behind the first pointer.
    kxlib_IKxLibAPI_GetControllers(&api, CT_SERIAL, "", &handles, &count);
    ASSERT_EQ(allCount, 2);
    EXPECT_EQ(all[1], static_cast<kxlib::IKxController*>(&network));
    ASSERT_EQ(count, 1);
}

TEST(ExportedFunctions, TextResultsUseTheirOwnSlotsAndFsblSharesWithFormat)
{
    CFakeController controller;
    // Both pointers are kept before either text is read, so a slot shared by these two getters
    // would show the firmware text twice.
    const char* serial = kxlib_IKxController_GetSerialNumber(&controller);
    const char* firmware = kxlib_IKxController_GetFirmwareVersion(&controller);
    EXPECT_STREQ(serial, "SN-1");
    EXPECT_STREQ(firmware, "FW-1");

    const char* fsbl = kxlib_IKxController_GetFsblVersion(&controller);
    EXPECT_STREQ(fsbl, "1.0.0.0");
    const char* format = kxlib_IKxController_GetFormatVersion(&controller);
    EXPECT_EQ(fsbl, format) << "the two versions share one slot";
    EXPECT_STREQ(fsbl, "F-7");

    EXPECT_STREQ(kxlib_IKxController_GetControllerVendor(&controller), "vendor-PELKX");
    EXPECT_STREQ(kxlib_IKxController_GetDescriptionFileName(&controller), "PELKX.html");
    EXPECT_STREQ(kxlib_IKxController_GetConnectionParam(&controller, 0), "192.168.0.10");
    // An index without a value gives an empty text and not null, so a host can print it without a
    // check.
    EXPECT_STREQ(kxlib_IKxController_GetConnectionParam(&controller, 5), "");
    // Six other text getters have run since this pointer was returned, and none of them may have
    // touched its slot.
    EXPECT_STREQ(serial, "SN-1");
}

TEST(ExportedFunctions, TimingAndOutputHandlesAreTheControllersOtherInterfaces)
{
    CFakeController controller;
    // A void pointer carries no type, so each handle must be passed only to functions of its own
    // interface. Here one object gives three different addresses, and mixing them up would call
    // through the wrong base.
    void* timing = kxlib_IKxController_GetTiming(&controller);
    void* output = kxlib_IKxController_GetPhysOutput(&controller);
    EXPECT_EQ(timing, static_cast<kxlib::IKxTiming*>(&controller));
    EXPECT_EQ(output, static_cast<kxlib::IKxPhysOutput*>(&controller));
    EXPECT_NE(timing, static_cast<void*>(static_cast<kxlib::IKxController*>(&controller)));

    // Through the timing handle the same object is reached.
    kxlib_IKxTiming_SetTriggerEdge(timing, TE_NEGATIVE);
    EXPECT_EQ(controller.m_edge, TE_NEGATIVE);
    EXPECT_EQ(kxlib_IKxTiming_GetTriggerEdge(timing), TE_NEGATIVE);

    kxlib_IKxController_SetRunningMode(&controller, RM_CONTINUOUS);
    EXPECT_EQ(kxlib_IKxController_GetRunningMode(&controller), RM_CONTINUOUS);
    // The values pass through the C signature and back, so they must come out of the getters as
    // the same enumerators that went in.
    EXPECT_TRUE(kxlib_IKxController_BeginTransaction(&controller, TR_READ_ALL));
    EXPECT_EQ(kxlib_IKxController_GetTransaction(&controller), TR_READ_ALL);
}

TEST(ExportedFunctions, CircuitIndexOutPointersMayBeNull)
{
    CFakeController controller;
    void* output = kxlib_IKxController_GetPhysOutput(&controller);
    // The start value differs from both expected results, 0 and 3, so an output that was not
    // written would show.
    int lighthead = -7, circuit = -7;
    EXPECT_TRUE(kxlib_IKxPhysOutput_GetCircuitIndex(output, 1, &lighthead, &circuit));
    EXPECT_EQ(lighthead, 0);
    EXPECT_EQ(circuit, 3);
    // A host may want only one of the two numbers; leaving out either must not change the success
    // result.
    EXPECT_TRUE(kxlib_IKxPhysOutput_GetCircuitIndex(output, 1, nullptr, &circuit));
    EXPECT_TRUE(kxlib_IKxPhysOutput_GetCircuitIndex(output, 1, &lighthead, nullptr));
    // The fake knows only channel 1, so false here is its own answer passed on, not a complaint
    // about the null pointers.
    EXPECT_FALSE(kxlib_IKxPhysOutput_GetCircuitIndex(output, 0, nullptr, nullptr));
}

TEST(ExportedFunctions, RawSendBuffersPassThroughWithTheirCapacity)
{
    CFakeController controller;
    // The array has four bytes but only three are announced below, so the size must come from the
    // argument and not from a search for the closing zero.
    unsigned char tx[4] = {'R', 'V', '\r', 0};
    unsigned char rx[16];
    unsigned char expected[2] = {'R', 'V'};
    kxlib_IKxController_SetBuffersForRawSend(&controller, tx, 3, rx, 16, expected, 2);
    EXPECT_EQ(controller.m_txData, tx);
    EXPECT_EQ(controller.m_txSize, 3);
    EXPECT_EQ(controller.m_rxBuffer, rx);
    EXPECT_EQ(controller.m_rxCapacity, 16);
    EXPECT_EQ(controller.m_expectedData, expected);
    EXPECT_EQ(controller.m_expectedSize, 2);

    // A missing buffer or a negative size is an empty buffer: the controller
    // is never told it may write through NULL or past the host's memory.
    struct Case
    {
        unsigned char* tx;
        int txSize;
        unsigned char* rx;
        int rxCapacity;
        unsigned char* exp;
        int expSize;
        int wantTx, wantRx, wantExp;
    };
    // Each pair is judged on its own. In the first row the null receive buffer turns 64 into 0
    // while the sizes 3 and 2 pass unchanged; in the last row both negative sizes become 0 while
    // the receive capacity stays 16.
    const Case cases[] = {
        {tx, 3, nullptr, 64, expected, 2, 3, 0, 2},
        {tx, 3, rx, -1, expected, 2, 3, 0, 2},
        {nullptr, 9, rx, 16, nullptr, 4, 0, 16, 0},
        {tx, -3, rx, 16, expected, -2, 0, 16, 0},
    };
    for (const Case& c : cases) {
        kxlib_IKxController_SetBuffersForRawSend(&controller, c.tx, c.txSize, c.rx, c.rxCapacity,
                                                 c.exp, c.expSize);
        EXPECT_EQ(controller.m_txSize, c.wantTx);
        EXPECT_EQ(controller.m_rxCapacity, c.wantRx);
        EXPECT_EQ(controller.m_expectedSize, c.wantExp);
    }
}

namespace {

// Wraps a real CRangeValue, so the range functions are tested against the library's own limiting;
// the ranges not under test are null.
class CFakeCircuit : public kxlib::IKxLightheadCircuit
{
public:
    CFakeCircuit(double maxPulse, std::vector<int> channels) : m_channels(std::move(channels))
    {
        // Only the upper limit differs between circuits; the lower one is 0.
        m_pulse.SetRange(0.0, maxPulse);
    }
    const std::string& GetDescription() const override { return m_description; }
    const std::vector<int>& GetJoinedChannels() const override { return m_channels; }
    kxlib::IRangeValue* GetPulseCurrentRange() const override { return &m_pulse; }
    kxlib::IRangeValue* GetDCCurrentRange() const override { return nullptr; }
    kxlib::IRangeValue* GetVoltageRange() const override { return nullptr; }
    kxlib::IRangeValue* GetOnTimeRange() const override { return nullptr; }
    kxlib::IRangeValue* GetOffTimeRange() const override { return nullptr; }
    // The two arguments carry different weights, so swapping them changes the result.
    double CalcMaxPulseCurrent(double onTime, double offTime) const override
    {
        return onTime * 1000 + offTime;
    }
    double CalcMaxOnTime(double, double) const override { return 0; }
    double CalcMinOffTime(double, double) const override { return 0; }
    double CalcVoltage(double current) const override { return current * 2; }
    double CalcCurrent(double) const override { return 0; }

    std::string m_description = "LED";
    std::vector<int> m_channels;
    // Mutable because the const getter hands out a pointer through which the host may change the
    // value. The range belongs to the circuit and its handle must not outlive it.
    mutable kxlib::CRangeValue m_pulse;
};

// The id holds eight different bytes and page 1 holds 32 equal ones, so data from one appearing in
// the other is easy to see.
class CFakeSignature : public kxlib::IKxSignatureBase
{
public:
    int GetFamily() const override { return 2; }
    std::vector<unsigned char> GetId() const override { return {1, 2, 3, 4, 5, 6, 7, 8}; }
    int GetPagesCount() const override { return 2; }
    // Only page 1 has contents. Page 0 is empty even though it lies within the page count, which
    // gives the tests an empty byte array to convert.
    std::vector<unsigned char> GetPage(int index) const override
    {
        if (index == 1)
            return std::vector<unsigned char>(32, 0xA5);
        return {};
    }
    bool ArePagesFull() const override { return true; }
};

} // namespace

TEST(ExportedFunctions, TwoCircuitsGiveTwoRangeHandlesWithTheirOwnLimits)
{
    CFakeCircuit first(1.5, {0, 1});
    CFakeCircuit second(3.0, {2});
    // Both handles are fetched before either is used, so a single range object shared between
    // calls would show the second circuit's limit in both.
    void* firstRange = kxlib_IKxLightheadCircuit_GetPulseCurrentRange(&first);
    void* secondRange = kxlib_IKxLightheadCircuit_GetPulseCurrentRange(&second);
    EXPECT_NE(firstRange, secondRange);
    EXPECT_DOUBLE_EQ(kxlib_IRangeValue_GetMax(firstRange), 1.5);
    EXPECT_DOUBLE_EQ(kxlib_IRangeValue_GetMax(secondRange), 3.0);
    // The value is limited when it is set: 9.0 lies above the maximum of 1.5, so 1.5 is stored.
    kxlib_IRangeValue_SetValue(firstRange, 9.0);
    EXPECT_DOUBLE_EQ(kxlib_IRangeValue_GetValue(firstRange), 1.5);
    // Limiting returns the adjusted number: -1.0 lies below the minimum of 0.0 and comes back as
    // 0.0.
    EXPECT_DOUBLE_EQ(kxlib_IRangeValue_LimitRange(secondRange, -1.0), 0.0);
    // In order, 0.002 * 1000 + 0.5 gives 2.5; swapped, 0.5 * 1000 + 0.002 would give 500.002.
    EXPECT_DOUBLE_EQ(kxlib_IKxLightheadCircuit_CalcMaxPulseCurrent(&first, 0.002, 0.5), 2.5)
        << "arguments keep their order";
}

TEST(ExportedFunctions, ChannelAndByteArraysComeFromTheThreadsArrays)
{
    CFakeCircuit circuit(1.0, {4, 5, 6});
    int* channels = nullptr;
    int count = 0;
    // The host passes no buffer of its own and must not free the one it receives, as the array
    // belongs to the library's storage for the calling thread.
    kxlib_IKxLightheadCircuit_GetJoinedChannels(&circuit, &channels, &count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(channels[0], 4);
    EXPECT_EQ(channels[2], 6);

    CFakeCircuit none(1.0, {});
    // The variables still hold the three channels from before, so null and zero can only come from
    // this call.
    kxlib_IKxLightheadCircuit_GetJoinedChannels(&none, &channels, &count);
    EXPECT_EQ(channels, nullptr);
    EXPECT_EQ(count, 0);

    CFakeSignature signature;
    unsigned char* id = nullptr;
    int idCount = 0;
    kxlib_IKxSignature_GetId(&signature, &id, &idCount);
    unsigned char* page = nullptr;
    int pageCount = 0;
    // The page is fetched before the id is read. In a shared array the last id byte would now be
    // 0xA5 instead of 8.
    kxlib_IKxSignature_GetPage(&signature, 1, &page, &pageCount);
    ASSERT_EQ(idCount, 8);
    ASSERT_EQ(pageCount, 32);
    EXPECT_EQ(id[0], 1);
    EXPECT_EQ(id[7], 8) << "the page lives in another array than the id";
    EXPECT_EQ(page[31], 0xA5);
    // An empty page follows the same rule as the other lists and replaces the earlier pointer with
    // null and the count with 0.
    kxlib_IKxSignature_GetPage(&signature, 0, &page, &pageCount);
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(pageCount, 0);
    EXPECT_EQ(kxlib_IKxSignature_GetFamily(&signature), 2);
    EXPECT_TRUE(kxlib_IKxSignature_ArePagesFull(&signature));
}
