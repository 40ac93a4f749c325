#ifndef KXLIB_KXTEXTMODELS_H
#define KXLIB_KXTEXTMODELS_H

#include <string>

#include "families/text/KxControllerDRAV1Base.h"
#include "families/text/KxControllerPELKxBase.h"

namespace kxlib {

// PELKX: counts, limits and model string come from discovery; the
// trigger-active feature needs firmware 1.3 or later.
class CKxControllerPELKX : public CKxControllerPELKxBase
{
public:
    CKxControllerPELKX(CKxLibAPI* api, IConnection* connection);

    void SetVersion(const std::string& firmware, const std::string& hardware) override;
    std::string GetDescriptionFileName() const override;

    // Firmware version from which the trigger-active feature exists.
    static constexpr double kTriggerActiveFirmware = 1.3;
};

// PELK4: a fixed four-channel controller; it never offers trigger-active.
class CKxControllerPELK4 : public CKxControllerPELKxBase
{
public:
    CKxControllerPELK4(CKxLibAPI* api, IConnection* connection);

    std::string GetDescriptionFileName() const override;
};

// DRAVX: counts, limits and model string come from discovery; always offers
// trigger-active.
class CKxControllerDRAV1 : public CKxControllerDRAV1Base
{
public:
    CKxControllerDRAV1(CKxLibAPI* api, IConnection* connection);

    void SetVersion(const std::string& firmware, const std::string& hardware) override;
    std::string GetDescriptionFileName() const override;
};

} // namespace kxlib

#endif
