#ifndef KXLIB_KXCONTROLLERPELKXBASE_H
#define KXLIB_KXCONTROLLERPELKXBASE_H

#include "families/text/KxTextFamilyBase.h"

namespace kxlib {

// Text family base of the PELKX and PELK4 controllers: reads the lighthead
// EEPROM from the device, so a lighthead file is never loaded.
class CKxControllerPELKxBase : public CKxTextFamilyBase
{
public:
    CKxControllerPELKxBase(CKxLibAPI* api, IConnection* connection);
    ~CKxControllerPELKxBase() override;

    // Network address change by UDP broadcast, also for a controller found
    // on a serial line. An incomplete parameter list sends nothing and
    // reports success.
    bool ComChangeConnectionParams(QElapsedTimer* start, double maxWait) override;
};

} // namespace kxlib

#endif
