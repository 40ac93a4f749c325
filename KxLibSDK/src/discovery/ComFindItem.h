#ifndef KXLIB_COMFINDITEM_H
#define KXLIB_COMFINDITEM_H

#include <QString>

namespace kxlib {

class CKxControllerBase;
class IConnection;

// One candidate of a search: an open serial port, or a controller that
// answered over the network. The search owns the connection until a
// controller is created on it.
struct ComFindItem
{
    IConnection* connection = nullptr;
    QString address;
    QString family;
    CKxControllerBase* controller = nullptr;
    bool finished = false;
};

} // namespace kxlib

#endif
