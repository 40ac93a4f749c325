#ifndef KXCLIENT_ADDRESSFIELDS_H
#define KXCLIENT_ADDRESSFIELDS_H

// The checks and the list building of the network address dialog, apart from
// the window so that a test can call them directly.

#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace kxlib {
namespace address {

// What the user entered in the dialog (texts as the line edits hold them).
struct AddressInput
{
    QString ip;
    QString mask;
    bool dhcp = false; // the DHCP radio button is checked
    QString name;
    QString gateway;
    QString dns1;
    QString dns2;
};

// The network settings a controller reported through its status items
// ("IP Address", "IP Mask", "DHCP"): the only source of its current address
// when it is reached over a serial line.
struct StatusAddress
{
    bool known = false; // both address items were present
    QString ip;
    QString mask;
    int dhcp = -1; // 1 "Yes", 0 "No", -1 not reported
};

StatusAddress AddressFromStatusItems(const QStringList& names, const QStringList& values);

// True when every dot-separated part of the text is empty or a decimal number
// of at most 255. The library's lenient conversion would silently turn 300
// into another address; an empty part counts as 0 as the library reads it.
bool OctetsInRange(const QString& dotted);

// The seven texts handed to the library, in their order: address, mask,
// "DHCP" or "PERSISTENT", name, gateway, preferred and alternate DNS server.
// normalise turns a typed address into the library's dotted form.
std::vector<std::string>
BuildConnectionParams(const AddressInput& input,
                      const std::function<std::string(const QString&)>& normalise);

// Why the list must not be sent (empty when it may): an address part above
// 255, or a permanent address or mask of 0.0.0.0, which would cut the device
// off its network. params: the list built above.
QString RefusalReason(const AddressInput& input, const std::vector<std::string>& params);

} // namespace address
} // namespace kxlib

#endif
