#include "families/text/TextProtocol.h"

#include <QStringList>

#include <cmath>
#include <limits>

#include "families/common/FamilyCommon.h"

namespace kxlib {
namespace textproto {

namespace {

int IntField(const QStringList& fields, int index)
{
    bool ok = false;
    const int value = fields.at(index).trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

// Decimal fields are read with single precision, then widened. "nan" and
// "inf" are no decimal numbers a device sends: they read as 0 like any other
// text that is not one, rather than entering the model.
double DecimalField(const QStringList& fields, int index)
{
    bool ok = false;
    const float value = fields.at(index).trimmed().toFloat(&ok);
    return (ok && std::isfinite(value)) ? static_cast<double>(value) : 0.0;
}

template <typename T>
T* Element(std::vector<T>& items, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        return nullptr;
    return &items[static_cast<size_t>(index)];
}

bool IsHexText(const QString& text)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

// Fields after the tag: fields.size() - 1.
bool HasArgs(const QStringList& fields, int count)
{
    return fields.size() - 1 >= count;
}

ReplyResult Applied()
{
    ReplyResult r;
    r.kind = RK_APPLIED;
    return r;
}

ReplyResult End(char group)
{
    ReplyResult r;
    r.kind = RK_END;
    r.group = group;
    return r;
}

// A reply about one trigger, channel or supply: field 1 is its index, and
// `store` takes the fields after it into that element. Unknown when the reply
// has fewer than argCount fields or the index names no element.
template <typename T, typename Store>
ReplyResult ApplyToElement(const QStringList& fields, int argCount, std::vector<T>& items,
                           Store store)
{
    if (!HasArgs(fields, argCount))
        return ReplyResult();
    T* element = Element(items, IntField(fields, 1));
    if (!element)
        return ReplyResult();
    store(*element);
    return Applied();
}

bool ContainsFieldBreak(const std::string& text)
{
    for (char c : text) {
        if (c == '#' || c == '\r' || c == '\n' || c == '\0')
            return true;
    }
    return false;
}

} // namespace

void ResetRawData(RawControllerData& raw)
{
    raw.runMode = RM_OFF;
    raw.triggerEdge = TE_POSITIVE;
    for (RawTriggerData& t : raw.triggers) {
        t.enable = 1;
        t.active = 1;
        t.delayTime = 0.0;
        t.onTime = 0.0;
        t.offTime = 0.0;
    }
    for (size_t i = 0; i < raw.channels.size(); ++i) {
        RawChannelData& c = raw.channels[i];
        c.trgInputIndex = static_cast<int>(i);
        c.currentValue = 0.0;
        c.currentMeasure = 0.0;
        c.voltageMeasure = 0.0;
    }
    for (RawSupplyData& s : raw.supplies) {
        s.autosenseValue = 0;
        s.voltageValue = 0.0;
        s.optimalVoltage = 0.0;
        s.voltageMeasure = 0.0;
    }
    raw.faultCode = 0;
    raw.temperature = 0.0;
    raw.inputVoltage = 0.0;
    raw.maxInputPower = 0.0;
    raw.analogIdValid = false;
    raw.analogId = 0;
    raw.signature.Reset();
}

_RunMode RunModeFromWire(int modeNumber)
{
    switch (modeNumber & 0xFF) {
    case 1:
        return RM_EXTERNAL_TRIGGER;
    case 2:
        return RM_CONTINUOUS;
    case 3:
        return RM_SOFTWARE_TRIGGER;
    case 4:
        return RM_EXTERNAL_SWITCH;
    case 5:
        return RM_INTERNAL_TRIGGER;
    default:
        return RM_OFF;
    }
}

unsigned int RunModeToWire(int runMode)
{
    switch (runMode) {
    case RM_EXTERNAL_TRIGGER:
        return 1;
    case RM_CONTINUOUS:
        return 2;
    case RM_SOFTWARE_TRIGGER:
        return 3;
    case RM_EXTERNAL_SWITCH:
        return 4;
    case RM_INTERNAL_TRIGGER:
        return 5;
    default:
        return 0;
    }
}

ReplyResult ParseReplyLine(const QString& rawLine, RawControllerData* image,
                           const ParseOptions& options)
{
    QString line = rawLine;
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    const QStringList fields = line.split(QLatin1Char('#'), Qt::KeepEmptyParts);
    const QString& tag = fields.at(0);
    if (tag.size() != 2)
        return ReplyResult();
    const char group = tag.at(0).toLatin1();
    const char item = tag.at(1).toLatin1();

    if (item == '!') {
        switch (group) {
        case 'L':
            // Pages that never arrived leave no half-read signature behind.
            if (image && !image->signature.ArePagesFull())
                image->signature.Reset();
            return End(group);
        case 'A':
        case 'N':
        case 'P':
        case 'T':
        case 'S':
            return End(group);
        default:
            return ReplyResult();
        }
    }

    if (group == 'X' && item == 'L') {
        if (!HasArgs(fields, 4))
            return ReplyResult();
        ReplyResult r;
        r.kind = RK_LOG;
        r.logType = IntField(fields, 1);
        r.logCode = IntField(fields, 2);
        r.logValue1 = IntField(fields, 3);
        r.logValue2 = IntField(fields, 4);
        return r;
    }

    if (!image)
        return ReplyResult();
    RawControllerData& raw = *image;

    switch (group) {
    case 'L':
        if (item == 'A' && HasArgs(fields, 1)) {
            if (options.markAnalogIdValid)
                raw.analogIdValid = true;
            raw.analogId = IntField(fields, 1);
            return Applied();
        }
        if (item == 'S' && HasArgs(fields, 1)) {
            const QString hex = fields.at(1).trimmed();
            if (hex.size() != 2 * EEPROM_ID_SIZE || !IsHexText(hex))
                return ReplyResult();
            raw.signature.SetId(QByteArray::fromHex(hex.toLatin1()));
            return Applied();
        }
        if (item == 'M' && HasArgs(fields, 2)) {
            const int index = IntField(fields, 1);
            const QString hex = fields.at(2).trimmed();
            const int pageSize = CEepromSignature::GetPagesSize();
            if (index < 0 || index >= raw.signature.GetPagesCount() || hex.size() != 2 * pageSize
                || !IsHexText(hex))
                return ReplyResult();
            const QByteArray page = QByteArray::fromHex(hex.toLatin1());
            if (page.size() != pageSize)
                return ReplyResult();
            raw.signature.SetPage(index, page);
            return Applied();
        }
        return ReplyResult();

    case 'N':
        if (item == 'N') {
            return ApplyToElement(fields, 2, raw.triggers,
                                  [&](RawTriggerData& t) { t.active = IntField(fields, 2) & 2; });
        }
        return ReplyResult();

    case 'P':
        switch (item) {
        case 'C':
            return ApplyToElement(fields, 2, raw.channels, [&](RawChannelData& c) {
                c.currentValue = IntField(fields, 2) * 0.001;
            });
        case 'E':
            if (HasArgs(fields, 1)) {
                raw.triggerEdge = (IntField(fields, 1) & 0xFF) ? TE_NEGATIVE : TE_POSITIVE;
                return Applied();
            }
            break;
        case 'I':
            return ApplyToElement(fields, 2, raw.channels, [&](RawChannelData& c) {
                c.trgInputIndex = IntField(fields, 2);
            });
        case 'M':
            if (HasArgs(fields, 2)) {
                raw.runMode = RunModeFromWire(IntField(fields, 2));
                return Applied();
            }
            break;
        case 'N':
            return ApplyToElement(fields, 2, raw.triggers, [&](RawTriggerData& t) {
                t.enable = IntField(fields, 2);
                t.active = t.enable;
            });
        case 'O':
            return ApplyToElement(fields, 3, raw.supplies, [&](RawSupplyData& s) {
                s.voltageValue = IntField(fields, 2);
                s.autosenseValue = IntField(fields, 3);
            });
        case 'T':
            return ApplyToElement(fields, 4, raw.triggers, [&](RawTriggerData& t) {
                t.delayTime = IntField(fields, 2) * 1e-6;
                t.onTime = IntField(fields, 3) * 1e-6;
                t.offTime = IntField(fields, 4) * 1e-6;
            });
        default:
            break;
        }
        return ReplyResult();

    case 'T':
        switch (item) {
        case 'C':
            return ApplyToElement(fields, 2, raw.channels, [&](RawChannelData& c) {
                c.currentMeasure = DecimalField(fields, 2) * 0.001;
            });
        case 'E':
            if (HasArgs(fields, 1)) {
                raw.faultCode = IntField(fields, 1);
                return Applied();
            }
            break;
        case 'H':
            if (HasArgs(fields, 1)) {
                raw.temperature = DecimalField(fields, 1);
                return Applied();
            }
            break;
        case 'I':
            if (HasArgs(fields, 1)) {
                raw.inputVoltage = DecimalField(fields, 1);
                return Applied();
            }
            break;
        case 'L':
            if (HasArgs(fields, 1)) {
                raw.maxInputPower = DecimalField(fields, 1);
                return Applied();
            }
            break;
        case 'O':
            return ApplyToElement(fields, 3, raw.supplies, [&](RawSupplyData& s) {
                s.optimalVoltage = DecimalField(fields, 2);
                s.voltageMeasure = DecimalField(fields, 3);
            });
        case 'R':
            return ApplyToElement(fields, 2, raw.triggers,
                                  [&](RawTriggerData& t) { t.eventCount = IntField(fields, 2); });
        case 'V':
            return ApplyToElement(fields, 2, raw.channels, [&](RawChannelData& c) {
                c.voltageMeasure = DecimalField(fields, 2);
            });
        default:
            break;
        }
        return ReplyResult();

    default:
        return ReplyResult();
    }
}

unsigned int ToWireUnits(double value, double resolution)
{
    if (!(resolution > 0.0))
        return 0;
    const double units = value / resolution + 0.5;
    if (!(units >= 0.0)) // negative or NaN
        return 0;
    if (units >= static_cast<double>(std::numeric_limits<unsigned int>::max()))
        return std::numeric_limits<unsigned int>::max();
    return static_cast<unsigned int>(units);
}

unsigned int ToWireVolts(double volts)
{
    if (!(volts >= 0.0))
        return 0;
    if (volts >= static_cast<double>(std::numeric_limits<unsigned int>::max()))
        return std::numeric_limits<unsigned int>::max();
    return static_cast<unsigned int>(volts);
}

QList<QByteArray> FormatWriteSequence(const RawControllerData& image, double timeResolution,
                                      double currentResolution)
{
    QList<QByteArray> writes;
    writes << QByteArray("PE#") + QByteArray::number(image.triggerEdge == TE_NEGATIVE ? 1u : 0u)
                  + "\r";
    for (size_t i = 0; i < image.triggers.size(); ++i) {
        const RawTriggerData& t = image.triggers[i];
        const int index = static_cast<int>(i);
        writes << QString::asprintf("PT#%d#%u#%u#%u\rPN#%d#%d\r", index,
                                    ToWireUnits(t.delayTime, timeResolution),
                                    ToWireUnits(t.onTime, timeResolution),
                                    ToWireUnits(t.offTime, timeResolution), index, t.enable)
                      .toLatin1();
    }
    for (size_t i = 0; i < image.supplies.size(); ++i) {
        const RawSupplyData& s = image.supplies[i];
        writes << QString::asprintf("PO#%d#%u#%u\r", static_cast<int>(i),
                                    ToWireVolts(s.voltageValue),
                                    static_cast<unsigned int>(s.autosenseValue))
                      .toLatin1();
    }
    for (size_t i = 0; i < image.channels.size(); ++i) {
        const RawChannelData& c = image.channels[i];
        const int index = static_cast<int>(i);
        writes << QString::asprintf("PC#%d#%u\rPI#%d#%d\r", index,
                                    ToWireUnits(c.currentValue, currentResolution), index,
                                    c.trgInputIndex)
                      .toLatin1();
    }
    writes << QString::asprintf("PM#0#%u\r", RunModeToWire(image.runMode)).toLatin1();
    writes << QByteArray("SP\r");
    return writes;
}

QList<QByteArray> FormatTriggerActiveLines(const RawControllerData& image)
{
    QList<QByteArray> writes;
    for (size_t i = 0; i < image.triggers.size(); ++i) {
        writes << QString::asprintf("N#%d#%d\r", static_cast<int>(i),
                                    image.triggers[i].active ? 1 : 0)
                      .toLatin1();
    }
    return writes;
}

QByteArray FormatSoftwareTrigger(int triggerIndex)
{
    return QString::asprintf("XT#%u\r", static_cast<unsigned int>(triggerIndex)).toLatin1();
}

bool FormatAddressChangeRequest(const std::string& serialNumber,
                                const std::vector<std::string>& params, QString& request)
{
    request.clear();
    if (params.size() < 4)
        return false;
    const std::string& ip = params[0];
    const std::string& mask = params[1];
    const std::string& name = params[3];
    if (ContainsFieldBreak(serialNumber) || ContainsFieldBreak(ip) || ContainsFieldBreak(mask)
        || ContainsFieldBreak(name))
        return false;
    const QChar mode = params[2] == "DHCP" ? QLatin1Char('D') : QLatin1Char('F');
    request =
        QStringLiteral("%1#I#%2#%3#%4#%5#%6")
            .arg(QString::fromLatin1(family::kControllerVendor),
                 QString::fromStdString(serialNumber), QString(mode), QString::fromStdString(ip),
                 QString::fromStdString(mask), QString::fromStdString(name));
    return true;
}

QByteArray SerialAddressChangeRequest(const QString& request)
{
    return QByteArray("&") + request.toLatin1() + "\r";
}

QByteArray SerialAddressChangeAnswer(const QString& request)
{
    return QByteArray("&#1\r") + request.toLatin1() + "\r" + family::kControllerVendor + "!\r";
}

} // namespace textproto
} // namespace kxlib
