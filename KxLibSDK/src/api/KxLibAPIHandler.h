/*
 * Declares the worker-side receiver for requests that host threads emit as signals. Timed slots
 * get the caller's running clock with a maximum wait, so time spent queued before the slot runs
 * already counts against the budget. The stop and callback slots wake a separate hand-over instead
 * of storing a status, and the timer slot answers nobody.
 */
#ifndef KXLIB_KXLIBAPIHANDLER_H
#define KXLIB_KXLIBAPIHANDLER_H

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "api/EventMessage.h"
#include "kxlib.h"

namespace kxlib {

class CKxControllerBase;
class CKxLibAPI;

// Lives on the worker thread and serves the API object's request signals.
// Every timed slot and OnAbortTransaction ends by storing exactly one
// operation status, which wakes the waiting caller.
class CKxLibAPIHandler : public QObject
{
    Q_OBJECT
public:
    explicit CKxLibAPIHandler(CKxLibAPI* api);

public Q_SLOTS:
    void OnFindControllers(int connectionType, QString controllerModels, QElapsedTimer* startTime,
                           double maxWaitTime);
    void OnFindControllersOnIp(QString controllerModels, QElapsedTimer* startTime,
                               double maxWaitTime, unsigned int minIp, unsigned int maxIp);
    // The kxlib:: prefix matches the spelling in the API object's signals; Qt's string-based
    // connections and queued argument types go by the written name.
    void OnChangeConnectionParams(kxlib::CKxControllerBase* controller, QElapsedTimer* startTime,
                                  double maxWaitTime);
    void OnConnectController(kxlib::CKxControllerBase* controller, QElapsedTimer* startTime,
                             double maxWaitTime);
    void OnDisconnectController(kxlib::CKxControllerBase* controller, QElapsedTimer* startTime,
                                double maxWaitTime);
    void OnIsConnected(kxlib::CKxControllerBase* controller, QElapsedTimer* startTime,
                       double maxWaitTime);
    void OnBeginTransaction(kxlib::CKxControllerBase* controller, Transaction transaction,
                            QElapsedTimer* startTime, double maxWaitTime);
    void OnWaitForTransaction(kxlib::CKxControllerBase* controller, QElapsedTimer* startTime,
                              double maxWaitTime);
    // Carries no clock, so an abort cannot be refused for lack of time.
    void OnAbortTransaction(kxlib::CKxControllerBase* controller);
    void OnSendSoftwareTrigger(kxlib::CKxControllerBase* controller, int trigger,
                               QElapsedTimer* startTime, double maxWaitTime);
    void OnStop();
    void OnRegisterCallback(kxlib::ICallbackEvent* callback);
    void OnUnregisterCallback(kxlib::ICallbackEvent* callback);
    void OnProcessTimer();

private:
    // Not owned. Every slot goes through it, so the API object must outlive the handler.
    CKxLibAPI* m_api;
};

} // namespace kxlib

#endif
