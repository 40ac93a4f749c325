/*
 * Drives the serial controllers by converting between the physical model and a raw device image
 * and by exchanging that image as text lines. A read opens the device's programming mode, collects
 * a dump into m_readImage, closes the mode and only then moves the image into the model. A write
 * clamps the model, converts it, sends every value and confirms with an open and close exchange.
 * The begin, process and wait methods must run in that order for one transaction, since they share
 * the images and the dump flags. The KX1 and KX6 classes supply just their constants, which must
 * be in place before Init.
 */
#include "families/serial/KxControllerKXxBase.h"

#include <cmath>

#include "api/KxLibAPI.h"
#include "families/common/FamilyCommon.h"

namespace kxlib {

namespace {

// Opens the programming bracket that kCloseRequest ends. A read or write that opens it has to
// close it again, or the device stays in programming mode.
const char* const kOpenRequest = "*";
const char* const kOpenAnswer = "P#1\r";
const char* const kCloseRequest = "PC\r";
const char* const kCloseAnswer = "P#0\r";
using family::kTryTime;

// One try per 0.1 s of what is left of the budget; the request routines
// send at least once.
int TriesLeft(QElapsedTimer* start, double maxWait)
{
    return family::ComputeTries(start, maxWait);
}

double WholeMilliampsAsAmps(double milliamps, double resolution)
{
    // Rounds to the nearest whole milliamp, halves upward, before scaling: 15999.984 becomes
    // 16000. Without it, limits and read-back values would carry the fractions of the step
    // formula.
    return std::floor(milliamps + 0.5) * resolution;
}

} // namespace

CKxControllerKXxBase::CKxControllerKXxBase(CKxLibAPI* api, IConnection* connection)
    : CKxControllerBase(api, connection)
{
    m_presenceCheckTime = family::kPresenceCheckTime;
    // The check's read opens the programming bracket; a KX ignores the text
    // family's closing line and would stay in its programming mode, with
    // every later software trigger arriving inside the bracket.
    m_presenceEndRequest = kCloseRequest;
    m_presenceEndAnswer = kCloseAnswer;
}

std::string CKxControllerKXxBase::GetControllerVendor() const
{
    return family::kControllerVendor;
}

int CKxControllerKXxBase::GetAvailableRunningModes() const
{
    return family::kSerialRunningModes;
}

// The gain and offset give milliamps in the low range; the high range multiplies the result by its
// factor. For a KX1, step 100 gives 3.85 * 100 - 7 = 378 mA low and 6486.48 mA high. Small steps
// would come out negative because of the offset (step 1 gives -3.15), so they are cut to 0.
void CKxControllerKXxBase::ChRawToPhys(double step, double range, double& current) const
{
    current =
        (m_channelGain * step + m_channelOffset) * (m_highRangeFactor * range + (1.0 - range));
    if (current < 0.0)
        current = 0.0;
}

// Inverse of ChRawToPhys. The current at the threshold step in the low range decides the range: up
// to 378 mA a KX1 stays low, above it the high range is used. 500 mA is thus 500 / 17.16 = 29.14,
// and (29.14 + 7) / 3.85 gives step 9.39. The step is neither rounded nor capped here;
// RawFromPhysParams does both.
void CKxControllerKXxBase::ChPhysToRaw(double current, double& step, double& range) const
{
    double switchPoint = 0.0;
    ChRawToPhys(m_rangeThresholdRaw, 0.0, switchPoint);
    double divisor = 1.0;
    if (current > switchPoint) {
        range = 1.0;
        divisor = m_highRangeFactor;
    } else {
        range = 0.0;
    }
    step = (current / divisor - m_channelOffset) / m_channelGain;
    // Zero needs its own test: the negative offset would turn it into (0 + 7) / 3.85 = 1.82, which
    // rounds to step 2, a small current on an output meant to be off.
    if (step < 0.0 || current == 0.0)
        step = 0.0;
}

// The KX1 pulse maximum of 244 steps gives 932.4 * 17.16 = 15999.984 mA, rounded to 16000. Its
// continuous maximum of 13 steps gives 739 mA.
double CKxControllerKXxBase::HighRangeLimit(double rawStep) const
{
    double milliamps = 0.0;
    ChRawToPhys(rawStep, 1.0, milliamps);
    return WholeMilliampsAsAmps(milliamps, m_currentResolution);
}

// Clears the values but keeps the number of channel steps, which the dump parser checks indexes
// against. The version text is kept as well; a dump has to bring a new one before it counts as
// complete.
void CKxControllerKXxBase::ResetData(RawControllerData& image) const
{
    image.runMode = RM_OFF;
    image.triggerEdge = TE_POSITIVE;
    image.delayUs = 0;
    image.onUs = 0;
    image.offUs = 0;
    image.supplyStep = 0;
    image.rangeBits = 0;
    for (uint8_t& step : image.channelSteps)
        step = 0;
    image.inputVoltageRaw = 0.0;
    image.supplyMeasureRaw = 0.0;
    image.faultCode = 0;
    image.temperature = 0.0;
}

void CKxControllerKXxBase::Init()
{
    CKxControllerBase::Init();
    // Must come before ResetData, which zeroes the existing steps but does not resize the vector.
    // The output count is the one set through ApplyModel.
    m_deviceImage.channelSteps.assign(size_t(GetCurrentOutputsCount()), 0);
    ResetData(m_deviceImage);
    m_shadowImage = m_deviceImage;
    m_triggerEdge = TE_POSITIVE;

    // The range takes the higher pulse limit so that it holds in every running mode; CheckParams
    // lowers a value for continuous mode before a write.
    const double pulseLimit = HighRangeLimit(m_pulseMaxRaw);
    for (LoadChannels& channel : m_loadChannels) {
        channel.currentParams.SetRange(0.0, pulseLimit);
        channel.currentParams.SetValue(0.0);
    }
    const double t = m_timeResolution;
    for (TriggerInput& trigger : m_triggerInputs) {
        trigger.triggerMode = TM_ENABLED;
        trigger.triggerActive = trigger.triggerMode;
        // The upper bound of 65000 steps stays below 65535, so the 16-bit mask in WriteAllValues
        // cuts nothing off. Each time starts at its minimum: 2, 1 and 10 steps.
        trigger.delayTime.SetRange(2 * t, 65000 * t);
        trigger.delayTime.SetValue(2 * t);
        trigger.onTime.SetRange(1 * t, 65000 * t);
        trigger.onTime.SetValue(1 * t);
        trigger.offTime.SetRange(10 * t, 65000 * t);
        trigger.offTime.SetValue(10 * t);
    }
    for (SupplyVoltage& supply : m_supplyVoltages) {
        supply.voltageParams.SetRange(m_supplyMinVoltage, m_supplyMaxVoltage);
        supply.voltageParams.SetValue(m_supplyMinVoltage);
    }
}

bool CKxControllerKXxBase::ComBeginTransaction(Transaction transaction, QElapsedTimer* start,
                                               double maxWait)
{
    CKxControllerBase::ComBeginTransaction(transaction, start, maxWait);
    // Both flags belong to one read; left over from an earlier one, they could end or fail this
    // transaction.
    m_dumpComplete = false;
    m_dumpFailed = false;
    if (!m_connection)
        return false;
    const int tries = TriesLeft(start, maxWait);

    switch (transaction) {
    case TR_READ_ALL:
    case TR_READ_PARAMS:
        if (!CKxLibAPI::WaitForMsg(tries, kTryTime, m_connection, QString(kOpenRequest),
                                   QString(kOpenAnswer)))
            return false;
        // The pause lets late bytes of the open exchange arrive, and ReadAll then drops them. Both
        // must precede the "GA" request, or the first lines of the dump itself could be thrown
        // away.
        CKxLibAPI::sleep(0.02);
        m_connection->ReadAll();
        BeginCollecting();
        m_connection->Write(QByteArray("GA\r"));
        return true;
    case TR_WRITE_PARAMS:
        if (!CKxLibAPI::WaitForMsg(tries, kTryTime, m_connection, QString(kOpenRequest),
                                   QString(kOpenAnswer)))
            return false;
        // The order matters: the limits are applied to the model first, then converted, and the
        // result is copied to m_deviceImage, which is what WriteAllValues sends.
        CheckParams();
        RawFromPhysParams(m_shadowImage);
        m_deviceImage = m_shadowImage;
        m_connection->ReadAll();
        return true;
    default:
        return true;
    }
}

void CKxControllerKXxBase::BeginCollecting()
{
    // Collected apart from the device image: a read that fails or is aborted
    // leaves the image of the last completed exchange.
    m_readImage = m_deviceImage;
    // Old values are wiped so that the image holds nothing but this dump, while the vector keeps
    // its size for the parser and the progress flags.
    ResetData(m_readImage);
    m_dumpProgress.Restart(m_readImage.channelSteps.size());
}

bool CKxControllerKXxBase::ReadDump(QElapsedTimer* start, double maxWait)
{
    for (;;) {
        QString line;
        // With no line to read, the loop sleeps briefly and tests the budget again. When time is
        // up it returns false, and a later call can go on, since the image and progress are
        // members.
        if (!CKxLibAPI::ReadCmdFromIODevice(m_connection, line, QStringLiteral("\r"))) {
            const double left = CKxLibAPI::GetWaitTime(start, maxWait);
            if (left > 0.0)
                CKxLibAPI::sleep(family::kPollSleep);
            if (CKxLibAPI::GetWaitTime(start, maxWait) <= 0.0 || m_dumpComplete)
                return m_dumpComplete;
            continue;
        }
        CKXxDumpParser::Applied applied;
        const CKXxDumpParser::LineKind kind =
            CKXxDumpParser::ApplyLine(line, m_readImage, &applied);
        m_dumpProgress.Note(kind, applied);
        // A dump with a malformed line is not restarted even if values are missing: it goes on to
        // the closing exchange below, so that the device leaves programming mode and the read is
        // reported as failed.
        if (kind == CKXxDumpParser::LINE_END_OF_DUMP && !m_dumpProgress.Malformed()
            && !m_dumpProgress.AllValues()) {
            // The end of a dump whose values did not all arrive: the tail of
            // an earlier, aborted dump, or a line whose tag was garbled. Only
            // a whole dump is taken; the one asked for may still follow.
            BeginCollecting();
        } else if (kind == CKXxDumpParser::LINE_END_OF_DUMP) {
            // Drops whatever followed the end line, so that it is not mistaken for the answer to
            // the close request.
            m_connection->ReadAll();
            m_dumpComplete =
                CKxLibAPI::WaitForMsg(TriesLeft(start, maxWait), kTryTime, m_connection,
                                      QString(kCloseRequest), QString(kCloseAnswer));
            if (m_dumpComplete) {
                // True means the exchange is over, not that the data is good.
                // ComWaitForTransaction looks at m_dumpFailed and rejects the image.
                m_dumpFailed = m_dumpProgress.Malformed();
                return true;
            }
        }
        // A device that keeps sending lines must not hold the worker past
        // the budget of this call.
        if (CKxLibAPI::GetWaitTime(start, maxWait) <= 0.0)
            return m_dumpComplete;
    }
}

bool CKxControllerKXxBase::WriteAllValues()
{
    const RawControllerData& d = m_deviceImage;
    QList<QByteArray> lines;
    // A delay of 250 steps is sent as "D#250" with a carriage return. The tags are the ones the
    // dump parser reads, so a new value needs its line in both places.
    lines << QByteArray("D#") + QByteArray::number(d.delayUs & 0xFFFF) + "\r";
    lines << QByteArray("N#") + QByteArray::number(d.onUs & 0xFFFF) + "\r";
    lines << QByteArray("F#") + QByteArray::number(d.offUs & 0xFFFF) + "\r";
    // Bit i puts output i into the high range. The steps sent next have a meaning only together
    // with these bits: on a KX1, step 9 is 28 mA in the low range and 474 mA in the high range.
    lines << QByteArray("S#") + QByteArray::number(d.rangeBits) + "\r";
    for (size_t i = 0; i < d.channelSteps.size(); ++i)
        lines << QByteArray("C#") + QByteArray::number(int(i)) + "#"
                     + QByteArray::number(d.channelSteps[i]) + "\r";
    lines << QByteArray("U#") + QByteArray::number(d.supplyStep) + "\r";
    lines << QByteArray("R#") + QByteArray::number(d.triggerEdge == TE_NEGATIVE ? 1 : 0) + "\r";
    lines << QByteArray("M#") + QByteArray::number(CKXxDumpParser::ModeCode(d.runMode)) + "\r";
    bool ok = true;
    // Write stands left of the && so that the remaining lines are still sent after one has failed.
    for (const QByteArray& line : lines)
        ok = m_connection->Write(line) == line.size() && ok;
    return ok;
}

bool CKxControllerKXxBase::ComProcessTransaction(QElapsedTimer* start, double maxWait)
{
    CKxControllerBase::ComProcessTransaction(start, maxWait);
    if (!m_connection)
        return true;
    switch (GetTransaction()) {
    case TR_READ_ALL:
    case TR_READ_PARAMS:
        return ReadDump(start, maxWait);
    case TR_WRITE_PARAMS: {
        // The first call sends the value lines and returns false to be called again. Later calls
        // repeat the open request and then close; the write counts as done once the device has
        // answered both. If the open answer is missing, the next call tries again without
        // resending the values.
        if (GetProcessCallCount() == 1) {
            WriteAllValues();
            return false;
        }
        if (!CKxLibAPI::WaitForMsg(TriesLeft(start, maxWait), kTryTime, m_connection,
                                   QString(kOpenRequest), QString(kOpenAnswer)))
            return false;
        m_connection->ReadAll();
        // Only what the first exchange left of the budget.
        return CKxLibAPI::WaitForMsg(TriesLeft(start, maxWait), kTryTime, m_connection,
                                     QString(kCloseRequest), QString(kCloseAnswer));
    }
    default:
        return true;
    }
}

bool CKxControllerKXxBase::ComWaitForTransaction(QElapsedTimer* start, double maxWait)
{
    const Transaction t = GetTransaction();
    const bool read = t == TR_READ_ALL || t == TR_READ_PARAMS;
    // The base method still runs, to finish its part of the transaction, but its result is
    // replaced by false.
    if (read && m_dumpFailed) {
        // A dump with a line that could not be read: the model and the
        // device image stay as the last completed exchange left them.
        m_dumpFailed = false;
        CKxControllerBase::ComWaitForTransaction(start, maxWait);
        return false;
    }
    if (read) {
        // The finished dump becomes the device image and the shadow image before the model is
        // filled, so all three agree after a read.
        m_deviceImage = m_readImage;
        m_shadowImage = m_deviceImage;
        PhysFromRawParams(m_shadowImage);
    }
    return CKxControllerBase::ComWaitForTransaction(start, maxWait);
}

// Sends the trigger without waiting for an answer. The arguments are not used, and the result is
// true even without a connection.
bool CKxControllerKXxBase::ComSendSoftwareTrigger(int, QElapsedTimer*, double)
{
    if (m_connection)
        m_connection->Write(QByteArray("B\r"));
    return true;
}

void CKxControllerKXxBase::PhysFromRawParams(const RawControllerData& image)
{
    ResetParams();
    SetRunningMode(static_cast<_RunMode>(image.runMode));
    m_triggerEdge = static_cast<_TrgEdge>(image.triggerEdge);

    if (!m_triggerInputs.empty()) {
        TriggerInput& trigger = m_triggerInputs[0];
        trigger.delayTime.SetValue(image.delayUs * m_timeResolution);
        trigger.onTime.SetValue(image.onUs * m_timeResolution);
        trigger.offTime.SetValue(image.offUs * m_timeResolution);
    }
    for (size_t i = 0; i < m_loadChannels.size(); ++i) {
        // A channel the image does not hold is taken as step 0, which the negative offset turns
        // into zero current.
        const double step = i < image.channelSteps.size() ? image.channelSteps[i] : 0.0;
        // The range bits fill one byte, so an output from index 8 on would count as low range. The
        // test on i also keeps the shift within that byte.
        const double range = (i < 8 && (image.rangeBits >> i) & 1) ? 1.0 : 0.0;
        double milliamps = 0.0;
        ChRawToPhys(step, range, milliamps);
        m_loadChannels[i].currentParams.SetValue(
            WholeMilliampsAsAmps(milliamps, m_currentResolution));
    }
    if (!m_supplyVoltages.empty()) {
        SupplyVoltage& supply = m_supplyVoltages[0];
        // Undoes the shift that keeps the step positive: with an offset of 50, step 74 means 24 V.
        supply.voltageParams.SetValue(image.supplyStep - m_supplyRawOffset);
        // The measured voltage has a scale of its own, apart from the set value: on both models a
        // raw 300 gives 300 * 0.2289 - 44.716 = 23.954 V.
        supply.voltageMeasure =
            image.supplyMeasureRaw * m_supplyMeasureGain + m_supplyMeasureOffset;
    }
    m_firmwareVersion = image.versionText;
    m_faultCode = image.faultCode;
    m_temperature = image.temperature;
    m_inputVoltage = image.inputVoltageRaw * m_inputVoltageGain + m_inputVoltageOffset;
}

// Counterpart of PhysFromRawParams, run after CheckParams has limited the model. It fills just the
// fields that are sent; measurements, fault code and version in the image stay as they were.
void CKxControllerKXxBase::RawFromPhysParams(RawControllerData& image)
{
    image.runMode = m_runMode;
    image.triggerEdge = m_triggerEdge;
    if (!m_triggerInputs.empty()) {
        const TriggerInput& trigger = m_triggerInputs[0];
        // The time ranges keep every value within 16 bits of microseconds.
        image.delayUs = family::WholeTimeSteps(trigger.delayTime.GetValue(), m_timeResolution);
        image.onUs = family::WholeTimeSteps(trigger.onTime.GetValue(), m_timeResolution);
        image.offUs = family::WholeTimeSteps(trigger.offTime.GetValue(), m_timeResolution);
    }
    image.channelSteps.assign(m_loadChannels.size(), 0);
    // Must start from zero, because the loop only sets bits; an output back in the low range would
    // otherwise keep its old high-range bit.
    image.rangeBits = 0;
    for (size_t i = 0; i < m_loadChannels.size(); ++i) {
        double step = 0.0, range = 0.0;
        // The division turns the model's amps into the milliamps that the step formula works in.
        ChPhysToRaw(m_loadChannels[i].currentParams.GetValue() / m_currentResolution, step, range);
        // Rounded to the nearest step and capped at one byte. On a KX1, 500 mA gives 9.39, so step
        // 9 with the high range bit, and reads back as 474 mA: a set current can come back
        // changed.
        const double rounded = std::floor(step + 0.5);
        image.channelSteps[i] = uint8_t(rounded > 255.0 ? 255.0 : rounded);
        if (range != 0.0 && i < 8)
            image.rangeBits = uint8_t(image.rangeBits | (1u << i));
    }
    if (!m_supplyVoltages.empty()) {
        // Truncated, unlike the current steps: with an offset of 50, 24.7 V gives 74.7, is sent as
        // 74 and reads back as 24 V.
        const double step =
            std::trunc(m_supplyVoltages[0].voltageParams.GetValue() + m_supplyRawOffset);
        image.supplyStep = uint8_t(step < 0.0 ? 0.0 : (step > 255.0 ? 255.0 : step));
    }
}

void CKxControllerKXxBase::CheckParams()
{
    // The triggered modes listed are the ones this family offers; any other mode gets the lower
    // continuous limit. A KX1 output set to 2 A is kept in a pulse mode but cut to 739 mA in
    // continuous mode.
    const bool pulseMode =
        m_runMode == RM_OFF || m_runMode == RM_EXTERNAL_TRIGGER || m_runMode == RM_SOFTWARE_TRIGGER;
    const double limit = HighRangeLimit(pulseMode ? m_pulseMaxRaw : m_continuousMaxRaw);
    for (LoadChannels& channel : m_loadChannels) {
        const double value = channel.currentParams.GetValue();
        if (value < 0.0)
            channel.currentParams.SetValue(0.0);
        else if (value > limit)
            channel.currentParams.SetValue(limit);
    }
    for (SupplyVoltage& supply : m_supplyVoltages) {
        const double value = supply.voltageParams.GetValue();
        if (value < m_supplyMinVoltage)
            supply.voltageParams.SetValue(m_supplyMinVoltage);
        else if (value > m_supplyMaxVoltage)
            supply.voltageParams.SetValue(m_supplyMaxVoltage);
    }
    // Runs last so that the base check sees the values already clamped.
    CKxControllerBase::CheckParams();
}

// Called from the model constructors, so that the constants and counts are there before Init
// computes limits and sizes the image. Changing them later would need another Init.
void CKxControllerKXxBase::ApplyModel(const KXxModelConstants& m)
{
    SetModelType(m.model);
    // One supply and one trigger input, which is why the raw image has single fields for them and
    // the conversions use index 0.
    SetTrgChVolCounts(m.channels, 1, 1);
    m_channelGain = m.channelGain;
    m_channelOffset = m.channelOffset;
    m_highRangeFactor = m.highRangeFactor;
    m_rangeThresholdRaw = m.rangeThresholdRaw;
    m_continuousMaxRaw = m.continuousMaxRaw;
    m_pulseMaxRaw = m.pulseMaxRaw;
    m_inputVoltageGain = m.inputVoltageGain;
    m_inputVoltageOffset = m.inputVoltageOffset;
    m_supplyMeasureGain = m.supplyMeasureGain;
    m_supplyMeasureOffset = m.supplyMeasureOffset;
}

namespace {

//                                   model channels gain  offset  high    thresh cont pulse  in-gain in-off sup-gain sup-off
const KXxModelConstants kKX1 = {"KX1", 1,     3.85,   -7.0, 17.16,  100.0,
                                13.0,  244.0, 0.0489, 0.0,  0.2289, -44.716};
// The limits follow from these numbers: 240 pulse steps give (1.95 * 240 - 3) * 17.204, about 8000
// mA, and 13 continuous steps give about 385 mA per output.
const KXxModelConstants kKX6 = {"KX6", 6,     1.95,   -3.0, 17.204, 100.0,
                                13.0,  240.0, 0.0489, 0.0,  0.2289, -44.716};

} // namespace

CKxControllerKX1::CKxControllerKX1(CKxLibAPI* api, IConnection* connection)
    : CKxControllerKXxBase(api, connection)
{
    ApplyModel(kKX1);
}

CKxControllerKX1::~CKxControllerKX1() = default;

std::string CKxControllerKX1::GetDescriptionFileName() const
{
    return "tolvane/KX1.htm";
}

CKxControllerKX6::CKxControllerKX6(CKxLibAPI* api, IConnection* connection)
    : CKxControllerKXxBase(api, connection)
{
    ApplyModel(kKX6);
}

CKxControllerKX6::~CKxControllerKX6() = default;

std::string CKxControllerKX6::GetDescriptionFileName() const
{
    return "tolvane/KX6.htm";
}

} // namespace kxlib

#include "moc_KxControllerKXxBase.cpp"
