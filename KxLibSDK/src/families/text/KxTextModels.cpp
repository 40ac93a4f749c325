#include "families/text/KxTextModels.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace kxlib {

namespace {

// The leading number of a version text, as atof reads it but always with the
// decimal point: a host running under a locale with a decimal comma would
// otherwise read "1.3" as 1.
double LeadingNumber(const std::string& text)
{
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (cLocale == static_cast<locale_t>(0))
        return std::atof(text.c_str());
    return strtod_l(text.c_str(), nullptr, cLocale);
}

std::string DescriptionFile(const std::string& model)
{
    return "tolvane/" + model + ".htm";
}

} // namespace

CKxControllerPELKX::CKxControllerPELKX(CKxLibAPI* api, IConnection* connection)
    : CKxControllerPELKxBase(api, connection)
{}

void CKxControllerPELKX::SetVersion(const std::string& firmware, const std::string& hardware)
{
    CKxControllerPELKxBase::SetVersion(firmware, hardware);
    // A version text that does not begin with a number reads as 0. Once
    // available, the feature is never withdrawn.
    if (LeadingNumber(firmware) >= kTriggerActiveFirmware)
        m_triggerActiveAvailable = true;
}

std::string CKxControllerPELKX::GetDescriptionFileName() const
{
    return DescriptionFile(GetControllerModel());
}

CKxControllerPELK4::CKxControllerPELK4(CKxLibAPI* api, IConnection* connection)
    : CKxControllerPELKxBase(api, connection)
{
    SetModelType("PELK4");
    m_loadChannels.resize(4);
    m_supplyVoltages.resize(1);
    m_triggerInputs.resize(4);
    m_pulseMaxCurrent = 8.0;
    m_continuousMaxCurrent = 0.57;
    m_minVoltage = 24.0;
    m_maxVoltage = 200.0;
}

std::string CKxControllerPELK4::GetDescriptionFileName() const
{
    return "tolvane/PELK4.htm";
}

CKxControllerDRAV1::CKxControllerDRAV1(CKxLibAPI* api, IConnection* connection)
    : CKxControllerDRAV1Base(api, connection)
{}

void CKxControllerDRAV1::SetVersion(const std::string& firmware, const std::string& hardware)
{
    CKxControllerDRAV1Base::SetVersion(firmware, hardware);
    m_triggerActiveAvailable = true;
}

std::string CKxControllerDRAV1::GetDescriptionFileName() const
{
    return DescriptionFile(GetControllerModel());
}

} // namespace kxlib
