#include "families/serial/KXxDumpParser.h"

#include <QStringList>

#include <cmath>

#include "kxlib.h"

namespace kxlib {

namespace {

// A number is the text after the tag, white space around it allowed; text
// that is no number reads as 0.
uint32_t UInt(const QString& text)
{
    bool ok = false;
    uint32_t v = text.trimmed().toUInt(&ok, 10);
    return ok ? v : 0;
}

// "nan" and "inf" read as 0 too: they are no readings.
float Float(const QString& text)
{
    bool ok = false;
    float v = text.trimmed().toFloat(&ok);
    return (ok && std::isfinite(v)) ? v : 0.0f;
}

} // namespace

unsigned int CKXxDumpParser::ModeCode(int runMode)
{
    switch (runMode) {
    case RM_EXTERNAL_TRIGGER:
        return 1;
    case RM_CONTINUOUS:
        return 2;
    case RM_SOFTWARE_TRIGGER:
        return 3;
    default:
        return 0;
    }
}

int CKXxDumpParser::RunModeFromCode(unsigned int code)
{
    switch (code % 256) {
    case 1:
        return RM_EXTERNAL_TRIGGER;
    case 2:
        return RM_CONTINUOUS;
    case 3:
        return RM_SOFTWARE_TRIGGER;
    default:
        return RM_OFF;
    }
}

CKXxDumpParser::LineKind CKXxDumpParser::ApplyLine(const QString& line, KXxRawData& image)
{
    if (line.isEmpty())
        return LINE_IGNORED;

    auto valueAfter = [&line](const char* tag, QString& value) {
        if (!line.startsWith(QLatin1String(tag)))
            return false;
        value = line.mid(int(qstrlen(tag)));
        return true;
    };

    QString v;
    switch (line.at(0).toLatin1()) {
    case 'C': {
        if (!valueAfter("C#", v))
            return LINE_IGNORED;
        const QStringList parts = v.split(QLatin1Char('#'));
        if (parts.size() != 2)
            return LINE_IGNORED;
        bool ok = false;
        int index = parts.at(0).trimmed().toInt(&ok, 10);
        if (!ok || index < 0 || index >= int(image.channelSteps.size()))
            return LINE_IGNORED;
        image.channelSteps[size_t(index)] = uint8_t(UInt(parts.at(1)));
        return LINE_VALUE;
    }
    case 'D':
        if (!valueAfter("D#", v))
            return LINE_IGNORED;
        image.delayUs = UInt(v);
        return LINE_VALUE;
    case 'E':
        if (!valueAfter("E#", v))
            return LINE_IGNORED;
        image.faultCode = uint8_t(UInt(v));
        return LINE_VALUE;
    case 'F':
        if (!valueAfter("F#", v))
            return LINE_IGNORED;
        image.offUs = UInt(v);
        return LINE_VALUE;
    case 'I':
        if (valueAfter("IVI#", v)) {
            image.inputVoltageRaw = double(Float(v));
            return LINE_VALUE;
        }
        if (valueAfter("IVO#", v)) {
            image.supplyMeasureRaw = double(Float(v));
            return LINE_VALUE;
        }
        return LINE_IGNORED;
    case 'M':
        if (!valueAfter("M#", v))
            return LINE_IGNORED;
        image.runMode = RunModeFromCode(UInt(v));
        return LINE_VALUE;
    case 'N':
        if (!valueAfter("N#", v))
            return LINE_IGNORED;
        image.onUs = UInt(v);
        return LINE_VALUE;
    case 'R':
        if (!valueAfter("R#", v))
            return LINE_IGNORED;
        image.triggerEdge = (UInt(v) % 256) != 0 ? TE_NEGATIVE : TE_POSITIVE;
        return LINE_VALUE;
    case 'S':
        if (!valueAfter("S#", v))
            return LINE_IGNORED;
        image.rangeBits = uint8_t(UInt(v));
        return LINE_VALUE;
    case 'T':
        if (!valueAfter("T#", v))
            return LINE_IGNORED;
        image.temperature = double(Float(v));
        return LINE_VALUE;
    case 'U':
        if (!valueAfter("U#", v))
            return LINE_IGNORED;
        image.supplyStep = uint8_t(UInt(v));
        return LINE_VALUE;
    case 'V':
        if (!valueAfter("V#", v))
            return LINE_IGNORED;
        image.versionText = v.simplified().toStdString();
        return LINE_VALUE;
    case 'Y': {
        if (!valueAfter("Y#", v))
            return LINE_IGNORED;
        const QString model = v.simplified();
        if (model == QLatin1String("KX1") || model == QLatin1String("KX6"))
            return LINE_END_OF_DUMP;
        return LINE_IGNORED;
    }
    default:
        return LINE_IGNORED;
    }
}

} // namespace kxlib
