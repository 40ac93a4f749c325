/*
 * Turns the current state of a controller into one XML document: the running mode first, then the
 * timing with its trigger inputs, the current and voltage outputs, and the controller limits.
 * Write calls the section methods in that order on one shared stream writer, so each of them has
 * to close the elements it opens before the next one starts. Numbers go through two small element
 * helpers, which leave the formatting to ParamFile.
 */
#include "model/KxParamFileWriter.h"

#include "api/IKxPhysOutput.h"
#include "api/IKxTiming.h"
#include "api/IRangeValue.h"
#include "model/KxParamFileFormat.h"

namespace kxlib {

namespace {

// A null range handle is written as 0, so its element still appears in the file.
double ValueOf(const IRangeValue* value)
{
    return value != nullptr ? value->GetValue() : 0.0;
}

} // namespace

CParamsXMLWriter::CParamsXMLWriter(const IKxController* controller) : m_controller(controller)
{
    m_writer.setAutoFormatting(true);
}

bool CParamsXMLWriter::Write(QIODevice& device)
{
    // The section methods write to whatever device is attached here, so this has to come before
    // the first element.
    m_writer.setDevice(&device);
    m_writer.writeStartDocument();
    m_writer.writeDTD(QStringLiteral("<!DOCTYPE kxlib_params>"));
    m_writer.writeStartElement(QLatin1String(ParamFile::kRootElement));
    m_writer.writeAttribute(QStringLiteral("version"), QLatin1String(ParamFile::kVersion));

    m_writer.writeTextElement(QStringLiteral("running_mode"),
                              ParamFile::RunModeToWord(m_controller->GetRunningMode()));
    WriteTiming();
    WritePhysOutput();
    WriteCtrlSettings();

    m_writer.writeEndElement();
    m_writer.writeEndDocument();
    // m_writer is a member and outlives this call, while the device belongs to the caller, so the
    // pointer is dropped here.
    m_writer.setDevice(nullptr);
    return !m_writer.hasError();
}

void CParamsXMLWriter::WriteTiming()
{
    const IKxTiming* timing = m_controller->GetTiming();
    // Only controllers with a first-stage boot loader have the delay-out and
    // on-out times.
    const bool hasOutTimes = !m_controller->GetFsblVersion().empty();

    m_writer.writeStartElement(QStringLiteral("timing"));
    // Any edge other than TE_POSITIVE is written as negative_edge.
    m_writer.writeTextElement(QStringLiteral("trigger_edge"),
                              timing->GetTriggerEdge() == TE_POSITIVE
                                  ? QStringLiteral("positive_edge")
                                  : QStringLiteral("negative_edge"));
    for (int i = 0; i < timing->GetTriggerInputCount(); ++i) {
        m_writer.writeStartElement(QStringLiteral("trigger_input"));
        // The index is written out, so the element names its input itself and does not rely on its
        // position in the list.
        WriteInteger("trigger_index", i);
        m_writer.writeTextElement(QStringLiteral("trigger_mode"),
                                  timing->GetTriggerMode(i) == TM_ENABLED
                                      ? QStringLiteral("enabled")
                                      : QStringLiteral("disabled"));
        WriteNumber("delay_time", ValueOf(timing->GetTriggerDelayTime(i)));
        WriteNumber("on_time", ValueOf(timing->GetTriggerOnTime(i)));
        WriteNumber("off_time", ValueOf(timing->GetTriggerOffTime(i)));
        // An input gets five times when the boot loader version is non-empty and three when it is
        // empty.
        if (hasOutTimes) {
            WriteNumber("do_delay_time", ValueOf(timing->GetTriggerDelayOutTime(i)));
            WriteNumber("do_on_time", ValueOf(timing->GetTriggerOnOutTime(i)));
        }
        m_writer.writeEndElement();
    }
    m_writer.writeEndElement();
}

void CParamsXMLWriter::WritePhysOutput()
{
    const IKxPhysOutput* output = m_controller->GetPhysOutput();
    m_writer.writeStartElement(QStringLiteral("phys_output"));
    for (int i = 0; i < output->GetCurrentOutputsCount(); ++i) {
        m_writer.writeStartElement(QStringLiteral("current_output"));
        WriteInteger("channel_index", i);
        WriteNumber("current", ValueOf(output->GetCurrentOutputParams(i)));
        WriteInteger("trigger_index", output->GetTriggerIndex(i));
        m_writer.writeEndElement();
    }
    for (int i = 0; i < output->GetVoltageOutputsCount(); ++i) {
        m_writer.writeStartElement(QStringLiteral("voltage_output"));
        WriteInteger("supply_index", i);
        WriteNumber("voltage", ValueOf(output->GetVoltageOutputParams(i)));
        m_writer.writeTextElement(QStringLiteral("autosense"), output->GetVoltageOutputAutosense(i)
                                                                   ? QStringLiteral("true")
                                                                   : QStringLiteral("false"));
        m_writer.writeEndElement();
    }
    m_writer.writeEndElement();
}

void CParamsXMLWriter::WriteCtrlSettings()
{
    m_writer.writeStartElement(QStringLiteral("ctrl_settings"));
    // These two getters return plain numbers, not range handles, so they need no null check
    // through ValueOf.
    WriteNumber("max_input_power", m_controller->GetMaxInputPower());
    WriteNumber("max_temp", m_controller->GetMaxTemp());
    m_writer.writeEndElement();
}

// Adds one child to whichever element is open, so it has to be called between the start and the
// end of the parent.
void CParamsXMLWriter::WriteNumber(const char* name, double value)
{
    m_writer.writeTextElement(QLatin1String(name), ParamFile::FormatNumber(value));
}

void CParamsXMLWriter::WriteInteger(const char* name, int value)
{
    m_writer.writeTextElement(QLatin1String(name), ParamFile::FormatInteger(value));
}

} // namespace kxlib
