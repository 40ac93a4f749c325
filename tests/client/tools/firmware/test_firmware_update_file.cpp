// The update file reader and both compatibility check lists: header values,
// chunk boundaries, every pass and fail text, and files that are short,
// corrupt or hostile, made as small generated files.
#include <QtTest>

#include "client/tools/firmware/FirmwareFiles.h"
#include "tools/firmware/BinaryUpdateProtocol.h"
#include "tools/firmware/FirmwareUpdateFile.h"

using namespace kxlib;
using namespace kxtest;

namespace {

// Frames the list of key lines, above and below.
const QString kStars = "************************************";
const QString kPassed =
    "Programming file is compatible with selected device... Programming is enabled... PASSED";
const QString kFailed =
    "Programming file is NOT compatible with selected device... Programming is disabled... FAILED";
// The text of the binary family for a file whose chunks do not fit its keys. The bootloader family
// has its own, the next constant, so a test also sees which check list spoke.
const QString kCorrupted = "File is corrupted.\n";
const QString kCorrupt = "Programming file is CORRUPT... Programming is disabled... FAILED";
const QString kModel = "File is not compatible with controller model.\n";
const QString kFirmwareEqual = "Firmware version error!\nNew firmware must be different than the "
                               "one currently on controller.\n";
const QString kMinHw = "Minimal hardware version error.\n";
const QString kMaxHw = "Maximal hardware version error.\n";
const QString kFsbl =
    "FSBL version error!\nController contains newer FSBL version than the one in this file.\n";
const QString kFormat =
    "Format version of this update file is NOT SUPPORTED with current KxLib version!\nIf you "
    "decide "
    "to continue with firmware update, know that you won't be able to find controller any more.\n";

// Every message a check can add besides the key lines.
const QStringList kMessages = {kCorrupted, kCorrupt, kModel,  kFirmwareEqual, kMinHw,
                               kMaxHw,     kFsbl,    kFormat, "WARNING!"};

// Reduces a result to the messages in kMessages, in their order. The closing PASSED or FAILED line
// is not among them, so a file can be refused with an empty list here, and the tests compare that
// line separately.
QStringList MessagesOf(const FirmwareCheckResult& r)
{
    QStringList out;
    for (const QString& t : Texts(r.lines)) {
        if (kMessages.contains(t))
            out << t;
    }
    return out;
}

} // namespace

// Feeds generated files and a description of a controller straight to the reader and to
// CheckFirmwareFile(), with no device, simulator or window. The result carries the lines for the
// status box, the verdict and the chunks to program, and the tests compare all three. The two
// families keep different rules: the binary one stops at its first failure and names it, while the
// bootloader one refuses some files without a message and goes on to compare versions after
// others. The slots share no state, so their order does not matter.
class TestFirmwareUpdateFile : public QObject
{
    Q_OBJECT

private slots:
    // The reader has to take any of the three line ends and a last line with none, and it answers
    // a key it cannot find with an empty value.
    void headerValues_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("CR LF") << QByteArray("A = 1\r\nMODEL_NAME = DRAV2\r\nB = 2\r\n")
                               << "MODEL_NAME"
                               << "DRAV2";
        QTest::newRow("LF only") << QByteArray("A = 1\nMODEL_NAME = DRAV2\nB = 2") << "MODEL_NAME"
                                 << "DRAV2";
        QTest::newRow("CR only") << QByteArray("MODEL_NAME = PELKX\rB = 2") << "MODEL_NAME"
                                 << "PELKX";
        QTest::newRow("last line without line end")
            << QByteArray("A = 1\r\nNUM_OF_CHUNKS = 2") << "NUM_OF_CHUNKS"
            << "2";
        // The first occurrence wins, so a repeated key further down cannot replace a value.
        QTest::newRow("first of two occurrences")
            << QByteArray("MODEL_NAME = ONE\r\nMODEL_NAME = TWO\r\n") << "MODEL_NAME"
            << "ONE";
        QTest::newRow("absent") << QByteArray("A = 1\r\n") << "MODEL_NAME"
                                << "";
        // The header stops right after the key, with no " = " and no value to read.
        QTest::newRow("key at the very end") << QByteArray("A = 1\r\nMODEL_NAME") << "MODEL_NAME"
                                             << "";
        QTest::newRow("value keeps inner spaces")
            << QByteArray("CHUNK_1_DESC = PROGRAM MEMORY\r\n") << "CHUNK_1_DESC"
            << "PROGRAM MEMORY";
        QTest::newRow("empty value") << QByteArray("APPLICATION = \r\nX = 1") << "APPLICATION"
                                     << "";
    }
    void headerValues()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(GetHeaderValue(header, key), value);
    }

    void headerEndsAtFirstSeparator()
    {
        // The second '@' belongs to the chunk data, which may hold any byte, so only the first one
        // may end the header.
        const QByteArray file = "A = 1\r\nB = 2@\x01\x02@\x03";
        QCOMPARE(FirmwareFileHeader(file), QByteArray("A = 1\r\nB = 2"));
        // A file with no separator is all header. It then has no chunk data, which the check
        // reports later as corruption.
        QCOMPARE(FirmwareFileHeader(QByteArray("no separator")), QByteArray("no separator"));
        QCOMPARE(FirmwareFileHeader(QByteArray()), QByteArray());
    }

    void binaryFamilyPassesWithEveryLineInOrder()
    {
        // A record takes its data plus 5 bytes, so these are 25 x 21 = 525 and 3 x 13 = 39 bytes,
        // the two sizes expected in the key lines below.
        const QByteArray program = Records(25, 16, 1);
        const QByteArray fsbl = Records(3, 8, 2);
        const FirmwareCheckResult r =
            CheckFirmwareFile(BinaryFamilyFile(program, fsbl).Build(), BinaryController());
        const QStringList expected = {kStars,
                                      "VENDOR_NAME = Tolvane",
                                      "MODEL_NAME = DRAV2",
                                      "APPLICATION = Strobe controller",
                                      "FIRMWARE_VERSION = 1.3.0.0",
                                      "BUILD_DATE = 2021-03-04",
                                      "FSBL_VERSION = 0.9.0.2",
                                      "MIN_HARDWARE_VERSION = 2.0.0.0",
                                      "MAX_HARDWARE_VERSION = 2.9.0.0",
                                      "FORMAT_VERSION = 1.1",
                                      "NUM_OF_CHUNKS = 2",
                                      "CHUNK_1_DESC = PROGRAM MEMORY",
                                      "CHUNK_1_SIZE = 525",
                                      "CHUNK_2_DESC = FSBL MEMORY",
                                      "CHUNK_2_SIZE = 39",
                                      kStars,
                                      kPassed};
        // Compares the whole list, so a line that is added, lost or moved shows up here.
        QCOMPARE(Texts(r.lines), expected);
        QVERIFY(r.valid);
        QCOMPARE(r.chunkCount, 2u);
        // Program memory counts 2 and FSBL memory 1, so a file with both gives 3.
        QCOMPARE(r.updateMode, 3);
        // The chunks come back byte for byte and in the order of the file, ready to be sent.
        QCOMPARE(r.chunks, (QList<QByteArray>{program, fsbl}));
    }

    void serialControllersGetTheDurationNote_data()
    {
        QTest::addColumn<int>("connectionType");
        QTest::addColumn<bool>("note");
        QTest::newRow("serial") << 1 << true;
        QTest::newRow("second serial kind") << 2 << true;
        QTest::newRow("ethernet") << 4 << false;
    }
    void serialControllersGetTheDurationNote()
    {
        QFETCH(int, connectionType);
        QFETCH(bool, note);
        // The note depends on the connection alone, so both families are checked with a file of
        // their own.
        for (bool binary : {true, false}) {
            FirmwareControllerInfo c = binary ? BinaryController() : BootloaderController();
            c.connectionType = connectionType;
            const QByteArray file =
                binary ? BinaryFamilyFile().Build() : BootloaderFamilyFile().Build();
            const QStringList lines = Texts(CheckFirmwareFile(file, c).lines);
            // With the note the list opens with stars, note and stars. Without it the key lines
            // follow the first row of stars directly.
            if (note)
                QCOMPARE(lines.mid(0, 3),
                         (QStringList{kStars, "NOTE: Firmware update can last long for USB/RS232",
                                      kStars}));
            else
                QCOMPARE(lines.mid(0, 2), (QStringList{kStars, "VENDOR_NAME = Tolvane"}));
        }
    }

    void binaryFamilyUpdateModes_data()
    {
        QTest::addColumn<QByteArrayList>("descriptions");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("valid");
        QTest::newRow("both") << QByteArrayList{"PROGRAM MEMORY", "FSBL MEMORY"} << 3 << true;
        // The order of the chunks in the file does not change the mode.
        QTest::newRow("FSBL then program")
            << QByteArrayList{"FSBL MEMORY", "PROGRAM MEMORY"} << 3 << true;
        QTest::newRow("program only") << QByteArrayList{"PROGRAM MEMORY"} << 2 << true;
        QTest::newRow("FSBL only") << QByteArrayList{"FSBL MEMORY"} << 1 << true;
        // The descriptions must match in full and in case: a shortened name and a lower-case one
        // are both unknown. That leaves mode 0, which is nothing to program, and the file is
        // refused as corrupted.
        QTest::newRow("neither") << QByteArrayList{"PROGRAM", "fsbl memory"} << 0 << false;
    }
    void binaryFamilyUpdateModes()
    {
        QFETCH(QByteArrayList, descriptions);
        QFETCH(int, mode);
        QFETCH(bool, valid);
        CUpdateFileBuilder f;
        f.Set("MODEL_NAME", "DRAV2")
            .Set("FIRMWARE_VERSION", "1.3")
            .Set("FSBL_VERSION", "1.0")
            .Set("MIN_HARDWARE_VERSION", "2.0")
            .Set("MAX_HARDWARE_VERSION", "2.9")
            .Set("FORMAT_VERSION", "1.1")
            .Set("NUM_OF_CHUNKS", QByteArray::number(descriptions.size()));
        // A new seed for each chunk, so that two chunks do not carry the same data.
        int seed = 0;
        for (const QByteArray& d : descriptions)
            f.Chunk(d, Records(2, 4, ++seed));
        const FirmwareCheckResult r = CheckFirmwareFile(f.Build(), BinaryController());
        QCOMPARE(r.updateMode, mode);
        QCOMPARE(r.valid, valid);
        QCOMPARE(MessagesOf(r), valid ? QStringList() : QStringList{kCorrupted});
        QCOMPARE(Texts(r.lines).last(), valid ? kPassed : kFailed);
    }

    // Each row breaks one rule; the first failing check names it and the
    // checks after it stay quiet.
    void binaryFamilyFailures_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("model") << QByteArray("MODEL_NAME") << QByteArray("DRAV4")
                               << QStringList{kModel};
        QTest::newRow("vendor is not checked")
            << QByteArray("VENDOR_NAME") << QByteArray("Other") << QStringList{};
        QTest::newRow("same firmware") << QByteArray("FIRMWARE_VERSION") << QByteArray("1.2.3.4")
                                       << QStringList{kFirmwareEqual};
        QTest::newRow("same firmware, shorter text")
            << QByteArray("FIRMWARE_VERSION") << QByteArray("1.2.3") << QStringList{kFirmwareEqual};
        QTest::newRow("hardware below minimum")
            << QByteArray("MIN_HARDWARE_VERSION") << QByteArray("2.0.0.2") << QStringList{kMinHw};
        QTest::newRow("hardware at minimum")
            << QByteArray("MIN_HARDWARE_VERSION") << QByteArray("2.0.0.1") << QStringList{};
        QTest::newRow("hardware above maximum")
            << QByteArray("MAX_HARDWARE_VERSION") << QByteArray("2.0.0.0") << QStringList{kMaxHw};
        QTest::newRow("hardware at maximum")
            << QByteArray("MAX_HARDWARE_VERSION") << QByteArray("2.0.0.1") << QStringList{};
        QTest::newRow("controller FSBL newer")
            << QByteArray("FSBL_VERSION") << QByteArray("0.9.0.1") << QStringList{kFsbl};
        QTest::newRow("file FSBL newer")
            << QByteArray("FSBL_VERSION") << QByteArray("1.0") << QStringList{};
        // Read as "0", which compares equal to 0.9.0.2 in its only part.
        QTest::newRow("missing FSBL version")
            << QByteArray("FSBL_VERSION") << QByteArray() << QStringList{};
    }
    void binaryFamilyFailures()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(QStringList, messages);
        CUpdateFileBuilder b = BinaryFamilyFile();
        // An empty value in a row stands for a key that is missing from the file, not for a key
        // with nothing after it.
        if (value.isEmpty())
            b.Remove(key);
        else
            b.Set(key, value);
        const FirmwareCheckResult r = CheckFirmwareFile(b.Build(), BinaryController());
        QCOMPARE(MessagesOf(r), messages);
        // This equality holds for the binary family because each of its failures has a message.
        // The bootloader tests cannot use it.
        QCOMPARE(r.valid, messages.isEmpty());
        QCOMPARE(Texts(r.lines).last(), messages.isEmpty() ? kPassed : kFailed);
    }

    void binaryFamilyChecksStopAtTheFirstFailure()
    {
        // Four keys are wrong at once, yet only the model is reported. With the model put right,
        // the next message is the one for the firmware, which shows the order of the first two
        // checks.
        CUpdateFileBuilder b = BinaryFamilyFile();
        b.Set("MODEL_NAME", "DRAV4")
            .Set("FIRMWARE_VERSION", "1.2.3.4")
            .Set("MIN_HARDWARE_VERSION", "9")
            .Set("FORMAT_VERSION", "2.0");
        QCOMPARE(MessagesOf(CheckFirmwareFile(b.Build(), BinaryController())), QStringList{kModel});
        b.Set("MODEL_NAME", "DRAV2");
        QCOMPARE(MessagesOf(CheckFirmwareFile(b.Build(), BinaryController())),
                 QStringList{kFirmwareEqual});
    }

    // Formats 1.0 and 1.1 are known. Anything else brings the warning, an older number as well as
    // a newer one.
    void formatVersionWarning_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("warned");
        QTest::newRow("1.1") << QByteArray("1.1") << false;
        QTest::newRow("1.0") << QByteArray("1.0") << false;
        // Only the first two parts count, so a third one does not matter.
        QTest::newRow("1.1.7") << QByteArray("1.1.7") << false;
        QTest::newRow("1.2") << QByteArray("1.2") << true;
        QTest::newRow("2.0") << QByteArray("2.0") << true;
        QTest::newRow("0.9") << QByteArray("0.9") << true;
        // Unlike the other version checks, a missing part is not passed over here: without a minor
        // number the format is unknown.
        QTest::newRow("no minor part") << QByteArray("1") << true;
        QTest::newRow("no number") << QByteArray("x.y") << true;
        QTest::newRow("missing") << QByteArray() << true;
    }
    void formatVersionWarning()
    {
        QFETCH(QByteArray, format);
        QFETCH(bool, warned);
        CUpdateFileBuilder b = BinaryFamilyFile();
        if (format.isEmpty())
            b.Remove("FORMAT_VERSION");
        else
            b.Set("FORMAT_VERSION", format);
        const FirmwareCheckResult r = CheckFirmwareFile(b.Build(), BinaryController());
        // The warning leaves the file programmable.
        QVERIFY(r.valid);
        // The warning is two entries, the headline and its explanation, which the dialog shows as
        // separate lines.
        QCOMPARE(MessagesOf(r), warned ? (QStringList{"WARNING!", kFormat}) : QStringList());
        const QStringList lines = Texts(r.lines);
        const int at = lines.indexOf("WARNING!");
        QCOMPARE(at >= 0, warned);
        if (warned) {
            // Only the headline carries the flag. The line after it must not, or the dialog would
            // show the explanation in red too.
            QVERIFY(r.lines.at(at).warning);
            QVERIFY(!r.lines.at(at + 1).warning);
            // The warning stands directly before the verdict, and the verdict is still PASSED.
            QCOMPARE(lines.mid(at, 3), (QStringList{"WARNING!", kFormat, kPassed}));
        }
        // An invalid file is never warned about.
        b.Set("MODEL_NAME", "DRAV4");
        // The format is still the one of the row, so in the warned rows this shows that a failed
        // check silences the warning.
        QCOMPARE(MessagesOf(CheckFirmwareFile(b.Build(), BinaryController())), QStringList{kModel});
    }

    // Files whose chunks do not match their keys: refused as corrupted,
    // without reading past the file, looping or allocating what a size says.
    void binaryFamilyCorruptFiles_data()
    {
        // The second column is the number of chunks read before the fault is met: 0 when the first
        // chunk is bad, 1 when the second is.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("chunksKept");
        // Four records of 15 bytes make 60, and two of 8 bytes make 16. The offsets used below
        // follow from these sizes.
        const QByteArray program = Records(4, 10, 1);
        const QByteArray fsbl = Records(2, 3, 2);
        {
            CUpdateFileBuilder b = BinaryFamilyFile(program, fsbl);
            QByteArray file = b.Build();
            // Chunk 2 still claims its 16 bytes, but only 15 are left in the file.
            file.chop(1);
            QTest::newRow("last chunk one byte short") << file << 1;
        }
        {
            CUpdateFileBuilder b = BinaryFamilyFile(program, fsbl);
            // More than a signed 32-bit number holds, and far more than the file has. The size
            // must be compared with the bytes left before anything is copied or allocated.
            b.Set("CHUNK_1_SIZE", "4000000000");
            QTest::newRow("huge chunk size") << b.Build() << 0;
        }
        {
            CUpdateFileBuilder b = BinaryFamilyFile(program, fsbl);
            // This number does not fit in 64 bits, so the conversion itself has to fail rather
            // than wrap to a size that looks usable.
            b.Set("CHUNK_1_SIZE", "99999999999999999999999");
            QTest::newRow("chunk size beyond 64 bits") << b.Build() << 0;
        }
        {
            CUpdateFileBuilder b = BinaryFamilyFile(program, fsbl);
            // Taken as unsigned, -5 would turn into a huge size. Chunk 1 has been read by then and
            // is kept.
            b.Set("CHUNK_2_SIZE", "-5");
            QTest::newRow("negative chunk size") << b.Build() << 1;
        }
        {
            CUpdateFileBuilder b = BinaryFamilyFile(program, fsbl);
            b.Remove("CHUNK_2_SIZE");
            QTest::newRow("missing chunk size") << b.Build() << 1;
        }
        {
            CUpdateFileBuilder b = BinaryFamilyFile(program, fsbl);
            // The largest unsigned 32-bit number. Both real chunks are read, and the check must
            // stop at the third, which has no keys, instead of counting on.
            b.Set("NUM_OF_CHUNKS", "4294967295");
            QTest::newRow("count far beyond the chunks present") << b.Build() << 2;
        }
        {
            QByteArray bad = program;
            // A record is its length byte's value plus 5 bytes long, so -5 gives a step of 0 and a
            // walk over the records would stay on the first one forever.
            bad[0] = static_cast<char>(-5); // a length that never advances
            QTest::newRow("length byte -5") << BinaryFamilyFile(bad, fsbl).Build() << 0;
        }
        {
            QByteArray bad = program;
            // Here the step would be 4, so the walk would move on, but a record can never be
            // shorter than the 5 bytes it has besides its data.
            bad[0] = static_cast<char>(-1);
            QTest::newRow("negative length byte") << BinaryFamilyFile(bad, fsbl).Build() << 0;
        }
        {
            QByteArray bad = program;
            // Records are 15 bytes long, so index 15 is the length byte of the second one. With 20
            // it would take 25 bytes and end at 40, but the chunk given to the file ends at 30.
            bad[15] = 20; // the second record runs past the end of its chunk
            QTest::newRow("record past the chunk end")
                << BinaryFamilyFile(program, bad.left(30)).Build() << 1;
        }
        {
            // The file is built from the shortened chunk of 59 bytes, so the fault lies in the
            // records: the fourth one needs a byte that is not there.
            QTest::newRow("chunk shorter than its last record")
                << BinaryFamilyFile(program.left(program.size() - 1), fsbl).Build() << 0;
        }
        // The keys can be read, but the count promises a chunk and no data follows the header.
        QTest::newRow("no separator")
            << QByteArray("MODEL_NAME = DRAV2\r\nNUM_OF_CHUNKS = 1\r\n") << 0;
        QTest::newRow("empty file") << QByteArray() << 0;
    }
    void binaryFamilyCorruptFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, chunksKept);
        const FirmwareCheckResult r = CheckFirmwareFile(file, BinaryController());
        QVERIFY(!r.valid);
        QCOMPARE(MessagesOf(r), QStringList{kCorrupted});
        QCOMPARE(Texts(r.lines).last(), kFailed);
        // Chunks before the fault stay in the result, so a caller has to look at valid and not at
        // whether there are chunks.
        QCOMPARE(r.chunks.size(), chunksKept);
        // A count from the file never turns into that many lines.
        QVERIFY(r.lines.size() < 40);
    }

    // This family lists no FSBL_VERSION line, and its chunks are called PROGRAM and EEPROM.
    void bootloaderFamilyPassesWithEveryLineInOrder()
    {
        const QByteArray program = Pattern(50, 1);
        const QByteArray eeprom = Pattern(40, 2);
        // Built with plain LF line ends, so the whole check is run on a header without CR as well.
        const FirmwareCheckResult r = CheckFirmwareFile(
            BootloaderFamilyFile(program, eeprom).LineEnd("\n").Build(), BootloaderController());
        const QStringList expected = {kStars,
                                      "VENDOR_NAME = Tolvane",
                                      "MODEL_NAME = PELKX",
                                      "APPLICATION = Strobe controller",
                                      "FIRMWARE_VERSION = 1.4",
                                      "BUILD_DATE = 2020-11-12",
                                      "MIN_HARDWARE_VERSION = 1.0",
                                      "MAX_HARDWARE_VERSION = 1.9",
                                      "FORMAT_VERSION = 1.2",
                                      "NUM_OF_CHUNKS = 2",
                                      "CHUNK_1_DESC = PROGRAM",
                                      "CHUNK_1_SIZE = 50",
                                      "CHUNK_2_DESC = EEPROM",
                                      "CHUNK_2_SIZE = 40",
                                      kStars,
                                      kPassed};
        QCOMPARE(Texts(r.lines), expected);
        QVERIFY(r.valid);
        // Results of this family go to the named program and EEPROM fields. The list of chunks,
        // which the binary family fills, stays empty.
        QCOMPARE(r.programSize, 50u);
        QCOMPARE(r.eepromSize, 40);
        QCOMPARE(r.programChunk, program);
        QCOMPARE(r.eepromChunk, eeprom);
        QVERIFY(r.chunks.isEmpty());
    }

    // Rows with an empty message list are still refused: vendor, model, format and chunk count
    // lead to the FAILED line with no reason given.
    void bootloaderFamilyFailures_data()
    {
        QTest::addColumn<QByteArrayList>("changes"); // key, value, key, value...
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("vendor: FAILED line only")
            << QByteArrayList{"VENDOR_NAME", "Other"} << QStringList{};
        QTest::newRow("model: FAILED line only")
            << QByteArrayList{"MODEL_NAME", "PELK4"} << QStringList{};
        QTest::newRow("format 1.1 silently")
            << QByteArrayList{"FORMAT_VERSION", "1.1"} << QStringList{};
        // This family takes 1.2 and nothing near it. The same format with an extra part is
        // refused, while the binary family passes over a third part.
        QTest::newRow("format 1.2.0 silently")
            << QByteArrayList{"FORMAT_VERSION", "1.2.0"} << QStringList{};
        QTest::newRow("three chunks silently")
            << QByteArrayList{"NUM_OF_CHUNKS", "3"} << QStringList{};
        // The controller has firmware 1.3, and the extra 0 in 1.3.0 does not make it a different
        // version.
        QTest::newRow("same firmware")
            << QByteArrayList{"FIRMWARE_VERSION", "1.3.0"} << QStringList{kFirmwareEqual};
        // A wrong vendor refuses the file without a word, but the version checks still run and add
        // their message.
        QTest::newRow("wrong vendor and same firmware")
            << QByteArrayList{"VENDOR_NAME", "Other", "FIRMWARE_VERSION", "1.3"}
            << QStringList{kFirmwareEqual};
        // No stop at the first failure here: all three version messages appear, in the order
        // firmware, minimum, maximum.
        QTest::newRow("every version check, in order")
            << QByteArrayList{"FIRMWARE_VERSION",     "1.3", "MIN_HARDWARE_VERSION", "1.1",
                              "MAX_HARDWARE_VERSION", "0.9"}
            << QStringList{kFirmwareEqual, kMinHw, kMaxHw};
        // The size asks for 41 bytes where the EEPROM chunk has 40. The corruption is reported
        // first, and the hardware limit is still checked after it.
        QTest::newRow("versions checked even when corrupt")
            << QByteArrayList{"CHUNK_2_SIZE", "41", "MAX_HARDWARE_VERSION", "0.9"}
            << QStringList{kCorrupt, kMaxHw};
        // Chunk 1 would only run on into chunk 2 if its size were a little too large. 91 is one
        // byte more than chunks of 50 and 40 bytes hold together, so the file ends first.
        QTest::newRow("short program chunk")
            << QByteArrayList{"CHUNK_1_SIZE", "91"} << QStringList{kCorrupt};
        QTest::newRow("short EEPROM chunk")
            << QByteArrayList{"CHUNK_2_SIZE", "41"} << QStringList{kCorrupt};
        // Fits an unsigned 32-bit number but not a signed one, where it would turn negative and
        // could slip past a check for too many bytes.
        QTest::newRow("huge program size")
            << QByteArrayList{"CHUNK_1_SIZE", "3000000000"} << QStringList{kCorrupt};
        // The largest unsigned 64-bit number, which is -1 when read as signed. Adding it to an
        // offset would wrap round.
        QTest::newRow("huge EEPROM size")
            << QByteArrayList{"CHUNK_2_SIZE", "18446744073709551615"} << QStringList{kCorrupt};
        // A size of 0 would always fit in the file, so it has to be refused by a rule of its own.
        QTest::newRow("empty program chunk")
            << QByteArrayList{"CHUNK_1_SIZE", "0"} << QStringList{kCorrupt};
        QTest::newRow("EEPROM size no number")
            << QByteArrayList{"CHUNK_2_SIZE", "forty"} << QStringList{kCorrupt};
        // With a wrong format the corruption is not reported either, though the same size with the
        // right format gives the CORRUPT line.
        QTest::newRow("corrupt and wrong format: silent")
            << QByteArrayList{"CHUNK_1_SIZE", "91", "FORMAT_VERSION", "1.0"} << QStringList{};
    }
    void bootloaderFamilyFailures()
    {
        QFETCH(QByteArrayList, changes);
        QFETCH(QStringList, messages);
        CUpdateFileBuilder b = BootloaderFamilyFile();
        // Takes the list two at a time, a key and its new value, so one row can break several
        // rules at once.
        for (int i = 0; i + 1 < changes.size(); i += 2)
            b.Set(changes.at(i), changes.at(i + 1));
        const FirmwareCheckResult r = CheckFirmwareFile(b.Build(), BootloaderController());
        // Checked apart from the messages, because in this family an empty message list does not
        // mean that the file is good.
        QVERIFY(!r.valid);
        QCOMPARE(MessagesOf(r), messages);
        QCOMPARE(Texts(r.lines).last(), kFailed);
    }

    void bootloaderFamilyChunksEndAtTheirSizes()
    {
        // Bytes after chunk 2 are ignored; chunk 2 starts right after chunk 1.
        CUpdateFileBuilder b = BootloaderFamilyFile(QByteArray("@@@@"), QByteArray("\r\n@x"));
        // The chunks are made of separators and line ends on purpose. Only their sizes may decide
        // where they end, so neither an '@' nor a CR LF inside them, nor these extra bytes, may
        // shift anything.
        b.Tail("trailing");
        const FirmwareCheckResult r = CheckFirmwareFile(b.Build(), BootloaderController());
        QVERIFY(r.valid);
        QCOMPARE(r.programChunk, QByteArray("@@@@"));
        QCOMPARE(r.eepromChunk, QByteArray("\r\n@x"));
    }

    // The family is told by the FSBL version, never by the model name.
    void familyChosenByFsblVersion_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("fsbl");
        QTest::addColumn<bool>("binary");
        QTest::newRow("DRAV2 with FSBL") << "DRAV2"
                                         << "0.9.0.2" << true;
        QTest::newRow("binary model without DRAV in its name") << "ZAFT-QEM"
                                                               << "0.0.0.0" << true;
        // The opposite case, a name that looks like the binary family's on a controller of the
        // other one.
        QTest::newRow("text-family DRAVX") << "DRAVX"
                                           << "" << false;
        QTest::newRow("PELKX") << "PELKX"
                               << "" << false;
    }
    void familyChosenByFsblVersion()
    {
        QFETCH(QString, model);
        QFETCH(QString, fsbl);
        QFETCH(bool, binary);
        FirmwareControllerInfo c = BinaryController();
        c.model = model;
        c.fsblVersion = fsbl;
        QCOMPARE(IsBinaryFamilyWithFsbl(c), binary);
        // The file is in the binary family's form in all rows, so only the controller can make the
        // difference. Whether the file passes is not looked at, as the text family would refuse
        // it.
        CUpdateFileBuilder b = BinaryFamilyFile();
        b.Set("MODEL_NAME", model.toLatin1()).Set("FSBL_VERSION", "1.0");
        const QStringList lines = Texts(CheckFirmwareFile(b.Build(), c).lines);
        // The FSBL key is in the file each time but is listed by the binary family alone, so this
        // line shows which check list ran.
        QCOMPARE(lines.contains("FSBL_VERSION = 1.0"), binary);
        // Both families list the chunk keys, so this line must be there in each row. It shows that
        // the missing FSBL line is not due to a header left unread.
        QCOMPARE(lines.contains("CHUNK_1_DESC = PROGRAM MEMORY"), true);
    }
};

// A core application is enough, since nothing here opens a window, and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestFirmwareUpdateFile)
#include "test_firmware_update_file.moc"
