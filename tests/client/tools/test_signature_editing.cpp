// The signature editor's logic without its window: the page write request,
// the check of the answer buffer within its bounds, the unit conversions,
// and the update of an image with only the fields the user changed.
#include <QtTest>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "signature/DIDLightheadFormat.h"
#include "signature/EepromSignature.h"
#include "tools/SignatureImages.h"
#include "tools/signature/SignatureEditing.h"

using namespace kxlib;
using kxtest::DeviceImage;

namespace {

// Returns a copy of the page, or an empty array if the image has no such page, so a missing page
// shows up as a failed comparison and not as a null pointer access.
QByteArray Page(const CEepromSignature& image, int index)
{
    const QByteArray* page = image.GetPageQ(index);
    return page ? *page : QByteArray();
}

// One change the user makes to the record the form shows.
typedef std::function<void(CDIDLightheadFormat&)> Edit;

} // namespace

// Needed for the functions to be stored as a column of the test data.
Q_DECLARE_METATYPE(Edit)

class TestSignatureEditing : public QObject
{
    Q_OBJECT
private slots:
    void pageRequest_data();
    void pageRequest();
    void acknowledgement_data();
    void acknowledgement();
    void unitConversions();
    void storedTimesAreWhatThePagesHold();
    void fileMaxOnTimeIsTheStepAtOrBelow();
    void patchChangesOnlyTheEditedFields_data();
    void patchChangesOnlyTheEditedFields();
    void patchRefusesAnImageThatIsNotFull();
};

// A request is "UL#", the page number in decimal, "#", the 32 bytes as 64 hexadecimal digits and a
// carriage return.
void TestSignatureEditing::pageRequest_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("request");
    // Byte i is i * 8 + 7, so the page runs from 07 over 0f to ff. The upper half lies above 127,
    // where a signed char would print wrongly if it were widened before the conversion.
    QByteArray counting(32, '\0');
    for (int i = 0; i < 32; ++i)
        counting[i] = char(i * 8 + 7);
    QTest::newRow("first page, zeros")
        << 0 << QByteArray(32, '\0') << QByteArray("UL#0#" + QByteArray(64, '0') + "\r");
    QTest::newRow("page 15, lower-case digits")
        << 15 << counting
        << QByteArray("UL#15#070f171f272f373f474f575f676f777f878f979fa7afb7bfc7cfd7dfe7eff7ff\r");
}

void TestSignatureEditing::pageRequest()
{
    QFETCH(int, index);
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, request);
    QCOMPARE(did::PageRequest(index, page), request);
}

// Each row places the answer bytes at a position in the buffer and says whether they count. "UL#0"
// is what counts, wherever it stands; the closing "U!" alone does not, and "UL#1" is a refusal.
void TestSignatureEditing::acknowledgement_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("acknowledged");
    QTest::newRow("page stored") << QByteArray("UL#0\rU!\r") << 0 << true;
    QTest::newRow("page refused") << QByteArray("UL#1\rU!\r") << 0 << false;
    QTest::newRow("only the end") << QByteArray("U!\r") << 0 << false;
    QTest::newRow("after a device log record") << QByteArray("XL#0#1#0#0\rUL#0\rU!\r") << 0 << true;
    QTest::newRow("cleared buffer") << QByteArray() << 0 << false;
    // The capacity is 256: an acknowledgement that ends on the last byte
    // counts, one whose last character lies beyond the buffer does not.
    QTest::newRow("ends on the last byte")
        << QByteArray("UL#0") << did::kAnswerCapacity - 4 << true;
    // Starts at 253, so the final "0" lands on index 256, the first byte that is no longer part of
    // the buffer.
    QTest::newRow("runs past the buffer")
        << QByteArray("UL#0") << did::kAnswerCapacity - 3 << false;
}

void TestSignatureEditing::acknowledgement()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, at);
    QFETCH(bool, acknowledged);
    // The bytes behind the buffer belong to something else; they are set
    // so that a search past the end would find an acknowledgement.
    std::array<unsigned char, did::kAnswerCapacity + 8> memory;
    memory.fill(0);
    for (int i = 0; i < answer.size(); ++i)
        memory[size_t(at + i)] = static_cast<unsigned char>(answer.at(i));
    QCOMPARE(did::IsPageAcknowledged(memory.data(), did::kAnswerCapacity), acknowledged);

    // Without a buffer, or with one shorter than the four characters of "UL#0", there can be no
    // acknowledgement.
    QVERIFY(!did::IsPageAcknowledged(nullptr, did::kAnswerCapacity));
    QVERIFY(!did::IsPageAcknowledged(memory.data(), 3));
}

// The view takes whole numbers from 0 to 255: fractions are cut off, not rounded (52.9 gives 52),
// and values outside go to the nearer end. Not-a-number has no nearer end and becomes 0.
void TestSignatureEditing::unitConversions()
{
    const struct
    {
        double record;
        int view;
    } wavelengths[] = {{52.9, 52},
                       {52.0, 52},
                       {0.0, 0},
                       {255.0, 255},
                       {255.9, 255},
                       {300.0, 255},
                       {-1.0, 0},
                       {std::numeric_limits<double>::quiet_NaN(), 0},
                       {std::numeric_limits<double>::infinity(), 255}};
    for (const auto& w : wavelengths)
        QCOMPARE(did::WavelengthToView(w.record), w.view);

    QCOMPARE(did::ToView(1.5, did::kMilli), 1500.0);
    QCOMPARE(did::FromView(1500.0, did::kMilli), 1.5);
    // Rounded before the comparison because 0.0015 has no exact binary form, so the product may
    // miss 1500 by a hair.
    QCOMPARE(qRound(did::ToView(0.0015, did::kMicro)), 1500);
    // The largest time the fields hold: 65535 steps of 10 microseconds.
    QCOMPARE(did::FromView(655350.0, did::kMicro), 0.65535);
    QCOMPARE(did::ToView(3.1, 1.0), 3.1);
}

void TestSignatureEditing::storedTimesAreWhatThePagesHold()
{
    // Every whole microsecond at both ends of the fields' range: the value a
    // field snaps to is what the page conversion stores for the typed value
    // (RC Thermal) or the step at or below it (Max On Time), and it survives
    // the pages unchanged.
    QList<int> typed;
    // Covers 0 to 3000 and 652350 to 655350 microseconds, where rounding at the two limits would
    // go wrong first.
    for (int us = 0; us <= 3000; ++us)
        typed << us << 655350 - us;
    for (int us : typed) {
        const double thermal = did::StoredRcThermalView(us);
        const double onTime = did::StoredMaxOnTimeView(us);
        // Max On Time goes down to a multiple of 10, so 1237 gives 1230. It may never exceed what
        // was typed.
        QVERIFY2(onTime <= us && onTime > us - 10, qPrintable(QString::number(us)));
        // RC Thermal goes to the nearest multiple of 10, so 1237 gives 1240 and the error is at
        // most 5.
        QVERIFY2(std::abs(thermal - us) <= 5, qPrintable(QString::number(us)));

        CDIDLightheadFormat record;
        CLightheadLEDData c;
        c.joined_channel_count = 1;
        c.led_rc_thermal = did::FromView(us, did::kMicro); // as typed
        c.led_max_on_time = did::FromView(onTime, did::kMicro);
        record.circuits.push_back(c);
        // Two equal circuits: the first keeps the RC Thermal as typed, the second gets the value
        // the field snapped to. Both must store the same number, which shows that the snapped
        // value is not moved again.
        record.circuits.push_back(c);
        record.circuits[1].led_rc_thermal = did::FromView(thermal, did::kMicro);
        CEepromSignature image;
        QVERIFY(record.ExportSignatureData(image));
        // Reads two bytes, high byte first, and turns the step count into microseconds: 00 fa is
        // 250 steps, or 2500. The casts to quint8 keep bytes above 127 from turning negative. Page
        // 4 holds the first circuit and page 5 the second; RC Thermal is at offset 9, Max On Time
        // at 11.
        const auto steps = [&image](int page, int offset) {
            const QByteArray bytes = Page(image, page).mid(offset, 2);
            return double((quint8(bytes[0]) << 8) | quint8(bytes[1])) * did::kTimeStepMicro;
        };
        QCOMPARE(steps(4, 9), thermal);
        QCOMPARE(steps(5, 9), thermal);
        QCOMPARE(steps(4, 11), onTime);

        CDIDLightheadFormat back;
        QVERIFY(back.ImportSignatureData(image));
        // An exact comparison: a time read from the pages and shown again must not slip down by a
        // step each time it is saved.
        QCOMPARE(did::ToView(back.circuits[0].led_max_on_time, did::kMicro), onTime);
    }
}

void TestSignatureEditing::fileMaxOnTimeIsTheStepAtOrBelow()
{
    // Every step of the field as a file writes it (6 significant digits), a
    // value halfway to the next step, and values a millionth below a step:
    // the pages hold the step at or below the value, never the nearest one
    // above it, and never one less where the division of two decimals falls
    // a hair short of a whole step.
    const double step = didlayout::kMaxOnTime.scale;
    // Writes the number as text with 6 digits and reads it back, so it carries the small error a
    // decimal from a file has. Six digits are enough for half a step: 0.123455 lies between steps
    // 12345 and 12346.
    const auto inFile = [](double seconds) { return QString::number(seconds, 'g', 6).toDouble(); };
    const auto stored = [](double seconds) {
        return didlayout::StoredSteps(did::StoredMaxOnTime(seconds), didlayout::kMaxOnTime);
    };
    // Tries every value the field can hold, since which of them fall just short of a whole step in
    // the division can not be told in advance.
    for (int k = 0; k <= int(didlayout::kMaxOnTime.field.Maximum()); ++k) {
        const QByteArray at = QByteArray::number(k);
        QVERIFY2(stored(inFile(k * step)) == k, at.constData());
        QVERIFY2(stored(inFile((k + 0.5) * step)) == k, at.constData());
    }
    const double belowSteps[] = {1.0, 2.0, 7.0, 29.0, 100.0};
    // The tolerance for such errors has to stay small: 100 steps less a millionth are 99.9999
    // steps and must be stored as 99.
    for (double next : belowSteps)
        QCOMPARE(stored(next * step * (1.0 - 1e-6)), next - 1.0);
}

// The three lists run in parallel: entry i of each gives one changed stretch. Checksum bytes are
// not listed, because the test works them out itself.
void TestSignatureEditing::patchChangesOnlyTheEditedFields_data()
{
    QTest::addColumn<Edit>("edit");
    // Expected content of the changed bytes: page, offset, bytes.
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<QList<QByteArray>>("bytes");

    QTest::newRow("nothing edited")
        << Edit([](CDIDLightheadFormat&) {}) << QList<int>() << QList<int>() << QList<QByteArray>();
    // The text and its zeros make 31 bytes, the whole page up to the checksum, so nothing of a
    // longer old name may remain behind the new one.
    QTest::newRow("vendor") << Edit([](CDIDLightheadFormat& r) { r.vendor = "Acme"; })
                            << QList<int>{1} << QList<int>{0}
                            << QList<QByteArray>{QByteArray("Acme") + QByteArray(27, '\0')};
    // Currents are stored in thousandths, high byte first: 1.8 becomes 1800, which is 0708.
    QTest::newRow("pulse current of circuit 1")
        << Edit([](CDIDLightheadFormat& r) { r.circuits[0].led_max_pulse_current = 1.8; })
        << QList<int>{4} << QList<int>{5} << QList<QByteArray>{QByteArray::fromHex("0708")};
    QTest::newRow("model") << Edit([](CDIDLightheadFormat& r) { r.model = "Head 17"; })
                           << QList<int>{2} << QList<int>{0}
                           << QList<QByteArray>{QByteArray("Head 17") + QByteArray(24, '\0')};
    QTest::newRow("serial number")
        << Edit([](CDIDLightheadFormat& r) { r.serial_number = "S-02"; }) << QList<int>{3}
        << QList<int>{0} << QList<QByteArray>{QByteArray("S-02") + QByteArray(27, '\0')};
    // Each number of a circuit alone, so that a field patched at another's
    // place shows.
    const struct
    {
        const char* name;
        void (*edit)(CLightheadLEDData&);
        int offset;
        const char* hex;
    } numbers[] = {
        {"serial count", [](CLightheadLEDData& c) { c.serial_count = 2; }, 1, "02"},
        {"parallel count", [](CLightheadLEDData& c) { c.parallel_count = 4; }, 2, "04"},
        {"DC current", [](CLightheadLEDData& c) { c.led_max_dc_current = 0.75; }, 3, "02ee"},
        {"DC power", [](CLightheadLEDData& c) { c.led_max_dc_power = 2.5; }, 7, "09c4"},
        {"RC thermal", [](CLightheadLEDData& c) { c.led_rc_thermal = 0.0025; }, 9, "00fa"},
        {"max on time", [](CLightheadLEDData& c) { c.led_max_on_time = 0.0003; }, 11, "001e"},
        {"Uf", [](CLightheadLEDData& c) { c.led_uf = 3.2; }, 14, "0140"},
        {"Rf", [](CLightheadLEDData& c) { c.led_rf = 0.5; }, 16, "0032"},
        {"type id", [](CLightheadLEDData& c) { c.led_type_id = 0x0B0C; }, 18, "0b0c"},
    };
    for (const auto& n : numbers) {
        // Copied because the edit runs later, in the test function, when this table no longer
        // exists.
        const auto edit = n.edit;
        QTest::newRow(qPrintable(QString("%1 of circuit 1").arg(n.name)))
            << Edit([edit](CDIDLightheadFormat& r) { edit(r.circuits[0]); }) << QList<int>{4}
            << QList<int>{n.offset} << QList<QByteArray>{QByteArray::fromHex(n.hex)};
    }
    // The whole page is compared, so a count of 0 that was turned into something else on the way
    // through the record would show.
    QTest::newRow("joined count of circuit 1, other counts stay 0")
        << Edit([](CDIDLightheadFormat& r) { r.circuits[0].joined_channel_count = 3; })
        << QList<int>{4} << QList<int>{0} << QList<QByteArray>{QByteArray::fromHex("03")};
    // The description takes the eight bytes from offset 23 to 30, right in front of the checksum.
    // A shorter text is filled up with zeros.
    QTest::newRow("description of circuit 2, its voltage stays 650 V")
        << Edit([](CDIDLightheadFormat& r) { r.circuits[1].description = "BLUE"; }) << QList<int>{5}
        << QList<int>{23} << QList<QByteArray>{QByteArray("BLUE") + QByteArray(4, '\0')};
    QTest::newRow("wavelength and user data")
        << Edit([](CDIDLightheadFormat& r) {
               r.circuits[0].led_wavelength = 47;
               r.circuits[0].user_data = 0x0102;
           })
        << QList<int>{4, 4} << QList<int>{20, 21}
        << QList<QByteArray>{QByteArray::fromHex("2f"), QByteArray::fromHex("0102")};
    // Two places change: the circuit count in page 0 goes from 2 to 3, and page 6 takes the new
    // circuit. Its 31 bytes are three counts, a DC current of 0, the pulse current 2000 (07d0), 16
    // zeros and the description.
    QTest::newRow("circuit appended")
        << Edit([](CDIDLightheadFormat& r) {
               CLightheadLEDData c;
               c.joined_channel_count = 1;
               c.serial_count = 1;
               c.parallel_count = 1;
               c.led_max_pulse_current = 2.0;
               c.description = "NEW";
               r.circuits.push_back(c);
           })
        << QList<int>{0, 6} << QList<int>{6, 0}
        << QList<QByteArray>{QByteArray::fromHex("03"),
                             QByteArray::fromHex("010101000007d0") + QByteArray(16, '\0')
                                 + QByteArray("NEW") + QByteArray(5, '\0')};
    // The count drops to 1 and the page of the removed circuit is cleared, so no old data stays
    // behind the last valid circuit.
    QTest::newRow("last circuit removed")
        << Edit([](CDIDLightheadFormat& r) { r.circuits.pop_back(); }) << QList<int>{0, 5}
        << QList<int>{6, 0} << QList<QByteArray>{QByteArray::fromHex("01"), QByteArray(31, '\0')};
}

// Follows the editor's path: import the device's image, change a copy of the record, and patch a
// copy of the image with the difference between the two records. All 16 pages are then compared,
// so a change outside the listed bytes fails the test as well.
void TestSignatureEditing::patchChangesOnlyTheEditedFields()
{
    QFETCH(Edit, edit);
    QFETCH(QList<int>, pages);
    QFETCH(QList<int>, offsets);
    QFETCH(QList<QByteArray>, bytes);

    const CEepromSignature original = DeviceImage();
    CDIDLightheadFormat shown;
    QVERIFY(shown.ImportSignatureData(original));
    CDIDLightheadFormat edited = shown;
    edit(edited);

    CEepromSignature image = original;
    QVERIFY(did::PatchSignature(image, shown, edited));
    QCOMPARE(image.GetPagesCount(), 16);
    QCOMPARE(image.GetIdQ(), original.GetIdQ());

    // What the image must hold: the original, with the expected bytes put in.
    std::vector<QByteArray> expected;
    for (int p = 0; p < 16; ++p)
        expected.push_back(Page(original, p));
    // The stretch replaced is as long as the new bytes, so every page keeps its 32 bytes.
    for (int i = 0; i < pages.size(); ++i)
        expected[size_t(pages[i])].replace(offsets[i], bytes[i].size(), bytes[i]);
    for (int p = 0; p < 16; ++p) {
        QByteArray page = expected[size_t(p)];
        // The last byte of a page is the checksum of the 31 before it. It is computed for
        // untouched pages too, so this also requires the original image to have correct checksums.
        page[31] = char(CEepromSignature::CalcCRC(page.left(31)));
        QCOMPARE(Page(image, p).toHex(), page.toHex());
    }
}

// An image with an identifier but no pages can not be patched. The record does contain an edit, so
// the refusal is not just a case of nothing to do, and the image must not have been filled up by
// the attempt.
void TestSignatureEditing::patchRefusesAnImageThatIsNotFull()
{
    CEepromSignature image;
    image.SetId(QByteArray::fromHex("2300000000000000"));
    CDIDLightheadFormat shown;
    CDIDLightheadFormat edited;
    edited.vendor = "Acme";
    QVERIFY(!did::PatchSignature(image, shown, edited));
    QVERIFY(!image.ArePagesFull());
    QVERIFY(!did::HasRecordHeader(image));

    const CEepromSignature device = DeviceImage();
    QVERIFY(did::HasRecordHeader(device));
    CEepromSignature blank;
    // All pages exist here but hold no record, so the header check has to look at the content and
    // not only at the number of pages.
    blank.Create(EF_16_PAGES);
    QVERIFY(!did::HasRecordHeader(blank));
}

// No widgets are involved, so the test runs with a plain core application and needs no display.
QTEST_GUILESS_MAIN(TestSignatureEditing)
#include "test_signature_editing.moc"
