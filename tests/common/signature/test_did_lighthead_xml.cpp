/*
 * Checks the XML reader and writer of a CDIDLightheadFormat record against each other and against
 * documents built by hand, all in memory through QBuffer. One test looks at the written text, one
 * feeds the writer's output back to the reader, and the others pass their own documents to
 * ReadInto. first_channel comes up repeatedly: it is not stored in the XML but recomputed by a
 * read as the sum of the joined_channel_count values of the circuits before it. A read fills the
 * record it is given in place, so the tests also pin what a failed read leaves behind.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include "signature/DIDLightheadXMLReader.h"
#include "signature/DIDLightheadXMLWriter.h"

using kxlib::CDIDLightheadFormat;
using kxlib::CDIDLightheadXMLReader;
using kxlib::CDIDLightheadXMLWriter;
using kxlib::CLightheadLEDData;

namespace {

const char kWrongRootText[] = "The file is not an KxLibDid version 1.0 file.";

// Outcome of one read, kept by value so that it can be checked after the reader and its buffer are
// gone.
struct ReadResult
{
    bool ok;
    QString error;
    // Number of circuits the reader left out because their index was out of range; such circuits
    // do not make the read fail.
    int dropped;
};

// Runs one reader over xml and changes rec in place. What rec held before the call matters,
// because several tests fill it first to see what a refused or failed read keeps.
ReadResult ReadInto(CDIDLightheadFormat& rec, const QByteArray& xml)
{
    // QBuffer takes a pointer to a non-const QByteArray, so the const input is copied into a local
    // that outlives the buffer.
    QByteArray data(xml);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    CDIDLightheadXMLReader reader(&rec);
    const bool ok = reader.Read(buffer);
    return {ok, reader.errorString(), reader.DroppedCircuits()};
}

// Wraps body in a prologue and root element that the reader accepts. body is inserted as raw
// markup without escaping, so a caller can pass unbalanced tags to get a malformed document.
QByteArray Document(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE kxlib_did>\n"
           "<kxlib_did version=\"1.0\">\n"
           + body + "</kxlib_did>\n";
}

// Adds no circuit_index of its own. A circuit whose inner text lacks one is read as index 0, which
// several tests rely on.
QByteArray Circuit(const QByteArray& inner)
{
    return "<circuit>" + inner + "</circuit>\n";
}

// Builds a circuit whose values exercise the text format: markup characters that need escaping,
// the largest 16-bit user_data, fractions with more than six significant digits, and one small
// enough to be written with an exponent. joined and tau vary so that two circuits can be told
// apart.
CLightheadLEDData SampleCircuit(int joined, double tau)
{
    CLightheadLEDData c;
    c.description = "Red & <1>";
    c.user_data = 65535;
    c.first_channel = 99; // never written
    c.joined_channel_count = joined;
    c.serial_count = 2;
    c.parallel_count = 3;
    c.led_type_id = 4711;
    c.led_wavelength = 62.5;
    c.led_uf = 3.1;
    c.led_rf = 0.456789123;
    c.led_max_dc_current = 0.001;
    c.led_max_pulse_current = 600;
    c.led_max_dc_power = 3.33333333;
    c.led_rc_thermal = tau;
    c.led_max_on_time = 0.000015;
    return c;
}

} // namespace

TEST(DIDLightheadXml, WriteProducesTheDocument)
{
    CDIDLightheadFormat rec;
    rec.vendor = "V";
    rec.model = "M";
    rec.serial_number = "S";
    rec.circuits.push_back(SampleCircuit(2, 0.01));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    CDIDLightheadXMLWriter writer(&rec);
    ASSERT_TRUE(writer.Write(buffer));

    const QString text = QString::fromUtf8(data);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << data.constData();
    EXPECT_TRUE(text.contains("<!DOCTYPE kxlib_did>"));
    EXPECT_TRUE(text.contains("<kxlib_did version=\"1.0\">"));
    EXPECT_TRUE(text.contains("<vendor>V</vendor>"));
    // The index is the circuit's position in the vector, so the first one gets 0.
    EXPECT_TRUE(text.contains("<circuit_index>0</circuit_index>"));
    EXPECT_TRUE(text.contains("<led_max_dc_current>0.001</led_max_dc_current>"));
    // Numbers are written with six significant digits and switch to an exponent when very small:
    // 0.000015 becomes 1.5e-05, while 0.001 above stays in plain notation.
    EXPECT_TRUE(text.contains("<led_max_on_time>1.5e-05</led_max_on_time>"));
    EXPECT_TRUE(text.contains("<led_max_pulse_current>600</led_max_pulse_current>"));
    // The sample value 0.456789123 is cut to six significant digits here, so writing loses
    // precision.
    EXPECT_TRUE(text.contains("<led_rf>0.456789</led_rf>"));
    // The sample sets first_channel to 99, yet no such element may appear, since the reader
    // derives the value from the joined counts.
    EXPECT_FALSE(text.contains("first_channel"));
    // Nested elements are indented, one per line.
    EXPECT_TRUE(text.contains("\n        <serial_count>2</serial_count>\n"));
    // Element order inside a circuit.
    EXPECT_LT(text.indexOf("<circuit_index>"), text.indexOf("<description>"));
    EXPECT_LT(text.indexOf("<parallel_count>"), text.indexOf("<led_type_id>"));
    EXPECT_LT(text.indexOf("<led_rc_thermal>"), text.indexOf("<led_max_on_time>"));
}

// Round trip through both classes. Fields whose value fits in six significant digits must come
// back equal to the source; the longer ones are compared with their rounded form instead.
TEST(DIDLightheadXml, WrittenFileReadsBack)
{
    CDIDLightheadFormat rec;
    // Non-ASCII letters show that the text survives the UTF-8 encoding in both directions.
    rec.vendor = "Vendor äö";
    rec.model = "Model";
    rec.serial_number = "SN 1";
    rec.circuits.push_back(SampleCircuit(2, 0.01));
    rec.circuits.push_back(SampleCircuit(5, 0.0123456789));
    QByteArray data;
    {
        // The inner scope ends the writer and its buffer before data is read again.
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        CDIDLightheadXMLWriter writer(&rec);
        ASSERT_TRUE(writer.Write(buffer));
    }

    CDIDLightheadFormat back;
    back.id_string = "kept";
    const ReadResult r = ReadInto(back, data);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(rec.vendor, back.vendor);
    EXPECT_EQ(rec.model, back.model);
    EXPECT_EQ(rec.serial_number, back.serial_number);
    ASSERT_EQ(2u, back.circuits.size());
    // The source circuit held 99; the read replaces it with 0 because no circuit comes before this
    // one.
    EXPECT_EQ(0, back.circuits[0].first_channel);
    // The first circuit joins 2 channels, so the second starts at 0 + 2 = 2. Its own count of 5
    // plays no part.
    EXPECT_EQ(2, back.circuits[1].first_channel);
    for (size_t k = 0; k < 2; ++k) {
        const CLightheadLEDData& a = rec.circuits[k];
        const CLightheadLEDData& b = back.circuits[k];
        EXPECT_EQ(a.description, b.description);
        EXPECT_EQ(a.user_data, b.user_data);
        EXPECT_EQ(a.joined_channel_count, b.joined_channel_count);
        EXPECT_EQ(a.serial_count, b.serial_count);
        EXPECT_EQ(a.parallel_count, b.parallel_count);
        EXPECT_EQ(a.led_type_id, b.led_type_id);
        EXPECT_DOUBLE_EQ(a.led_wavelength, b.led_wavelength);
        EXPECT_DOUBLE_EQ(a.led_uf, b.led_uf);
        // The source has 0.456789123, so comparing with a.led_rf would fail; the expected value is
        // what the file holds.
        EXPECT_DOUBLE_EQ(0.456789, b.led_rf);
        EXPECT_DOUBLE_EQ(a.led_max_dc_current, b.led_max_dc_current);
        EXPECT_DOUBLE_EQ(a.led_max_pulse_current, b.led_max_pulse_current);
        EXPECT_DOUBLE_EQ(3.33333, b.led_max_dc_power);
        EXPECT_DOUBLE_EQ(0.000015, b.led_max_on_time);
    }
    EXPECT_DOUBLE_EQ(0.01, back.circuits[0].led_rc_thermal);
    // 0.0123456789 rounds to 0.0123457 at six significant digits, as leading zeros do not count.
    EXPECT_DOUBLE_EQ(0.0123457, back.circuits[1].led_rc_thermal);
}

// Covers a wrong version, a missing version and a wrong root name. All three give the same error
// text, and the vendor inside the document must not reach the record.
TEST(DIDLightheadXml, WrongRootOrVersionIsRefusedAndRecordKept)
{
    const QByteArray documents[] = {
        "<?xml version=\"1.0\"?><kxlib_did version=\"2.0\"><vendor>X</vendor></kxlib_did>",
        "<?xml version=\"1.0\"?><kxlib_did><vendor>X</vendor></kxlib_did>",
        "<?xml version=\"1.0\"?><kxlib_params version=\"1.0\"><vendor>X</vendor></kxlib_params>",
    };
    for (const QByteArray& doc : documents) {
        CDIDLightheadFormat rec;
        rec.vendor = "kept";
        // Both circuits are copies of c, so they start with the same first_channel. The 4 expected
        // in the second one below is 0 + 4, the joined count of the first, which shows that the
        // recomputation also runs after a refusal.
        CLightheadLEDData c;
        c.joined_channel_count = 4;
        rec.circuits.assign(2, c);
        const ReadResult r = ReadInto(rec, doc);
        EXPECT_FALSE(r.ok) << doc.constData();
        EXPECT_EQ(QString(kWrongRootText), r.error) << doc.constData();
        EXPECT_EQ("kept", rec.vendor);
        ASSERT_EQ(2u, rec.circuits.size());
        EXPECT_EQ(4, rec.circuits[1].first_channel); // recomputed all the same
    }
}

// The list holds a circuit left open when the root closes, a child element inside a text field, a
// mismatched end tag and empty input.
TEST(DIDLightheadXml, MalformedDocumentsFail)
{
    const QByteArray documents[] = {
        Document("<vendor>A</vendor><circuit><circuit_index>0</circuit_index>"),
        Document("<vendor>A<b>bold</b></vendor>"),
        "<?xml version=\"1.0\"?><kxlib_did version=\"1.0\"><vendor>A</model></kxlib_did>",
        "",
    };
    for (const QByteArray& doc : documents) {
        CDIDLightheadFormat rec;
        EXPECT_FALSE(ReadInto(rec, doc).ok) << doc.constData();
    }

    // A circuit cut off by the end of the input is not stored.
    CDIDLightheadFormat rec;
    // Unlike the first document above, this one simply stops: neither the circuit nor the root is
    // closed.
    const QByteArray cut =
        "<?xml version=\"1.0\"?><kxlib_did version=\"1.0\"><vendor>A</vendor>"
        "<circuit><circuit_index>0</circuit_index><serial_count>2</serial_count>";
    EXPECT_FALSE(ReadInto(rec, cut).ok);
    // The vendor element was complete before the input ended and stays in the record, so a failed
    // read is not rolled back. A circuit is stored only once its end tag has been read.
    EXPECT_EQ("A", rec.vendor);
    EXPECT_TRUE(rec.circuits.empty());
}

// The circuits arrive in the order 2, no index, -1. The record must be sized by the highest
// accepted index, the circuit without an index goes to 0, and the negative one is counted as
// dropped while the read still succeeds.
TEST(DIDLightheadXml, CircuitIndexPlacesCircuits)
{
    CDIDLightheadFormat rec;
    const ReadResult r = ReadInto(
        rec,
        Document(
            Circuit(
                "<circuit_index>2</circuit_index><joined_channel_count>3</joined_channel_count>")
            + Circuit(
                "<joined_channel_count>2</joined_channel_count><description>zero</description>")
            + Circuit("<circuit_index>-1</circuit_index><description>dropped</description>")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(3u, rec.circuits.size());
    EXPECT_EQ(1, r.dropped);
    EXPECT_EQ("zero", rec.circuits[0].description);
    EXPECT_EQ(2, rec.circuits[0].joined_channel_count);
    // The document never mentions index 1. The slot exists only because index 2 needs it, and it
    // must hold zeros and empty text.
    EXPECT_EQ("", rec.circuits[1].description);
    EXPECT_EQ(0, rec.circuits[1].joined_channel_count);
    EXPECT_EQ(0, rec.circuits[1].serial_count);
    EXPECT_DOUBLE_EQ(0.0, rec.circuits[1].led_uf);
    EXPECT_EQ(3, rec.circuits[2].joined_channel_count);
    EXPECT_EQ(0, rec.circuits[0].first_channel);
    // Start channels run 0, 0 + 2 = 2, 2 + 0 = 2: the empty slot adds nothing, so circuits 1 and 2
    // share a start.
    EXPECT_EQ(2, rec.circuits[1].first_channel);
    EXPECT_EQ(2, rec.circuits[2].first_channel);
}

// Neither circuit has an index, so both land on 0 and the second replaces the first. A repeated
// vendor element likewise overwrites the earlier text.
TEST(DIDLightheadXml, LaterCircuitWithSameIndexAndLaterTextWin)
{
    CDIDLightheadFormat rec;
    ASSERT_TRUE(ReadInto(rec, Document("<vendor>a</vendor><vendor>b</vendor>"
                                       + Circuit("<description>one</description>")
                                       + Circuit("<description>two</description>")))
                    .ok);
    EXPECT_EQ("b", rec.vendor);
    ASSERT_EQ(1u, rec.circuits.size());
    EXPECT_EQ("two", rec.circuits[0].description);
    EXPECT_EQ("", rec.model);
}

// Known names inside an unknown element must be skipped with it: the nested vendor "no" and the
// serial_count 9 are not taken. Reading then resumes at the next sibling, both at the top level
// and inside a circuit.
TEST(DIDLightheadXml, UnknownElementsAreSkipped)
{
    CDIDLightheadFormat rec;
    const ReadResult r =
        ReadInto(rec, Document("<extra><deep><deeper>x</deeper><vendor>no</vendor></deep></extra>"
                               "<vendor>yes</vendor>"
                               + Circuit("<note a=\"1\"><serial_count>9</serial_count></note>"
                                         "<serial_count>4</serial_count>")
                               + "<model>m</model>"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ("yes", rec.vendor);
    EXPECT_EQ("m", rec.model);
    ASSERT_EQ(1u, rec.circuits.size());
    EXPECT_EQ(4, rec.circuits[0].serial_count);
}

// Bad numbers do not fail the read; they become 0 or wrap, depending on the field.
TEST(DIDLightheadXml, NumberParsing)
{
    CDIDLightheadFormat rec;
    const ReadResult r = ReadInto(
        rec, Document(Circuit("<led_type_id>12.7</led_type_id><user_data>70000</user_data>"
                              "<led_uf>abc</led_uf><led_rf>1.5e-05</led_rf>"
                              "<led_max_dc_current>nan</led_max_dc_current>"
                              "<led_max_pulse_current>inf</led_max_pulse_current>"
                              "<led_max_dc_power>-inf</led_max_dc_power>"
                              "<serial_count>2.5</serial_count>"
                              "<led_wavelength>1e400</led_wavelength>")
                      + Circuit("<circuit_index>1</circuit_index><led_type_id>-1</led_type_id>"
                                "<led_rc_thermal>1e300</led_rc_thermal>")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(2u, rec.circuits.size());
    const CLightheadLEDData& c = rec.circuits[0];
    // led_type_id accepts a fraction and drops it, 12.7 giving 12, whereas serial_count below
    // turns 2.5 into 0.
    EXPECT_EQ(12, c.led_type_id);
    // Only the low 16 bits are kept: 70000 - 65536 = 4464.
    EXPECT_EQ(70000 & 0xFFFF, c.user_data);
    EXPECT_DOUBLE_EQ(0.0, c.led_uf);
    EXPECT_DOUBLE_EQ(1.5e-05, c.led_rf);
    // nan, inf and -inf are accepted spellings in many number parsers, but here they must yield 0
    // so that no non-finite value enters the record.
    EXPECT_DOUBLE_EQ(0.0, c.led_max_dc_current);
    EXPECT_DOUBLE_EQ(0.0, c.led_max_pulse_current);
    EXPECT_DOUBLE_EQ(0.0, c.led_max_dc_power);
    EXPECT_EQ(0, c.serial_count);
    // 1e400 is beyond the range of a double and becomes 0, while 1e300 below still fits and is
    // kept.
    EXPECT_DOUBLE_EQ(0.0, c.led_wavelength);
    // -1 wraps to its low 16 bits, 0xFFFF.
    EXPECT_EQ(0xFFFF, rec.circuits[1].led_type_id);
    EXPECT_DOUBLE_EQ(1e300, rec.circuits[1].led_rc_thermal);
}

// Counts and indexes from a file are bounded by what an EEPROM can hold, so
// a file cannot make the record (or the channel lists built from it) huge.
TEST(DIDLightheadXml, OutOfBoundIndexesAndCountsAreSafe)
{
    CDIDLightheadFormat rec;
    const ReadResult r = ReadInto(
        rec,
        Document(
            Circuit("<circuit_index>2000000000</circuit_index><description>huge</description>")
            + Circuit("<circuit_index>76</circuit_index><description>76</description>")
            + Circuit("<circuit_index>99999999999999999999</circuit_index>")
            + Circuit("<circuit_index>75</circuit_index><joined_channel_count>2147483647</"
                      "joined_channel_count>")
            + Circuit(
                "<circuit_index>1</circuit_index><joined_channel_count>-5</joined_channel_count>"
                "<serial_count>256</serial_count><parallel_count>-1</parallel_count>")
            + Circuit("<circuit_index>0</circuit_index><joined_channel_count>255</"
                      "joined_channel_count>")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Index 75 is the highest one accepted, which makes 76 slots. Indexes 76 and 2000000000 are
    // the two that get dropped.
    ASSERT_EQ(76u, rec.circuits.size());
    EXPECT_EQ(2, r.dropped); // 99999999999999999999 is no number: index 0
    for (const CLightheadLEDData& c : rec.circuits) {
        EXPECT_NE("huge", c.description);
        EXPECT_NE("76", c.description);
        EXPECT_GE(c.joined_channel_count, 0);
        EXPECT_LE(c.joined_channel_count, 255);
    }
    // 255 is the largest joined count kept. It comes from the last circuit, which replaces the one
    // stored at 0 for its unreadable index.
    EXPECT_EQ(255, rec.circuits[0].joined_channel_count);
    // A count outside 0 to 255 becomes 0 rather than the nearest limit: -5, 256 and -1 here, and
    // 2147483647 in slot 75.
    EXPECT_EQ(0, rec.circuits[1].joined_channel_count);
    EXPECT_EQ(0, rec.circuits[1].serial_count);
    EXPECT_EQ(0, rec.circuits[1].parallel_count);
    EXPECT_EQ(0, rec.circuits[75].joined_channel_count);
    // Only slot 0 has a nonzero joined count, so slot 75 starts at 255 + 74 * 0 = 255.
    EXPECT_EQ(255, rec.circuits[75].first_channel);
}

TEST(DIDLightheadXml, OversizedInputIsRefused)
{
    // The vendor text alone fills MAX_FILE_SIZE, so the surrounding markup pushes the document
    // over the limit.
    QByteArray big =
        Document("<vendor>" + QByteArray(CDIDLightheadXMLReader::MAX_FILE_SIZE, 'a') + "</vendor>");
    CDIDLightheadFormat rec;
    rec.vendor = "kept";
    EXPECT_FALSE(ReadInto(rec, big).ok);
    // The refusal must come before any element is applied, or vendor would now hold the long text.
    EXPECT_EQ("kept", rec.vendor);
}

// Skipping must not use one stack frame per level, since 20000 levels could exhaust the stack. The
// vendor after the nest shows that the reader counted its way back to the right depth.
TEST(DIDLightheadXml, DeeplyNestedUnknownElementIsSkippedWithoutRecursion)
{
    QByteArray nested;
    const int depth = 20000;
    for (int k = 0; k < depth; ++k)
        nested += "<x>";
    for (int k = 0; k < depth; ++k)
        nested += "</x>";
    CDIDLightheadFormat rec;
    const ReadResult r = ReadInto(rec, Document(nested + "<vendor>after</vendor>"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ("after", rec.vendor);
}
