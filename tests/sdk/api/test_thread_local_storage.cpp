// Per-thread result buffers: every calling thread keeps its own texts and
// arrays, and results stay where they are while other threads come and go.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeApiObjects.h"
#include "api/SmartArrayPtr.h"
#include "api/ThreadLocalStorage.h"
#include "kxlib.h"

using kxlib::s_threadLocalStorage;
using kxtest::CFakeController;
using kxtest::CFakeLibAPI;

namespace {

// Lets two threads take turns in a fixed order.
class CTurns
{
public:
    // The predicate is checked under the lock before sleeping, so a Pass() that came earlier is
    // not missed.
    void WaitFor(int turn)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_turn == turn; });
    }
    void Pass()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_turn;
        // Waiters may be waiting for different turn numbers, so all of them are woken and each
        // checks its own.
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_turn = 0;
};

} // namespace

TEST(SmartArrayPtr, ResizeKeepsTheArrayForTheSameCountAndReplacesItOtherwise)
{
    kxlib::TSmartArrayPtr<int, int> array;
    EXPECT_EQ(array.Ptr(), nullptr);
    EXPECT_EQ(array.Size(), 0);

    array.ImportFromVector({1, 2, 3});
    // Kept to find out whether later imports reuse the same memory.
    int* first = array.Ptr();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(array.Size(), 3);

    array.ImportFromVector({7, 8, 9});
    EXPECT_EQ(array.Ptr(), first) << "same count must overwrite in place";
    EXPECT_EQ(first[0], 7);
    EXPECT_EQ(first[2], 9);

    // A different count replaces the array, so first must not be read from here on.
    array.ImportFromVector({4});
    EXPECT_EQ(array.Size(), 1);
    EXPECT_EQ(array.Ptr()[0], 4);

    // An empty import gives a null pointer, not an empty allocation. A negative size below is
    // treated the same way.
    array.ImportFromVector({});
    EXPECT_EQ(array.Ptr(), nullptr);
    EXPECT_EQ(array.Size(), 0);

    array.Resize(-5);
    EXPECT_EQ(array.Ptr(), nullptr);
    EXPECT_EQ(array.Size(), 0);
}

TEST(SmartArrayPtr, ControllerArraysHoldTheInterfaceAddress)
{
    CFakeController controller;
    // Converting to the interface may shift the address, so the expected handle is taken from this
    // pointer and not from &controller.
    kxlib::IKxController* asController = &controller;
    // The controller interface is not the first base of every class, so the
    // handle must be the interface's address, not the object's.
    kxlib::TSmartArrayPtr<void*, kxlib::IKxController*> array;
    array.ImportFromVector({asController, nullptr});
    ASSERT_EQ(array.Size(), 2);
    EXPECT_EQ(array.Ptr()[0], static_cast<void*>(asController));
    EXPECT_EQ(array.Ptr()[1], nullptr);
}

TEST(ThreadLocalStorage, EachThreadGetsItsOwnZeroFilledSet)
{
    // Touching slots in the main thread first keeps its set alive while the other thread runs, so
    // the two sets cannot share an address.
    _kxlib_CallbackInfo* mainInfo = s_threadLocalStorage.GetCallbackInfo(1);
    std::string* mainString = s_threadLocalStorage.GetString(21);
    ASSERT_NE(mainInfo, nullptr);
    ASSERT_NE(mainString, nullptr);
    EXPECT_EQ(s_threadLocalStorage.GetString(21), mainString) << "a thread keeps its set";

    _kxlib_CallbackInfo* otherInfo = nullptr;
    std::string* otherString = nullptr;
    _kxlib_CallbackInfo copy;
    std::thread([&] {
        otherInfo = s_threadLocalStorage.GetCallbackInfo(1);
        otherString = s_threadLocalStorage.GetString(21);
        // The other thread's set is freed when the thread ends, so its contents are copied while
        // it still runs. After the join the two pointers are only compared, not followed.
        copy = *otherInfo;
    }).join();
    EXPECT_NE(otherInfo, mainInfo);
    EXPECT_NE(otherString, mainString);
    EXPECT_EQ(copy.priority, 0u);
    EXPECT_EQ(copy.time, 0);
    EXPECT_EQ(copy.type, 0u);
    EXPECT_EQ(copy.code, 0u);
    EXPECT_EQ(copy.message, nullptr);
    EXPECT_EQ(copy.source, nullptr);
}

TEST(ThreadLocalStorage, OutOfRangeSlotsGiveNull)
{
    // Text slots run from 0 to 21, so 22 is the first one past the end. An index outside the range
    // gives null for each kind of slot instead of touching a neighbouring one.
    EXPECT_EQ(s_threadLocalStorage.GetString(22), nullptr);
    EXPECT_EQ(s_threadLocalStorage.GetString(-1), nullptr);
    EXPECT_EQ(s_threadLocalStorage.GetConnectionParams(1), nullptr);
    EXPECT_EQ(s_threadLocalStorage.GetDeviceArrayPtr(2), nullptr);
    EXPECT_EQ(s_threadLocalStorage.GetCallbackInfo(3), nullptr);
    EXPECT_EQ(s_threadLocalStorage.GetChannelsGroupArrayPtr(1), nullptr);
    EXPECT_EQ(s_threadLocalStorage.GetByteArrayPtr(2), nullptr);
}

TEST(ThreadLocalStorage, ASetIsFreedWhenItsThreadEnds)
{
    // Gives this thread its own set before counting, so that set is part of both counts and only
    // the short-lived threads could make a difference.
    s_threadLocalStorage.GetString(0);
    const int before = s_threadLocalStorage.GetAttachedCount();
    // Each thread is joined before the next one starts, so its set must be gone by then. A set
    // that was left behind would raise the count by one per round, up to eight. The 1000
    // characters make the text allocate memory of its own, which has to be released with the set.
    for (int i = 0; i < 8; ++i)
        std::thread([] { s_threadLocalStorage.GetString(0)->assign(1000, 'x'); }).join();
    EXPECT_EQ(s_threadLocalStorage.GetAttachedCount(), before);
}

TEST(ThreadLocalStorage, TwoThreadsInterleavingKeepTheirOwnTexts)
{
    CFakeController first("PELK4");
    CFakeController second("DRAV2");
    first.m_serial = "A-100";
    second.m_serial = "B-200";
    // Turn 0 lets the first thread fetch its texts, turn 1 lets the second call the same
    // functions, and turn 2 lets the first read its old pointers again.
    CTurns turns;
    const char* firstModel = nullptr;
    const char* firstSerial = nullptr;
    std::string firstModelLater, firstSerialLater, secondModelSeen;

    std::thread a([&] {
        turns.WaitFor(0);
        firstModel = kxlib_IKxController_GetControllerModel(&first);
        firstSerial = kxlib_IKxController_GetSerialNumber(&first);
        turns.Pass();
        turns.WaitFor(2);
        // Copied only now, after the other thread's calls. With one shared buffer this would read
        // DRAV2 instead of PELK4.
        firstModelLater = firstModel;
        firstSerialLater = firstSerial;
        turns.Pass();
    });
    std::thread b([&] {
        turns.WaitFor(1);
        const char* model = kxlib_IKxController_GetControllerModel(&second);
        // Fetched between getting the model and reading it, so the two texts of one thread must
        // not share a slot either.
        kxlib_IKxController_GetSerialNumber(&second);
        secondModelSeen = model;
        turns.Pass();
    });
    a.join();
    b.join();
    // Both threads have been joined, so these strings can be read without a lock.
    EXPECT_EQ(firstModelLater, "PELK4");
    EXPECT_EQ(firstSerialLater, "A-100");
    EXPECT_EQ(secondModelSeen, "DRAV2");
}

TEST(ThreadLocalStorage, ManyThreadsCallingAtOnceEachSeeTheirOwnResults)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    // Worker threads only count mismatches, and the single check follows after the joins. A bad
    // round therefore adds one to a number instead of printing thousands of messages.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Every thread has its own API object and controller, so the library's result storage
            // is what they share.
            CFakeLibAPI api;
            CFakeController controller("M" + std::to_string(t));
            // The list length differs per thread: thread 3 holds four copies of its controller, so
            // it expects a count of 4 and looks at handles[3], the last one.
            api.m_controllers.assign(static_cast<size_t>(t + 1), &controller);
            const void* expectHandle = static_cast<kxlib::IKxController*>(&controller);
            for (int r = 0; r < kRounds; ++r) {
                const unsigned int ip = (10u << 24) | (unsigned(t) << 8) | unsigned(r & 0xFF);
                const char* ipText = kxlib_IKxLibAPI_IPAddressToString(&api, ip);
                const char* model = kxlib_IKxController_GetControllerModel(&controller);
                void** handles = nullptr;
                int count = 0;
                kxlib_IKxLibAPI_GetAllControllers(&api, &handles, &count);
                const std::string expectIp =
                    "10.0." + std::to_string(t) + "." + std::to_string(r & 0xFF);
                // All results are compared after the last call, so the address text must survive
                // the two calls that followed it. The count is tested before handles[t] is read,
                // which keeps the index inside the array.
                if (expectIp != ipText || model != "M" + std::to_string(t) || count != t + 1
                    || handles[t] != expectHandle)
                    ++failures;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(ThreadLocalStorage, ResultsStayValidWhileOtherThreadsAttachAndEnd)
{
    CFakeLibAPI api;
    CFakeController one("ONE"), two("TWO"), three("THREE");
    api.m_controllers = {&one, &two, &three};

    void** handles = nullptr;
    int count = -1;
    kxlib_IKxLibAPI_GetAllControllers(&api, &handles, &count);
    const char* version = kxlib_IKxLibAPI_GetAPIVersion(&api);
    // Stops the test on a wrong count, because the handles are indexed up to 2 further down.
    ASSERT_EQ(count, 3);

    std::vector<std::thread> threads;
    for (int i = 0; i < 32; ++i)
        threads.emplace_back([&] {
            void** theirs = nullptr;
            int theirCount = 0;
            kxlib_IKxLibAPI_GetAllControllers(&api, &theirs, &theirCount);
            kxlib_IKxLibAPI_GetAPIVersion(&api);
        });
    // By now 32 other sets have been created and released, and some may have existed at the same
    // time.
    for (std::thread& t : threads)
        t.join();

    // These pointers were fetched before the other threads started and are read without calling
    // the library again, so the main thread's results must have stayed in place unchanged.
    EXPECT_EQ(handles[0], static_cast<kxlib::IKxController*>(&one));
    EXPECT_EQ(handles[2], static_cast<kxlib::IKxController*>(&three));
    EXPECT_STREQ(version, "2.2.2.0");
}
