#include "api/LibraryEntry.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>

#include "api/KxLibAPI.h"

namespace kxlib {

CKxLibAPI* s_api = nullptr;

namespace {

// Serialises creation and destruction of the API object between host threads.
QMutex& LifetimeMutex()
{
    static QMutex mutex;
    return mutex;
}

// The worker thread of s_api, readable without the lifetime lock: a host
// callback that calls Init or Exit on the worker must be turned away before
// it waits for a lock that a host thread holds while it waits for the worker.
std::atomic<QThread*> s_workerThread{nullptr};

bool OnWorkerThread()
{
    QThread* worker = s_workerThread.load();
    return worker != nullptr && QThread::currentThread() == worker;
}

} // namespace

void InitKxLibAPI()
{
    if (OnWorkerThread())
        return;
    QMutexLocker lock(&LifetimeMutex());
    // One API object, one worker: a second call keeps the running one.
    if (s_api != nullptr)
        return;
    CKxLibAPI* api = new CKxLibAPI();
    s_api = api;
    s_workerThread = api;
    api->StartAndWait();
}

IKxLibAPI* GetKxLibAPI()
{
    return s_api;
}

void ExitKxLibAPI()
{
    // From inside a callback the worker would wait for itself.
    if (OnWorkerThread())
        return;
    QMutexLocker lock(&LifetimeMutex());
    CKxLibAPI* api = s_api;
    if (api == nullptr)
        return;

    api->StopAndWait();
    api->quit();
    if (!api->wait(3000)) {
        api->terminate();
        if (!api->wait(2000)) {
            // Destroying a running thread object aborts the process; leave
            // this one behind instead.
            s_api = nullptr;
            s_workerThread = nullptr;
            return;
        }
    }
    s_api = nullptr;
    s_workerThread = nullptr;
    delete api;
}

} // namespace kxlib
