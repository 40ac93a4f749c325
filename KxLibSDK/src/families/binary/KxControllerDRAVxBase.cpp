/*
 * Runs the transactions of a controller whose memory is mirrored in two images, and converts
 * between those images and the physical values of the model. ComBeginTransaction prepares the
 * images and clears the progress flags, repeated ComProcessTransaction calls send requests and
 * collect answers, and ComWaitForTransaction moves a completed read into the model. The device
 * image takes the blocks received and the parameters about to be written; the shadow image is the
 * working copy for the conversions. A change of network address bypasses the images and goes out
 * over the serial line or as a UDP broadcast.
 */
#include "families/binary/KxControllerDRAVxBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "api/KxLibAPI.h"
#include "families/binary/DRAVxFrames.h"
#include "families/common/FamilyCommon.h"
#include "frame/CKxUtils.h"
#include "udp/UdpSocket.h"

namespace kxlib {

namespace {

// Used for the UDP broadcast alone; on a serial line the number of tries is worked out from the
// time left.
const int kNetworkTries = 3;
const double kSerialOpenTime = 0.5;
// The image has room for four of each item.
unsigned int Items(int count)
{
    // The sign is tested before the cast: -1 as unsigned would be 4294967295 and come out of the
    // minimum as a full set of items instead of none.
    return count <= 0 ? 0u : std::min(unsigned(count), CDRAVxImage::kMaxItems);
}
unsigned int Items(uint32_t count)
{
    return std::min(count, CDRAVxImage::kMaxItems);
}

// A value from the device that is not a number cannot be set on a range;
// it reads as 0 (then clamped into the range).
double Finite(float value)
{
    return std::isfinite(value) ? double(value) : 0.0;
}

bool IsSingleBit(uint32_t word)
{
    // word & (word - 1) clears the lowest set bit: 4 & 3 is 0, so 4 passes, while 6 & 5 is 4, so 6
    // fails. Zero needs its own test because it would pass the second one.
    return word != 0 && (word & (word - 1)) == 0;
}

} // namespace

CKxControllerDRAVxBase::CKxControllerDRAVxBase(CKxLibAPI* api, IConnection* connection)
    : CKxControllerBase(api, connection)
{
    m_lightheadAutoDetectable = false;
    m_presenceCheckTime = family::kPresenceCheckTime;
}

std::string CKxControllerDRAVxBase::GetControllerVendor() const
{
    return family::kControllerVendor;
}

int CKxControllerDRAVxBase::GetAvailableRunningModes() const
{
    // The result depends on the trigger-active flag, so it can change once the versions are set.
    // PhysFromRawParams accepts a run mode from the device only if it is in this set.
    return family::BinaryFamilyRunningModes(IsTriggerActiveAvailable());
}

int CKxControllerDRAVxBase::GetAvailableTransactionTypes() const
{
    return family::BinaryFamilyTransactionTypes(IsTriggerActiveAvailable());
}

void CKxControllerDRAVxBase::ProcessLogMessage(int type, int code, int value1, int value2)
{
    family::RaiseDeviceLogMessage(m_libApi, this, type, code, value1, value2);
}

uint32_t CKxControllerDRAVxBase::MicrosecondsFromSeconds(double seconds)
{
    return family::WholeTimeSteps(seconds, 1e-6);
}

// Writes to the image it is given and leaves the model alone. Slots beyond the item counts keep
// what they held.
void CKxControllerDRAVxBase::ResetData(RawControllerData& image) const
{
    typedef CDRAVxImage I;
    image.SetU32(I::kRunMode, RM_OFF);
    image.SetI32(I::kFaultCode, 0);
    image.SetF32(I::kMaxInputPowerSetting, 0.0f);
    image.SetF32(I::kMaxTempSetting, 0.0f);
    // Steps through the image four bytes at a time with both ends included, so the words from the
    // input voltage to the temperature must stay contiguous 32-bit floats in the layout.
    for (unsigned int a = I::kInputVoltage; a <= I::kTemperature; a += 4)
        image.SetF32(a, 0.0f);
    for (unsigned int t = 0; t < Items(m_triggerCount); ++t) {
        image.SetU32(I::At(I::kTriggerEnabled, t), 1);
        image.SetU32(I::At(I::kTriggerEdge, t), TE_POSITIVE);
        image.SetU32(I::At(I::kTriggerActive, t), 1);
        // The times start at 0 here, whereas Init puts the delays and on times of the model at the
        // low end of their ranges. Image and model therefore agree only after a conversion in one
        // direction or the other.
        for (unsigned int base :
             {I::kDelayTime, I::kOnTime, I::kOffTime, I::kDelayOutTime, I::kOnOutTime})
            image.SetU32(I::At(base, t), 0);
        image.SetU32(I::At(I::kEventCount, t), 0);
    }
    for (unsigned int c = 0; c < Items(m_channelCount); ++c) {
        // Index 0 assigns the channel to the first trigger input; a channel without a trigger is
        // marked by -1 in both conversions.
        image.SetI32(I::At(I::kChannelTrigger, c), 0);
        image.SetF32(I::At(I::kChannelCurrent, c), 0.0f);
        image.SetF32(I::At(I::kLoadVoltage, c), 0.0f);
        image.SetF32(I::At(I::kLoadCurrent, c), 0.0f);
    }
    for (unsigned int s = 0; s < Items(m_supplyCount); ++s) {
        image.SetF32(I::At(I::kSupplyVoltage, s), 0.0f);
        image.SetU32(I::At(I::kSupplyAutosense, s), 0);
        image.SetF32(I::At(I::kSupplyOptimal, s), 0.0f);
        image.SetF32(I::At(I::kSupplyMeasure, s), 0.0f);
    }
}

void CKxControllerDRAVxBase::Init()
{
    CKxControllerBase::Init();
    ResetData(m_deviceImage);
    // Both images start out equal, so a block cut from either one before the first read holds the
    // reset values.
    m_shadowImage = m_deviceImage;
    m_triggerEdge = TE_POSITIVE;

    // The range is opened to the larger limit, for example 0 to 20 A for 5 A continuous and 20 A
    // pulsed. CheckParams later hands both limits to the clamp together with the run mode.
    const double maxCurrent = std::max(m_pulseMaxCurrent, m_continuousMaxCurrent);
    for (LoadChannels& channel : m_loadChannels) {
        // The range has to be set before the value, since a value is fitted into the range in
        // force when it is set.
        channel.currentParams.SetRange(0.0, maxCurrent);
        channel.currentParams.SetValue(0.0);
    }
    // Limits are multiples of the time resolution: with 1e-6 s, a delay runs from 3 µs to 60 s and
    // an on time from 1 µs to 60 s. Only the off time may be 0.
    const double t = m_timeResolution;
    for (TriggerInput& trigger : m_triggerInputs) {
        trigger.triggerMode = TM_ENABLED;
        trigger.triggerActive = TM_ENABLED;
        trigger.delayTime.SetRange(3 * t, 6e7 * t);
        trigger.delayTime.SetValue(3 * t);
        trigger.delayOutTime.SetRange(3 * t, 6e7 * t);
        trigger.delayOutTime.SetValue(3 * t);
        trigger.onTime.SetRange(1 * t, 6e7 * t);
        trigger.onTime.SetValue(1 * t);
        trigger.onOutTime.SetRange(1 * t, 6e7 * t);
        trigger.onOutTime.SetValue(1 * t);
        trigger.offTime.SetRange(0.0, 6e7 * t);
        trigger.offTime.SetValue(0.0);
    }
    for (SupplyVoltage& supply : m_supplyVoltages) {
        supply.voltageParams.SetRange(m_minVoltage, m_maxVoltage);
        supply.voltageParams.SetValue(m_minVoltage);
    }
}

// Fills the model from an image. Measurements, event counts and the fault code travel in this
// direction only; RawFromPhysParams does not write them back.
void CKxControllerDRAVxBase::PhysFromRawParams(const RawControllerData& image)
{
    typedef CDRAVxImage I;
    // Words the model cannot represent (an edge of 0, a mode or a trigger
    // flag outside the enumeration) keep the model's value: storing them
    // would leave the model in a state no setter can leave or that a write
    // would send back unchanged.
    const _RunMode previousMode = m_runMode;
    const _TrgEdge previousEdge = m_triggerEdge;
    // Kept by position and looked up with the same index t below, so the order of the trigger
    // inputs must not change in between.
    std::vector<std::pair<_TriggerMode, _TriggerMode>> previousFlags;
    for (const TriggerInput& trigger : m_triggerInputs)
        previousFlags.emplace_back(trigger.triggerMode, trigger.triggerActive);

    // The mode, edge and flags to fall back on are copied before this call, because a reset could
    // overwrite them.
    ResetParams();

    const uint32_t mode = image.U32(I::kRunMode);
    // Modes are single bits, and the mask alone is not enough: a word with two bits set would pass
    // it if either bit were an available mode.
    if (IsSingleBit(mode) && (int(mode) & GetAvailableRunningModes()) != 0)
        SetRunningMode(static_cast<_RunMode>(mode));
    else
        SetRunningMode(previousMode);
    // The model has one edge for all inputs. It is read from the base address here, and
    // RawFromPhysParams writes it to the slot of each trigger.
    const uint32_t edge = image.U32(I::kTriggerEdge);
    m_triggerEdge =
        (edge == TE_POSITIVE || edge == TE_NEGATIVE) ? static_cast<_TrgEdge>(edge) : previousEdge;

    const int triggers = GetTriggerInputCount();
    for (unsigned int t = 0; t < Items(triggers); ++t) {
        TriggerInput& trigger = m_triggerInputs[t];
        const uint32_t enabled = image.U32(I::At(I::kTriggerEnabled, t));
        const uint32_t active = image.U32(I::At(I::kTriggerActive, t));
        // Only 0 and 1 are cast to the enumeration; a word of 2, for instance, leaves the flag as
        // it was before the reset.
        trigger.triggerMode =
            enabled <= 1 ? static_cast<_TriggerMode>(enabled) : previousFlags[t].first;
        trigger.triggerActive =
            active <= 1 ? static_cast<_TriggerMode>(active) : previousFlags[t].second;
        // The image holds whole microseconds and the model seconds, so a word of 2500 becomes
        // 0.0025 s. Dividing by 1e6 makes this a floating-point division.
        trigger.delayTime.SetValue(image.U32(I::At(I::kDelayTime, t)) / 1e6);
        trigger.onTime.SetValue(image.U32(I::At(I::kOnTime, t)) / 1e6);
        trigger.offTime.SetValue(image.U32(I::At(I::kOffTime, t)) / 1e6);
        trigger.delayOutTime.SetValue(image.U32(I::At(I::kDelayOutTime, t)) / 1e6);
        trigger.onOutTime.SetValue(image.U32(I::At(I::kOnOutTime, t)) / 1e6);
        trigger.eventCount = static_cast<int>(image.U32(I::At(I::kEventCount, t)));
    }

    for (unsigned int c = 0; c < Items(GetCurrentOutputsCount()); ++c) {
        LoadChannels& channel = m_loadChannels[c];
        const int32_t index = image.I32(I::At(I::kChannelTrigger, c));
        // With two trigger inputs, 0 and 1 are kept while 2 or -5 becomes -1, so the stored index
        // is either valid for this controller or means no trigger.
        channel.trgInputIndex = (index >= 0 && index < triggers) ? index : -1;
        channel.currentParams.SetValue(Finite(image.F32(I::At(I::kChannelCurrent, c))));
        // Measurements are stored as received, without Finite, because they are not set on a range
        // as the current above is.
        channel.loadCurrentMeasure = image.F32(I::At(I::kLoadCurrent, c));
        channel.loadVoltageMeasure = image.F32(I::At(I::kLoadVoltage, c));
    }

    for (unsigned int s = 0; s < Items(GetVoltageOutputsCount()); ++s) {
        SupplyVoltage& supply = m_supplyVoltages[s];
        supply.voltageParams.SetValue(Finite(image.F32(I::At(I::kSupplyVoltage, s))));
        // Exactly 1 means on; any other word reads as off.
        supply.autosenseOn = image.U32(I::At(I::kSupplyAutosense, s)) == 1;
        supply.optimalVoltage = image.F32(I::At(I::kSupplyOptimal, s));
        supply.voltageMeasure = image.F32(I::At(I::kSupplyMeasure, s));
    }

    m_faultCode = image.I32(I::kFaultCode);
    m_temperature = image.F32(I::kTemperature);
    m_inputVoltage = image.F32(I::kInputVoltage);
    // The power limit comes from the word in force, while RawFromPhysParams writes to the separate
    // setting word. After a read the model thus shows the limit the device applies, which can
    // differ from the one asked for. The temperature limit uses one word for both directions.
    m_maxInputPower = image.F32(I::kMaxInputPowerInForce);
    m_maxTemp = image.F32(I::kMaxTempSetting);
}

// Overwrites only the settings. Measured values, event counts and the fault code in the image stay
// as they were, so the image can be passed in with device data already in it.
void CKxControllerDRAVxBase::RawFromPhysParams(RawControllerData& image)
{
    typedef CDRAVxImage I;
    image.SetU32(I::kRunMode, static_cast<uint32_t>(m_runMode));

    const int triggers = GetTriggerInputCount();
    for (unsigned int t = 0; t < Items(triggers); ++t) {
        const TriggerInput& trigger = m_triggerInputs[t];
        image.SetU32(I::At(I::kTriggerEnabled, t), static_cast<uint32_t>(trigger.triggerMode));
        image.SetU32(I::At(I::kTriggerEdge, t), static_cast<uint32_t>(m_triggerEdge));
        image.SetU32(I::At(I::kTriggerActive, t), static_cast<uint32_t>(trigger.triggerActive));
        image.SetU32(I::At(I::kDelayTime, t),
                     MicrosecondsFromSeconds(trigger.delayTime.GetValue()));
        image.SetU32(I::At(I::kOnTime, t), MicrosecondsFromSeconds(trigger.onTime.GetValue()));
        image.SetU32(I::At(I::kOffTime, t), MicrosecondsFromSeconds(trigger.offTime.GetValue()));
        image.SetU32(I::At(I::kDelayOutTime, t),
                     MicrosecondsFromSeconds(trigger.delayOutTime.GetValue()));
        image.SetU32(I::At(I::kOnOutTime, t),
                     MicrosecondsFromSeconds(trigger.onOutTime.GetValue()));
    }

    for (unsigned int c = 0; c < Items(GetCurrentOutputsCount()); ++c) {
        const LoadChannels& channel = m_loadChannels[c];
        const int index = channel.trgInputIndex;
        // An index that does not fit the trigger count goes out as -1, so a channel is not tied to
        // an input the controller lacks.
        image.SetI32(I::At(I::kChannelTrigger, c), (index >= 0 && index < triggers) ? index : -1);
        image.SetF32(I::At(I::kChannelCurrent, c), float(channel.currentParams.GetValue()));
    }

    for (unsigned int s = 0; s < Items(GetVoltageOutputsCount()); ++s) {
        const SupplyVoltage& supply = m_supplyVoltages[s];
        image.SetF32(I::At(I::kSupplyVoltage, s), float(supply.voltageParams.GetValue()));
        image.SetU32(I::At(I::kSupplyAutosense, s), supply.autosenseOn ? 1u : 0u);
    }

    image.SetF32(I::kMaxInputPowerSetting, float(m_maxInputPower));
    image.SetF32(I::kMaxTempSetting, float(m_maxTemp));
}

void CKxControllerDRAVxBase::CheckParams()
{
    // The run mode is passed along with both current limits because the permitted current depends
    // on it; the base class check follows on the clamped outputs.
    family::ClampOutputs(this, m_runMode, m_pulseMaxCurrent, m_continuousMaxCurrent, m_minVoltage,
                         m_maxVoltage);
    CKxControllerBase::CheckParams();
}

// All read kinds are served alike: each one requests the parameter block and the status block and
// needs both to complete, even when only the status was asked for.
bool CKxControllerDRAVxBase::IsReadKind() const
{
    switch (int(m_transaction)) {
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

void CKxControllerDRAVxBase::Send(const QByteArray& frame)
{
    // A missing connection or an empty frame is dropped without telling the caller. For a
    // transaction that waits for an answer, this shows up only as one that does not complete.
    if (m_connection && !frame.isEmpty())
        m_connection->Write(frame);
}

bool CKxControllerDRAVxBase::ComBeginTransaction(Transaction transaction, QElapsedTimer* start,
                                                 double maxWait)
{
    CKxControllerBase::ComBeginTransaction(transaction, start, maxWait);
    // Cleared for each transaction, so that blocks or acknowledgements of the previous one cannot
    // complete this one.
    m_paramsReceived = false;
    m_complete = false;
    m_statusReceived = false;

    switch (transaction) {
    case TR_READ_ALL:
    case TR_READ_PARAMS:
    case TR_READ_STATUS:
    case TR_READ_LIGHTHEAD:
    case TR_READ_TRIGGER_ACTIVE:
    case TR_SAVE_PARAMS:
        break;
    case TR_WRITE_PARAMS:
        // The order matters: the model is clamped first, then converted, and the device image
        // takes the result because ComProcessTransaction cuts the frame from that image.
        CheckParams();
        RawFromPhysParams(m_shadowImage);
        m_deviceImage = m_shadowImage;
        break;
    case TR_WRITE_TRIGGER_ACTIVE: {
        // The block sent is the device image's with the asked-for states in
        // it; the device image takes it only when the device acknowledges
        // the write, so a write that fails leaves the confirmed states there.
        typedef CDRAVxImage I;
        CheckParams();
        // Words of the block that the loop does not set come from the device image, which discards
        // anything an earlier unacknowledged write left in the shadow image.
        m_shadowImage.CopyIn(
            I::kTriggerActiveAddress,
            m_deviceImage.Slice(I::kTriggerActiveAddress, I::kTriggerActiveLength));
        for (unsigned int t = 0; t < Items(GetTriggerInputCount()); ++t) {
            const uint32_t active = m_triggerInputs[t].triggerActive == TM_ENABLED ? 1u : 0u;
            m_shadowImage.SetU32(I::At(I::kTriggerActive, t), active);
        }
        break;
    }
    case TR_RAW_SEND:
        // QByteArray copies the bytes, so these members do not depend on the lifetime of the
        // caller's buffers. A null pointer or a size of 0 or less gives an empty array.
        m_rawTx = m_rawTxData && m_rawTxSize > 0
                      ? QByteArray(reinterpret_cast<const char*>(m_rawTxData), m_rawTxSize)
                      : QByteArray();
        m_rawExpected =
            m_rawExpectedData && m_rawExpectedSize > 0
                ? QByteArray(reinterpret_cast<const char*>(m_rawExpectedData), m_rawExpectedSize)
                : QByteArray();
        m_rawRx.clear();
        break;
    // Other kinds need no preparation here and return with the pending input still unread.
    default:
        return true;
    }
    // Whatever is pending (a late answer, a trigger's echo) is not an answer
    // to this transaction.
    if (m_connection)
        m_connection->ReadAll();
    return true;
}

// Advances by call number, not by waiting in one long call: false asks for another call, true
// means finished. A read sends the parameter request in call 1, waits in call 2, sends the status
// request in call 3 and waits from call 4 on.
bool CKxControllerDRAVxBase::ComProcessTransaction(QElapsedTimer* start, double maxWait)
{
    CKxControllerBase::ComProcessTransaction(start, maxWait);
    const int n = m_processCallCount;
    typedef CDRAVxImage I;

    if (IsReadKind()) {
        if (n == 1) {
            Send(dravx::ReadRequest(I::kParamAddress, I::kParamLength));
            return false;
        }
        if (n == 3) {
            Send(dravx::ReadRequest(I::kStatusAddress, I::kStatusLength));
            return false;
        }
        // Call 3 sends the status request even if call 2 ran out of time. A late parameter block
        // can still be taken in by the calls after it.
        return ReceiveAnswers(start, maxWait);
    }

    switch (int(m_transaction)) {
    case TR_WRITE_PARAMS:
        // The request goes out once, in the first call; later calls only wait for the
        // acknowledgement and do not repeat it.
        if (n == 1) {
            Send(dravx::WriteRequest(I::kParamAddress,
                                     m_deviceImage.Slice(I::kParamAddress, I::kParamLength)));
            return false;
        }
        return ReceiveAnswers(start, maxWait);
    case TR_WRITE_TRIGGER_ACTIVE:
        if (n == 1) {
            // Cut from the shadow image, since the new states reach the device image only after
            // the acknowledgement.
            Send(dravx::WriteRequest(
                I::kTriggerActiveAddress,
                m_shadowImage.Slice(I::kTriggerActiveAddress, I::kTriggerActiveLength)));
            return false;
        }
        return ReceiveAnswers(start, maxWait);
    case TR_SAVE_PARAMS:
        if (n == 1) {
            Send(dravx::SaveRequest());
            return false;
        }
        return ReceiveAnswers(start, maxWait);
    // A raw send also ends here: beyond the base class call above, nothing is sent or awaited for
    // it.
    default:
        return true;
    }
}

void CKxControllerDRAVxBase::HandleAnswer(const QByteArray& message, bool& paramsThisCall)
{
    if (IsReadKind()) {
        QByteArray data;
        if (!dravx::ParseReadAnswer(message, data))
            return;
        // The two blocks are told apart by length alone, so their lengths must differ. An answer
        // of any other length changes neither the image nor the flags.
        if (unsigned(data.size()) == CDRAVxImage::kParamLength) {
            if (m_deviceImage.CopyIn(CDRAVxImage::kParamAddress, data)) {
                m_paramsReceived = true;
                // Tells ReceiveAnswers to return early, so that the next call can send the status
                // request without waiting out the budget.
                paramsThisCall = true;
            }
        } else if (unsigned(data.size()) == CDRAVxImage::kStatusLength) {
            if (m_deviceImage.CopyIn(CDRAVxImage::kStatusAddress, data))
                m_statusReceived = true;
        }
        // A read is complete only with both blocks of this transaction:
        // without the parameter block the model would be filled from
        // whatever the image held before.
        m_complete = m_paramsReceived && m_statusReceived;
        return;
    }
    switch (int(m_transaction)) {
    case TR_WRITE_PARAMS:
        // The response code must match the command: an acknowledgement of a save does not complete
        // a write, and waiting goes on.
        if (dravx::IsAcknowledge(message, RSP_WRITE))
            m_complete = true;
        break;
    case TR_WRITE_TRIGGER_ACTIVE:
        if (dravx::IsAcknowledge(message, RSP_WRITE)) {
            typedef CDRAVxImage I;
            m_deviceImage.CopyIn(
                I::kTriggerActiveAddress,
                m_shadowImage.Slice(I::kTriggerActiveAddress, I::kTriggerActiveLength));
            m_complete = true;
        }
        break;
    case TR_SAVE_PARAMS:
        if (dravx::IsAcknowledge(message, RSP_SAVE))
            m_complete = true;
        break;
    default:
        break;
    }
}

// Input is checked at least once even when the budget is already used up, because the time is
// tested after the read. Without a connection the result is just the current state of the flag.
bool CKxControllerDRAVxBase::ReceiveAnswers(QElapsedTimer* start, double maxWait)
{
    double remaining = CKxLibAPI::GetWaitTime(start, maxWait);
    bool paramsThisCall = false;
    if (!m_connection)
        return m_complete;
    for (;;) {
        QByteArray message;
        while (!m_complete && CKxLibAPI::ReadCmdFromIODevice(m_connection, message)) {
            HandleAnswer(message, paramsThisCall);
            // A device that keeps sending frames must not hold the worker
            // past the budget of this call.
            if (CKxLibAPI::GetWaitTime(start, maxWait) <= 0.0)
                break;
        }
        if (m_complete) {
            // Input left over after completion is discarded so that it cannot be taken for an
            // answer to something later.
            m_connection->ReadAll();
        } else {
            // Measured again after handling the messages, so the pause is skipped once the time is
            // gone and the test below ends the loop.
            remaining = CKxLibAPI::GetWaitTime(start, maxWait);
            if (remaining > 0.0)
                CKxLibAPI::sleep(family::kPollSleep);
        }
        // The third condition ends a read's wait as soon as the parameter block arrives. The
        // result is then still false if the status is missing, which brings the next call.
        if (remaining <= 0.0 || m_complete || (IsReadKind() && paramsThisCall))
            return m_complete;
    }
}

bool CKxControllerDRAVxBase::ComWaitForTransaction(QElapsedTimer* start, double maxWait)
{
    // Only a complete read reaches the shadow image and the model. After a partial one the device
    // image may hold a new block, but the model keeps its values.
    if (IsReadKind() && m_complete) {
        m_shadowImage = m_deviceImage;
        PhysFromRawParams(m_shadowImage);
    }
    return CKxControllerBase::ComWaitForTransaction(start, maxWait);
}

bool CKxControllerDRAVxBase::ComSendSoftwareTrigger(int trigger, QElapsedTimer*, double)
{
    // Reports success without waiting for an answer. An echo stays in the input until a later
    // transaction discards it.
    Send(dravx::TriggerRequest(trigger, GetTriggerInputCount()));
    return true;
}

bool CKxControllerDRAVxBase::ComChangeConnectionParams(QElapsedTimer* start, double maxWait)
{
    CKxControllerBase::ComChangeConnectionParams(start, maxWait);
    const double remaining = CKxLibAPI::GetWaitTime(start, maxWait);

    unsigned char identity[8];
    if (!dravx::IdentityFromSerialText(m_serialNumber, identity))
        return false;
    const std::vector<std::string>& p = m_newConnectionParams;
    // The entries are, in order, address, mask, address mode, name, gateway and the two DNS
    // servers. Fewer than seven fail before anything is sent; further ones are ignored.
    if (p.size() < 7 || !m_libApi)
        return false;

    dravx::NetworkSettings settings;
    settings.name = p[3];
    settings.ip = m_libApi->StringToIPAddress(p[0]);
    settings.mask = m_libApi->StringToIPAddress(p[1]);
    // The comparison is exact, so "dhcp" in lower case selects a fixed address.
    settings.dhcp = p[2] == "DHCP";
    settings.gateway = m_libApi->StringToIPAddress(p[4]);
    settings.dns1 = m_libApi->StringToIPAddress(p[5]);
    settings.dns2 = m_libApi->StringToIPAddress(p[6]);
    const QByteArray request =
        dravx::SetNetworkRequest(identity, dravx::BuildNetworkBlock(settings));
    const QByteArray expected = dravx::SetNetworkAnswer();

    bool acknowledged = false;
    if (m_connectionType == CT_SERIAL) {
        if (!m_connection)
            return false;
        m_connection->Connect(kSerialOpenTime);
        if (!m_connection->IsConnected())
            return false;
        // Bytes that arrived earlier are dropped so that they are not compared with the expected
        // answer.
        m_connection->ReadAll();
        acknowledged = CKxLibAPI::WaitForMsg(family::TriesForRemaining(remaining), family::kTryTime,
                                             m_connection, request, expected);
        // The port is opened for this exchange alone and is closed again whether or not the device
        // answered.
        m_connection->Disconnect(kSerialOpenTime);
    } else {
        CUdpSocket socket;
        // Port 0 lets the system pick a free local port. The request is broadcast, so it does not
        // depend on the device's current address; the identity in it says which device is meant.
        socket.bind(0, QUdpSocket::ShareAddress);
        acknowledged = CKxLibAPI::WaitForMsgUdp(QHostAddress(QHostAddress::Broadcast),
                                                family::kConfigurationPort, kNetworkTries,
                                                remaining, &socket, request, expected);
    }
    // The wait for the restart applies only after an acknowledgement; a failed change returns at
    // once.
    if (acknowledged)
        CKxLibAPI::sleep(family::kAddressChangeRestartWait);
    return acknowledged;
}

DISCOVERY_PARAMS CKxControllerDRAVxBase::ParseDiscovery(const QByteArray& payload, int maxSupplies,
                                                        int maxTriggers, int maxChannels)
{
    return dravx::ParseDiscoveryPayload(payload, maxSupplies, maxTriggers, maxChannels);
}

unsigned int CKxControllerDRAVxBase::ConvertToUINT32(const unsigned char* data)
{
    // Null gives 0, which the caller cannot tell from four zero bytes.
    return data ? bytes::BeU32(data) : 0u;
}

unsigned long long CKxControllerDRAVxBase::ConvertToUINT64(const unsigned char* data)
{
    if (!data)
        return 0;
    unsigned long long value = 0;
    // Each step moves the value up one byte and adds the next: 00 00 00 00 01 02 gives 1, then 1 *
    // 256 + 2 = 258. The upper 16 bits of the result stay 0.
    for (int i = 0; i < 6; ++i)
        value = (value << 8) | data[i];
    return value;
}

void CKxControllerDRAVxBase::ReverseConvertFromUINT32(unsigned int value, unsigned char* out)
{
    if (out)
        bytes::PutBeU32(out, value);
}

void CKxControllerDRAVxBase::ReverseConvertFromUINT64(unsigned long long value, unsigned char* out)
{
    if (!out)
        return;
    // The shift runs from 56 for the first byte down to 0 for the last. Eight bytes are written
    // but ConvertToUINT64 reads six, so a 48-bit value is read back from out + 2, after two
    // leading zero bytes.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * (7 - i)));
}

} // namespace kxlib

#include "moc_KxControllerDRAVxBase.cpp"
