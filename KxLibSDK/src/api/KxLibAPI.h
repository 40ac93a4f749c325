#ifndef KXLIB_KXLIBAPI_H
#define KXLIB_KXLIBAPI_H

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "api/EventMessage.h"
#include "api/IKxLibAPI.h"
#include "kxlib.h"

namespace kxlib {

class CKxControllerBase;
class CKxLibAPIHandler;
struct ComFindItem;
struct DISCOVERY_PARAMS;
class CUdpSocket;
class IConnection;

enum ApiOperationStatus
{
    AOS_OK = 0,
    AOS_FAILED = 1,
    AOS_TIMEOUT = 2
};

// The library's one API object. Its thread body is the worker thread that
// performs every device exchange; host threads post requests to it and block
// until it stores an operation status.
class CKxLibAPI : public QThread, public IKxLibAPI
{
    Q_OBJECT
public:
    CKxLibAPI();
    ~CKxLibAPI() override;

    // Time budgets: a start on a monotonic clock plus a maximum wait.
    static double GetWaitTime(const QElapsedTimer* start, double maxWait);
    static void sleep(double seconds);

    // Exchange routines every protocol is built from (worker thread only).
    static bool ReadCmdFromIODevice(IConnection* connection, QString& line,
                                    const QString& terminators);
    static bool ReadCmdFromIODevice(IConnection* connection, QByteArray& frame);
    static bool WaitForMsg(int tries, double maxWait, IConnection* connection,
                           const QString& request, const QString& expected);
    static bool WaitForMsg(int tries, double maxWait, IConnection* connection,
                           const QByteArray& request, const QByteArray& expected);
    static bool WaitForMsgUdp(const QHostAddress& address, unsigned short port, int tries,
                              double maxWait, CUdpSocket* socket, const QString& request,
                              const QString& expected);
    static bool WaitForMsgUdp(const QHostAddress& address, unsigned short port, int tries,
                              double maxWait, CUdpSocket* socket, const QByteArray& request,
                              const QByteArray& expected);

    // IKxLibAPI
    std::string GetSupportedControllers() const override;
    bool FindControllers(int connectionType, const std::string& models) override;
    bool FindControllersOnIp(const std::string& models, unsigned int minIp,
                             unsigned int maxIp) override;
    IKxController* CreateDummyController(const std::string& model,
                                         const std::string& unique) override;
    const std::vector<IKxController*>& GetAllControllers() const override;
    IKxController* GetControllerByUnique(const std::string& unique) override;
    std::vector<IKxController*> GetControllers(int connectionType,
                                               const std::string& param) override;
    void SetOperationTimeout(double seconds) override;
    double GetOperationTimeout() const override;
    bool RegisterCallback(ICallbackEvent* callback) override;
    bool UnregisterCallback(ICallbackEvent* callback) override;
    std::string IPAddressToString(unsigned int ip) const override;
    unsigned int StringToIPAddress(const std::string& text) const override;
    std::string MACAddressToString(unsigned long long mac) const override;
    std::string GetAPIVersion() const override;

    // Requests forwarded by the controllers' public operations.
    bool ChangeConnectionParams(CKxControllerBase* controller);
    bool Connect(CKxControllerBase* controller);
    void Disconnect(CKxControllerBase* controller);
    bool IsConnected(const CKxControllerBase* controller);
    bool BeginTransaction(CKxControllerBase* controller, Transaction transaction);
    bool WaitForTransaction(CKxControllerBase* controller);
    void AbortTransaction(CKxControllerBase* controller);
    bool SendSoftwareTrigger(CKxControllerBase* controller, int trigger);

    void StartAndWait();
    void StopAndWait();

    // Worker side. `connected` is the answer of an IsConnected request; it
    // travels back to the waiting caller together with the status.
    void SignalOperationComplete(ApiOperationStatus status, bool connected = false);
    ApiOperationStatus GetOperationStatus() const;
    bool DoLogEventMessage(IKxController* controller, EM_PRIORITY priority, EM_TYPE type,
                           unsigned int code, std::string message, std::string source);
    bool DoDisconnectDeviceEvent(IKxController* controller);
    void RemoveDisconnectedDevices();
    bool PreInternalFind(int connectionType, const QString& models, QElapsedTimer* start,
                         double maxWait, unsigned int minIp, unsigned int maxIp);
    std::vector<IKxController*>& Controllers() { return m_controllers; }
    // Fills a binary-family controller found by discovery from its record
    // (defined with the binary family).
    void SetControllerParams(ComFindItem& item, DISCOVERY_PARAMS params, _ConnectionType type);
    ICallbackEvent* GetCallback() const { return m_callback; }

Q_SIGNALS:
    void signalFindControllers(int connectionType, QString controllerModels,
                               QElapsedTimer* startTime, double maxWaitTime);
    void signalFindControllersOnIp(QString controllerModels, QElapsedTimer* startTime,
                                   double maxWaitTime, unsigned int minIp, unsigned int maxIp);
    void signalChangeConnectionParams(kxlib::CKxControllerBase* controller,
                                      QElapsedTimer* startTime, double maxWaitTime);
    void signalConnect(kxlib::CKxControllerBase* controller, QElapsedTimer* startTime,
                       double maxWaitTime);
    void signalDisconnect(kxlib::CKxControllerBase* controller, QElapsedTimer* startTime,
                          double maxWaitTime);
    void signalIsConnected(kxlib::CKxControllerBase* controller, QElapsedTimer* startTime,
                           double maxWaitTime);
    void signalBeginTransaction(kxlib::CKxControllerBase* controller, Transaction transaction,
                                QElapsedTimer* startTime, double maxWaitTime);
    void signalWaitForTransaction(kxlib::CKxControllerBase* controller, QElapsedTimer* startTime,
                                  double maxWaitTime);
    void signalAbortTransaction(kxlib::CKxControllerBase* controller);
    void signalSendSoftwareTrigger(kxlib::CKxControllerBase* controller, int trigger,
                                   QElapsedTimer* startTime, double maxWaitTime);
    void signalStop();
    void signalRegisterCallback(kxlib::ICallbackEvent* callback);
    void signalUnregisterCallback(kxlib::ICallbackEvent* callback);

protected:
    void run() override;

private:
    friend class CKxLibAPIHandler;

    // Caller side of a blocking request: takes the operation and completion
    // locks, starts the budget, lets `emitRequest` post the signal and waits
    // until the worker stores a status. Refuses (AOS_FAILED) on the worker
    // thread itself and when no worker runs, where waiting could never end.
    // When `connected` is given, it receives the connection answer the worker
    // handed over with this request's status (false for a refused request),
    // read before the locks are released, so that no later request of
    // another thread can replace it.
    ApiOperationStatus PostRequest(const std::function<void(QElapsedTimer*, double)>& emitRequest,
                                   bool* connected = nullptr);
    // Caller side of a hand-over on m_syncMutex (callback registration, stop).
    bool PostSync(const std::function<void()>& emitRequest);
    // Worker side of a hand-over: wakes the waiter of PostSync/StartAndWait.
    void WakeSync();
    // Called at the end of the thread body.
    void CleanUpWorker();
    static void RegisterMetaTypes();

    std::vector<IKxController*> m_controllers;
    CKxLibAPIHandler* m_handler = nullptr;
    double m_fallbackTimeout = 3.0;
    // The worker's answer to the running request, guarded by
    // m_completionMutex: the status, and for IsConnected the connection state.
    ApiOperationStatus m_operationStatus = AOS_OK;
    bool m_operationConnected = false;
    QMutex m_operationMutex;
    // Requests take numbered turns in the order their threads asked:
    // QMutex alone does not hand over in arrival order, so under load one
    // host thread could be overtaken again and again.
    QMutex m_turnMutex;
    QWaitCondition m_turnCondition;
    unsigned long long m_nextTurn = 0;
    unsigned long long m_servingTurn = 0;
    QElapsedTimer m_operationStart;
    QMutex m_completionMutex;
    QWaitCondition m_completionCondition;
    QMutex m_syncMutex;
    QWaitCondition m_syncCondition;
    QTimer* m_processTimer = nullptr;
    // Set by any host thread at any time and read by every request as it
    // starts, so one atomic word rather than a plain double.
    std::atomic<double> m_operationTimeout{10.0};
    QCoreApplication* m_application = nullptr;
    ICallbackEvent* m_callback = nullptr;
    // Controllers pruned from m_controllers before a search. Host handles may
    // still point at them, so they live until the worker ends.
    std::vector<IKxController*> m_removedControllers;
    // Raised by every hand-over so that a waiter tells a real wake-up from a
    // spurious one.
    unsigned long long m_completionSeq = 0;
    unsigned long long m_syncSeq = 0;
};

} // namespace kxlib

#endif
