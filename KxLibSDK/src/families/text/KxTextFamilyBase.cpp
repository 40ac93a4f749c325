#include "families/text/KxTextFamilyBase.h"

#include <QHostAddress>

#include <algorithm>
#include <cstring>

#include "api/KxLibAPI.h"
#include "model/KxLightheadBase.h"
#include "signature/DIDLightheadFormat.h"
#include "signature/EepromSignature.h"
#include "udp/UdpSocket.h"

namespace kxlib {

namespace {

// Upper bound of a raw-send answer kept in memory; a device that keeps
// talking cannot make the library grow without limit.
constexpr int kMaxRawAnswer = 1 << 20;
// Lines read in one process call before the budget is consulted again; a
// device that floods lines cannot hold the worker beyond its budget.
constexpr int kLinesBeforeBudgetCheck = 256;
// What an exchange that did not complete left unread is dropped before the
// next one opens, up to its end line: until the line has been quiet this
// long, and never longer than the second limit (milliseconds).
constexpr qint64 kLeftOverQuietMs = 300;
constexpr qint64 kLeftOverMaxMs = 1500;

const char* const kStatusAnalogId = "Analog ID";

const QString& LineTerminators()
{
    static const QString terminators = QStringLiteral("\r");
    return terminators;
}

} // namespace

CKxTextFamilyBase::CKxTextFamilyBase(CKxLibAPI* api, IConnection* connection,
                                     const FamilyTraits& traits)
    : CKxControllerBase(api, connection), m_traits(traits)
{
    m_lightheadAutoDetectable = traits.lightheadAutoDetectable;
    m_presenceCheckTime = family::kPresenceCheckTime;
}

CKxTextFamilyBase::~CKxTextFamilyBase() = default;

bool CKxTextFamilyBase::IsReadKind(int transaction)
{
    switch (transaction) {
    case TR_READ_ALL:
    case TR_READ_PARAMS:
    case TR_READ_STATUS:
    case TR_READ_LIGHTHEAD:
    case TR_READ_TRIGGER_ACTIVE:
        return true;
    default:
        return false;
    }
}

void CKxTextFamilyBase::SizeImage(RawControllerData& raw) const
{
    raw.triggers.resize(m_triggerInputs.size());
    raw.channels.resize(m_loadChannels.size());
    raw.supplies.resize(m_supplyVoltages.size());
}

void CKxTextFamilyBase::ResetData(RawControllerData& raw) const
{
    textproto::ResetRawData(raw);
}

void CKxTextFamilyBase::Init()
{
    CKxControllerBase::Init();
    SizeImage(m_deviceImage);
    ResetData(m_deviceImage);
    m_shadowImage = m_deviceImage;
    m_triggerEdge = TE_POSITIVE;

    const double t = m_timeResolution;
    for (LoadChannels& channel : m_loadChannels) {
        channel.currentParams.SetRange(0.0, m_pulseMaxCurrent);
        channel.currentParams.SetValue(0.0);
    }
    for (TriggerInput& trigger : m_triggerInputs) {
        trigger.triggerMode = TM_ENABLED;
        trigger.triggerActive = TM_ENABLED;
        trigger.delayTime.SetRange(2 * t, 1e6 * t);
        trigger.delayTime.SetValue(2 * t);
        trigger.onTime.SetRange(1 * t, 1e6 * t);
        trigger.onTime.SetValue(1 * t);
        trigger.offTime.SetRange(200 * t, 1e6 * t);
        trigger.offTime.SetValue(200 * t);
    }
    for (SupplyVoltage& supply : m_supplyVoltages) {
        supply.voltageParams.SetRange(m_minVoltage, m_maxVoltage);
        supply.voltageParams.SetValue(m_minVoltage);
    }
}

void CKxTextFamilyBase::CheckParams()
{
    family::ClampOutputs(this, m_runMode, m_pulseMaxCurrent, m_continuousMaxCurrent, m_minVoltage,
                         m_maxVoltage);
    CKxControllerBase::CheckParams();
}

int CKxTextFamilyBase::GetAvailableTransactionTypes() const
{
    return family::TextFamilyTransactionTypes(IsTriggerActiveAvailable());
}

int CKxTextFamilyBase::GetAvailableRunningModes() const
{
    return family::TextFamilyRunningModes(IsTriggerActiveAvailable());
}

std::string CKxTextFamilyBase::GetControllerVendor() const
{
    return family::kControllerVendor;
}

void CKxTextFamilyBase::ProcessLogMessage(int type, int code, int value1, int value2)
{
    family::RaiseDeviceLogMessage(m_libApi, this, type, code, value1, value2, m_traits.logTable);
}

bool CKxTextFamilyBase::ComBeginTransaction(Transaction transaction, QElapsedTimer* start,
                                            double maxWait)
{
    int tries = family::ComputeTries(start, maxWait);
    CKxControllerBase::ComBeginTransaction(transaction, start, maxWait);

    const char* readRequest = nullptr;
    switch (transaction) {
    case TR_READ_ALL:
        readRequest = "RA\r";
        break;
    case TR_READ_PARAMS:
        readRequest = "RP\r";
        break;
    case TR_READ_STATUS:
        readRequest = "RT\r";
        break;
    case TR_READ_LIGHTHEAD:
        readRequest = "RL\r";
        break;
    case TR_READ_TRIGGER_ACTIVE:
        readRequest = "RN\r";
        break;
    case TR_WRITE_PARAMS:
    case TR_RAW_SEND:
    case TR_WRITE_TRIGGER_ACTIVE:
        break;
    default:
        // Kinds this family does not handle complete on the first process
        // call without any traffic.
        return true;
    }

    if (!m_connection)
        return false;
    if (m_owedEnd != kNothingOwed) {
        DrainLeftOver(start, maxWait);
        tries = family::ComputeTries(start, maxWait);
    }
    if (!CKxLibAPI::WaitForMsg(tries, family::kTryTime, m_connection, QStringLiteral("+\r"),
                               QStringLiteral("+")))
        return false;

    if (readRequest) {
        m_connection->ReadAll();
        m_readFailed = false;
        RestartRead();
        m_connection->Write(QByteArray(readRequest));
        m_owedEnd = OwnEnd();
        return true;
    }

    switch (transaction) {
    case TR_WRITE_PARAMS:
        CheckParams();
        RawFromPhysParams(m_shadowImage);
        m_deviceImage = m_shadowImage;
        m_connection->ReadAll();
        break;
    case TR_RAW_SEND:
        m_rawTx = (m_rawTxData && m_rawTxSize > 0)
                      ? QByteArray(reinterpret_cast<const char*>(m_rawTxData), m_rawTxSize)
                      : QByteArray();
        m_rawExpected =
            (m_rawExpectedData && m_rawExpectedSize > 0)
                ? QByteArray(reinterpret_cast<const char*>(m_rawExpectedData), m_rawExpectedSize)
                : QByteArray();
        m_rawRx.clear();
        m_connection->ReadAll();
        break;
    case TR_WRITE_TRIGGER_ACTIVE: {
        // The asked-for states are what is sent; the device image takes them
        // only when the device confirms the write, so a write that fails or
        // is aborted leaves the states the device last confirmed there (and
        // the next read puts those into the model).
        CheckParams();
        SizeImage(m_shadowImage);
        SizeImage(m_deviceImage);
        for (size_t i = 0; i < m_triggerInputs.size(); ++i)
            m_shadowImage.triggers[i].active =
                m_triggerInputs[i].triggerActive == TM_ENABLED ? 1 : 0;
        m_connection->ReadAll();
        break;
    }
    default:
        break;
    }
    return true;
}

bool CKxTextFamilyBase::ComProcessTransaction(QElapsedTimer* start, double maxWait)
{
    CKxControllerBase::ComProcessTransaction(start, maxWait);
    const int tries = family::ComputeTries(start, maxWait);
    const int transaction = GetTransaction();

    if (IsReadKind(transaction)) {
        if (!m_connection)
            return true;
        return ReadLoop(start, maxWait, false) ? (CloseBracket(tries), true) : false;
    }

    switch (transaction) {
    case TR_WRITE_PARAMS:
        if (!m_connection)
            return true;
        if (m_processCallCount == 1) {
            const QList<QByteArray> writes = textproto::FormatWriteSequence(
                m_deviceImage, m_timeResolution, m_currentResolution);
            for (const QByteArray& item : writes)
                m_connection->Write(item);
            m_owedEnd = 'S';
            return false;
        }
        return ReadLoop(start, maxWait, true) ? (CloseBracket(tries), true) : false;

    case TR_WRITE_TRIGGER_ACTIVE:
        if (!m_connection)
            return true;
        if (m_processCallCount == 1) {
            for (const QByteArray& item : textproto::FormatTriggerActiveLines(m_shadowImage))
                m_connection->Write(item);
            m_owedEnd = 'N';
            return false;
        }
        if (!ReadLoop(start, maxWait, true))
            return false;
        ConfirmTriggerActive();
        CloseBracket(tries);
        return true;

    case TR_RAW_SEND: {
        if (!m_connection)
            return true;
        if (m_processCallCount == 1) {
            if (!m_rawTx.isEmpty())
                m_connection->Write(m_rawTx);
            m_owedEnd = kUnknownEnd;
            return false;
        }
        // Lets a socket take in what has already arrived; the wait slot
        // polls without returning to the event loop.
        if (m_connection->BytesAvailable() == 0)
            m_connection->WaitForReadyRead(0.0);
        const QByteArray pending = m_connection->ReadAll();
        const int room = kMaxRawAnswer - m_rawRx.size();
        if (room > 0)
            m_rawRx.append(pending.left(room));
        if (!m_rawExpected.isEmpty() && !m_rawRx.contains(m_rawExpected))
            return false;
        if (!CKxLibAPI::WaitForMsg(tries, family::kTryTime, m_connection, QStringLiteral("-\r"),
                                   QStringLiteral("-")))
            return false;
        m_connection->ReadAll();
        m_owedEnd = kNothingOwed;
        return true;
    }

    default:
        return true;
    }
}

void CKxTextFamilyBase::BeginReadImage(int transaction)
{
    // The answer is collected apart from the device image: a read that is
    // aborted or fails leaves the image of the last completed exchange, so
    // the next read of a few lines does not turn the rest into the read-all's
    // power-on defaults.
    m_readImage = m_deviceImage;
    SizeImage(m_readImage);
    if (transaction == TR_READ_ALL)
        ResetData(m_readImage);
}

void CKxTextFamilyBase::RestartRead()
{
    BeginReadImage(GetTransaction());
    m_readArrived.clear();
    m_readDamaged = false;
    m_readLightheadPart = false;
}

const char* CKxTextFamilyBase::ReadGroups() const
{
    switch (GetTransaction()) {
    case TR_READ_ALL:
        return "PTL";
    case TR_READ_PARAMS:
        return "P";
    case TR_READ_STATUS:
        return "T";
    case TR_READ_LIGHTHEAD:
        return "L";
    case TR_READ_TRIGGER_ACTIVE:
        return "N";
    default:
        return "";
    }
}

bool CKxTextFamilyBase::RequiredLinesArrived(const char* groups) const
{
    const auto arrived = [this](char group, char item, int index) {
        return m_readArrived.count(std::make_tuple(group, item, index)) != 0;
    };
    const auto all = [&](char group, const char* items, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            for (const char* item = items; *item; ++item) {
                if (!arrived(group, *item, static_cast<int>(i)))
                    return false;
            }
        }
        return true;
    };
    const size_t triggers = m_readImage.triggers.size();
    const size_t channels = m_readImage.channels.size();
    const size_t supplies = m_readImage.supplies.size();
    for (const char* group = groups; *group; ++group) {
        bool complete = true;
        switch (*group) {
        case 'P':
            complete = arrived('P', 'E', -1) && arrived('P', 'M', -1) && all('P', "TN", triggers)
                       && all('P', "O", supplies) && all('P', "CI", channels);
            break;
        case 'T':
            complete = arrived('T', 'E', -1) && arrived('T', 'H', -1) && arrived('T', 'I', -1)
                       && arrived('T', 'L', -1) && all('T', "CV", channels)
                       && all('T', "O", supplies) && all('T', "R", triggers);
            break;
        case 'L':
            // The analog id is optional, and pages that did not all arrive
            // drop the signature at "L!".
            complete = arrived('L', 'S', -1);
            break;
        case 'N':
            complete = all('N', "N", triggers);
            break;
        default:
            break;
        }
        if (!complete)
            return false;
    }
    return true;
}

bool CKxTextFamilyBase::TakeReadLine(const QString& line)
{
    const char* groups = ReadGroups();
    textproto::ParseOptions options;
    options.markAnalogIdValid = m_traits.markAnalogIdValid;
    options.groups = groups;
    const textproto::ReplyResult r = textproto::ParseReplyLine(line, &m_readImage, options);
    switch (r.kind) {
    case textproto::RK_LOG:
        ProcessLogMessage(r.logType, r.logCode, r.logValue1, r.logValue2);
        return false;
    case textproto::RK_APPLIED:
        m_readArrived.insert(std::make_tuple(r.group, r.item, r.index));
        return false;
    case textproto::RK_MALFORMED:
        // Line noise spares no group; a damaged line of another group (a
        // log record included) carries nothing this read takes.
        if (r.group == 0 || std::strchr(groups, r.group))
            m_readDamaged = true;
        return false;
    case textproto::RK_END:
        break;
    default:
        return false;
    }

    const bool readAll = GetTransaction() == TR_READ_ALL;
    if (r.group != OwnEnd()) {
        // The end of an answer left over from an earlier exchange: what came
        // before it was no part of this read's answer.
        RestartRead();
        return false;
    }
    if (m_readDamaged) {
        m_readFailed = true;
        return true;
    }
    if (!RequiredLinesArrived(m_readLightheadPart ? "L" : groups)) {
        // The tail of an earlier answer; this read's own answer is still to
        // come.
        RestartRead();
        return false;
    }
    if (readAll && !m_readLightheadPart && LightheadChanged()) {
        m_connection->Write(QByteArray("RL\r"));
        m_owedEnd = 'L';
        m_readLightheadPart = true;
        m_readArrived.clear();
        return false;
    }
    return true;
}

bool CKxTextFamilyBase::ReadLoop(QElapsedTimer* start, double maxWait, bool writeKind)
{
    const int transaction = GetTransaction();
    // A write only listens for its end line and for log records.
    const char writeEnd = transaction == TR_WRITE_PARAMS ? 'S' : 'N';

    bool complete = false;
    int lines = 0;
    for (;;) {
        QString line;
        if (CKxLibAPI::ReadCmdFromIODevice(m_connection, line, LineTerminators())) {
            if (!writeKind && !complete) {
                complete = TakeReadLine(line);
            } else {
                // Once the exchange is complete, what still comes is only
                // looked at for log records.
                const textproto::ReplyResult r = textproto::ParseReplyLine(line, nullptr);
                if (r.kind == textproto::RK_LOG)
                    ProcessLogMessage(r.logType, r.logCode, r.logValue1, r.logValue2);
                else if (writeKind && r.kind == textproto::RK_END && r.group == writeEnd)
                    complete = true;
            }
            if (++lines >= kLinesBeforeBudgetCheck) {
                lines = 0;
                if (CKxLibAPI::GetWaitTime(start, maxWait) <= 0.0)
                    return complete;
            }
            continue;
        }
        if (complete)
            return true;
        if (!family::PollPause(start, maxWait))
            return false;
    }
}

void CKxTextFamilyBase::ConfirmTriggerActive()
{
    const size_t triggers = std::min(m_deviceImage.triggers.size(), m_shadowImage.triggers.size());
    for (size_t i = 0; i < triggers; ++i)
        m_deviceImage.triggers[i].active = m_shadowImage.triggers[i].active;
}

char CKxTextFamilyBase::OwnEnd() const
{
    if (GetTransaction() == TR_READ_ALL)
        return m_readLightheadPart ? 'L' : 'A';
    return ReadGroups()[0];
}

void CKxTextFamilyBase::DrainLeftOver(QElapsedTimer* start, double maxWait)
{
    // The device answers its requests in order, so what an exchange that did
    // not complete still has coming ends with that exchange's end line. Read
    // up to it, or until the line falls quiet, and drop it: otherwise it
    // would complete the next exchange that ends the same way, with an
    // answer the device gave before. Log records in it are still reported.
    QElapsedTimer draining;
    draining.start();
    QElapsedTimer quiet;
    quiet.start();
    const char owed = m_owedEnd;
    m_owedEnd = kNothingOwed;
    for (;;) {
        QString line;
        if (CKxLibAPI::ReadCmdFromIODevice(m_connection, line, LineTerminators())) {
            quiet.restart();
            const textproto::ReplyResult r = textproto::ParseReplyLine(line, nullptr);
            if (r.kind == textproto::RK_LOG)
                ProcessLogMessage(r.logType, r.logCode, r.logValue1, r.logValue2);
            else if (r.kind == textproto::RK_END && r.group == owed)
                return;
        } else if (quiet.elapsed() >= kLeftOverQuietMs) {
            return;
        } else {
            CKxLibAPI::sleep(family::kPollSleep);
        }
        if (draining.elapsed() >= kLeftOverMaxMs || CKxLibAPI::GetWaitTime(start, maxWait) <= 0.0)
            return;
    }
}

void CKxTextFamilyBase::CloseBracket(int tries)
{
    // Once the device has answered "-", nothing of this exchange is still
    // to come.
    m_owedEnd = kNothingOwed;
    if (CKxLibAPI::WaitForMsg(tries, family::kTryTime, m_connection, QStringLiteral("-\r"),
                              QStringLiteral("-")))
        m_connection->ReadAll();
}

bool CKxTextFamilyBase::LightheadChanged() const
{
    const CEepromSignature& signature = m_readImage.signature;
    if (signature.GetFamily() == 0)
        return false;
    if (m_signatures.empty() || !m_signatures.front())
        return true;
    return m_signatures.front()->GetId() != signature.GetId();
}

bool CKxTextFamilyBase::ComProcessIdle(QElapsedTimer* start, double maxWait)
{
    CKxControllerBase::ComProcessIdle(start, maxWait);
    return true;
}

bool CKxTextFamilyBase::ComWaitForTransaction(QElapsedTimer* start, double maxWait)
{
    const int transaction = GetTransaction();
    if (IsReadKind(transaction)) {
        if (m_readFailed) {
            // The answer ended damaged: the image and the model stay as the
            // last completed exchange left them.
            m_readFailed = false;
            CKxControllerBase::ComWaitForTransaction(start, maxWait);
            return false;
        }
        // Only a completed read reaches here: its answer becomes the image
        // the next read starts from.
        m_deviceImage = m_readImage;
        m_shadowImage = m_deviceImage;
        PhysFromRawParams(m_shadowImage);
    } else if (transaction == TR_RAW_SEND && m_rawRxBuffer && m_rawRxCapacity > 0) {
        const int count = std::min(m_rawRxCapacity, m_rawRx.size());
        if (count > 0)
            std::memcpy(m_rawRxBuffer, m_rawRx.constData(), static_cast<size_t>(count));
    }
    return CKxControllerBase::ComWaitForTransaction(start, maxWait);
}

bool CKxTextFamilyBase::ComSendSoftwareTrigger(int trigger, QElapsedTimer*, double)
{
    if (m_connection)
        m_connection->Write(textproto::FormatSoftwareTrigger(trigger));
    return true;
}

void CKxTextFamilyBase::RawFromPhysParams(RawControllerData& raw)
{
    SizeImage(raw);
    raw.runMode = m_runMode;
    raw.triggerEdge = m_triggerEdge;
    const int triggerCount = static_cast<int>(m_triggerInputs.size());
    for (size_t i = 0; i < m_triggerInputs.size(); ++i) {
        const TriggerInput& in = m_triggerInputs[i];
        RawTriggerData& out = raw.triggers[i];
        out.enable = in.triggerMode == TM_ENABLED ? 1 : 0;
        out.active = in.triggerActive == TM_ENABLED ? 1 : 0;
        out.delayTime = in.delayTime.GetValue();
        out.onTime = in.onTime.GetValue();
        out.offTime = in.offTime.GetValue();
    }
    for (size_t i = 0; i < m_loadChannels.size(); ++i) {
        const LoadChannels& in = m_loadChannels[i];
        RawChannelData& out = raw.channels[i];
        out.trgInputIndex = (in.trgInputIndex >= 0 && in.trgInputIndex < triggerCount)
                                ? in.trgInputIndex
                                : textproto::kNoTriggerInput;
        out.currentValue = in.currentParams.GetValue();
    }
    for (size_t i = 0; i < m_supplyVoltages.size(); ++i) {
        const SupplyVoltage& in = m_supplyVoltages[i];
        RawSupplyData& out = raw.supplies[i];
        out.voltageValue = in.voltageParams.GetValue();
        out.autosenseValue = in.autosenseOn ? 1 : 0;
    }
}

void CKxTextFamilyBase::PhysFromRawParams(const RawControllerData& raw)
{
    ResetParams();
    m_runMode = static_cast<_RunMode>(raw.runMode);
    m_triggerEdge = static_cast<_TrgEdge>(raw.triggerEdge);

    const int triggerCount = static_cast<int>(m_triggerInputs.size());
    const size_t triggers = std::min(m_triggerInputs.size(), raw.triggers.size());
    for (size_t i = 0; i < triggers; ++i) {
        const RawTriggerData& in = raw.triggers[i];
        TriggerInput& out = m_triggerInputs[i];
        out.triggerMode = in.enable ? TM_ENABLED : TM_DISABLED;
        out.triggerActive = in.active ? TM_ENABLED : TM_DISABLED;
        out.delayTime.SetValue(in.delayTime);
        out.onTime.SetValue(in.onTime);
        out.offTime.SetValue(in.offTime);
        out.eventCount = in.eventCount;
    }
    const size_t channels = std::min(m_loadChannels.size(), raw.channels.size());
    for (size_t i = 0; i < channels; ++i) {
        const RawChannelData& in = raw.channels[i];
        LoadChannels& out = m_loadChannels[i];
        out.trgInputIndex =
            (in.trgInputIndex >= 0 && in.trgInputIndex < triggerCount) ? in.trgInputIndex : -1;
        out.currentParams.SetValue(in.currentValue);
        out.loadCurrentMeasure = in.currentMeasure;
        out.loadVoltageMeasure = in.voltageMeasure;
    }
    const size_t supplies = std::min(m_supplyVoltages.size(), raw.supplies.size());
    for (size_t i = 0; i < supplies; ++i) {
        const RawSupplyData& in = raw.supplies[i];
        SupplyVoltage& out = m_supplyVoltages[i];
        out.voltageParams.SetValue(in.voltageValue);
        out.autosenseOn = in.autosenseValue == 1;
        out.optimalVoltage = in.optimalVoltage;
        out.voltageMeasure = in.voltageMeasure;
    }
    m_faultCode = raw.faultCode;
    m_temperature = raw.temperature;
    m_inputVoltage = raw.inputVoltage;
    m_maxInputPower = raw.maxInputPower;

    ApplyAnalogId(raw);
    ApplyLighthead(raw);
}

void CKxTextFamilyBase::ApplyAnalogId(const RawControllerData& raw)
{
    auto item = std::find_if(m_statusItems.begin(), m_statusItems.end(),
                             [](const std::pair<std::string, std::string>& entry) {
                                 return entry.first == kStatusAnalogId;
                             });
    if (item == m_statusItems.end() && !raw.analogIdValid)
        return;
    const std::string value = std::to_string(raw.analogId);
    if (item != m_statusItems.end())
        item->second = value;
    else
        AddStatusItem(kStatusAnalogId, value);
}

void CKxTextFamilyBase::ApplyLighthead(const RawControllerData& raw)
{
    const CEepromSignature& signature = raw.signature;
    // A controller that cannot detect its lighthead may carry one loaded from
    // a definition file. A device that reports no usable lighthead leaves that
    // list alone, objects and circuits included, since hosts may hold handles
    // to them; only a usable signature from the device replaces it.
    const bool keepLightheads = !IsLightheadAutoDetectable();
    if (signature.GetFamily() == 0) {
        ClearSignatures();
        if (!keepLightheads)
            ClearLightheads();
        return;
    }
    if (!signature.ArePagesFull())
        return; // same lighthead as before: keep what was built from it

    CEepromSignature* own = nullptr;
    if (!m_signatures.empty())
        own = dynamic_cast<CEepromSignature*>(m_signatures.front());
    if (!own) {
        ClearSignatures();
        own = new CEepromSignature();
        m_signatures.push_back(own);
    }
    *own = signature;

    CDIDLightheadFormat record;
    const bool imported = record.ImportSignatureData(signature);
    if (keepLightheads && (!imported || record.circuits.empty()))
        return;

    CDIDLighthead* lighthead = nullptr;
    if (!m_lightheads.empty())
        lighthead = dynamic_cast<CDIDLighthead*>(m_lightheads.front());
    if (!lighthead) {
        ClearLightheads();
        lighthead = new CDIDLighthead();
        m_lightheads.push_back(lighthead);
    }
    if (!imported || !lighthead->ExtractLightheadData(0, record))
        ClearLightheads();
}

bool CKxTextFamilyBase::ChangeAddressOverUdp(QElapsedTimer* start, double maxWait,
                                             bool tooFewResult)
{
    CKxControllerBase::ComChangeConnectionParams(start, maxWait);
    CUdpSocket socket;
    socket.bind(0, QUdpSocket::ShareAddress);
    const double remaining = CKxLibAPI::GetWaitTime(start, maxWait);
    if (m_newConnectionParams.size() < 4)
        return tooFewResult;
    QString request;
    if (!textproto::FormatAddressChangeRequest(GetSerialNumber(), m_newConnectionParams, request))
        return false;
    if (!CKxLibAPI::WaitForMsgUdp(QHostAddress(QHostAddress::Broadcast), family::kConfigurationPort,
                                  3, remaining, &socket, request,
                                  QString::fromLatin1(family::kControllerVendor)))
        return false;
    CKxLibAPI::sleep(family::kAddressChangeRestartWait);
    return true;
}

} // namespace kxlib
