#ifndef KXLIB_KXLIGHTHEADBASE_H
#define KXLIB_KXLIGHTHEADBASE_H

#include <string>
#include <vector>

#include "api/IKxLighthead.h"
#include "signature/DIDLightheadFormat.h"

namespace kxlib {

// A lighthead attached to a controller: its texts and its LED circuits,
// which it owns.
class CKxLightheadBase : public IKxLighthead
{
public:
    CKxLightheadBase();
    ~CKxLightheadBase() override;

    CKxLightheadBase(const CKxLightheadBase&) = delete;
    CKxLightheadBase& operator=(const CKxLightheadBase&) = delete;

    void Reset();
    // Takes ownership of a circuit; NULL is ignored.
    void AddCircuit(IKxLightheadCircuit* circuit);
    bool IsCircuitIndexInRange(int index) const;

    const std::string& GetVendor() const override;
    const std::string& GetModel() const override;
    const std::string& GetSerialNumber() const override;
    int GetSignatureIndex() const override;
    const std::string& GetSignatureIdString() const override;
    bool IsTemperatureSupported() const override;
    double GetTemperature() const override;
    int GetCircuitCount() const override;
    IKxLightheadCircuit* GetCircuit(int index) override;
    const IKxLightheadCircuit* GetCircuit(int index) const override;

protected:
    int m_signatureIndex = 0;
    std::string m_signatureIdString;
    std::string m_vendor;
    std::string m_model;
    std::string m_serialNumber;
    bool m_temperatureSupported = false;
    double m_temperature = 0.0;
    std::vector<IKxLightheadCircuit*> m_circuits;
};

// A lighthead built from a digital lighthead ID record.
class CDIDLighthead : public CKxLightheadBase
{
public:
    bool ExtractLightheadData(int signatureIndex, const CDIDLightheadFormat& record);
};

} // namespace kxlib

#endif
