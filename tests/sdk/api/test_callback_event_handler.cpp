// The library side of the host callback: registration through the exported
// functions, and the translation of events into C callback calls.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FakeApiObjects.h"
#include "api/CallbackEventHandler.h"
#include "api/ThreadLocalStorage.h"
#include "kxlib.h"

using kxlib::s_callbackHandler;
using kxtest::CFakeController;
using kxtest::CFakeLibAPI;

namespace {

// Holds what the latest callback call received. The two texts are copied into strings, so they can
// be checked after the event's own storage is gone.
struct Seen
{
    int calls = 0;
    void* api = nullptr;
    void* controller = nullptr;
    unsigned int code = 0;
    // Kept for comparing addresses. Contents are checked through the copy below, since the record
    // behind this pointer is reused by later events and belongs to the thread that raised the
    // event.
    const _kxlib_CallbackInfo* infoPtr = nullptr;
    _kxlib_CallbackInfo info{};
    std::string message;
    std::string source;
};

// Global because a C callback has no parameter for user data. It has no lock, so a test that
// raises events on another thread must join that thread before reading it.
Seen g_seen;

int Record(void* api, void* controller, unsigned int code, const _kxlib_CallbackInfo* info)
{
    ++g_seen.calls;
    g_seen.api = api;
    g_seen.controller = controller;
    g_seen.code = code;
    g_seen.infoPtr = info;
    g_seen.info = *info;
    // Null is turned into a marker, so a missing text cannot pass for an empty one.
    g_seen.message = info->message ? info->message : "<null>";
    g_seen.source = info->source ? info->source : "<null>";
    return 0;
}

// A second function with a different address, used where the stored and the given callback must
// differ. It leaves g_seen alone.
int Other(void*, void*, unsigned int, const _kxlib_CallbackInfo*)
{
    return 1;
}

// Stores the text pointers as given; the callers pass string literals, which outlive the event.
_EventMessage MakeMessage(time_t when, EM_TYPE type, uint32_t code, const char* text,
                          const char* source)
{
    _EventMessage m;
    m.priority = EM_PRIORITY_DEFAULT;
    m.time = when;
    m.type = type;
    m.code = code;
    m.message = text;
    m.source = source;
    return m;
}

class CallbackHandler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler outlives each fixture, so its state is cleared on both sides of a test: here
        // against leftovers from elsewhere, and in TearDown before m_api is destroyed.
        s_callbackHandler.Reset();
        g_seen = Seen();
    }
    void TearDown() override { s_callbackHandler.Reset(); }

    CFakeLibAPI m_api;
};

} // namespace

TEST_F(CallbackHandler, RegisterTwiceGivesTrueThenFalseUntilUnregistered)
{
    EXPECT_TRUE(kxlib_IKxLibAPI_RegisterCallback(&m_api, &Record));
    // The library object is given the handler and not the host's function. The handler stands
    // between them and turns C++ events into C calls.
    EXPECT_EQ(m_api.m_callback.load(), &s_callbackHandler);
    EXPECT_FALSE(kxlib_IKxLibAPI_RegisterCallback(&m_api, &Record));
    EXPECT_FALSE(kxlib_IKxLibAPI_RegisterCallback(&m_api, &Other));
    EXPECT_EQ(m_api.m_registerCalls.load(), 1) << "a stored callback refuses without asking";

    // The function given to unregister is not compared with the stored one.
    EXPECT_TRUE(kxlib_IKxLibAPI_UnregisterCallback(&m_api, &Other));
    EXPECT_EQ(m_api.m_callback.load(), nullptr);
    EXPECT_TRUE(kxlib_IKxLibAPI_RegisterCallback(&m_api, &Other));
}

TEST_F(CallbackHandler, UnregisterWithoutRegistrationIsFalse)
{
    EXPECT_FALSE(kxlib_IKxLibAPI_UnregisterCallback(&m_api, &Record));
    EXPECT_EQ(m_api.m_unregisterCalls.load(), 0);
}

TEST_F(CallbackHandler, RefusalsLeaveNothingStored)
{
    m_api.m_accept = false;
    EXPECT_FALSE(kxlib_IKxLibAPI_RegisterCallback(&m_api, &Record));
    // If the refused function had been stored anyway, this event would reach Record and raise the
    // count.
    s_callbackHandler.OnLog(nullptr, MakeMessage(1, EM_TYPE_INFO, 0, "x", "KxLibAPI"));
    EXPECT_EQ(g_seen.calls, 0);

    m_api.m_accept = true;
    EXPECT_FALSE(kxlib_IKxLibAPI_RegisterCallback(&m_api, nullptr))
        << "no function, no registration";
    EXPECT_EQ(m_api.m_callback.load(), nullptr);
    EXPECT_TRUE(kxlib_IKxLibAPI_RegisterCallback(&m_api, &Record));

    // A refused removal keeps the registration in place.
    m_api.m_accept = false;
    EXPECT_FALSE(kxlib_IKxLibAPI_UnregisterCallback(&m_api, &Record));
    // The event still arrives, so the handler must not drop its callback until the library object
    // has agreed to the removal.
    s_callbackHandler.OnLog(nullptr, MakeMessage(1, EM_TYPE_INFO, 0, "still", "KxLibAPI"));
    EXPECT_EQ(g_seen.calls, 1);
}

TEST_F(CallbackHandler, LogEventFillsTheRecordAndPassesTheHandles)
{
    ASSERT_TRUE(kxlib_IKxLibAPI_RegisterCallback(&m_api, &Record));
    CFakeController controller;
    kxlib::IKxController* handle = &controller;

    struct Case
    {
        time_t when;
        EM_TYPE type;
        uint32_t code;
        const char* text;
        const char* source;
    };
    // The rows cover an ordinary time, one a day before 1970 and one past the signed 32-bit range:
    // 0x7FFFFFFF + 10 is 2147483657. They also cover the largest 32-bit code and an empty text,
    // which must arrive as empty and not as null.
    const Case cases[] = {
        {1700000000, EM_TYPE_ERROR, 0, "Could not connect to device.", "KxLibAPI"},
        {-86400, EM_TYPE_WARNING, 0xFFFFFFFFu, "", "Controller"},
        {0x7FFFFFFFLL + 10, EM_TYPE_CRITICAL_ERROR, 42, "over 2038", "Controller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Clears the previous row's values, so that each row must deliver exactly one call of its
        // own.
        g_seen = Seen();
        s_callbackHandler.OnLog(handle, MakeMessage(c.when, c.type, c.code, c.text, c.source));
        ASSERT_EQ(g_seen.calls, 1);
        EXPECT_EQ(g_seen.api, static_cast<void*>(static_cast<kxlib::IKxLibAPI*>(&m_api)));
        EXPECT_EQ(g_seen.controller, static_cast<void*>(handle));
        EXPECT_EQ(g_seen.code, unsigned(KXLIB_EVENT_LOG));
        EXPECT_EQ(g_seen.info.priority, unsigned(EM_PRIORITY_DEFAULT));
        EXPECT_EQ(g_seen.info.time, static_cast<int64_t>(c.when));
        EXPECT_EQ(g_seen.info.type, unsigned(c.type));
        EXPECT_EQ(g_seen.info.code, c.code);
        EXPECT_EQ(g_seen.message, c.text);
        EXPECT_EQ(g_seen.source, c.source);
        // Each row expects the same record, the calling thread's entry 2. A host that wants to
        // keep an event must therefore copy it before the next one overwrites it.
        EXPECT_EQ(g_seen.infoPtr, kxlib::s_threadLocalStorage.GetCallbackInfo(2));
    }
}

TEST_F(CallbackHandler, ConnectAndDisconnectEventsDeliverAnAllZeroRecord)
{
    ASSERT_TRUE(kxlib_IKxLibAPI_RegisterCallback(&m_api, &Record));
    CFakeController controller;
    // A log event first, so that a record shared with the log would show it.
    s_callbackHandler.OnLog(&controller,
                            MakeMessage(5, EM_TYPE_INFO, 7, "Connection timeout.", "KxLibAPI"));
    s_callbackHandler.OnDisconnect(&controller);
    EXPECT_EQ(g_seen.calls, 2);
    EXPECT_EQ(g_seen.code, unsigned(KXLIB_EVENT_DISCONNECT));
    EXPECT_EQ(g_seen.controller,
              static_cast<void*>(static_cast<kxlib::IKxController*>(&controller)));
    EXPECT_EQ(g_seen.info.time, 0);
    EXPECT_EQ(g_seen.info.code, 0u);
    // The log event above used a default priority, a time of 5, a code of 7 and two texts, so any
    // of these showing up here would be left over from it.
    EXPECT_EQ(g_seen.info.priority, 0u);
    EXPECT_EQ(g_seen.info.message, nullptr);
    EXPECT_EQ(g_seen.info.source, nullptr);

    // A null controller is passed through as a null handle and does not suppress the event.
    s_callbackHandler.OnConnect(nullptr);
    EXPECT_EQ(g_seen.code, unsigned(KXLIB_EVENT_CONNECT));
    EXPECT_EQ(g_seen.controller, nullptr);
    EXPECT_EQ(g_seen.info.message, nullptr);
}

TEST_F(CallbackHandler, EventsWithoutACallbackAreDroppedNotQueued)
{
    s_callbackHandler.OnLog(nullptr, MakeMessage(1, EM_TYPE_INFO, 0, "early", "KxLibAPI"));
    s_callbackHandler.OnDisconnect(nullptr);
    ASSERT_TRUE(kxlib_IKxLibAPI_RegisterCallback(&m_api, &Record));
    // Neither earlier event is delivered on registration, so a host sees only what happens after
    // it has registered.
    EXPECT_EQ(g_seen.calls, 0);
    ASSERT_TRUE(kxlib_IKxLibAPI_UnregisterCallback(&m_api, &Record));
    s_callbackHandler.OnLog(nullptr, MakeMessage(1, EM_TYPE_INFO, 0, "late", "KxLibAPI"));
    EXPECT_EQ(g_seen.calls, 0);
}

TEST_F(CallbackHandler, TheRecordBelongsToTheThreadRaisingTheEvent)
{
    ASSERT_TRUE(kxlib_IKxLibAPI_RegisterCallback(&m_api, &Record));
    s_callbackHandler.OnLog(nullptr, MakeMessage(11, EM_TYPE_INFO, 1, "main", "KxLibAPI"));
    const _kxlib_CallbackInfo* mainRecord = g_seen.infoPtr;
    // Joining at once makes the worker's writes to g_seen visible here and keeps the plain global
    // free of concurrent access.
    std::thread([] {
        s_callbackHandler.OnLog(nullptr, MakeMessage(22, EM_TYPE_ERROR, 2, "worker", "KxLibAPI"));
    }).join();
    // The worker has ended, so its record may be gone; only the address is compared, and the
    // contents are read from the copy.
    EXPECT_NE(g_seen.infoPtr, mainRecord);
    EXPECT_EQ(g_seen.info.time, 22);
    EXPECT_EQ(mainRecord->time, 11) << "another thread's event left this thread's record alone";
}

namespace {

// Starts at -1, so a callback that never ran is not mistaken for a refusal, which is stored as 0.
int g_reentryRegister = -1;
int g_reentryUnregister = -1;

int ReenterFromCallback(void* api, void*, unsigned int, const _kxlib_CallbackInfo*)
{
    // Both calls run while the handler is still delivering an event on this thread. They have to
    // return false at once; waiting for that delivery to end would block the thread for good.
    g_reentryRegister = kxlib_IKxLibAPI_RegisterCallback(api, &Other) ? 1 : 0;
    g_reentryUnregister = kxlib_IKxLibAPI_UnregisterCallback(api, &Other) ? 1 : 0;
    return 0;
}

} // namespace

TEST_F(CallbackHandler, RegistrationChangesFromInsideTheCallbackAreRefused)
{
    ASSERT_TRUE(kxlib_IKxLibAPI_RegisterCallback(&m_api, &ReenterFromCallback));
    std::thread worker([] {
        s_callbackHandler.OnLog(nullptr, MakeMessage(3, EM_TYPE_INFO, 0, "x", "KxLibAPI"));
        // The second event shows that the refused calls left delivery working. The two result
        // variables then hold the outcome of this later event.
        s_callbackHandler.OnDisconnect(nullptr);
    });
    // This join would never return if a nested call waited for the event in progress.
    worker.join();
    EXPECT_EQ(g_reentryRegister, 0);
    EXPECT_EQ(g_reentryUnregister, 0);
    EXPECT_EQ(m_api.m_unregisterCalls.load(), 0) << "the API object is not asked";
    EXPECT_EQ(m_api.m_callback.load(), &s_callbackHandler);

    // Outside the callback the same thread may change the registration again.
    std::thread host([&] { EXPECT_TRUE(kxlib_IKxLibAPI_UnregisterCallback(&m_api, &Other)); });
    host.join();
}

TEST_F(CallbackHandler, RacingHostThreadsRegisterAndRemoveExactlyOnce)
{
    // Eight threads compete for one registration and then for one removal; repeating it 50 times
    // gives a rare interleaving more chances to appear.
    constexpr int kThreads = 8;
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> go{0};
        std::atomic<int> registered{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                ++go;
                // Each thread spins until all eight have started, so that the calls overlap
                // instead of running one after another as the threads are created.
                while (go.load() < kThreads) {
                }
                if (kxlib_IKxLibAPI_RegisterCallback(&m_api, &Record))
                    ++registered;
            });
        for (std::thread& t : threads)
            t.join();
        ASSERT_EQ(registered.load(), 1) << "round " << round;
        ASSERT_EQ(m_api.m_callback.load(), &s_callbackHandler);

        threads.clear();
        // The counter is still 8 from the first half. Without the reset the new threads would pass
        // the gate at once and hardly overlap.
        go = 0;
        std::atomic<int> removed{0};
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                ++go;
                while (go.load() < kThreads) {
                }
                if (kxlib_IKxLibAPI_UnregisterCallback(&m_api, &Record))
                    ++removed;
            });
        for (std::thread& t : threads)
            t.join();
        ASSERT_EQ(removed.load(), 1) << "round " << round;
        ASSERT_EQ(m_api.m_callback.load(), nullptr);
    }
    // One request per round means that the seven losers are turned away by the handler before they
    // reach the library object. The count of removals below shows the same for unregistering.
    EXPECT_EQ(m_api.m_registerCalls.load(), 50);
    EXPECT_EQ(m_api.m_unregisterCalls.load(), 50);
}
