#include "signature/DIDLightheadXMLReader.h"

#include <QCoreApplication>
#include <QString>

#include <cassert>
#include <cmath>

namespace kxlib {

namespace {

// A decimal integer; text that is not one reads as 0.
long long ToInteger(const QString& text)
{
    bool ok = false;
    const long long value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// A count of LEDs or joined channels: the EEPROM keeps them in one byte, so
// a value outside 0-255 cannot come from a lighthead and reads as 0 (which
// the circuit model refuses) rather than as a list of millions of channels.
int ToCount(const QString& text)
{
    const long long value = ToInteger(text);
    return (value >= 0 && value <= CDIDLightheadFormat::MAX_COUNT) ? static_cast<int>(value) : 0;
}

// A finite number; text that is not one (also NaN and infinities) reads as 0.
double ToDouble(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return (ok && std::isfinite(value)) ? value : 0.0;
}

// Low 16 bits of the number truncated toward zero.
unsigned short ToWord(const QString& text)
{
    const double value = std::trunc(ToDouble(text));
    if (!(value > -9.0e18 && value < 9.0e18))
        return 0;
    return static_cast<unsigned short>(static_cast<long long>(value) & 0xFFFF);
}

} // namespace

CDIDLightheadXMLReader::CDIDLightheadXMLReader(CDIDLightheadFormat* format) : m_format(format)
{
    assert(m_format != NULL);
}

bool CDIDLightheadXMLReader::Read(QIODevice& device)
{
    m_droppedCircuits = 0;
    setDevice(&device);
    if (!device.isSequential() && device.size() > MAX_FILE_SIZE) {
        raiseError(QCoreApplication::translate("CDIDLightheadXMLReader",
                                               "The file is too large for a KxLibDid file."));
    }
    while (!atEnd()) {
        readNext();
        if (!isStartElement())
            continue;
        if (name() == QLatin1String("kxlib_did")
            && attributes().value(QLatin1String("version")) == QLatin1String("1.0")) {
            m_format->Reset();
            ReadDid();
        } else {
            raiseError(QCoreApplication::translate(
                "CDIDLightheadXMLReader", "The file is not an KxLibDid version 1.0 file."));
        }
    }
    m_format->UpdateFirstChannels();
    return !hasError();
}

void CDIDLightheadXMLReader::ReadDid()
{
    while (!atEnd()) {
        readNext();
        if (isEndElement())
            return;
        if (!isStartElement())
            continue;
        if (name() == QLatin1String("vendor"))
            m_format->vendor = readElementText().toStdString();
        else if (name() == QLatin1String("model"))
            m_format->model = readElementText().toStdString();
        else if (name() == QLatin1String("serial_number"))
            m_format->serial_number = readElementText().toStdString();
        else if (name() == QLatin1String("circuit"))
            ReadCircuit();
        else
            ReadUnknownElement();
    }
}

void CDIDLightheadXMLReader::ReadCircuit()
{
    CLightheadLEDData circuit;
    long long index = 0;

    while (!atEnd()) {
        readNext();
        if (isEndElement()) {
            // Negative indexes and indexes beyond what an EEPROM can hold are
            // dropped, so a file cannot make the record grow without bound.
            if (index < 0 || index >= CDIDLightheadFormat::MAX_CIRCUITS) {
                ++m_droppedCircuits;
                return;
            }
            std::vector<CLightheadLEDData>& circuits = m_format->circuits;
            if (static_cast<long long>(circuits.size()) <= index)
                circuits.resize(static_cast<size_t>(index) + 1);
            circuits[static_cast<size_t>(index)] = circuit;
            return;
        }
        if (!isStartElement())
            continue;
        const QStringRef tag = name();
        if (tag == QLatin1String("circuit_index"))
            index = ToInteger(readElementText());
        else if (tag == QLatin1String("description"))
            circuit.description = readElementText().toStdString();
        else if (tag == QLatin1String("user_data"))
            circuit.user_data = static_cast<unsigned short>(ToInteger(readElementText()) & 0xFFFF);
        else if (tag == QLatin1String("joined_channel_count"))
            circuit.joined_channel_count = ToCount(readElementText());
        else if (tag == QLatin1String("serial_count"))
            circuit.serial_count = ToCount(readElementText());
        else if (tag == QLatin1String("parallel_count"))
            circuit.parallel_count = ToCount(readElementText());
        else if (tag == QLatin1String("led_type_id"))
            circuit.led_type_id = ToWord(readElementText());
        else if (tag == QLatin1String("led_wavelength"))
            circuit.led_wavelength = ToDouble(readElementText());
        else if (tag == QLatin1String("led_uf"))
            circuit.led_uf = ToDouble(readElementText());
        else if (tag == QLatin1String("led_rf"))
            circuit.led_rf = ToDouble(readElementText());
        else if (tag == QLatin1String("led_max_dc_current"))
            circuit.led_max_dc_current = ToDouble(readElementText());
        else if (tag == QLatin1String("led_max_pulse_current"))
            circuit.led_max_pulse_current = ToDouble(readElementText());
        else if (tag == QLatin1String("led_max_dc_power"))
            circuit.led_max_dc_power = ToDouble(readElementText());
        else if (tag == QLatin1String("led_rc_thermal"))
            circuit.led_rc_thermal = ToDouble(readElementText());
        else if (tag == QLatin1String("led_max_on_time"))
            circuit.led_max_on_time = ToDouble(readElementText());
        else
            ReadUnknownElement();
    }
}

void CDIDLightheadXMLReader::ReadUnknownElement()
{
    // Iterative, so deeply nested unknown content cannot exhaust the stack.
    skipCurrentElement();
}

} // namespace kxlib
