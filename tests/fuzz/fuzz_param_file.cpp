// Parameter file reader fed arbitrary documents, applied to a small stand-in
// controller: a document that fails leaves the controller exactly as it was;
// one that is read leaves every value inside its range and every index the
// reader used inside the model.
//
// fuzz-sources: KxLibSDK/src/model/KxParamFileReader.cpp KxLibSDK/src/model/KxParamFileFormat.cpp
// fuzz-sources: KxLibSDK/src/model/RangeValue.cpp
// fuzz-qt: Core

#include <QBuffer>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "api/IKxController.h"
#include "model/KxParamFileReader.h"
#include "model/RangeValue.h"

using namespace kxlib;
using kxfuzz::Check;

namespace {

// One trigger input of the model. The setters and range getters of CMiniController reach these
// fields directly, so whatever the reader stores stays visible to Snapshot and CheckInRange.
struct Trigger
{
    _TriggerMode mode = TM_ENABLED;
    _TriggerMode active = TM_ENABLED;
    CRangeValue delay, on, off, delayOut, onOut;
};

struct Channel
{
    CRangeValue current;
    // Index of the trigger assigned to this channel, kept as given and not used as an index inside
    // the model.
    int trigger = 0;
};

struct Supply
{
    CRangeValue voltage;
    bool autosense = false;
};

// Every index a caller passes must name an element of the model.
template <typename T>
T& At(std::vector<T>& list, int index)
{
    // The sign is tested before the cast, and an empty list rejects every index. A failed check
    // traps here, at the reader's bad call, instead of reading outside the vector.
    Check(index >= 0 && size_t(index) < list.size());
    return list[size_t(index)];
}
// Same check for the const getters, so reading with a bad index traps just as writing does.
template <typename T>
const T& At(const std::vector<T>& list, int index)
{
    Check(index >= 0 && size_t(index) < list.size());
    return list[size_t(index)];
}

// Just the model: no device, no transactions.
class CMiniController final : public IKxController, public IKxTiming, public IKxPhysOutput
{
public:
    // Sizes the three lists once and gives each range its bounds. The outTimes flag is kept solely
    // as a version string, which GetFsblVersion hands to the reader.
    CMiniController(int triggers, int channels, int supplies, bool outTimes)
        : m_triggers(size_t(triggers)), m_channels(size_t(channels)), m_supplies(size_t(supplies)),
          m_fsbl(outTimes ? "1.0.0.0" : "")
    {
        // The bounds have to be in place before Scramble sets values, since CheckInRange later
        // judges each value by the minimum and maximum set here.
        for (Trigger& t : m_triggers) {
            for (CRangeValue* v : {&t.delay, &t.on, &t.off, &t.delayOut, &t.onOut})
                v->SetRange(0.0, 1.0);
        }
        for (Channel& c : m_channels)
            c.current.SetRange(0.0, 20.0);
        for (Supply& s : m_supplies)
            s.voltage.SetRange(5.0, 48.0);
    }

    // Values a file never writes this way, so a change is always visible.
    void Scramble(uint8_t salt)
    {
        // Runs from 0.001 for salt 0 to 0.256 for salt 255, so every value derived from it lies
        // inside its range: at most 0.256 for times, 1.792 for currents and 12.256 for voltages.
        const double x = 0.001 * (salt + 1);
        m_runMode = RM_CONTINUOUS;
        m_edge = TE_NEGATIVE;
        for (Trigger& t : m_triggers) {
            t.mode = TM_DISABLED;
            for (CRangeValue* v : {&t.delay, &t.on, &t.off, &t.delayOut, &t.onOut})
                v->SetValue(x);
        }
        for (Channel& c : m_channels) {
            c.current.SetValue(x * 7);
            // Differs from the 0 that a reset writes. It need not name an existing trigger,
            // because the model just stores it.
            c.trigger = 3;
        }
        for (Supply& s : m_supplies) {
            s.voltage.SetValue(12.0 + x);
            s.autosense = true;
        }
        // Both stay below their limits of 250 and 70, at most 77.256 and 44.256, and differ from
        // the values a reset gives.
        m_maxPower = 77.0 + x;
        m_maxTemp = 44.0 + x;
    }

    // Flattens the state into numbers in a fixed order, as Same compares by position. There are 4
    // general values, then 6 per trigger, 2 per channel and 2 per supply: 3 triggers, 2 channels
    // and 1 supply give 4 + 18 + 4 + 2 = 28. A field added to the model has to be added here too,
    // or a change to it after a failed read goes unnoticed.
    std::vector<double> Snapshot() const
    {
        std::vector<double> out = {double(m_runMode), double(m_edge), m_maxPower, m_maxTemp};
        for (const Trigger& t : m_triggers) {
            out.push_back(t.mode);
            for (const CRangeValue* v : {&t.delay, &t.on, &t.off, &t.delayOut, &t.onOut})
                out.push_back(v->GetValue());
        }
        for (const Channel& c : m_channels) {
            out.push_back(c.current.GetValue());
            out.push_back(c.trigger);
        }
        for (const Supply& s : m_supplies) {
            out.push_back(s.voltage.GetValue());
            out.push_back(s.autosense);
        }
        return out;
    }

    // Run after a successful read. It compares each range value with the bounds that value itself
    // reports, so it also holds if the reader has changed them.
    void CheckInRange() const
    {
        auto inRange = [](const CRangeValue& v) {
            Check(std::isfinite(v.GetValue()) && v.GetValue() >= v.GetMin()
                  && v.GetValue() <= v.GetMax());
        };
        for (const Trigger& t : m_triggers) {
            for (const CRangeValue* v : {&t.delay, &t.on, &t.off, &t.delayOut, &t.onOut})
                inRange(*v);
        }
        for (const Channel& c : m_channels)
            inRange(c.current);
        for (const Supply& s : m_supplies)
            inRange(s.voltage);
        // These two are plain numbers whose setters do not clamp, so staying within the limits is
        // up to the reader.
        Check(std::isfinite(m_maxPower) && m_maxPower >= 0.0 && m_maxPower <= kPowerLimit);
        Check(std::isfinite(m_maxTemp) && m_maxTemp >= 0.0 && m_maxTemp <= kTempLimit);
        // The edge is stored as passed, so a number cast to the enum without a check would show up
        // here.
        Check(m_edge == TE_NONE || m_edge == TE_POSITIVE || m_edge == TE_NEGATIVE);
    }

    // IKxController
    bool IsDummy() const override { return false; }
    // The connection calls report failure or do nothing, so no code path can depend on a device.
    bool IsConnectable() const override { return false; }
    bool Connect() override { return false; }
    void Disconnect() override {}
    bool IsConnected() const override { return false; }
    int GetConnectionType() const override { return CT_ETHERNET; }
    std::string GetConnectionParam(int) const override { return std::string(); }
    bool ChangeConnectionParams(const std::vector<std::string>&) override { return false; }
    // The text getters return references, so they need a string that lives as long as the
    // controller; they share this member, as a temporary would dangle.
    const std::string& GetUniqueAddress() const override { return m_text; }
    const std::string& GetControllerModel() const override { return m_text; }
    std::string GetControllerVendor() const override { return m_text; }
    const std::string& GetSerialNumber() const override { return m_text; }
    const std::string& GetFirmwareVersion() const override { return m_text; }
    // Set by the constructor from outTimes, so this answer differs between models while the other
    // version getters share one string.
    const std::string& GetFsblVersion() const override { return m_fsbl; }
    const std::string& GetFormatVersion() const override { return m_text; }
    const std::string& GetHardwareVersion() const override { return m_text; }
    const std::string& GetUserDefinedName() const override { return m_text; }
    const std::string& GetFaultText() const override { return m_text; }
    int GetFaultCode() const override { return 0; }
    double GetTemperature() const override { return 0.0; }
    double GetInputVoltage() const override { return 0.0; }
    double GetMaxInputPower() const override { return m_maxPower; }
    // The same constant that CheckInRange tests against, so the reader is told exactly the limit
    // it is held to.
    double GetInputPowerLimit() const override { return kPowerLimit; }
    // Stores the value unchanged. Clamping here would hide an out-of-range value from
    // CheckInRange.
    void SetMaxInputPower(double watts) override { m_maxPower = watts; }
    double GetMaxTemp() const override { return m_maxTemp; }
    double GetTempLimit() const override { return kTempLimit; }
    // Unclamped for the same reason as the power setter.
    void SetMaxTemp(double celsius) override { m_maxTemp = celsius; }
    int GetStatusInfoCount() const override { return 0; }
    const std::string& GetStatusInfoName(int) const override { return m_text; }
    const std::string& GetStatusInfoValue(int) const override { return m_text; }
    // Overwrites the values that Scramble set. If a read resets the controller and then fails, the
    // final snapshot differs from the first one and the run traps.
    void ResetParamsToDefault() override
    {
        m_runMode = RM_OFF;
        m_edge = TE_POSITIVE;
        for (Trigger& t : m_triggers) {
            t.mode = TM_ENABLED;
            for (CRangeValue* v : {&t.delay, &t.on, &t.off, &t.delayOut, &t.onOut})
                v->Reset();
        }
        for (Channel& c : m_channels) {
            c.current.Reset();
            c.trigger = 0;
        }
        for (Supply& s : m_supplies) {
            s.voltage.Reset();
            s.autosense = false;
        }
        // The defaults are the limits themselves, which CheckInRange accepts because its bounds
        // are inclusive.
        m_maxPower = kPowerLimit;
        m_maxTemp = kTempLimit;
    }
    _RunMode GetRunningMode() const override { return m_runMode; }
    void SetRunningMode(_RunMode mode) override { m_runMode = mode; }
    int GetAvailableRunningModes() const override
    {
        // A bit mask of the modes on offer; RM_SOFTWARE_TRIGGER is left out, in line with
        // SendSoftwareTrigger returning false.
        return RM_OFF | RM_CONTINUOUS | RM_EXTERNAL_TRIGGER;
    }
    // The controller implements the timing and output interfaces itself, so the caller gets a view
    // of the same object and must not delete it.
    IKxTiming* GetTiming() override { return this; }
    const IKxTiming* GetTiming() const override { return this; }
    IKxPhysOutput* GetPhysOutput() override { return this; }
    const IKxPhysOutput* GetPhysOutput() const override { return this; }
    bool IsLightheadAutoDetectable() const override { return false; }
    bool LoadLightheadDefFromFile(const std::string&) override { return false; }
    int GetSignatureCount() const override { return 0; }
    // Null matches the count of 0 above; the lighthead getters pair up in the same way.
    IKxSignatureBase* GetSignature(int) const override { return nullptr; }
    int GetLightheadCount() const override { return 0; }
    IKxLighthead* GetLighthead(int) override { return nullptr; }
    const IKxLighthead* GetLighthead(int) const override { return nullptr; }
    void CheckParams() override {}
    int GetAvailableTransactionTypes() const override { return 0; }
    bool BeginTransaction(Transaction) override { return false; }
    Transaction GetTransaction() const override { return TR_NONE; }
    // No transaction can begin, so there is never one to wait for.
    bool IsTransactionDone() const override { return true; }
    bool WaitForTransaction() override { return false; }
    void AbortTransaction() override {}
    bool SaveParamsToFile(const std::string&) const override { return false; }
    bool LoadParamsFromFile(const std::string&) override { return false; }
    bool SendSoftwareTrigger(int) override { return false; }
    std::string GetDescriptionFileName() const override { return std::string(); }
    void SetBuffersForRawSend(unsigned char*, int, unsigned char*, int, unsigned char*,
                              int) override
    {}

    // IKxTiming
    _TrgEdge GetTriggerEdge() const override { return m_edge; }
    void SetTriggerEdge(_TrgEdge edge) override { m_edge = edge; }
    int GetTriggerInputCount() const override { return int(m_triggers.size()); }
    _TriggerMode GetTriggerMode(int i) const override { return At(m_triggers, i).mode; }
    // Only the index is checked; the mode is stored as it comes.
    void SetTriggerMode(int i, _TriggerMode mode) override { At(m_triggers, i).mode = mode; }
    bool IsTriggerActiveAvailable() const override { return false; }
    _TriggerMode GetTriggerActive(int i) const override { return At(m_triggers, i).active; }
    void SetTriggerActive(int i, _TriggerMode active) override
    {
        At(m_triggers, i).active = active;
    }
    // Points into the vector. It stays valid for the controller's lifetime because the lists are
    // not resized after construction.
    IRangeValue* GetTriggerDelayTime(int i) override { return &At(m_triggers, i).delay; }
    const IRangeValue* GetTriggerDelayTime(int i) const override
    {
        return &At(m_triggers, i).delay;
    }
    IRangeValue* GetTriggerDelayOutTime(int i) override { return &At(m_triggers, i).delayOut; }
    const IRangeValue* GetTriggerDelayOutTime(int i) const override
    {
        return &At(m_triggers, i).delayOut;
    }
    IRangeValue* GetTriggerOnTime(int i) override { return &At(m_triggers, i).on; }
    const IRangeValue* GetTriggerOnTime(int i) const override { return &At(m_triggers, i).on; }
    IRangeValue* GetTriggerOnOutTime(int i) override { return &At(m_triggers, i).onOut; }
    const IRangeValue* GetTriggerOnOutTime(int i) const override
    {
        return &At(m_triggers, i).onOut;
    }
    IRangeValue* GetTriggerOffTime(int i) override { return &At(m_triggers, i).off; }
    const IRangeValue* GetTriggerOffTime(int i) const override { return &At(m_triggers, i).off; }
    unsigned int GetTriggerEventCount(int i) const override
    {
        (void)At(m_triggers, i);
        // The result is constant, but the index still goes through At so that a bad one traps.
        return 0;
    }

    // IKxPhysOutput
    int GetVoltageOutputsCount() const override { return int(m_supplies.size()); }
    IRangeValue* GetVoltageOutputParams(int i) override { return &At(m_supplies, i).voltage; }
    const IRangeValue* GetVoltageOutputParams(int i) const override
    {
        return &At(m_supplies, i).voltage;
    }
    void SetVoltageOutputAutosense(int i, bool on) override { At(m_supplies, i).autosense = on; }
    bool GetVoltageOutputAutosense(int i) const override { return At(m_supplies, i).autosense; }
    double GetVoltageOutputOptimal(int i) const override
    {
        // The range minimum, 5.0 as constructed, serves as a fixed and valid answer here and for
        // the measured voltage.
        return At(m_supplies, i).voltage.GetMin();
    }
    double GetVoltageOutputMeasure(int i) const override
    {
        return At(m_supplies, i).voltage.GetMin();
    }
    int GetCurrentOutputsCount() const override { return int(m_channels.size()); }
    IRangeValue* GetCurrentOutputParams(int i) override { return &At(m_channels, i).current; }
    const IRangeValue* GetCurrentOutputParams(int i) const override
    {
        return &At(m_channels, i).current;
    }
    double GetLoadCurrentMeasure(int i) const override
    {
        // No load is simulated, so this and the load voltage both return the minimum of the
        // current range.
        return At(m_channels, i).current.GetMin();
    }
    double GetLoadVoltageMeasure(int i) const override
    {
        return At(m_channels, i).current.GetMin();
    }
    int GetTriggerIndex(int i) const override { return At(m_channels, i).trigger; }
    // At checks the channel index i; the trigger number is stored without being compared with the
    // trigger count.
    void SetTriggerIndex(int i, int trigger) override { At(m_channels, i).trigger = trigger; }
    bool GetCircuitIndex(int, int& lighthead, int& circuit) const override
    {
        // Both outputs are set even though the call fails, so a caller that ignores the result
        // does not read uninitialised values.
        lighthead = circuit = -1;
        return false;
    }

private:
    // These two constants feed the limit getters, the initial values, the reset and CheckInRange,
    // so a change here stays consistent among them.
    static constexpr double kPowerLimit = 250.0;
    static constexpr double kTempLimit = 70.0;

    // The three lists keep the size given at construction; the pointers handed out by the range
    // getters depend on that.
    std::vector<Trigger> m_triggers;
    std::vector<Channel> m_channels;
    std::vector<Supply> m_supplies;
    std::string m_text;
    std::string m_fsbl;
    _RunMode m_runMode = RM_OFF;
    _TrgEdge m_edge = TE_POSITIVE;
    double m_maxPower = kPowerLimit;
    double m_maxTemp = kTempLimit;
};

// Compares snapshots bit for bit (a NaN equals itself).
bool Same(const std::vector<double>& a, const std::vector<double>& b)
{
    // The sizes are compared first, which keeps memcmp inside both buffers. Comparing bits also
    // makes 0.0 and -0.0 differ, so even a change of sign on zero counts as a change.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

} // namespace

// Builds a model from the first byte, records its state, lets the reader apply the rest as a
// document, then checks either the ranges or that nothing changed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Byte 0: model size (0-7 triggers, channels and supplies follow from
    // it) and whether the controller has output times.
    const int triggers = data[0] & 7;
    // For 0x9A the low three bits give 2 triggers, the next three give 3 channels, bit 6 is clear
    // for 1 supply, and bit 7 turns output times on. Triggers and channels may be 0, which makes
    // every index into those lists invalid; there is always at least one supply.
    CMiniController controller(triggers, (data[0] >> 3) & 7, (data[0] >> 6) & 1 ? 2 : 1,
                               data[0] & 0x80);
    // Must come before the snapshot. Otherwise a failed read that had merely reset the controller
    // could look like no change.
    controller.Scramble(data[0]);
    const std::vector<double> before = controller.Snapshot();

    QByteArray document = kxfuzz::Bytes(data + 1, size - 1);
    // QBuffer works on the array it is given and does not copy it, so document has to outlive the
    // buffer.
    QBuffer buffer(&document);
    buffer.open(QIODevice::ReadOnly);
    CParamsXMLReader reader(&controller);
    // A successful read is judged by its ranges alone, as the values it should produce are not
    // known for arbitrary input.
    if (reader.Read(buffer)) {
        controller.CheckInRange();
    } else {
        Check(Same(before, controller.Snapshot()));
        // A failure must also come with a message for the caller to show.
        Check(!reader.ErrorString().isEmpty());
    }
    return 0;
}
