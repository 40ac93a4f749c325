// Lighthead and signature lists of the controller, the lighthead file, and
// the parameter check against the LED circuit limits.
#include "model/KxControllerBase.h"

#include <QFile>

#include <cmath>

#include "model/KxLightheadBase.h"
#include "signature/DIDLightheadXMLReader.h"
#include "signature/EepromSignature.h"

namespace kxlib {

void CKxControllerBase::ClearSignatures()
{
    // The interface has no virtual destructor: every entry is an image the
    // controller created.
    for (IKxSignatureBase* signature : m_signatures)
        delete static_cast<CEepromSignature*>(signature);
    m_signatures.clear();
}

void CKxControllerBase::ClearLightheads()
{
    for (IKxLighthead* lighthead : m_lightheads)
        delete lighthead;
    m_lightheads.clear();
}

int CKxControllerBase::GetSignatureCount() const
{
    return static_cast<int>(m_signatures.size());
}

IKxSignatureBase* CKxControllerBase::GetSignature(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_signatures.size()))
        return nullptr;
    return m_signatures[static_cast<size_t>(index)];
}

int CKxControllerBase::GetLightheadCount() const
{
    return static_cast<int>(m_lightheads.size());
}

IKxLighthead* CKxControllerBase::GetLighthead(int index)
{
    if (index < 0 || index >= static_cast<int>(m_lightheads.size()))
        return nullptr;
    return m_lightheads[static_cast<size_t>(index)];
}

const IKxLighthead* CKxControllerBase::GetLighthead(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_lightheads.size()))
        return nullptr;
    return m_lightheads[static_cast<size_t>(index)];
}

bool CKxControllerBase::LoadLightheadDefFromFile(const std::string& fileName)
{
    // A family that reads the lighthead from the device keeps what it read.
    if (IsLightheadAutoDetectable())
        return false;

    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    CDIDLightheadFormat record;
    CDIDLightheadXMLReader reader(&record);
    if (!reader.Read(file))
        return false;
    // A file whose every circuit was dropped describes no usable lighthead:
    // refused like an unreadable one, so the controller keeps what it had.
    if (record.circuits.empty() && reader.DroppedCircuits() > 0)
        return false;

    if (m_lightheads.empty())
        m_lightheads.push_back(new CDIDLighthead());
    // Only this class puts lightheads in the list, and only CDIDLighthead.
    CDIDLighthead* lighthead = dynamic_cast<CDIDLighthead*>(m_lightheads[0]);
    const bool extracted = lighthead != nullptr && lighthead->ExtractLightheadData(0, record);
    if (!extracted)
        ClearLightheads();
    return extracted;
}

bool CKxControllerBase::GetCircuitIndex(int channel, int& lighthead, int& circuit) const
{
    lighthead = -1;
    circuit = -1;
    if (channel < 0 || channel >= GetCurrentOutputsCount())
        return false;
    const int lightheads = GetLightheadCount();
    for (int i = 0; i < lightheads; ++i) {
        const IKxLighthead* head = GetLighthead(i);
        if (head == nullptr)
            continue;
        const int circuits = head->GetCircuitCount();
        for (int k = 0; k < circuits; ++k) {
            const IKxLightheadCircuit* c = head->GetCircuit(k);
            if (c == nullptr)
                continue;
            for (int joined : c->GetJoinedChannels()) {
                if (joined == channel) {
                    lighthead = i;
                    circuit = k;
                    return true;
                }
            }
        }
    }
    return false;
}

void CKxControllerBase::CheckParams()
{
    const _RunMode mode = GetRunningMode();
    if (GetLightheadCount() == 0 || mode == RM_OFF)
        return;

    const bool pulseMode =
        mode == RM_EXTERNAL_TRIGGER || mode == RM_SOFTWARE_TRIGGER || mode == RM_INTERNAL_TRIGGER;
    const int triggerCount = GetTriggerInputCount();

    const int lightheads = GetLightheadCount();
    for (int i = 0; i < lightheads; ++i) {
        IKxLighthead* head = GetLighthead(i);
        if (head == nullptr)
            continue;
        const int circuits = head->GetCircuitCount();
        for (int k = 0; k < circuits; ++k) {
            const IKxLightheadCircuit* circuit = head->GetCircuit(k);
            if (circuit == nullptr)
                continue;
            const std::vector<int>& joined = circuit->GetJoinedChannels();
            // A circuit without channels drives nothing.
            if (joined.empty())
                continue;

            // All channels of the circuit fire on the trigger of its first one.
            int trg = GetTriggerIndex(joined.front());
            if (trg >= triggerCount)
                trg = -1;
            double sum = 0.0;
            int n = 0;
            for (int channel : joined) {
                SetTriggerIndex(channel, trg);
                const IRangeValue* current = GetCurrentOutputParams(channel);
                if (current != nullptr) {
                    ++n;
                    sum += current->GetValue();
                }
            }
            if (n == 0)
                continue;
            // A NaN set point must not pass through the range clamps below.
            if (std::isnan(sum))
                sum = 0.0;

            IRangeValue* onTimeValue = GetTriggerOnTime(trg);
            IRangeValue* offTimeValue = GetTriggerOffTime(trg);
            const IRangeValue* delayValue = GetTriggerDelayTime(trg);
            if (pulseMode && trg >= 0 && trg < triggerCount && onTimeValue != nullptr
                && offTimeValue != nullptr && delayValue != nullptr) {
                double on = onTimeValue->GetValue();
                if (circuit->GetOnTimeRange()->GetMax() >= on) {
                    // Pulse operation: limit the on-time, the current for
                    // that on-time, and stretch the off-time so the LEDs cool.
                    on = circuit->GetOnTimeRange()->LimitRange(on);
                    onTimeValue->SetValue(on);
                    sum = circuit->GetPulseCurrentRange()->LimitRange(sum);
                    double offMax = circuit->GetOffTimeRange()->GetMax();
                    if (offTimeValue->GetMax() < offMax)
                        offMax = offTimeValue->GetMax();
                    const double maxPulse = circuit->CalcMaxPulseCurrent(on, offMax);
                    if (maxPulse < sum)
                        sum = maxPulse;
                    const double minOff = circuit->CalcMinOffTime(sum, on);
                    const double delay = delayValue->GetValue();
                    if (minOff > offTimeValue->GetValue() + delay)
                        offTimeValue->SetValue(minOff - delay);
                } else {
                    // Longer than a pulse may last: the LEDs count as
                    // continuously on.
                    sum = circuit->GetDCCurrentRange()->LimitRange(sum);
                }
            } else {
                // Continuous modes, and pulse modes without a valid trigger
                // input, where no pulse timing bounds the current: hold the
                // circuit to its continuous current.
                sum = circuit->GetDCCurrentRange()->LimitRange(sum);
            }

            const double share = sum / n;
            for (int pos = 0; pos < n && pos < static_cast<int>(joined.size()); ++pos) {
                IRangeValue* current = GetCurrentOutputParams(joined[static_cast<size_t>(pos)]);
                if (current != nullptr)
                    current->SetValue(share);
            }
        }
    }

    // Outputs that drive no LED circuit stay dark.
    const int channels = GetCurrentOutputsCount();
    for (int channel = 0; channel < channels; ++channel) {
        int head = -1;
        int circuit = -1;
        if (!GetCircuitIndex(channel, head, circuit)) {
            IRangeValue* current = GetCurrentOutputParams(channel);
            if (current != nullptr)
                current->SetValue(0.0);
        }
    }
}

} // namespace kxlib
