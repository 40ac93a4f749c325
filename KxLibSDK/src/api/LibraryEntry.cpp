#include "api/LibraryEntry.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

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

} // namespace

void InitKxLibAPI()
{
    QMutexLocker lock(&LifetimeMutex());
    // One API object, one worker: a second call keeps the running one.
    if (s_api != nullptr)
        return;
    CKxLibAPI* api = new CKxLibAPI();
    s_api = api;
    api->StartAndWait();
}

IKxLibAPI* GetKxLibAPI()
{
    return s_api;
}

void ExitKxLibAPI()
{
    QMutexLocker lock(&LifetimeMutex());
    CKxLibAPI* api = s_api;
    if (api == nullptr)
        return;
    // From inside a callback the worker would wait for itself.
    if (QThread::currentThread() == api)
        return;

    api->StopAndWait();
    api->quit();
    if (!api->wait(3000)) {
        api->terminate();
        if (!api->wait(2000)) {
            // Destroying a running thread object aborts the process; leave
            // this one behind instead.
            s_api = nullptr;
            return;
        }
    }
    s_api = nullptr;
    delete api;
}

} // namespace kxlib
