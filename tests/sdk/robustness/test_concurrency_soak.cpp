// Sustained concurrent use of the library: one host thread per controller
// writes and reads its controller and checks what comes back, while other
// host threads keep asking whether the controllers are connected and call the
// text and array functions of the C interface. Nothing may fail, hang, mix up
// another thread's texts or upset the sanitizers.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "SimulatedControllers.h"
#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "kxlib.h"

using namespace kxlib;

namespace {

const double kSoakSeconds = 12.0;
// A soak that has not ended by then is hung.
const double kWatchdogSeconds = 90.0;

// The C interface takes untyped pointers, so the cast to the interface has to come before the
// conversion to void*: a base class can sit at another address than the whole object. QueryLoop
// also compares these handles with the pointers the library returns.
void* Handle(CKxControllerBase* controller)
{
    return static_cast<IKxController*>(controller);
}

// Each thread fills a result of its own, so no lock is needed; the test reads them only after
// joining the threads.
struct ThreadResult
{
    int rounds = 0;
    std::vector<std::string> errors;

    void Fail(const std::string& what)
    {
        // Keeps the first ten messages, so a fault that repeats every round does not flood the
        // report.
        if (errors.size() < 10)
            errors.push_back(what);
    }
};

class ConcurrencySoak : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kxlib::InitKxLibAPI();
        api = kxlib::s_api;
        ASSERT_NE(api, nullptr);
        kxlib_IKxLibAPI_SetOperationTimeout(kxlib_GetKxLibAPI(), 2.0);
        StartSimulatedControllers(api, sims, ctrl);
        // A failed ASSERT inside the helper returns only from the helper; without this check the
        // loop below would go on with controllers that may still be null.
        if (HasFatalFailure())
            return;
        for (int d = 0; d < DEVICE_COUNT; ++d) {
            ASSERT_TRUE(kxlib_IKxController_Connect(Handle(ctrl[d]))) << kDeviceNames[d];
            // The texts are copied before any thread starts and are only read afterwards, so all
            // threads can compare against them without a lock.
            model[d] = kxlib_IKxController_GetControllerModel(Handle(ctrl[d]));
            unique[d] = kxlib_IKxController_GetUniqueAddress(Handle(ctrl[d]));
            ASSERT_FALSE(model[d].empty());
        }
    }

    void TearDown() override
    {
        // Runs after a failed SetUp too, hence the null check. The library is shut down first,
        // while the simulators its controllers talk to are still up.
        if (api)
            kxlib::ExitKxLibAPI();
        for (auto& sim : sims)
            sim.Stop();
    }

    // Writes a new current to output 0, reads everything back and compares.
    void TransactionLoop(int d, ThreadResult& result);
    // Connection state, texts and arrays of every controller.
    void QueryLoop(int seed, ThreadResult& result);

    CKxLibAPI* api = nullptr;
    kxtest::CSimulatorProcess sims[DEVICE_COUNT];
    CKxControllerBase* ctrl[DEVICE_COUNT] = {};
    std::string model[DEVICE_COUNT];
    std::string unique[DEVICE_COUNT];
    std::atomic<bool> stop{false};
};

void ConcurrencySoak::TransactionLoop(int d, ThreadResult& result)
{
    void* c = Handle(ctrl[d]);
    void* output = kxlib_IKxController_GetPhysOutput(c);
    void* current = kxlib_IKxPhysOutput_GetCurrentOutputParams(output, 0);
    const int channels = kxlib_IKxPhysOutput_GetCurrentOutputsCount(output);
    // The serial family keeps a current in 8-bit steps; the others to the mA.
    const double span = kxlib_IRangeValue_GetMax(current) - kxlib_IRangeValue_GetMin(current);
    // One 8-bit step is span / 255, widened by 1 % and a little for rounding: a span of 2.55 would
    // allow about 0.0101. The other families get 1 mA plus a small margin.
    const double tolerance = d == SERIAL ? span / 255.0 * 1.01 + 1e-6 : 0.0011;
    while (!stop.load()) {
        // Steps run from 0 to 6, so the current moves between the minimum and 30 % of the span;
        // round 8 gives step 1, which is 5 %. Neighbouring rounds therefore write different
        // values.
        const int step = result.rounds % 7;
        kxlib_IRangeValue_SetValue(current, kxlib_IRangeValue_GetMin(current) + span * step / 20.0);
        if (!kxlib_IKxController_BeginTransaction(c, TR_WRITE_PARAMS)
            || !kxlib_IKxController_WaitForTransaction(c)) {
            // The round counter is not advanced on a failure, so the same step is tried again, and
            // a thread that keeps failing also misses the minimum number of rounds checked at the
            // end.
            result.Fail("write failed in round " + std::to_string(result.rounds));
            continue;
        }
        // What went to the device, after the model's own checks.
        const double sent = kxlib_IRangeValue_GetValue(current);
        // Overwrites the model with the maximum, far from any value written above, so a read that
        // reports success without updating the current is caught.
        kxlib_IRangeValue_SetValue(current, kxlib_IRangeValue_GetMax(current));
        if (!kxlib_IKxController_BeginTransaction(c, TR_READ_ALL)
            || !kxlib_IKxController_WaitForTransaction(c)) {
            result.Fail("read-all failed in round " + std::to_string(result.rounds));
            continue;
        }
        const double back = kxlib_IRangeValue_GetValue(current);
        // Written as a negated comparison so that a NaN read back counts as a failure as well.
        if (!(std::fabs(back - sent) <= tolerance)) {
            char text[160];
            std::snprintf(text, sizeof(text), "round %d: wrote %.6f A, read back %.6f A",
                          result.rounds, sent, back);
            result.Fail(text);
        }
        if (kxlib_IKxPhysOutput_GetCurrentOutputsCount(output) != channels)
            result.Fail("the number of outputs changed");
        if (model[d] != kxlib_IKxController_GetControllerModel(c))
            result.Fail("model text changed");
        const double temperature = kxlib_IKxController_GetTemperature(c);
        if (!std::isfinite(temperature))
            result.Fail("temperature is not a number");
        ++result.rounds;
    }
}

void ConcurrencySoak::QueryLoop(int seed, ThreadResult& result)
{
    void* handle = kxlib_GetKxLibAPI();
    const unsigned int ip = 0x0A000001u + unsigned(seed);
    const std::string ipText = "10.0.0." + std::to_string(1 + seed);
    while (!stop.load()) {
        // Testing the stop flag here as well ends the thread after the current controller instead
        // of after the whole pass.
        for (int d = 0; d < DEVICE_COUNT && !stop.load(); ++d) {
            void* c = Handle(ctrl[d]);
            // Texts of this thread stay as they were while other threads
            // fetch the same texts of other controllers.
            const char* modelText = kxlib_IKxController_GetControllerModel(c);
            const char* uniqueText = kxlib_IKxController_GetUniqueAddress(c);
            const char* ipResult = kxlib_IKxLibAPI_IPAddressToString(handle, ip);
            if (!kxlib_IKxController_IsConnected(c))
                result.Fail(std::string(kDeviceNames[d]) + " reported not connected");
            const char* version = kxlib_IKxLibAPI_GetAPIVersion(handle);
            void** list = nullptr;
            // Starts at an impossible count, so a call that fills in nothing is reported. The list
            // is indexed below only once both count and pointer have passed, and its order must
            // match the Device values.
            int count = -1;
            kxlib_IKxLibAPI_GetAllControllers(handle, &list, &count);
            if (count != DEVICE_COUNT || list == nullptr)
                result.Fail("controller list of " + std::to_string(count));
            else if (list[d] != c)
                result.Fail("controller list out of order");
            if (kxlib_IKxLibAPI_GetControllerByUnique(handle, unique[d].c_str()) != c)
                result.Fail("controller not found by its unique address");
            // The pointers fetched at the top of the pass are compared only now, after several
            // other library calls, which gives the other threads time to disturb the texts.
            if (modelText == nullptr || model[d] != modelText)
                result.Fail("model text of another thread or controller");
            if (uniqueText == nullptr || unique[d] != uniqueText)
                result.Fail("unique address text of another thread or controller");
            if (ipResult == nullptr || ipText != ipResult)
                result.Fail(std::string("address text ") + (ipResult ? ipResult : "NULL"));
            if (version == nullptr || version[0] == '\0')
                result.Fail("empty version text");
            if (kxlib_IKxLibAPI_StringToIPAddress(handle, ipText.c_str()) != ip)
                result.Fail("address parse");
            // The answers change with the transactions running on the other threads, so these two
            // calls are made only for their concurrent access and not checked.
            kxlib_IKxController_GetTransaction(c);
            kxlib_IKxController_GetAvailableTransactionTypes(c);
        }
        ++result.rounds;
    }
}

TEST_F(ConcurrencySoak, ThreadsTransactAndQueryWithoutFailures)
{
    // A hang is a failure with a message, not a test run that never ends.
    std::atomic<bool> finished{false};
    // Aborts the whole process, because a hung thread could never be joined and the test could not
    // return. It looks at the clock every 50 ms.
    std::thread watchdog([&]() {
        QElapsedTimer timer;
        timer.start();
        while (!finished.load()) {
            if (timer.elapsed() > kWatchdogSeconds * 1000) {
                std::fprintf(stderr, "concurrency soak hung\n");
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    const int queryThreads = 3;
    // Sized in full before the first thread starts, since the threads hold references to elements
    // and a later reallocation would invalidate them. Controllers take entries 0 to 3, query
    // threads 4 to 6.
    std::vector<ThreadResult> results(DEVICE_COUNT + queryThreads);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the new thread may not have
    // read it yet.
    for (int d = 0; d < DEVICE_COUNT; ++d)
        threads.emplace_back([&, d]() { TransactionLoop(d, results[size_t(d)]); });
    for (int q = 0; q < queryThreads; ++q)
        threads.emplace_back([&, q]() { QueryLoop(q, results[size_t(DEVICE_COUNT + q)]); });

    std::this_thread::sleep_for(std::chrono::milliseconds(int(kSoakSeconds * 1000)));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    // Set only after every join, so the watchdog also covers a thread that never notices the stop
    // flag.
    finished = true;
    watchdog.join();

    for (size_t i = 0; i < results.size(); ++i) {
        // Entries after the controllers are numbered from zero again: index 5 becomes "query 1".
        const std::string who = i < size_t(DEVICE_COUNT)
                                    ? kDeviceNames[i]
                                    : "query " + std::to_string(i - DEVICE_COUNT);
        for (const std::string& error : results[i].errors)
            ADD_FAILURE() << who << ": " << error;
        // Every thread got its turn again and again.
        EXPECT_GE(results[i].rounds, 2) << who;
        std::printf("%s: %d rounds\n", who.c_str(), results[i].rounds);
    }
}

} // namespace
