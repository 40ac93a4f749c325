/*
 * Holds what is known of one lighthead: its texts, its temperature fields and the LED circuits it
 * owns. Reset is the one place that deletes circuits, and construction, destruction and each new
 * extraction go through it. ExtractLightheadData fills the object from a record, and the getters
 * then hand out references and pointers into it.
 */
#include "model/KxLightheadBase.h"

#include "model/LightheadLEDCircuit.h"

namespace kxlib {

CKxLightheadBase::CKxLightheadBase()
{
    Reset();
}

CKxLightheadBase::~CKxLightheadBase()
{
    Reset();
}

void CKxLightheadBase::Reset()
{
    m_signatureIndex = 0;
    m_signatureIdString.clear();
    m_vendor.clear();
    m_model.clear();
    m_serialNumber.clear();
    m_temperatureSupported = false;
    m_temperature = 0.0;
    for (IKxLightheadCircuit* circuit : m_circuits)
        delete circuit;
    m_circuits.clear();
}

// Reset deletes each stored entry, so a circuit may be added only once and must come from new.
void CKxLightheadBase::AddCircuit(IKxLightheadCircuit* circuit)
{
    if (circuit != nullptr)
        m_circuits.push_back(circuit);
}

bool CKxLightheadBase::IsCircuitIndexInRange(int index) const
{
    return index >= 0 && index < GetCircuitCount();
}

const std::string& CKxLightheadBase::GetVendor() const
{
    return m_vendor;
}

const std::string& CKxLightheadBase::GetModel() const
{
    return m_model;
}

const std::string& CKxLightheadBase::GetSerialNumber() const
{
    return m_serialNumber;
}

int CKxLightheadBase::GetSignatureIndex() const
{
    return m_signatureIndex;
}

const std::string& CKxLightheadBase::GetSignatureIdString() const
{
    return m_signatureIdString;
}

bool CKxLightheadBase::IsTemperatureSupported() const
{
    return m_temperatureSupported;
}

double CKxLightheadBase::GetTemperature() const
{
    return m_temperature;
}

int CKxLightheadBase::GetCircuitCount() const
{
    return static_cast<int>(m_circuits.size());
}

// The lighthead keeps ownership; the pointer dangles after the next Reset or ExtractLightheadData.
IKxLightheadCircuit* CKxLightheadBase::GetCircuit(int index)
{
    if (!IsCircuitIndexInRange(index) || index >= static_cast<int>(m_circuits.size()))
        return nullptr;
    return m_circuits[static_cast<size_t>(index)];
}

const IKxLightheadCircuit* CKxLightheadBase::GetCircuit(int index) const
{
    if (!IsCircuitIndexInRange(index) || index >= static_cast<int>(m_circuits.size()))
        return nullptr;
    return m_circuits[static_cast<size_t>(index)];
}

bool CDIDLighthead::ExtractLightheadData(int signatureIndex, const CDIDLightheadFormat& record)
{
    // Drops the circuits of an earlier record first; otherwise a second extraction would append to
    // them.
    Reset();
    m_signatureIndex = signatureIndex;
    m_vendor = record.vendor;
    m_model = record.model;
    m_serialNumber = record.serial_number;
    m_signatureIdString = record.id_string;
    for (const CLightheadLEDData& data : record.circuits)
        AddCircuit(new CLightheadLEDCircuit(data));
    // A record without circuits also succeeds and leaves a circuit count of 0.
    return true;
}

} // namespace kxlib
