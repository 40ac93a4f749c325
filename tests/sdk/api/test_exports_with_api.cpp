// The exported registration functions against the real API object: the
// registration goes through the worker, and events raised by the API object
// reach the host's C function.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "api/KxLibAPI.h"
#include "kxlib.h"

namespace {

// A fixture brings up the library's single API object through the exported functions, and a plain
// C callback copies what it receives into a record the tests read back. The callback has no
// user-data argument, so it finds that record through a file-level pointer, set before the library
// is initialised and cleared after it has exited. Registration takes the exported route with an
// untyped handle, while events are raised on the object behind that same handle.
struct Seen
{
    std::atomic<int> calls{0};
    void* api = nullptr;
    void* controller = nullptr;
    unsigned int code = 0;
    _kxlib_CallbackInfo info{};
    std::string message;
    std::string source;
};

Seen* g_seen = nullptr;

int Record(void* api, void* controller, unsigned int code, const _kxlib_CallbackInfo* info)
{
    g_seen->api = api;
    g_seen->controller = controller;
    g_seen->code = code;
    g_seen->info = *info;
    // A null text becomes a marker, because constructing a std::string from a null pointer is
    // undefined; copying also keeps the text usable after the callback returns.
    g_seen->message = info->message ? info->message : "<null>";
    g_seen->source = info->source ? info->source : "<null>";
    // Counted last, so a thread that sees the new count also sees the fields stored before it.
    ++g_seen->calls;
    return 0;
}

class ExportsWithApi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_seen = &m_seen;
        ASSERT_EQ(kxlib_GetKxLibAPI(), nullptr);
        kxlib_InitKxLibAPI();
        m_api = kxlib_GetKxLibAPI();
        ASSERT_NE(m_api, nullptr);
    }
    void TearDown() override
    {
        kxlib_ExitKxLibAPI();
        EXPECT_EQ(kxlib_GetKxLibAPI(), nullptr);
        g_seen = nullptr;
    }
    kxlib::CKxLibAPI* Api()
    {
        // The handle is taken back to the interface type first and then down to the class; going
        // straight from void* would skip any pointer adjustment between the two.
        return static_cast<kxlib::CKxLibAPI*>(static_cast<kxlib::IKxLibAPI*>(m_api));
    }

    void* m_api = nullptr;
    Seen m_seen;
};

} // namespace

TEST_F(ExportsWithApi, RegisteredFunctionReceivesTheApisEvents)
{
    EXPECT_FALSE(Api()->DoLogEventMessage(nullptr, EM_PRIORITY_DEFAULT, EM_TYPE_INFO, 0, "before",
                                          "KxLibAPI"));
    ASSERT_TRUE(kxlib_IKxLibAPI_RegisterCallback(m_api, &Record));
    EXPECT_FALSE(kxlib_IKxLibAPI_RegisterCallback(m_api, &Record));
    EXPECT_EQ(m_seen.calls.load(), 0) << "an event without a callback is not kept";

    EXPECT_TRUE(Api()->DoLogEventMessage(nullptr, EM_PRIORITY_DEFAULT, EM_TYPE_ERROR, 0,
                                         "Could not connect to device.", "KxLibAPI"));
    // Checked without waiting: the event has to be delivered before the raising call returns.
    ASSERT_EQ(m_seen.calls.load(), 1);
    EXPECT_EQ(m_seen.api, m_api);
    EXPECT_EQ(m_seen.code, unsigned(KXLIB_EVENT_LOG));
    EXPECT_EQ(m_seen.info.type, unsigned(EM_TYPE_ERROR));
    EXPECT_EQ(m_seen.info.code, 0u);
    EXPECT_GT(m_seen.info.time, 1600000000);
    EXPECT_EQ(m_seen.message, "Could not connect to device.");
    EXPECT_EQ(m_seen.source, "KxLibAPI");

    EXPECT_TRUE(Api()->DoDisconnectDeviceEvent(nullptr));
    ASSERT_EQ(m_seen.calls.load(), 2);
    EXPECT_EQ(m_seen.code, unsigned(KXLIB_EVENT_DISCONNECT));
    EXPECT_EQ(m_seen.info.time, 0);
    // Looks at the copied raw pointer, since the message string would hold the "<null>" marker
    // here.
    EXPECT_EQ(m_seen.info.message, nullptr);

    EXPECT_TRUE(kxlib_IKxLibAPI_UnregisterCallback(m_api, &Record));
    EXPECT_FALSE(Api()->DoLogEventMessage(nullptr, EM_PRIORITY_DEFAULT, EM_TYPE_INFO, 0, "after",
                                          "KxLibAPI"));
    EXPECT_EQ(m_seen.calls.load(), 2);
    EXPECT_FALSE(kxlib_IKxLibAPI_UnregisterCallback(m_api, &Record));
}

TEST_F(ExportsWithApi, RacingHostThreadsRegisterAndRemoveExactlyOnce)
{
    constexpr int kThreads = 4;
    for (int round = 0; round < 10; ++round) {
        for (int phase = 0; phase < 2; ++phase) {
            std::atomic<int> ready{0};
            std::atomic<int> succeeded{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&] {
                    ++ready;
                    // Spinning until all four threads have arrived makes their calls overlap as
                    // closely as possible.
                    while (ready.load() < kThreads) {
                    }
                    const bool ok = phase == 0 ? kxlib_IKxLibAPI_RegisterCallback(m_api, &Record)
                                               : kxlib_IKxLibAPI_UnregisterCallback(m_api, &Record);
                    if (ok)
                        ++succeeded;
                });
            // The threads use this scope's locals by reference, so they must be joined before the
            // count is read and the locals go away.
            for (std::thread& t : threads)
                t.join();
            ASSERT_EQ(succeeded.load(), 1) << "round " << round << " phase " << phase;
            // The API object's own registration matches what the host was told.
            ASSERT_EQ(Api()->GetCallback() != nullptr, phase == 0);
        }
    }
}
