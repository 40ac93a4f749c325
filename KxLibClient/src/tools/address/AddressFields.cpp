#include "tools/address/AddressFields.h"

#include <QCoreApplication>

namespace kxlib {
namespace address {

namespace {

const char kZeroAddress[] = "0.0.0.0";

QString Tr(const char* text)
{
    return QCoreApplication::translate("CSetDeviceIpDlg", text);
}

} // namespace

StatusAddress AddressFromStatusItems(const QStringList& names, const QStringList& values)
{
    StatusAddress out;
    bool haveIp = false;
    bool haveMask = false;
    // Lists of unequal length are read only as far as the shorter one. A repeated address item
    // keeps its last value.
    const int count = qMin(names.size(), values.size());
    for (int i = 0; i < count; ++i) {
        if (names.at(i) == QLatin1String("IP Address")) {
            out.ip = values.at(i);
            haveIp = true;
        } else if (names.at(i) == QLatin1String("IP Mask")) {
            out.mask = values.at(i);
            haveMask = true;
        } else if (names.at(i) == QLatin1String("DHCP")) {
            if (values.at(i) == QLatin1String("Yes"))
                out.dhcp = 1;
            else if (values.at(i) == QLatin1String("No"))
                out.dhcp = 0;
        }
    }
    out.known = haveIp && haveMask;
    return out;
}

bool OctetsInRange(const QString& dotted)
{
    const QStringList parts = dotted.split(QLatin1Char('.'));
    // Fewer than four parts pass: "10.1" is accepted here, "1.2.3.4.5" is not.
    if (parts.size() > 4)
        return false;
    for (const QString& part : parts) {
        const QString digits = part.trimmed();
        if (digits.isEmpty())
            continue;
        for (const QChar ch : digits) {
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                return false;
        }
        // The length test comes first, so toInt never meets a number too large for int; it also
        // refuses "0010", although its value is 10.
        if (digits.size() > 3 || digits.toInt() > 255)
            return false;
    }
    return true;
}

std::vector<std::string>
BuildConnectionParams(const AddressInput& input,
                      const std::function<std::string(const QString&)>& normalise)
{
    return {normalise(input.ip),      normalise(input.mask),    input.dhcp ? "DHCP" : "PERSISTENT",
            input.name.toStdString(), normalise(input.gateway), normalise(input.dns1),
            normalise(input.dns2)};
}

QString RefusalReason(const AddressInput& input, const std::vector<std::string>& params)
{
    const QString fields[] = {input.ip, input.mask, input.gateway, input.dns1, input.dns2};
    for (const QString& field : fields) {
        if (!OctetsInRange(field))
            return Tr("\"%1\" is not a valid address: every part must be a number from 0 to 255!")
                .arg(field);
    }
    // Under DHCP a zero address or mask is no reason to refuse.
    if (!input.dhcp && params.size() >= 2
        && (params[0] == kZeroAddress || params[1] == kZeroAddress))
        return Tr("A permanent Ip Address and Subnet Mask can not be 0.0.0.0!");
    return QString();
}

} // namespace address
} // namespace kxlib
