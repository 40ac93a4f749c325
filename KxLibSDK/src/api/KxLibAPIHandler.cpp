/*
 * Carries out host requests against the controllers and hands each result back to the thread
 * blocked on it. A timed slot typically weighs the connection, the controller's state and the rest
 * of the caller's budget, calls the controller's Com routines and then reports one status. A
 * transaction goes from CS_IDLE to CS_RUNNING when it begins, to CS_DONE when polling sees it
 * complete, and back to CS_IDLE through a wait, an abort or a lost link. The wait slot and the
 * periodic tick both advance a running transaction; they share the state without a lock because
 * both run on the worker thread.
 */
#include "api/KxLibAPIHandler.h"

#include "api/KxLibAPI.h"
#include "model/KxControllerBase.h"

namespace kxlib {

namespace {

const char kApiSource[] = "KxLibAPI";

// A remainder of exactly zero counts as used up, so a request that arrives with nothing left is
// answered with AOS_TIMEOUT instead of starting an exchange.
bool BudgetLeft(const QElapsedTimer* start, double maxWait)
{
    return CKxLibAPI::GetWaitTime(start, maxWait) > 0.0;
}

} // namespace

// Created without a parent because Qt requires parent and child to live in the same thread, and
// the API object does not live on its own worker. No parent will therefore delete the handler.
CKxLibAPIHandler::CKxLibAPIHandler(CKxLibAPI* api) : QObject(nullptr), m_api(api) {}

// AOS_OK only says that the search ran: the result of PreInternalFind is not passed on, so finding
// nothing is no failure here. The two zeros stand in for the address range, which this request
// does not carry.
void CKxLibAPIHandler::OnFindControllers(int connectionType, QString controllerModels,
                                         QElapsedTimer* startTime, double maxWaitTime)
{
    if (!BudgetLeft(startTime, maxWaitTime)) {
        m_api->SignalOperationComplete(AOS_TIMEOUT);
        return;
    }
    // Pruning comes first, so it judges only controllers known before this search and not those
    // the search is about to bring in.
    m_api->RemoveDisconnectedDevices();
    m_api->PreInternalFind(connectionType, controllerModels, startTime, maxWaitTime, 0, 0);
    m_api->SignalOperationComplete(AOS_OK);
}

// Takes no connection type from the caller; the search is fixed to CT_NETWORK_MASK, with the
// address bounds handed on unchanged.
void CKxLibAPIHandler::OnFindControllersOnIp(QString controllerModels, QElapsedTimer* startTime,
                                             double maxWaitTime, unsigned int minIp,
                                             unsigned int maxIp)
{
    if (!BudgetLeft(startTime, maxWaitTime)) {
        m_api->SignalOperationComplete(AOS_TIMEOUT);
        return;
    }
    m_api->RemoveDisconnectedDevices();
    m_api->PreInternalFind(CT_NETWORK_MASK, controllerModels, startTime, maxWaitTime, minIp, maxIp);
    m_api->SignalOperationComplete(AOS_OK);
}

// The connection check precedes the budget check, so a connected controller gives AOS_FAILED even
// when the time has run out as well.
void CKxLibAPIHandler::OnChangeConnectionParams(CKxControllerBase* controller,
                                                QElapsedTimer* startTime, double maxWaitTime)
{
    ApiOperationStatus status;
    if (controller->ComIsConnected(startTime, maxWaitTime))
        status = AOS_FAILED; // a connected controller is never reconfigured
    else if (BudgetLeft(startTime, maxWaitTime))
        status =
            controller->ComChangeConnectionParams(startTime, maxWaitTime) ? AOS_OK : AOS_FAILED;
    else
        status = AOS_TIMEOUT;
    m_api->SignalOperationComplete(status);
}

// An existing connection counts as success whatever is left of the budget, and it still logs the
// connected event. Only an unconnected controller can end in AOS_TIMEOUT.
void CKxLibAPIHandler::OnConnectController(CKxControllerBase* controller, QElapsedTimer* startTime,
                                           double maxWaitTime)
{
    ApiOperationStatus status;
    EM_TYPE type = EM_TYPE_INFO;
    const char* text = "Connected to device.";
    if (controller->ComIsConnected(startTime, maxWaitTime)) {
        status = AOS_OK;
    } else if (BudgetLeft(startTime, maxWaitTime)) {
        const bool connected = controller->ComConnect(startTime, maxWaitTime);
        // Set after success and failure alike: OnBeginTransaction accepts only CS_IDLE, so a state
        // left from an earlier link would block the new one.
        controller->ComSetState(CKxControllerBase::CS_IDLE);
        if (connected) {
            status = AOS_OK;
        } else {
            status = AOS_FAILED;
            type = EM_TYPE_ERROR;
            text = "Could not connect to device.";
        }
    } else {
        status = AOS_TIMEOUT;
        type = EM_TYPE_ERROR;
        text = "Could not connect to device. Operation timeout...";
    }
    // The caller is released first; the event follows on the worker.
    m_api->SignalOperationComplete(status);
    m_api->DoLogEventMessage(controller, EM_PRIORITY_DEFAULT, type, 0, text, kApiSource);
}

// A connected controller is taken down even when the budget is gone. With time left, an
// unconnected one takes the same path and also reports AOS_OK, so AOS_TIMEOUT needs both no link
// and no time.
void CKxLibAPIHandler::OnDisconnectController(CKxControllerBase* controller,
                                              QElapsedTimer* startTime, double maxWaitTime)
{
    if (controller->ComIsConnected(startTime, maxWaitTime) || BudgetLeft(startTime, maxWaitTime)) {
        controller->ComDisconnect(startTime, maxWaitTime);
        controller->ComSetState(CKxControllerBase::CS_IDLE);
        m_api->SignalOperationComplete(AOS_OK);
        m_api->DoLogEventMessage(controller, EM_PRIORITY_DEFAULT, EM_TYPE_INFO, 0,
                                 "Disconnected from device.", kApiSource);
        return;
    }
    m_api->SignalOperationComplete(AOS_TIMEOUT);
}

// Has no budget check of its own: even a late request gets AOS_OK, and the connection state is
// carried only by the second argument.
void CKxLibAPIHandler::OnIsConnected(CKxControllerBase* controller, QElapsedTimer* startTime,
                                     double maxWaitTime)
{
    // The answer travels back with this request's own status: kept anywhere
    // else, a later request of another thread could replace it first.
    m_api->SignalOperationComplete(AOS_OK, controller->ComIsConnected(startTime, maxWaitTime));
}

// Needs a live link and CS_IDLE. A transaction that is CS_DONE but not yet collected by a wait
// therefore still blocks the next one. Running out of budget before the start leaves the state as
// it was.
void CKxLibAPIHandler::OnBeginTransaction(CKxControllerBase* controller, Transaction transaction,
                                          QElapsedTimer* startTime, double maxWaitTime)
{
    ApiOperationStatus status;
    if (!controller->ComIsConnected(startTime, maxWaitTime)
        || controller->ComGetState() != CKxControllerBase::CS_IDLE) {
        status = AOS_FAILED;
    } else if (BudgetLeft(startTime, maxWaitTime)) {
        if (controller->ComBeginTransaction(transaction, startTime, maxWaitTime)) {
            // From here on the tick and the wait slot poll this transaction, since both act on
            // CS_RUNNING.
            controller->ComSetState(CKxControllerBase::CS_RUNNING);
            status = AOS_OK;
        } else {
            // A failed begin may have got part of the way, so it is aborted rather than left
            // pending.
            controller->ComAbortTransaction();
            controller->ComSetState(CKxControllerBase::CS_IDLE);
            status = AOS_FAILED;
        }
    } else {
        status = AOS_TIMEOUT;
    }
    m_api->SignalOperationComplete(status);
}

// Polls the transaction until it completes or the budget ends, then collects the result. CS_DONE
// is accepted at entry because the tick may have finished the polling before the host asked. Once
// past the state check, each path ends in CS_IDLE, so the next transaction can begin.
void CKxLibAPIHandler::OnWaitForTransaction(CKxControllerBase* controller, QElapsedTimer* startTime,
                                            double maxWaitTime)
{
    const CKxControllerBase::ComState state = controller->ComGetState();
    if (!controller->ComIsConnected(startTime, maxWaitTime)) {
        // The link went down under the transaction: it cannot complete any
        // more, and left pending it would refuse every later transaction.
        controller->ComAbortTransaction();
        controller->ComSetState(CKxControllerBase::CS_IDLE);
        m_api->SignalOperationComplete(AOS_FAILED);
        return;
    }
    if (state != CKxControllerBase::CS_RUNNING && state != CKxControllerBase::CS_DONE) {
        m_api->SignalOperationComplete(AOS_FAILED);
        return;
    }

    // A wait that arrives too late ends the transaction even when the
    // device has already answered.
    double remaining = CKxLibAPI::GetWaitTime(startTime, maxWaitTime);
    if (remaining <= 0.0) {
        controller->ComAbortTransaction();
        controller->ComSetState(CKxControllerBase::CS_IDLE);
        m_api->SignalOperationComplete(AOS_TIMEOUT);
        return;
    }

    // Polls with a 20 ms pause after each miss. With 0.05 s left and polls that take no time, it
    // polls at 0.05, 0.03 and 0.01 s remaining and stops once the remainder falls below zero.
    while (controller->ComGetState() == CKxControllerBase::CS_RUNNING && remaining > 0.0) {
        if (controller->ComProcessTransaction(startTime, maxWaitTime)) {
            controller->ComSetState(CKxControllerBase::CS_DONE);
        } else {
            CKxLibAPI::sleep(0.02);
            remaining = CKxLibAPI::GetWaitTime(startTime, maxWaitTime);
        }
    }

    ApiOperationStatus status;
    // The state, not the remainder, tells why the loop ended, so an answer seen by the last poll
    // still counts although the budget may have run out during it.
    if (controller->ComGetState() == CKxControllerBase::CS_DONE) {
        // Completion is not yet success: a false result here turns a finished exchange into
        // AOS_FAILED.
        const bool applied = controller->ComWaitForTransaction(startTime, maxWaitTime);
        controller->ComSetState(CKxControllerBase::CS_IDLE);
        status = applied ? AOS_OK : AOS_FAILED;
    } else {
        controller->ComAbortTransaction();
        controller->ComSetState(CKxControllerBase::CS_IDLE);
        status = AOS_TIMEOUT;
    }
    m_api->SignalOperationComplete(status);
}

// Needs neither a link nor a budget and reports AOS_OK in every state, so a host can always get
// the controller back to CS_IDLE.
void CKxLibAPIHandler::OnAbortTransaction(CKxControllerBase* controller)
{
    controller->ComAbortTransaction();
    controller->ComSetState(CKxControllerBase::CS_IDLE);
    m_api->SignalOperationComplete(AOS_OK);
}

// The order of the checks picks the status: an open transaction gives AOS_FAILED even without time
// left, and a missing link is looked at only while time remains. An uncollected CS_DONE counts as
// open too.
void CKxLibAPIHandler::OnSendSoftwareTrigger(CKxControllerBase* controller, int trigger,
                                             QElapsedTimer* startTime, double maxWaitTime)
{
    ApiOperationStatus status;
    if (controller->ComGetState() != CKxControllerBase::CS_IDLE)
        status = AOS_FAILED;
    else if (!BudgetLeft(startTime, maxWaitTime))
        status = AOS_TIMEOUT;
    else if (!controller->ComIsConnected(startTime, maxWaitTime))
        status = AOS_FAILED;
    else
        status = controller->ComSendSoftwareTrigger(trigger, startTime, maxWaitTime) ? AOS_OK
                                                                                     : AOS_FAILED;
    m_api->SignalOperationComplete(status);
}

// Answers through the sync hand-over and leaves the operation status alone, because the stopping
// thread does not wait for one.
void CKxLibAPIHandler::OnStop()
{
    m_api->WakeSync();
}

// The pointer is stored before the wake-up, so the callback is in place when the registering call
// returns. It replaces any earlier one.
void CKxLibAPIHandler::OnRegisterCallback(ICallbackEvent* callback)
{
    m_api->m_callback = callback;
    m_api->WakeSync();
}

// The comparison protects a newer registration: if A was replaced by B, unregistering A leaves B
// active.
void CKxLibAPIHandler::OnUnregisterCallback(ICallbackEvent* callback)
{
    if (m_api->m_callback == callback)
        m_api->m_callback = nullptr;
    // The caller waits in any case, also for a pointer that was never
    // registered.
    m_api->WakeSync();
}

// Keeps transactions moving between requests, gives controllers without one their idle work, and
// cleans up after lost links. No host thread waits for it, so it stores no status.
void CKxLibAPIHandler::OnProcessTimer()
{
    // All controllers share one 50 ms budget per tick.
    QElapsedTimer start;
    start.start();
    const double maxWait = 0.05;
    // Events raised below reach host code; iterate over a copy so that
    // nothing done there can invalidate the walk.
    const std::vector<IKxController*> controllers = m_api->m_controllers;
    for (IKxController* item : controllers) {
        // The Com routines belong to CKxControllerBase, not to the public interface, so entries of
        // another kind are skipped.
        CKxControllerBase* controller = dynamic_cast<CKxControllerBase*>(item);
        if (controller == nullptr)
            continue;
        if (controller->ComIsConnected(&start, maxWait)) {
            // Only marks completion. The result is collected by the host's wait, and until then
            // the state stays CS_DONE.
            if (controller->ComGetState() == CKxControllerBase::CS_RUNNING
                && controller->ComProcessTransaction(&start, maxWait))
                controller->ComSetState(CKxControllerBase::CS_DONE);
            // Idle traffic is held back while a transaction is set, so that it cannot mix with the
            // transaction's own exchange.
            if (controller->GetTransaction() == TR_NONE)
                controller->ComProcessIdle(&start, maxWait);
        }
        // Asked again because the exchanges above may have found the link dead. Controllers that
        // were never connected also pass here on each tick, so ComDisconnect has to tolerate
        // repeated calls.
        if (!controller->ComIsConnected(&start, maxWait)) {
            // A transaction the lost link broke off ends here; the host's
            // wait for it then fails instead of the controller refusing
            // every transaction after a reconnect.
            if (controller->GetTransaction() != TR_NONE)
                controller->ComAbortTransaction();
            controller->ComDisconnect(&start, maxWait);
            controller->ComSetState(CKxControllerBase::CS_IDLE);
        }
    }
}

} // namespace kxlib

#include "moc_KxLibAPIHandler.cpp"
