#ifndef KXTEST_TESTCONTROLLER_H
#define KXTEST_TESTCONTROLLER_H

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "model/KxControllerBase.h"

namespace kxlib {
class CKxLibAPI;
}

namespace kxtest {

// A controller without a device: every communication operation does what its
// script says (how long it takes, whether it succeeds) and counts its calls,
// so that the request channel of the API object can be tested on its own.
//
// The script is written by the test thread while no request runs and read on
// the worker; the counters are atomic.
class CTestController : public kxlib::CKxControllerBase
{
public:
    struct Script
    {
        std::string vendor = "Test";
        int availableTransactions = TR_READ_ALL | TR_READ_PARAMS | TR_WRITE_PARAMS;
        int availableRunningModes = RM_OFF | RM_CONTINUOUS | RM_SOFTWARE_TRIGGER;

        double connectSeconds = 0.0;
        bool connectResult = true;
        bool changeParamsResult = true;

        double beginSeconds = 0.0;
        bool beginResult = true;
        // Transactions whose begin replaces the serial number with this text
        // (a different device answering at the same address).
        std::string serialAfterBegin;

        // ComProcessTransaction reports completion on this call (1 = first).
        int processCallsToComplete = 1;
        double processSeconds = 0.0;
        double processIdleSeconds = 0.0;
        // The value a completed read "received"; ComWaitForTransaction
        // applies it as the user-defined name.
        std::string deviceName = "device-name";
        bool waitResult = true;

        double triggerSeconds = 0.0;
        bool triggerResult = true;

        // When set, ComIsConnected gives this answer to its n-th call
        // (counting from 0) instead of the connection state.
        std::function<bool(int call)> connectedAnswer;
    };

    explicit CTestController(kxlib::CKxLibAPI* api, const std::string& unique = "TEST-1");

    Script& script() { return m_script; }

    // Sets the connection kind and parameters without a connection object.
    void SetTestConnection(_ConnectionType type, const std::vector<std::string>& params,
                           bool connectable = true);
    void SetTestConnected(bool connected) { m_connected = connected; }
    void SetTestSerial(const std::string& serial) { SetSerialNumber(serial); }
    void SetTestModel(const std::string& model) { SetModelType(model); }

    // Calls per operation.
    std::atomic<int> connectCalls{0};
    std::atomic<int> disconnectCalls{0};
    std::atomic<int> changeParamsCalls{0};
    std::atomic<int> beginCalls{0};
    std::atomic<int> processCalls{0};
    std::atomic<int> processIdleCalls{0};
    std::atomic<int> waitCalls{0};
    std::atomic<int> abortCalls{0};
    std::atomic<int> triggerCalls{0};
    mutable std::atomic<int> isConnectedCalls{0};
    // Set when a communication operation ran on any thread but the worker.
    std::atomic<bool> ranOffWorker{false};
    // The budget the last timed request handed to the controller.
    std::atomic<double> lastMaxWait{-1.0};
    // Trigger calls in the order the worker served them, and whether two
    // ever overlapped.
    std::vector<int> servedTriggers() const;
    // The budget each served trigger call received, in the same order.
    std::vector<double> servedTriggerBudgets() const;
    std::atomic<int> triggersInFlight{0};
    std::atomic<bool> triggersOverlapped{false};

    // --- IKxController parts every family supplies ---
    std::string GetControllerVendor() const override { return m_script.vendor; }
    int GetAvailableRunningModes() const override { return m_script.availableRunningModes; }
    int GetAvailableTransactionTypes() const override { return m_script.availableTransactions; }

    // --- Scripted communication layer ---
    bool ComChangeConnectionParams(QElapsedTimer* start, double maxWait) override;
    bool ComConnect(QElapsedTimer* start, double maxWait) override;
    void ComDisconnect(QElapsedTimer* start, double maxWait) override;
    bool ComIsConnected(QElapsedTimer* start, double maxWait) const override;
    bool ComBeginTransaction(Transaction transaction, QElapsedTimer* start,
                             double maxWait) override;
    bool ComProcessTransaction(QElapsedTimer* start, double maxWait) override;
    bool ComProcessIdle(QElapsedTimer* start, double maxWait) override;
    bool ComWaitForTransaction(QElapsedTimer* start, double maxWait) override;
    void ComAbortTransaction() override;
    bool ComSendSoftwareTrigger(int trigger, QElapsedTimer* start, double maxWait) override;

private:
    void NoteThread() const;

    kxlib::CKxLibAPI* m_api;
    Script m_script;
    std::atomic<bool> m_connected{false};
    std::string m_received;
    mutable std::mutex m_servedMutex;
    std::vector<int> m_servedTriggers;
    std::vector<double> m_servedTriggerBudgets;
};

// Runs `fn` on the worker thread of `api` and returns when it has run.
void RunOnWorker(kxlib::CKxLibAPI* api, const std::function<void()>& fn);
// Queues `fn` to the worker thread of `api` and returns at once.
void PostToWorker(kxlib::CKxLibAPI* api, const std::function<void()>& fn);
// Creates a test controller on the worker and appends it to the API's list,
// where the worker owns it.
CTestController* AddTestController(kxlib::CKxLibAPI* api, const std::string& unique = "TEST-1",
                                   bool connected = false);
// Creates a test controller on the worker without listing it, so that the
// process timer never calls it: only requests for it reach its operations.
// The caller destroys it with DestroyOnWorker.
CTestController* CreateUnlistedTestController(kxlib::CKxLibAPI* api, const std::string& unique);
void DestroyOnWorker(kxlib::CKxLibAPI* api, CTestController* controller);

} // namespace kxtest

#endif
