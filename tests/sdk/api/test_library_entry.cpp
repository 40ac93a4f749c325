// Library lifetime (init, get, exit), the meta types of the request channel
// and the queries the API object answers on the calling thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMetaType>
#include <QThread>

#include <atomic>
#include <string>

#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "support/TestController.h"

using kxlib::CKxLibAPI;
using kxtest::CTestController;

namespace {

int ThreadCount()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// A thread that Qt reports as finished may still be in the task list for a
// moment while the C library unwinds it; give it that moment.
int SettledThreadCount(int expected)
{
    QElapsedTimer timer;
    timer.start();
    int count = ThreadCount();
    while (count != expected && timer.elapsed() < 2000) {
        QThread::msleep(5);
        count = ThreadCount();
    }
    return count;
}

// The count once threads that just ended have left the task list.
int BaselineThreadCount()
{
    int count = ThreadCount();
    for (int i = 0; i < 50; ++i) {
        QThread::msleep(20);
        const int now = ThreadCount();
        if (now == count)
            break;
        count = now;
    }
    return count;
}

CKxLibAPI* Api()
{
    return kxlib::s_api;
}

// Counts live instances, so that a test sees which controllers were freed.
std::atomic<int> s_liveControllers{0};

class CCountedController : public CTestController
{
public:
    CCountedController(CKxLibAPI* api, const std::string& unique) : CTestController(api, unique)
    {
        ++s_liveControllers;
    }
    ~CCountedController() override { --s_liveControllers; }
};

} // namespace

// Kept first in this program: nothing has created an API object yet.
TEST(LibraryEntry, NoApiBeforeInitNorAfterExit)
{
    EXPECT_EQ(kxlib::GetKxLibAPI(), nullptr);
    kxlib::ExitKxLibAPI(); // nothing to end: must not crash
    EXPECT_EQ(kxlib::GetKxLibAPI(), nullptr);

    kxlib::InitKxLibAPI();
    ASSERT_NE(kxlib::GetKxLibAPI(), nullptr);
    EXPECT_TRUE(Api()->isRunning());

    kxlib::ExitKxLibAPI();
    EXPECT_EQ(kxlib::GetKxLibAPI(), nullptr);
    kxlib::ExitKxLibAPI();
    EXPECT_EQ(kxlib::GetKxLibAPI(), nullptr);
}

TEST(LibraryEntry, RequestTypesAreKnownBeforeTheWorkerStarts)
{
    // Queued arguments of an unknown type are dropped by Qt, leaving the
    // caller waiting forever; the API object must make them known at once.
    CKxLibAPI api;
    for (const char* name : {"QElapsedTimer*", "kxlib::CKxControllerBase*", "Transaction",
                             "kxlib::ICallbackEvent*", "UINT16", "UINT32"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
}

TEST(LibraryEntry, CreatesAnApplicationOnlyWhenTheHostHasNone)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    kxlib::InitKxLibAPI();
    EXPECT_NE(QCoreApplication::instance(), nullptr);
    kxlib::ExitKxLibAPI();
    EXPECT_EQ(QCoreApplication::instance(), nullptr);

    int argc = 0;
    char* argv[] = {nullptr};
    {
        QCoreApplication hostApplication(argc, argv);
        kxlib::InitKxLibAPI();
        EXPECT_EQ(QCoreApplication::instance(), &hostApplication);
        EXPECT_TRUE(Api()->IsConnected(kxtest::AddTestController(Api(), "T", true)));
        kxlib::ExitKxLibAPI();
        EXPECT_EQ(QCoreApplication::instance(), &hostApplication);
    }
}

TEST(LibraryEntry, SecondInitKeepsTheRunningWorker)
{
    const int before = BaselineThreadCount();
    kxlib::InitKxLibAPI();
    kxlib::IKxLibAPI* first = kxlib::GetKxLibAPI();
    EXPECT_EQ(ThreadCount(), before + 1);

    kxlib::InitKxLibAPI();
    EXPECT_EQ(kxlib::GetKxLibAPI(), first);
    EXPECT_EQ(ThreadCount(), before + 1);

    kxlib::ExitKxLibAPI();
    EXPECT_EQ(SettledThreadCount(before), before);
}

TEST(LibraryEntry, RepeatedInitAndExitLeaveNoThreadBehind)
{
    const int before = BaselineThreadCount();
    for (int round = 0; round < 25; ++round) {
        kxlib::InitKxLibAPI();
        ASSERT_NE(kxlib::GetKxLibAPI(), nullptr) << "round " << round;
        ASSERT_TRUE(Api()->IsConnected(kxtest::AddTestController(Api(), "T", true)))
            << "round " << round;
        QElapsedTimer exitTime;
        exitTime.start();
        kxlib::ExitKxLibAPI();
        ASSERT_LT(exitTime.elapsed(), 5000) << "round " << round;
        ASSERT_EQ(kxlib::GetKxLibAPI(), nullptr);
    }
    EXPECT_EQ(SettledThreadCount(before), before);
}

TEST(LibraryEntry, ExitWaitsForTheRunningSlotAndFreesEveryController)
{
    kxlib::InitKxLibAPI();
    CKxLibAPI* api = Api();
    s_liveControllers = 0;
    CCountedController* listed = nullptr;
    CCountedController* pruned = nullptr;
    kxtest::RunOnWorker(api, [&]() {
        listed = new CCountedController(api, "LISTED");
        listed->SetTestConnected(true);
        pruned = new CCountedController(api, "PRUNED"); // not connected: dropped
        api->Controllers().push_back(listed);
        api->Controllers().push_back(pruned);
        api->RemoveDisconnectedDevices(); // what every search does first
    });
    ASSERT_EQ(api->GetAllControllers().size(), 1u);
    EXPECT_EQ(s_liveControllers, 2); // a dropped controller stays usable while the library runs

    // The worker is busy for a while when the exit arrives.
    kxtest::PostToWorker(api, []() { CKxLibAPI::sleep(0.3); });
    QElapsedTimer exitTime;
    exitTime.start();
    kxlib::ExitKxLibAPI();
    EXPECT_LT(exitTime.elapsed(), 3000);
    EXPECT_EQ(s_liveControllers, 0);
}

// A host callback that ends the library from the worker while the host
// itself is ending it.
class CExitingCallback final : public kxlib::ICallbackEvent
{
public:
    void OnConnect(kxlib::IKxController*) override {}
    void OnDisconnect(kxlib::IKxController*) override {}
    void OnLog(kxlib::IKxController*, _EventMessage) override
    {
        CKxLibAPI::sleep(0.3); // the host reaches its own exit meanwhile
        kxlib::ExitKxLibAPI();
        kxlib::InitKxLibAPI();
        ++calls;
    }
    std::atomic<int> calls{0};
};

TEST(LibraryEntry, LifetimeCallsFromACallbackDoNotBlockTheHostsExit)
{
    kxlib::InitKxLibAPI();
    CKxLibAPI* api = Api();
    CExitingCallback callback;
    ASSERT_TRUE(api->RegisterCallback(&callback));
    // The status comes back before the connect event is raised.
    ASSERT_TRUE(api->Connect(kxtest::AddTestController(api, "T")));

    QElapsedTimer exitTime;
    exitTime.start();
    kxlib::ExitKxLibAPI();
    EXPECT_LT(exitTime.elapsed(), 3000);
    EXPECT_EQ(callback.calls, 1);
    EXPECT_EQ(kxlib::GetKxLibAPI(), nullptr);
}

// --- Queries ---------------------------------------------------------------

class ApiQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kxlib::InitKxLibAPI();
        api = Api();
        ASSERT_NE(api, nullptr);
    }
    void TearDown() override { kxlib::ExitKxLibAPI(); }

    CKxLibAPI* api = nullptr;
};

TEST_F(ApiQueries, FixedTexts)
{
    EXPECT_EQ(api->GetSupportedControllers(),
              "KX1,KX6,PELKX,DRAVX,PELK4,DRAV1,DRAV2,DRAV4,ZAFT-QEM");
    EXPECT_EQ(api->GetAPIVersion(), "2.2.2.0");
    EXPECT_EQ(api->CreateDummyController("KX1", "X"), nullptr);
    EXPECT_TRUE(api->GetAllControllers().empty());
}

TEST_F(ApiQueries, OperationTimeoutIsStoredAsGiven)
{
    EXPECT_DOUBLE_EQ(api->GetOperationTimeout(), 10.0);
    for (double value : {0.0, -1.5, 0.25, 120.0}) {
        api->SetOperationTimeout(value);
        EXPECT_DOUBLE_EQ(api->GetOperationTimeout(), value);
    }
}

TEST_F(ApiQueries, StringToIPAddress)
{
    struct Case
    {
        const char* text;
        unsigned int address;
    };
    const Case cases[] = {
        {"192.168.1.20", 0xC0A80114u},
        {"0.0.0.0", 0u},
        {"255.255.255.255", 0xFFFFFFFFu},
        {".168.0.", 0x00A80000u}, // empty first and last parts
        {"10..0.1", 0x0A000001u}, // empty inner part
        {"1...4", 0x01000004u},   // two empty inner parts
        {"192.168.001.010", 0xC0A8010Au},
        {"1:2:3:4", 0x01020304u}, // any separator
        {"", 0u},
        {".", 0u},
        {"abc", 0u},
        {"10.1", 0x0A010000u},      // missing parts count as 0
        {"1.2.3.300", 0x0102032Cu}, // only the low byte of a later part counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(api->StringToIPAddress(c.text), c.address) << '"' << c.text << '"';

    // An absurdly long number must not overflow into undefined behaviour;
    // the other parts still read normally.
    EXPECT_EQ(api->StringToIPAddress("99999999999999999999999.1.2.3") & 0xFFFFFFu, 0x010203u);
}

TEST_F(ApiQueries, IPAddressToStringRoundTrips)
{
    EXPECT_EQ(api->IPAddressToString(0x00A80000u), "0.168.0.0");
    EXPECT_EQ(api->IPAddressToString(0x0A000001u), "10.0.0.1");
    EXPECT_EQ(api->IPAddressToString(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_EQ(api->IPAddressToString(api->StringToIPAddress("192.168.001.010")), "192.168.1.10");
    for (const char* text : {"172.16.254.3", "1.2.3.4", "0.0.0.0"})
        EXPECT_EQ(api->IPAddressToString(api->StringToIPAddress(text)), text);
}

TEST_F(ApiQueries, MACAddressToString)
{
    struct Case
    {
        unsigned long long mac;
        const char* text;
    };
    const Case cases[] = {
        {0x0050C2ABCDEFull, "00:50:C2:AB:CD:EF"},
        {0x000000000001ull, "00:00:00:00:00:01"},
        {0xFFFFFFFFFFFFull, "FF:FF:FF:FF:FF:FF"},
        {0xABCD0A0B0C0D0E0Full, "0A:0B:0C:0D:0E:0F"}, // bits 48 to 63 never show
    };
    for (const Case& c : cases)
        EXPECT_EQ(api->MACAddressToString(c.mac), c.text);
}

TEST_F(ApiQueries, ControllerLookups)
{
    CTestController* serial = kxtest::AddTestController(api, "SER-1");
    CTestController* netA = kxtest::AddTestController(api, "NET-A");
    CTestController* netB = kxtest::AddTestController(api, "NET-B");
    CTestController* netDup = kxtest::AddTestController(api, "NET-A");
    kxtest::RunOnWorker(api, [&]() {
        serial->SetTestConnection(CT_SERIAL, {"ttyS7"});
        netA->SetTestConnection(CT_ETHERNET, {"192.168.1.20", "255.255.255.0"});
        netB->SetTestConnection(CT_ETHERNET, {"192.168.1.21", "255.255.255.0"});
        netDup->SetTestConnection(CT_NETWORK_16, {"10.0.0.9", ""});
    });

    using List = std::vector<kxlib::IKxController*>;
    EXPECT_EQ(api->GetAllControllers(), (List{serial, netA, netB, netDup}));

    EXPECT_EQ(api->GetControllerByUnique("NET-A"), netA); // the first one listed
    EXPECT_EQ(api->GetControllerByUnique("NET-B"), netB);
    EXPECT_EQ(api->GetControllerByUnique("net-b"), nullptr); // case-sensitive
    EXPECT_EQ(api->GetControllerByUnique(""), nullptr);
    EXPECT_EQ(api->GetControllerByUnique("NONE"), nullptr);

    EXPECT_EQ(api->GetControllers(CT_NETWORK_MASK, ""), (List{netA, netB, netDup}));
    EXPECT_EQ(api->GetControllers(CT_ETHERNET, ""), (List{netA, netB}));
    EXPECT_EQ(api->GetControllers(CT_NETWORK_MASK, "192.168.1.21"), (List{netB}));
    EXPECT_EQ(api->GetControllers(CT_NETWORK_MASK, "192.168.1.2"), List{});
    EXPECT_EQ(api->GetControllers(CT_SERIAL, "ttyS7"), (List{serial}));
    EXPECT_EQ(api->GetControllers(CT_SERIAL | CT_NETWORK_MASK, ""),
              (List{serial, netA, netB, netDup}));
    EXPECT_EQ(api->GetControllers(CT_SERIAL_2, ""), List{});
}
