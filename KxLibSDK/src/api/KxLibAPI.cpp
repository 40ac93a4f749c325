#include "api/KxLibAPI.h"

#include <QMetaType>
#include <QMutexLocker>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "api/KxLibAPIHandler.h"
#include "model/KxControllerBase.h"

namespace kxlib {

namespace {

// QCoreApplication keeps a reference to its argument count, so the count
// must outlive every application object the API creates.
int s_applicationArgc = 0;
char* s_applicationArgv[] = {nullptr};

const char kSupportedControllers[] = "KX1,KX6,PELKX,DRAVX,PELK4,DRAV1,DRAV2,DRAV4,ZAFT-QEM";
const char kApiVersion[] = "2.2.2.0";

// The exchange that ends a search's check of a connected controller: tries,
// and seconds per try. Its answer does not matter.
const int kPresenceEndTries = 3;
const double kPresenceEndTryTime = 0.1;

// Reads one decimal number the way "%d" does: leading white space, an
// optional sign, then at least one digit. Overlong numbers wrap instead of
// overflowing. Returns false when no number starts at `pos`.
bool ReadDecimal(const std::string& text, size_t& pos, unsigned int& value)
{
    size_t i = pos;
    while (i < text.size()
           && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'
               || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    unsigned int result = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        result = result * 10u + static_cast<unsigned int>(text[i] - '0');
        ++i;
    }
    value = negative ? 0u - result : result;
    pos = i;
    return true;
}

} // namespace

CKxLibAPI::CKxLibAPI()
{
    // Queued requests carry these types; they must be known before the first
    // emission, or Qt drops the request and the caller would wait forever.
    RegisterMetaTypes();
    if (QCoreApplication::instance() == nullptr)
        m_application = new QCoreApplication(s_applicationArgc, s_applicationArgv);
}

CKxLibAPI::~CKxLibAPI()
{
    // The worker normally released everything when its event loop ended;
    // this covers an object whose worker never ran.
    CleanUpWorker();
    delete m_application;
    m_application = nullptr;
}

void CKxLibAPI::RegisterMetaTypes()
{
    qRegisterMetaType<quint16>("UINT16");
    qRegisterMetaType<quint32>("UINT32");
    qRegisterMetaType<kxlib::CKxControllerBase*>("CKxControllerBase*");
    qRegisterMetaType<kxlib::CKxControllerBase*>("kxlib::CKxControllerBase*");
    qRegisterMetaType<Transaction>("Transaction");
    qRegisterMetaType<QElapsedTimer*>("QElapsedTimer*");
    qRegisterMetaType<kxlib::ICallbackEvent*>("ICallbackEvent*");
    qRegisterMetaType<kxlib::ICallbackEvent*>("kxlib::ICallbackEvent*");
}

// ---------------------------------------------------------------------------
// Time budgets

double CKxLibAPI::GetWaitTime(const QElapsedTimer* start, double maxWait)
{
    // A budget without a valid start has nothing left, so that no loop
    // driven by it can run forever.
    if (start == nullptr || !start->isValid())
        return 0.0;
    const double remaining = maxWait - static_cast<double>(start->elapsed()) / 1000.0;
    if (!(remaining > 0.0))
        return 0.0;
    return remaining;
}

void CKxLibAPI::sleep(double seconds)
{
    if (!(seconds > 0.0))
        return;
    const double ms = std::trunc(seconds * 1000.0);
    if (ms < 1.0)
        return;
    // More than a day is no sensible wait; cap it rather than overflow.
    QThread::msleep(ms > 86400000.0 ? 86400000UL : static_cast<unsigned long>(ms));
}

// ---------------------------------------------------------------------------
// Start and stop of the worker

void CKxLibAPI::StartAndWait()
{
    if (isRunning() || QThread::currentThread() == this)
        return;
    RegisterMetaTypes();
    QMutexLocker lock(&m_syncMutex);
    const unsigned long long seq = m_syncSeq;
    start(QThread::TimeCriticalPriority);
    // The worker wakes us once its event loop is about to run; should the
    // thread end before that, stop waiting too.
    while (m_syncSeq == seq && !isFinished())
        m_syncCondition.wait(&m_syncMutex, 100);
}

void CKxLibAPI::StopAndWait()
{
    PostSync([this]() { emit signalStop(); });
}

bool CKxLibAPI::PostSync(const std::function<void()>& emitRequest)
{
    // On the worker the signal would run directly while we hold m_syncMutex;
    // without a worker nobody would ever answer.
    if (QThread::currentThread() == this || !isRunning())
        return false;
    QMutexLocker lock(&m_syncMutex);
    const unsigned long long seq = m_syncSeq;
    emitRequest();
    while (m_syncSeq == seq) {
        // The worker may end without serving the request (a host quitting
        // the thread meanwhile); check now and then instead of hanging.
        if (!m_syncCondition.wait(&m_syncMutex, 250) && isFinished())
            return m_syncSeq != seq;
    }
    return true;
}

void CKxLibAPI::WakeSync()
{
    QMutexLocker lock(&m_syncMutex);
    ++m_syncSeq;
    m_syncCondition.wakeAll();
}

void CKxLibAPI::run()
{
    RegisterMetaTypes();
    setPriority(QThread::TimeCriticalPriority);

    m_processTimer = new QTimer();
    m_handler = new CKxLibAPIHandler(this);
    m_callback = nullptr;

    connect(this, &CKxLibAPI::signalFindControllers, m_handler,
            &CKxLibAPIHandler::OnFindControllers);
    connect(this, &CKxLibAPI::signalFindControllersOnIp, m_handler,
            &CKxLibAPIHandler::OnFindControllersOnIp);
    connect(this, &CKxLibAPI::signalChangeConnectionParams, m_handler,
            &CKxLibAPIHandler::OnChangeConnectionParams);
    connect(this, &CKxLibAPI::signalConnect, m_handler, &CKxLibAPIHandler::OnConnectController);
    connect(this, &CKxLibAPI::signalDisconnect, m_handler,
            &CKxLibAPIHandler::OnDisconnectController);
    connect(this, &CKxLibAPI::signalIsConnected, m_handler, &CKxLibAPIHandler::OnIsConnected);
    connect(this, &CKxLibAPI::signalBeginTransaction, m_handler,
            &CKxLibAPIHandler::OnBeginTransaction);
    connect(this, &CKxLibAPI::signalWaitForTransaction, m_handler,
            &CKxLibAPIHandler::OnWaitForTransaction);
    connect(this, &CKxLibAPI::signalAbortTransaction, m_handler,
            &CKxLibAPIHandler::OnAbortTransaction);
    connect(this, &CKxLibAPI::signalSendSoftwareTrigger, m_handler,
            &CKxLibAPIHandler::OnSendSoftwareTrigger);
    connect(this, &CKxLibAPI::signalStop, m_handler, &CKxLibAPIHandler::OnStop);
    connect(this, &CKxLibAPI::signalRegisterCallback, m_handler,
            &CKxLibAPIHandler::OnRegisterCallback);
    connect(this, &CKxLibAPI::signalUnregisterCallback, m_handler,
            &CKxLibAPIHandler::OnUnregisterCallback);
    connect(m_processTimer, &QTimer::timeout, m_handler, &CKxLibAPIHandler::OnProcessTimer);

    m_processTimer->start(50);

    WakeSync();
    exec();

    m_processTimer->stop();
    disconnect(this, nullptr, m_handler, nullptr);
    disconnect(m_processTimer, nullptr, m_handler, nullptr);
    CleanUpWorker();
}

void CKxLibAPI::CleanUpWorker()
{
    delete m_processTimer;
    m_processTimer = nullptr;
    delete m_handler;
    m_handler = nullptr;
    // The list is copied first: a controller's destructor must not find
    // itself in a list that is being taken apart.
    std::vector<IKxController*> controllers;
    controllers.swap(m_controllers);
    for (IKxController* controller : controllers)
        delete controller;
    std::vector<IKxController*> removed;
    removed.swap(m_removedControllers);
    for (IKxController* controller : removed)
        delete controller;
    m_callback = nullptr;
}

// ---------------------------------------------------------------------------
// Blocking requests (caller side)

ApiOperationStatus
CKxLibAPI::PostRequest(const std::function<void(QElapsedTimer*, double)>& emitRequest,
                       bool* connected)
{
    if (connected != nullptr)
        *connected = false;
    // Issued on the worker itself (from a callback), the request would run
    // directly while the completion lock is held: refuse it at once.
    if (QThread::currentThread() == this || !isRunning())
        return AOS_FAILED;

    {
        QMutexLocker turnLock(&m_turnMutex);
        const unsigned long long turn = m_nextTurn++;
        while (turn != m_servingTurn)
            m_turnCondition.wait(&m_turnMutex);
    }
    struct TurnEnd
    {
        CKxLibAPI* api;
        ~TurnEnd()
        {
            QMutexLocker turnLock(&api->m_turnMutex);
            ++api->m_servingTurn;
            api->m_turnCondition.wakeAll();
        }
    } turnEnd{this};

    QMutexLocker operationLock(&m_operationMutex);
    QMutexLocker completionLock(&m_completionMutex);
    m_operationStart.start();
    double maxWait = GetOperationTimeout();
    if (maxWait == 0.0)
        maxWait = m_fallbackTimeout;
    const unsigned long long seq = m_completionSeq;
    m_operationStatus = AOS_FAILED;
    m_operationConnected = false;
    emitRequest(&m_operationStart, maxWait);
    while (m_completionSeq == seq) {
        // A worker that ended without answering would leave us here for
        // good; look at it now and then.
        if (!m_completionCondition.wait(&m_completionMutex, 250) && isFinished()
            && m_completionSeq == seq)
            return AOS_FAILED;
    }
    // Still under the completion lock and before the turn passes on: what
    // the worker stored belongs to this request.
    if (connected != nullptr)
        *connected = m_operationConnected;
    return m_operationStatus;
}

bool CKxLibAPI::FindControllers(int connectionType, const std::string& models)
{
    const QString modelText = QString::fromStdString(models);
    return PostRequest([&](QElapsedTimer* start, double maxWait) {
               emit signalFindControllers(connectionType, modelText, start, maxWait);
           })
           == AOS_OK;
}

bool CKxLibAPI::FindControllersOnIp(const std::string& models, unsigned int minIp,
                                    unsigned int maxIp)
{
    const QString modelText = QString::fromStdString(models);
    return PostRequest([&](QElapsedTimer* start, double maxWait) {
               emit signalFindControllersOnIp(modelText, start, maxWait, minIp, maxIp);
           })
           == AOS_OK;
}

bool CKxLibAPI::ChangeConnectionParams(CKxControllerBase* controller)
{
    if (controller == nullptr)
        return false;
    return PostRequest([&](QElapsedTimer* start, double maxWait) {
               emit signalChangeConnectionParams(controller, start, maxWait);
           })
           == AOS_OK;
}

bool CKxLibAPI::Connect(CKxControllerBase* controller)
{
    if (controller == nullptr)
        return false;
    return PostRequest([&](QElapsedTimer* start, double maxWait) {
               emit signalConnect(controller, start, maxWait);
           })
           == AOS_OK;
}

void CKxLibAPI::Disconnect(CKxControllerBase* controller)
{
    if (controller == nullptr)
        return;
    PostRequest([&](QElapsedTimer* start, double maxWait) {
        emit signalDisconnect(controller, start, maxWait);
    });
}

bool CKxLibAPI::IsConnected(const CKxControllerBase* controller)
{
    if (controller == nullptr)
        return false;
    CKxControllerBase* target = const_cast<CKxControllerBase*>(controller);
    // The answer comes back with this request's own status, read before the
    // next thread's request can run.
    const auto emitRequest = [&](QElapsedTimer* start, double maxWait) {
        emit signalIsConnected(target, start, maxWait);
    };
    bool connected = false;
    if (PostRequest(emitRequest, &connected) != AOS_OK)
        return false;
    return connected;
}

bool CKxLibAPI::BeginTransaction(CKxControllerBase* controller, Transaction transaction)
{
    if (controller == nullptr || controller->GetTransaction() != TR_NONE
        || (controller->GetAvailableTransactionTypes() & static_cast<int>(transaction)) == 0)
        return false;
    return PostRequest([&](QElapsedTimer* start, double maxWait) {
               emit signalBeginTransaction(controller, transaction, start, maxWait);
           })
           == AOS_OK;
}

bool CKxLibAPI::WaitForTransaction(CKxControllerBase* controller)
{
    if (controller == nullptr || controller->GetTransaction() == TR_NONE)
        return false;
    return PostRequest([&](QElapsedTimer* start, double maxWait) {
               emit signalWaitForTransaction(controller, start, maxWait);
           })
           == AOS_OK;
}

void CKxLibAPI::AbortTransaction(CKxControllerBase* controller)
{
    if (controller == nullptr || controller->GetTransaction() == TR_NONE)
        return;
    // No budget: the abort is served whenever the worker gets to it.
    PostRequest([&](QElapsedTimer*, double) { emit signalAbortTransaction(controller); });
}

bool CKxLibAPI::SendSoftwareTrigger(CKxControllerBase* controller, int trigger)
{
    if (controller == nullptr || controller->GetTransaction() != TR_NONE)
        return false;
    return PostRequest([&](QElapsedTimer* start, double maxWait) {
               emit signalSendSoftwareTrigger(controller, trigger, start, maxWait);
           })
           == AOS_OK;
}

// ---------------------------------------------------------------------------
// Worker side

void CKxLibAPI::SignalOperationComplete(ApiOperationStatus status, bool connected)
{
    QMutexLocker lock(&m_completionMutex);
    m_operationStatus = status;
    m_operationConnected = connected;
    ++m_completionSeq;
    m_completionCondition.wakeAll();
}

ApiOperationStatus CKxLibAPI::GetOperationStatus() const
{
    return m_operationStatus;
}

bool CKxLibAPI::DoLogEventMessage(IKxController* controller, EM_PRIORITY priority, EM_TYPE type,
                                  unsigned int code, std::string message, std::string source)
{
    ICallbackEvent* callback = m_callback;
    if (callback == nullptr)
        return false;
    _EventMessage event;
    event.priority = priority;
    event.time = std::time(nullptr);
    event.type = type;
    event.code = code;
    event.message = std::move(message);
    event.source = std::move(source);
    callback->OnLog(controller, event);
    return true;
}

bool CKxLibAPI::DoDisconnectDeviceEvent(IKxController* controller)
{
    ICallbackEvent* callback = m_callback;
    if (callback == nullptr)
        return false;
    callback->OnDisconnect(controller);
    return true;
}

void CKxLibAPI::RemoveDisconnectedDevices()
{
    QElapsedTimer start;
    start.start();

    std::vector<IKxController*> kept;
    kept.reserve(m_controllers.size());
    for (IKxController* item : m_controllers) {
        CKxControllerBase* controller = dynamic_cast<CKxControllerBase*>(item);
        if (controller == nullptr) {
            kept.push_back(item);
            continue;
        }
        const double maxWait = controller->GetPresenceCheckTime();

        bool keep = false;
        if (controller->ComIsConnected(&start, maxWait)) {
            const std::string identity =
                controller->GetControllerModel() + controller->GetSerialNumber();
            bool started = false;
            if (controller->GetTransaction() == TR_NONE)
                started = controller->ComBeginTransaction(TR_READ_ALL, &start, maxWait);
            if (started
                && identity == controller->GetControllerModel() + controller->GetSerialNumber()) {
                controller->ComAbortTransaction();
                controller->ComSetState(CKxControllerBase::CS_IDLE);
                // The read may have opened a session on the device; its
                // family's closing exchange ends it.
                if (IConnection* connection = controller->GetCtrlConnection())
                    WaitForMsg(kPresenceEndTries, kPresenceEndTryTime, connection,
                               QString(controller->GetPresenceEndRequest()),
                               QString(controller->GetPresenceEndAnswer()));
                keep = true;
            }
        }
        if (keep) {
            kept.push_back(item);
        } else {
            controller->ComDisconnect(&start, maxWait);
            m_removedControllers.push_back(item);
        }
    }
    m_controllers.swap(kept);
}

// ---------------------------------------------------------------------------
// Callback registration

bool CKxLibAPI::RegisterCallback(ICallbackEvent* callback)
{
    return PostSync([&]() { emit signalRegisterCallback(callback); });
}

bool CKxLibAPI::UnregisterCallback(ICallbackEvent* callback)
{
    return PostSync([&]() { emit signalUnregisterCallback(callback); });
}

// ---------------------------------------------------------------------------
// Queries answered on the calling thread

std::string CKxLibAPI::GetSupportedControllers() const
{
    return kSupportedControllers;
}

IKxController* CKxLibAPI::CreateDummyController(const std::string&, const std::string&)
{
    return nullptr;
}

const std::vector<IKxController*>& CKxLibAPI::GetAllControllers() const
{
    return m_controllers;
}

IKxController* CKxLibAPI::GetControllerByUnique(const std::string& unique)
{
    for (IKxController* controller : m_controllers) {
        if (controller != nullptr && controller->GetUniqueAddress() == unique)
            return controller;
    }
    return nullptr;
}

std::vector<IKxController*> CKxLibAPI::GetControllers(int connectionType, const std::string& param)
{
    std::vector<IKxController*> result;
    for (IKxController* controller : m_controllers) {
        if (controller == nullptr || (controller->GetConnectionType() & connectionType) == 0)
            continue;
        if (!param.empty() && controller->GetConnectionParam(0) != param)
            continue;
        result.push_back(controller);
    }
    return result;
}

void CKxLibAPI::SetOperationTimeout(double seconds)
{
    m_operationTimeout.store(seconds);
}

double CKxLibAPI::GetOperationTimeout() const
{
    return m_operationTimeout.load();
}

std::string CKxLibAPI::IPAddressToString(unsigned int ip) const
{
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", (ip >> 24) & 0xFFu, (ip >> 16) & 0xFFu,
                  (ip >> 8) & 0xFFu, ip & 0xFFu);
    return text;
}

unsigned int CKxLibAPI::StringToIPAddress(const std::string& text) const
{
    // Empty parts count as 0: ".168.0." reads as "0.168.0.0", "10..0.1" as
    // "10.0.0.1". At most two inner gaps are filled.
    std::string repaired;
    if (!text.empty() && text.front() == '.')
        repaired = "0";
    repaired += text;
    if (!repaired.empty() && repaired.back() == '.')
        repaired += "0";
    size_t gap = repaired.find("..");
    if (gap != std::string::npos) {
        repaired.insert(gap + 1, "0");
        gap = repaired.find("..", gap + 1);
        if (gap != std::string::npos)
            repaired.insert(gap + 1, "0");
    }

    // Four numbers, each followed by one separator of any kind; what cannot
    // be read counts as 0.
    unsigned int parts[4] = {0, 0, 0, 0};
    size_t pos = 0;
    for (unsigned int& part : parts) {
        if (!ReadDecimal(repaired, pos, part))
            break;
        if (pos >= repaired.size())
            break;
        ++pos;
    }
    return (parts[0] << 24) | ((parts[1] & 0xFFu) << 16) | ((parts[2] & 0xFFu) << 8)
           | (parts[3] & 0xFFu);
}

std::string CKxLibAPI::MACAddressToString(unsigned long long mac) const
{
    char text[18];
    std::snprintf(text, sizeof(text), "%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X",
                  static_cast<unsigned int>((mac >> 40) & 0xFFu),
                  static_cast<unsigned int>((mac >> 32) & 0xFFu),
                  static_cast<unsigned int>((mac >> 24) & 0xFFu),
                  static_cast<unsigned int>((mac >> 16) & 0xFFu),
                  static_cast<unsigned int>((mac >> 8) & 0xFFu),
                  static_cast<unsigned int>(mac & 0xFFu));
    return text;
}

std::string CKxLibAPI::GetAPIVersion() const
{
    return kApiVersion;
}

} // namespace kxlib

#include "moc_KxLibAPI.cpp"
