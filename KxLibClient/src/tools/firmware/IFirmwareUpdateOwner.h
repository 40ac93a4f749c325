#ifndef KXLIB_IFIRMWAREUPDATEOWNER_H
#define KXLIB_IFIRMWAREUPDATEOWNER_H

#include <QString>

namespace kxlib {

// What the firmware update dialog needs of the window that opens it: the
// last update file chosen, the refresh of its controller list and enable
// states, and a new search once a device has restarted. The main window
// implements it (its UpdateControllerActions and FindAllControllers have
// these signatures already).
class IFirmwareUpdateOwner
{
public:
    virtual ~IFirmwareUpdateOwner() = default;

    virtual QString& LastFirmwareFile() = 0;
    // flags as the main window's: tree 1, actions 2, parameters 4, all 7.
    virtual void UpdateControllerActions(int flags) = 0;
    virtual void FindAllControllers(bool reuseSettings) = 0;

    static constexpr int kUpdateAll = 7;
};

} // namespace kxlib

#endif
