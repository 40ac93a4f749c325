/*
 * Loads a parameter file into a controller in two stages. Read walks the XML and the element
 * readers collect values in m_pending, whose lists are sized from the controller's own input and
 * output counts; Apply then copies them to the controller. Apply runs only after the document was
 * read to its end without an error, so a damaged file leaves the controller's settings as they
 * were. Each element reader must consume its element up to the end tag, because the loop of its
 * caller continues from there.
 */
#include "model/KxParamFileReader.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

#include "api/IKxPhysOutput.h"
#include "api/IKxTiming.h"
#include "api/IRangeValue.h"
#include "model/KxParamFileFormat.h"

namespace kxlib {

namespace {

// Index read from a number that does not fit an int: names no record.
const int kBadIndex = -1;

// With a count of 4, indexes 0 to 3 pass; kBadIndex fails on the sign test, before the cast to an
// unsigned type. A count of 0 rejects every index.
bool Valid(int index, size_t count)
{
    return index >= 0 && static_cast<size_t>(index) < count;
}

void SetRange(IRangeValue* target, double value)
{
    if (target != nullptr)
        target->SetValue(value);
}

// The controller settings have no range value of their own; keep them within
// 0 and the device's limit when the device reported one.
double LimitSetting(double value, double deviceLimit)
{
    // A limit of 0 or less counts as not reported. With a limit of 60, a value of 75 becomes 60;
    // with a limit of 0 it stays 75. A value of -5 becomes 0 in both cases.
    if (deviceLimit > 0.0 && value > deviceLimit)
        value = deviceLimit;
    return std::max(value, 0.0);
}

} // namespace

// Read uses the controller without a null test, so it must be valid and outlive the reader.
CParamsXMLReader::CParamsXMLReader(IKxController* controller) : m_controller(controller) {}

bool CParamsXMLReader::Read(QIODevice& device)
{
    m_reader.setDevice(&device);
    // Starts from an empty record, so nothing from an earlier Read reaches the controller through
    // this one.
    m_pending = Pending();
    const IKxTiming* timing = m_controller->GetTiming();
    const IKxPhysOutput* output = m_controller->GetPhysOutput();
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    m_pending.triggers.resize(static_cast<size_t>(std::max(timing->GetTriggerInputCount(), 0)));
    m_pending.currents.resize(static_cast<size_t>(std::max(output->GetCurrentOutputsCount(), 0)));
    m_pending.voltages.resize(static_cast<size_t>(std::max(output->GetVoltageOutputsCount(), 0)));

    bool rootRead = false;
    // The loop goes on after the root element has been read, so malformed content behind it is
    // still found before anything is applied. A raised error makes atEnd() true and ends the loop.
    while (!m_reader.atEnd()) {
        m_reader.readNext();
        if (!m_reader.isStartElement())
            continue;
        // The version is compared as text: "1.00" or a missing attribute is refused just like a
        // wrong root name.
        if (m_reader.name() == QLatin1String(ParamFile::kRootElement)
            && m_reader.attributes().value(QStringLiteral("version"))
                   == QLatin1String(ParamFile::kVersion)) {
            rootRead = true;
            ReadParams();
        } else {
            m_reader.raiseError(QCoreApplication::translate(
                "CParamsXMLReader", "The file is not an KxLibParams version 1.0 file."));
        }
    }

    // The device stays set: clearing it would also clear the error text.
    const bool ok = !m_reader.hasError() && rootRead;
    if (ok)
        Apply();
    return ok;
}

void CParamsXMLReader::ReadParams()
{
    while (m_reader.readNextStartElement()) {
        // The name refers to the reader's own storage and holds only until the next read, so it is
        // compared before a branch reads on.
        const QStringRef name = m_reader.name();
        if (name == QLatin1String("running_mode")) {
            m_pending.runMode = ParamFile::WordToRunMode(ReadText());
            m_pending.hasRunMode = true;
        } else if (name == QLatin1String("timing")) {
            ReadTiming();
        } else if (name == QLatin1String("phys_output")) {
            ReadPhysOutput();
        } else if (name == QLatin1String("ctrl_settings")) {
            ReadCtrlSettings();
        } else {
            // Unknown elements are skipped with all their children, so extra content does not make
            // the load fail.
            m_reader.skipCurrentElement();
        }
    }
}

void CParamsXMLReader::ReadTiming()
{
    while (m_reader.readNextStartElement()) {
        const QStringRef name = m_reader.name();
        if (name == QLatin1String("trigger_edge")) {
            // Any text other than "positive_edge", even an empty one, selects the negative edge.
            m_pending.edge =
                ReadText() == QLatin1String("positive_edge") ? TE_POSITIVE : TE_NEGATIVE;
            m_pending.hasEdge = true;
        } else if (name == QLatin1String("trigger_input")) {
            ReadTriggerInput();
        } else {
            m_reader.skipCurrentElement();
        }
    }
}

void CParamsXMLReader::ReadTriggerInput()
{
    // Without a trigger_index, or with one that is not a number, the element describes input 0.
    // Child elements may come in any order, as the entry is stored only after the loop.
    int index = 0;
    TriggerEntry entry;
    entry.present = true;
    while (m_reader.readNextStartElement()) {
        const QStringRef name = m_reader.name();
        if (name == QLatin1String("trigger_index"))
            index = ParamFile::ParseInteger(ReadText(), kBadIndex);
        else if (name == QLatin1String("trigger_mode"))
            entry.mode = ReadText() == QLatin1String("enabled") ? TM_ENABLED : TM_DISABLED;
        else if (name == QLatin1String("delay_time"))
            entry.delayTime = ReadNumber();
        else if (name == QLatin1String("on_time"))
            entry.onTime = ReadNumber();
        else if (name == QLatin1String("off_time"))
            entry.offTime = ReadNumber();
        else if (name == QLatin1String("do_delay_time"))
            entry.delayOutTime = ReadNumber();
        else if (name == QLatin1String("do_on_time"))
            entry.onOutTime = ReadNumber();
        else
            m_reader.skipCurrentElement();
    }
    // Only a complete element counts; one cut off by an error is dropped.
    if (!m_reader.hasError() && Valid(index, m_pending.triggers.size()))
        m_pending.triggers[static_cast<size_t>(index)] = entry;
}

void CParamsXMLReader::ReadPhysOutput()
{
    while (m_reader.readNextStartElement()) {
        const QStringRef name = m_reader.name();
        if (name == QLatin1String("current_output"))
            ReadCurrentOutput();
        else if (name == QLatin1String("voltage_output"))
            ReadVoltageOutput();
        else
            m_reader.skipCurrentElement();
    }
}

void CParamsXMLReader::ReadCurrentOutput()
{
    // The channel follows the same rule as a trigger input's index: 0 unless given, and kBadIndex
    // when too large for an int, which drops the entry below.
    int channel = 0;
    CurrentEntry entry;
    entry.present = true;
    while (m_reader.readNextStartElement()) {
        const QStringRef name = m_reader.name();
        if (name == QLatin1String("channel_index"))
            channel = ParamFile::ParseInteger(ReadText(), kBadIndex);
        else if (name == QLatin1String("current"))
            entry.current = ReadNumber();
        else if (name == QLatin1String("trigger_index"))
            // Stored as given (-1 and unknown inputs mean "no trigger input");
            // a number beyond an int also names none.
            entry.triggerIndex = ParamFile::ParseInteger(ReadText(), -1);
        else
            m_reader.skipCurrentElement();
    }
    // A later element for the same channel replaces the earlier entry as a whole; the two are not
    // merged.
    if (!m_reader.hasError() && Valid(channel, m_pending.currents.size()))
        m_pending.currents[static_cast<size_t>(channel)] = entry;
}

void CParamsXMLReader::ReadVoltageOutput()
{
    int supply = 0;
    VoltageEntry entry;
    entry.present = true;
    while (m_reader.readNextStartElement()) {
        const QStringRef name = m_reader.name();
        if (name == QLatin1String("supply_index"))
            supply = ParamFile::ParseInteger(ReadText(), kBadIndex);
        else if (name == QLatin1String("voltage"))
            entry.voltage = ReadNumber();
        else if (name == QLatin1String("autosense"))
            entry.autosense = ReadText() == QLatin1String("true");
        else
            m_reader.skipCurrentElement();
    }
    if (!m_reader.hasError() && Valid(supply, m_pending.voltages.size()))
        m_pending.voltages[static_cast<size_t>(supply)] = entry;
}

void CParamsXMLReader::ReadCtrlSettings()
{
    // Both values go into m_pending together: if the element holds only one of them, the other is
    // stored as 0.
    double maxInputPower = 0.0;
    double maxTemp = 0.0;
    while (m_reader.readNextStartElement()) {
        const QStringRef name = m_reader.name();
        if (name == QLatin1String("max_input_power"))
            maxInputPower = ReadNumber();
        else if (name == QLatin1String("max_temp"))
            maxTemp = ReadNumber();
        else
            m_reader.skipCurrentElement();
    }
    if (!m_reader.hasError()) {
        m_pending.hasSettings = true;
        m_pending.maxInputPower = maxInputPower;
        m_pending.maxTemp = maxTemp;
    }
}

// Leaves the reader on the end tag of the value element, where the callers' readNextStartElement()
// loops expect it.
QString CParamsXMLReader::ReadText()
{
    // A value element holding elements is an error of the document.
    return m_reader.readElementText();
}

// A malformed number does not fail the load: "abc" gives 0 and reading goes on.
double CParamsXMLReader::ReadNumber()
{
    return ParamFile::ParseNumber(ReadText());
}

void CParamsXMLReader::Apply()
{
    // Must come first: whatever the file leaves out then takes its default instead of the value
    // set before the load, and the values written below are not wiped again.
    m_controller->ResetParamsToDefault();
    if (m_pending.hasRunMode)
        m_controller->SetRunningMode(m_pending.runMode);

    IKxTiming* timing = m_controller->GetTiming();
    if (m_pending.hasEdge)
        timing->SetTriggerEdge(m_pending.edge);
    // The two output times are written only if the controller reports an FSBL version; otherwise
    // those read from the file are ignored.
    const bool hasOutTimes = !m_controller->GetFsblVersion().empty();
    for (size_t i = 0; i < m_pending.triggers.size(); ++i) {
        const TriggerEntry& entry = m_pending.triggers[i];
        // Inputs the file did not mention keep the defaults set by the reset above.
        if (!entry.present)
            continue;
        const int index = static_cast<int>(i);
        timing->SetTriggerMode(index, entry.mode);
        SetRange(timing->GetTriggerDelayTime(index), entry.delayTime);
        SetRange(timing->GetTriggerOnTime(index), entry.onTime);
        SetRange(timing->GetTriggerOffTime(index), entry.offTime);
        if (hasOutTimes) {
            SetRange(timing->GetTriggerDelayOutTime(index), entry.delayOutTime);
            SetRange(timing->GetTriggerOnOutTime(index), entry.onOutTime);
        }
    }

    IKxPhysOutput* output = m_controller->GetPhysOutput();
    for (size_t i = 0; i < m_pending.currents.size(); ++i) {
        const CurrentEntry& entry = m_pending.currents[i];
        if (!entry.present)
            continue;
        const int channel = static_cast<int>(i);
        SetRange(output->GetCurrentOutputParams(channel), entry.current);
        output->SetTriggerIndex(channel, entry.triggerIndex);
    }
    for (size_t i = 0; i < m_pending.voltages.size(); ++i) {
        const VoltageEntry& entry = m_pending.voltages[i];
        if (!entry.present)
            continue;
        const int supply = static_cast<int>(i);
        SetRange(output->GetVoltageOutputParams(supply), entry.voltage);
        output->SetVoltageOutputAutosense(supply, entry.autosense);
    }

    // Without this flag, a file lacking ctrl_settings would set both limits to the values of an
    // empty record.
    if (m_pending.hasSettings) {
        m_controller->SetMaxInputPower(
            LimitSetting(m_pending.maxInputPower, m_controller->GetInputPowerLimit()));
        m_controller->SetMaxTemp(LimitSetting(m_pending.maxTemp, m_controller->GetTempLimit()));
    }
}

} // namespace kxlib
