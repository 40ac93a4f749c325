/*
 * Streams one lighthead record out as an indented XML document, in the form CDIDLightheadXMLReader
 * accepts. Write() emits the prologue and the versioned root element, WriteDid() adds the three
 * identity texts, and WriteCircuits() adds one element per circuit. The record is only read,
 * through a pointer that is kept and not owned, so it must outlive the writer.
 */
#include "signature/DIDLightheadXMLWriter.h"

#include <QString>

#include <cassert>

namespace kxlib {

namespace {

// Six significant digits, with an exponent for very large or small values: 1234567 becomes
// 1.23457e+06 and 0.5 stays 0.5. Digits beyond the sixth do not survive a round trip through the
// file.
QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

CDIDLightheadXMLWriter::CDIDLightheadXMLWriter(const CDIDLightheadFormat* format) : m_format(format)
{
    assert(m_format != NULL);
    setAutoFormatting(true);
}

bool CDIDLightheadXMLWriter::Write(QIODevice& device)
{
    setDevice(&device);
    writeStartDocument();
    writeDTD(QStringLiteral("<!DOCTYPE kxlib_did>"));
    // The reader raises an error unless both this element name and version 1.0 match, so change
    // them on both sides together.
    writeStartElement(QStringLiteral("kxlib_did"));
    writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    WriteDid();
    writeEndElement();
    writeEndDocument();
    return !hasError();
}

void CDIDLightheadXMLWriter::WriteDid()
{
    writeTextElement(QStringLiteral("vendor"), QString::fromStdString(m_format->vendor));
    writeTextElement(QStringLiteral("model"), QString::fromStdString(m_format->model));
    writeTextElement(QStringLiteral("serial_number"),
                     QString::fromStdString(m_format->serial_number));
    WriteCircuits();
}

void CDIDLightheadXMLWriter::WriteCircuits()
{
    // The index is the circuit's position in the vector, and the reader uses it to put the circuit
    // back in the same slot. Default or unused circuits are therefore written too, not skipped.
    int index = 0;
    for (const CLightheadLEDData& c : m_format->circuits) {
        writeStartElement(QStringLiteral("circuit"));
        writeTextElement(QStringLiteral("circuit_index"), QString::number(index));
        writeTextElement(QStringLiteral("description"), QString::fromStdString(c.description));
        writeTextElement(QStringLiteral("user_data"), QString::number(c.user_data));
        writeTextElement(QStringLiteral("joined_channel_count"),
                         QString::number(c.joined_channel_count));
        writeTextElement(QStringLiteral("serial_count"), QString::number(c.serial_count));
        writeTextElement(QStringLiteral("parallel_count"), QString::number(c.parallel_count));
        writeTextElement(QStringLiteral("led_type_id"), QString::number(c.led_type_id));
        writeTextElement(QStringLiteral("led_wavelength"), Number(c.led_wavelength));
        writeTextElement(QStringLiteral("led_uf"), Number(c.led_uf));
        writeTextElement(QStringLiteral("led_rf"), Number(c.led_rf));
        writeTextElement(QStringLiteral("led_max_dc_current"), Number(c.led_max_dc_current));
        writeTextElement(QStringLiteral("led_max_pulse_current"), Number(c.led_max_pulse_current));
        writeTextElement(QStringLiteral("led_max_dc_power"), Number(c.led_max_dc_power));
        writeTextElement(QStringLiteral("led_rc_thermal"), Number(c.led_rc_thermal));
        writeTextElement(QStringLiteral("led_max_on_time"), Number(c.led_max_on_time));
        writeEndElement();
        ++index;
    }
}

} // namespace kxlib
