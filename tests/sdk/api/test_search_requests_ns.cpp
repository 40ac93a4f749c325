// Search requests through the request channel. A search probes serial ports
// and sends discovery datagrams, so this program runs in private network and
// mount namespaces with an empty /dev of its own: only loopback exists and no
// port can be found.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>

#include <sys/sysmacros.h>

#include <mutex>
#include <string>
#include <vector>

#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "support/NetNamespace.h"
#include "support/PrivateDev.h"
#include "support/TestController.h"
#include "support/Timing.h"

using kxlib::CKxControllerBase;
using kxlib::CKxLibAPI;
using kxlib::IKxController;
using kxtest::CTestController;
using kxtest::Seconds;

namespace {

// Each test starts with one controller, TEST-1, that was added but never connected, which makes it
// something a search that runs will drop. Tests use its presence or absence afterwards to tell
// whether a search really ran.
class SearchRequests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The check returns a reason as text, and an empty string means the network is private.
        // The reason becomes the failure message.
        const std::string notPrivate = kxtest::CNetNamespace::CheckPrivate();
        ASSERT_TRUE(notPrivate.empty()) << notPrivate;
        ASSERT_TRUE(kxtest::CPrivateDev::InPrivateMountNamespace())
            << "run through tests/tools/run_in_namespace.sh";
        // Major 1, minor 3 is the null device on Linux, so code that opens /dev/null still finds
        // it after the private /dev hides the system's own.
        m_dev.AddCharDevice(QStringLiteral("null"), makedev(1, 3));
        QString error;
        ASSERT_TRUE(m_dev.Mount(&error)) << error.toStdString();

        // The library starts only once the private /dev is mounted, so no search can reach the
        // machine's real serial ports.
        kxlib::InitKxLibAPI();
        api = kxlib::s_api;
        ASSERT_NE(api, nullptr);
        ctrl = kxtest::AddTestController(api, "TEST-1");
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the library stops before the /dev it may be using goes away.
        kxlib::ExitKxLibAPI();
        m_dev.Unmount();
    }

    CKxLibAPI* api = nullptr;
    CTestController* ctrl = nullptr;

private:
    kxtest::CPrivateDev m_dev;
};

TEST_F(SearchRequests, ReportSuccessWheneverTheyRan)
{
    EXPECT_TRUE(api->FindControllers(CT_SERIAL | CT_NETWORK_MASK, "KX1,DRAV1"));
    EXPECT_TRUE(api->FindControllersOnIp("", 0x7F000001u, 0x7F000002u));
    // Nothing answers here; the unconnected test controller was dropped.
    EXPECT_TRUE(api->GetAllControllers().empty());
}

TEST_F(SearchRequests, WithoutBudgetNothingIsSearchedOrDropped)
{
    // A negative budget is used up before a request begins, so both calls must fail at once; the
    // half second is only slack.
    api->SetOperationTimeout(-1.0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(api->FindControllers(CT_SERIAL | CT_NETWORK_MASK, ""));
    EXPECT_FALSE(api->FindControllersOnIp("", 0x7F000001u, 0x7F000001u));
    EXPECT_LT(Seconds(timer), 0.5);

    // A budget spent while the request waited in the worker's queue counts.
    api->SetOperationTimeout(0.3);
    // The worker is kept busy for 0.5 s while the budget is 0.3 s. The search queued behind it
    // gets its turn about 0.2 s too late and must fail, well within the 0.9 s allowed below.
    kxtest::PostToWorker(api, []() { CKxLibAPI::sleep(0.5); });
    timer.restart();
    EXPECT_FALSE(api->FindControllers(CT_SERIAL, ""));
    EXPECT_LT(Seconds(timer), 0.9);

    // ctrl is unconnected, so a search that had run would have dropped it. Finding it here shows
    // that none of the three requests got that far.
    EXPECT_EQ(api->GetAllControllers(), std::vector<IKxController*>{ctrl});
}

TEST_F(SearchRequests, DropControllersThatWentAwayOrChanged)
{
    // ctrl (TEST-1) is not connected.
    CTestController* kept = kxtest::AddTestController(api, "KEPT", true);
    CTestController* replaced = kxtest::AddTestController(api, "REPLACED", true);
    // The device on this link reports another serial number once communication begins, as if the
    // hardware had been swapped.
    replaced->script().serialAfterBegin = "SN-9999";
    CTestController* silent = kxtest::AddTestController(api, "SILENT", true);
    silent->script().beginResult = false;
    CTestController* busy = kxtest::AddTestController(api, "BUSY", true);
    // A million process calls keep the transaction running throughout the search, so this
    // controller is still busy when it is looked at.
    busy->script().processCallsToComplete = 1000000;
    ASSERT_TRUE(api->BeginTransaction(busy, TR_READ_ALL));

    ASSERT_TRUE(api->FindControllers(CT_SERIAL | CT_NETWORK_MASK, ""));

    EXPECT_EQ(api->GetAllControllers(), std::vector<IKxController*>{kept});
    EXPECT_EQ(kept->GetTransaction(), TR_NONE);
    EXPECT_EQ(kept->ComGetState(), CKxControllerBase::CS_IDLE);
    // The search verified the kept controller by beginning communication once and then aborting
    // it, which leaves it idle, without a transaction and still connected.
    EXPECT_EQ(kept->beginCalls, 1);
    EXPECT_EQ(kept->abortCalls, 1);
    EXPECT_EQ(kept->disconnectCalls, 0);
    for (CTestController* dropped : {ctrl, replaced, silent, busy}) {
        SCOPED_TRACE(dropped->GetUniqueAddress());
        EXPECT_GE(dropped->disconnectCalls, 1);
        EXPECT_EQ(api->GetControllerByUnique(dropped->GetUniqueAddress()), nullptr);
    }
    // Handles of dropped controllers stay usable.
    EXPECT_EQ(replaced->GetSerialNumber(), "SN-9999");
    EXPECT_FALSE(api->IsConnected(replaced));

    // Dropped controllers are no longer served by the process timer.
    const int droppedIdle = replaced->processIdleCalls + silent->processIdleCalls;
    const int droppedDisconnects = ctrl->disconnectCalls;
    // The kept controller's idle count serves as the clock: three more calls prove that the
    // process timer ran. Without that, unchanged counts for the dropped controllers would prove
    // nothing. The 2 s limit ends the wait if the timer has stopped.
    const int keptIdle = kept->processIdleCalls;
    QElapsedTimer timer;
    timer.start();
    while (kept->processIdleCalls < keptIdle + 3 && Seconds(timer) < 2.0)
        CKxLibAPI::sleep(0.01);
    EXPECT_GE(kept->processIdleCalls, keptIdle + 3);
    EXPECT_EQ(replaced->processIdleCalls + silent->processIdleCalls, droppedIdle);
    EXPECT_EQ(ctrl->disconnectCalls, droppedDisconnects);
    EXPECT_FALSE(kept->ranOffWorker);
}

// A host callback that starts a search would run it on the busy worker.
class CSearchingCallback final : public kxlib::ICallbackEvent
{
public:
    explicit CSearchingCallback(CKxLibAPI* api) : m_api(api) {}
    void OnConnect(IKxController*) override {}
    void OnDisconnect(IKxController*) override {}
    void OnLog(IKxController*, _EventMessage) override
    {
        // Held during both searches, so a test that takes the same mutex reads the results only
        // after a running callback has finished.
        std::lock_guard<std::mutex> lock(mutex);
        // Only the first log event starts searches; later ones are just counted, which keeps
        // results at two entries.
        if (calls++ > 0)
            return;
        QElapsedTimer timer;
        timer.start();
        results.push_back(m_api->FindControllers(CT_SERIAL, ""));
        results.push_back(m_api->FindControllersOnIp("", 0x7F000001u, 0x7F000001u));
        seconds = Seconds(timer);
    }

    std::mutex mutex;
    int calls = 0;
    std::vector<bool> results;
    double seconds = -1.0;

private:
    CKxLibAPI* m_api;
};

TEST_F(SearchRequests, SearchFromInsideACallbackIsRefused)
{
    CSearchingCallback callback(api);
    ASSERT_TRUE(api->RegisterCallback(&callback));
    EXPECT_TRUE(api->Connect(ctrl));
    api->IsConnected(ctrl); // served after the connect slot raised its event
    {
        std::lock_guard<std::mutex> lock(callback.mutex);
        EXPECT_EQ(callback.results, (std::vector<bool>{false, false}));
        EXPECT_LT(callback.seconds, 0.5);
    }
    EXPECT_EQ(api->GetAllControllers(), std::vector<IKxController*>{ctrl});
    // The callback lives on this test's stack, so it has to be unregistered before the function
    // returns.
    EXPECT_TRUE(api->UnregisterCallback(&callback));
}

} // namespace
