#ifndef KXLIB_KXCONTROLLERDRAV1BASE_H
#define KXLIB_KXCONTROLLERDRAV1BASE_H

#include "families/text/KxTextFamilyBase.h"

namespace kxlib {

// Text family base of the DRAVX controller. Same protocol as the PELKx base,
// but its lighthead may come from a file, "LA" does not create the analog id
// status item, the device log codes 2 and 8 have no text, and a controller
// on a serial line changes its network address over that line.
class CKxControllerDRAV1Base : public CKxTextFamilyBase
{
public:
    CKxControllerDRAV1Base(CKxLibAPI* api, IConnection* connection);
    ~CKxControllerDRAV1Base() override;

    // Serial connection: the request on the controller's port, checked
    // against the device's exact echo. Otherwise the UDP broadcast. An
    // incomplete parameter list sends nothing and reports failure.
    bool ComChangeConnectionParams(QElapsedTimer* start, double maxWait) override;

private:
    bool ChangeAddressOverSerial();
};

} // namespace kxlib

#endif
