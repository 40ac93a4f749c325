/*
 * Copies one discovery record into the controller object of a found item, field by field, then
 * initializes that object. Device identity, output counts and limits are set for both connection
 * types, while the network settings become connection parameters over Ethernet and status items
 * over a serial line.
 */
#include <QHostAddress>

#include "api/KxLibAPI.h"
#include "discovery/ComFindItem.h"
#include "families/binary/DiscoveryRecord.h"
#include "model/KxControllerBase.h"

namespace kxlib {

namespace {

std::string Dotted(unsigned int address)
{
    return QHostAddress(address).toString().toStdString();
}

} // namespace

void CKxLibAPI::SetControllerParams(ComFindItem& item, DISCOVERY_PARAMS params,
                                    _ConnectionType type)
{
    CKxControllerBase* c = item.controller;
    // An item without a controller object is skipped and its record dropped.
    if (!c)
        return;
    c->SetModelType(params.model.toStdString());
    c->SetTrgChVolCounts(int(params.channelCount), int(params.supplyCount),
                         int(params.triggerCount));
    c->SetControllerLimits(params.continuousMaxCurrent, params.pulseMaxCurrent, params.minVoltage,
                           params.maxVoltage);
    c->SetUniqueAddress(MACAddressToString(params.macAddress));
    c->SetSerialNumber(dravx::SerialNumberText(params.serialNumber));
    c->SetVersion(params.firmwareVersion.toStdString(), params.hardwareVersion.toStdString());
    c->SetFsblVersion(params.fsblVersion.toStdString());
    c->SetFormatVersion(params.formatVersion.toStdString());
    c->SetUserDefinedName(params.userDefinedName.trimmed().toStdString());
    c->SetInputPowerLimit(params.inputPowerLimit);
    c->SetTempLimit(params.tempLimit);
    if (type == CT_ETHERNET) {
        c->SetHostAddress(params.ipAddress);
        c->SetConnectionParams(CT_ETHERNET,
                               {Dotted(params.ipAddress), Dotted(params.ipMask),
                                params.dhcp != 0 ? "DHCP" : "PERSISTENT", Dotted(params.gateway),
                                Dotted(params.dns1), Dotted(params.dns2)});
    } else if (type == CT_SERIAL) {
        // Over a serial line the connection is identified by the item's own address; the IP
        // settings are just shown as status.
        c->SetConnectionParams(CT_SERIAL, {item.address.toStdString()});
        c->AddStatusItem("IP Address", Dotted(params.ipAddress));
        c->AddStatusItem("IP Mask", Dotted(params.ipMask));
        c->AddStatusItem("DHCP", params.dhcp != 0 ? "Yes" : "No");
    }
    // Init comes last because it may depend on the counts set above: the serial family's Init
    // sizes its channel steps from the output count.
    c->Init();
}

} // namespace kxlib
