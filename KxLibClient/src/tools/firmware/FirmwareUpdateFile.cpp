/*
 * Decides whether an update file fits a controller and cuts the firmware images out of it.
 * ReadFirmwareFile loads the file within a size limit, and CheckFirmwareFile takes the text header
 * before the separator and reads the chunks behind it. Whether the controller reports an FSBL
 * version selects one of two sets of rules. The header gives chunk sizes but no positions, so
 * chunks have to be read in file order. The result carries the lines to show, the verdict and the
 * images.
 */
#include "tools/firmware/FirmwareUpdateFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <climits>
#include <limits>

#include "tools/firmware/BinaryUpdateProtocol.h"
#include "window/VersionInfo.h"

namespace kxlib {

const char* const kFirmwareStars = "************************************";
const char* const kFirmwarePassed =
    "Programming file is compatible with selected device... Programming is enabled... PASSED";
const char* const kFirmwareFailed =
    "Programming file is NOT compatible with selected device... Programming is disabled... FAILED";

namespace {

const char* const kCorruptBinary = "File is corrupted.\n";
const char* const kCorruptBootloader =
    "Programming file is CORRUPT... Programming is disabled... FAILED";
const char* const kModelError = "File is not compatible with controller model.\n";
const char* const kFirmwareEqualError = "Firmware version error!\nNew firmware must be different "
                                        "than the one currently on controller.\n";
const char* const kMinHardwareError = "Minimal hardware version error.\n";
const char* const kMaxHardwareError = "Maximal hardware version error.\n";
const char* const kFsblError =
    "FSBL version error!\nController contains newer FSBL version than the one in this file.\n";
const char* const kFormatWarning =
    "Format version of this update file is NOT SUPPORTED with current KxLib version!\nIf you "
    "decide "
    "to continue with firmware update, know that you won't be able to find controller any more.\n";

// Reads the chunks that follow the header, never past the end of the file.
class CChunkReader
{
public:
    // Keeps a reference, so the file's bytes must outlive the reader. The start must not lie
    // beyond the end of the file; Read then keeps the position within it.
    CChunkReader(const QByteArray& file, int start) : m_file(file), m_pos(start) {}

    // Exactly `size` bytes, or false (and nothing consumed) when fewer remain.
    bool Read(qint64 size, QByteArray* out)
    {
        // Compares with what remains instead of adding to the position, so a huge size from the
        // header cannot overflow. At position 40 of a 100-byte file, 60 bytes are granted and 61
        // refused.
        if (size < 0 || size > m_file.size() - m_pos)
            return false;
        *out = m_file.mid(m_pos, static_cast<int>(size));
        m_pos += static_cast<int>(size);
        return true;
    }

private:
    const QByteArray& m_file;
    int m_pos;
};

// A decimal size or count from the header; 0 when it is no number.
qint64 HeaderNumber(const QString& text)
{
    // A negative number such as "-5" does not parse as unsigned and gives 0, as does a value too
    // large for qint64. Both families refuse a chunk of size 0, so a bad number ends in a refusal.
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
        return 0;
    return static_cast<qint64>(value);
}

// One check of one file. The reader position and the result build up during Run, so an object is
// good for a single run.
class CCheck
{
public:
    // The chunks start one byte after the header: with a header of 120 bytes the separator is at
    // offset 120 and the first chunk at 121. Without a separator the header is the whole file and
    // the reader starts at its end, so every chunk read fails.
    CCheck(const QByteArray& file, const FirmwareControllerInfo& controller)
        : m_header(FirmwareFileHeader(file)),
          m_reader(file, m_header.size() < file.size() ? m_header.size() + 1 : file.size()),
          m_ctrl(controller)
    {}

    FirmwareCheckResult Run()
    {
        if (m_ctrl.connectionType == 1 || m_ctrl.connectionType == 2) {
            Line(kFirmwareStars);
            Line("NOTE: Firmware update can last long for USB/RS232");
        }
        Line(kFirmwareStars);
        for (const char* key :
             {"VENDOR_NAME", "MODEL_NAME", "APPLICATION", "FIRMWARE_VERSION", "BUILD_DATE"})
            KeyLine(key);

        // Starts out true and is only ever cleared, so a later test that passes cannot undo an
        // earlier failure.
        m_result.valid = true;
        if (IsBinaryFamilyWithFsbl(m_ctrl))
            CheckBinaryFamily();
        else
            CheckBootloaderFamily();

        Line(m_result.valid ? kFirmwarePassed : kFirmwareFailed);
        return m_result;
    }

private:
    QString Value(const QString& key) const { return GetHeaderValue(m_header, key); }
    void Line(const QString& text, bool warning = false) { m_result.lines.append({text, warning}); }
    QString KeyLine(const QString& key)
    {
        const QString value = Value(key);
        Line(key + " = " + value);
        return value;
    }
    // Appends `message` and clears the result when `failed`.
    void Fail(bool failed, const char* message)
    {
        // The condition is worked out before the call, including any chunk read in it. Callers
        // that must not compare or read after a failure therefore test the result first.
        if (failed) {
            Line(message);
            m_result.valid = false;
        }
    }

    void CheckBinaryFamily()
    {
        FirmwareCheckResult& r = m_result;
        for (const char* key : {"FSBL_VERSION", "MIN_HARDWARE_VERSION", "MAX_HARDWARE_VERSION",
                                "FORMAT_VERSION", "NUM_OF_CHUNKS"})
            KeyLine(key);
        bool ok = false;
        r.chunkCount = Value("NUM_OF_CHUNKS").toUInt(&ok);
        // A missing or unreadable count becomes 0; the loop then does not run, the update mode
        // stays 0 and the file is refused as corrupt.
        if (!ok)
            r.chunkCount = 0;

        bool program = false;
        bool fsbl = false;
        // Every chunk takes at least one byte of the file, so a count beyond
        // the chunks present ends with the first chunk that is not there.
        for (unsigned n = 1; n <= r.chunkCount; ++n) {
            const QString desc = KeyLine(QStringLiteral("CHUNK_%1_DESC").arg(n));
            const qint64 size = HeaderNumber(KeyLine(QStringLiteral("CHUNK_%1_SIZE").arg(n)));
            // Once seen, a kind of chunk stays noted. Chunks with other descriptions are still
            // read and kept, but do not count toward the update mode.
            program = program || desc == "PROGRAM MEMORY";
            fsbl = fsbl || desc == "FSBL MEMORY";
            QByteArray chunk;
            // The order matters: the size is tested first, then the bytes are taken, then they
            // must split into blocks. The first bad chunk ends the loop, as the position of the
            // following ones would be uncertain.
            if (size <= 0 || !m_reader.Read(size, &chunk)
                || !SplitChunkIntoBlocks(chunk, nullptr)) {
                r.valid = false;
                break;
            }
            r.chunks.append(chunk);
        }
        Line(kFirmwareStars);
        // 3 stands for program and FSBL together, 2 for program alone and 1 for FSBL alone. 0
        // means neither was described, which makes the file invalid even if its chunks were read.
        r.updateMode = program && fsbl ? 3 : program ? 2 : fsbl ? 1 : 0;
        if (r.updateMode == 0)
            r.valid = false;
        if (!r.valid)
            Line(kCorruptBinary);

        // From here each test runs only while the result is still valid, so the user gets just the
        // first reason for a refusal.
        if (r.valid)
            Fail(Value("MODEL_NAME") != m_ctrl.model, kModelError);
        // Equality alone is refused; an older firmware version passes this test as well.
        if (r.valid)
            Fail(CVersionInfo::CompareVersions(m_ctrl.firmwareVersion, Value("FIRMWARE_VERSION"))
                     == 0,
                 kFirmwareEqualError);
        // Both hardware limits are inclusive: with minimum and maximum at 1.3, hardware 1.3
        // passes. The maximum test swaps the arguments, so both look for a negative result.
        if (r.valid)
            Fail(
                CVersionInfo::CompareVersions(m_ctrl.hardwareVersion, Value("MIN_HARDWARE_VERSION"))
                    < 0,
                kMinHardwareError);
        if (r.valid)
            Fail(
                CVersionInfo::CompareVersions(Value("MAX_HARDWARE_VERSION"), m_ctrl.hardwareVersion)
                    < 0,
                kMaxHardwareError);
        // An equal FSBL version passes; only a newer one on the controller is refused.
        if (r.valid)
            Fail(CVersionInfo::CompareVersions(m_ctrl.fsblVersion, Value("FSBL_VERSION")) > 0,
                 kFsblError);
        // Unlike the tests above, this leaves the result valid: the user is warned and can still
        // start the update.
        if (r.valid && !IsSupportedBinaryFormat(Value("FORMAT_VERSION"))) {
            Line("WARNING!", true);
            Line(kFormatWarning);
        }
    }

    // Major 1 with minor 0 or 1. A version without a minor part is not
    // taken as supported: the user is warned and may still go on.
    static bool IsSupportedBinaryFormat(const QString& format)
    {
        // Only the first two parts count: "1.1" and "1.1.7" are supported, "1.2" and "2.0" are
        // not.
        const QStringList parts = format.split('.');
        if (parts.size() < 2)
            return false;
        bool majorOk = false;
        bool minorOk = false;
        const int major = parts.at(0).toInt(&majorOk);
        const int minor = parts.at(1).toInt(&minorOk);
        return majorOk && minorOk && major == 1 && minor < 2;
    }

    // Expects exactly two chunks, the program image first and the EEPROM image second, whatever
    // their descriptions say; those are merely shown.
    void CheckBootloaderFamily()
    {
        FirmwareCheckResult& r = m_result;
        for (const char* key :
             {"MIN_HARDWARE_VERSION", "MAX_HARDWARE_VERSION", "FORMAT_VERSION", "NUM_OF_CHUNKS",
              "CHUNK_1_DESC", "CHUNK_1_SIZE", "CHUNK_2_DESC", "CHUNK_2_SIZE"})
            KeyLine(key);
        Line(kFirmwareStars);

        bool ok = false;
        r.chunkCount = Value("NUM_OF_CHUNKS").toUInt(&ok);
        if (!ok)
            r.chunkCount = 0;
        const qint64 programSize = HeaderNumber(Value("CHUNK_1_SIZE"));
        const qint64 eepromSize = HeaderNumber(Value("CHUNK_2_SIZE"));
        // The clamping affects just the reported sizes. The reads below use the full 64-bit
        // values, so a header size of 5000000000 is reported as 4294967295 but still refused for
        // lack of bytes.
        r.programSize = static_cast<unsigned>(qMin<qint64>(programSize, UINT_MAX));
        r.eepromSize = static_cast<int>(qMin<qint64>(eepromSize, INT_MAX));

        // This refusal adds no message of its own; the user sees the header values above and the
        // closing FAILED line. The vendor and model test below works the same way.
        if (Value("FORMAT_VERSION") != "1.2" || r.chunkCount != 2)
            r.valid = false;
        // An empty program or EEPROM image is refused like a short one: the
        // device would be left erased with nothing written back.
        if (r.valid)
            Fail(programSize <= 0 || !m_reader.Read(programSize, &r.programChunk),
                 kCorruptBootloader);
        // Skipped when the program chunk failed, because the reader would not stand at the start
        // of the EEPROM image.
        if (r.valid)
            Fail(eepromSize <= 0 || !m_reader.Read(eepromSize, &r.eepromChunk), kCorruptBootloader);
        if (Value("VENDOR_NAME") != m_ctrl.vendor || Value("MODEL_NAME") != m_ctrl.model)
            r.valid = false;

        // The version tests run even when the file has already been refused, so several reasons
        // can be listed at once.
        Fail(CVersionInfo::CompareVersions(m_ctrl.firmwareVersion, Value("FIRMWARE_VERSION")) == 0,
             kFirmwareEqualError);
        Fail(CVersionInfo::CompareVersions(m_ctrl.hardwareVersion, Value("MIN_HARDWARE_VERSION"))
                 < 0,
             kMinHardwareError);
        Fail(CVersionInfo::CompareVersions(Value("MAX_HARDWARE_VERSION"), m_ctrl.hardwareVersion)
                 < 0,
             kMaxHardwareError);
    }

    // Must stay declared before m_reader: members are initialised in this order, and the reader's
    // start is computed from the header's size.
    const QByteArray m_header;
    CChunkReader m_reader;
    const FirmwareControllerInfo& m_ctrl;
    FirmwareCheckResult m_result;
};

} // namespace

// The FSBL version alone separates the families: any text in it selects the binary family, an
// empty one the bootloader family.
bool IsBinaryFamilyWithFsbl(const QString& fsblVersion)
{
    return !fsblVersion.isEmpty();
}

bool IsBinaryFamilyWithFsbl(const FirmwareControllerInfo& controller)
{
    return IsBinaryFamilyWithFsbl(controller.fsblVersion);
}

QByteArray FirmwareFileHeader(const QByteArray& file)
{
    // The first separator counts, so later bytes of the same value inside the chunks do no harm.
    const int separator = file.indexOf(FIRMWARE_HEADER_SEPARATOR);
    return separator < 0 ? file : file.left(separator);
}

QString GetHeaderValue(const QByteArray& header, const QString& key)
{
    const QByteArray k = key.toLatin1();
    if (k.isEmpty())
        return QString();
    const int at = header.indexOf(k);
    if (at < 0)
        return QString();
    // Steps over the key and the three characters of " = ". In "MODEL_NAME = ABC" the key is at 0
    // and 10 long, so the value starts at 13 and reads "ABC".
    const int start = at + k.size() + 3;
    if (start >= header.size())
        return QString();
    int end = start;
    // Stops at CR or LF, so both line-end styles work, and a last line without one ends with the
    // header. Blanks at the end stay part of the value.
    while (end < header.size() && header.at(end) != '\r' && header.at(end) != '\n')
        ++end;
    return QString::fromLatin1(header.constData() + start, end - start);
}

FirmwareCheckResult CheckFirmwareFile(const QByteArray& file,
                                      const FirmwareControllerInfo& controller)
{
    // The checker refers to both arguments instead of copying them, which works because it does
    // not outlive this statement.
    return CCheck(file, controller).Run();
}

FirmwareFileRead ReadFirmwareFile(const QString& path, QByteArray* contents)
{
    const QFileInfo info(path);
    // Directories and devices are turned away before opening. A path that does not exist gets past
    // this test and the size test, as its size is 0, and is reported as NotOpened below.
    if (info.exists() && !info.isFile())
        return FirmwareFileRead::NotRegular;
    if (info.size() > kMaxFirmwareFileSize)
        return FirmwareFileRead::TooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FirmwareFileRead::NotOpened;
    // Bounded again: the file may have grown since its size was taken.
    *contents = file.read(kMaxFirmwareFileSize + 1);
    // One byte more than the limit was asked for, so a longer result shows that the file is too
    // large, while a file of exactly the limit is accepted.
    if (contents->size() > kMaxFirmwareFileSize) {
        contents->clear();
        return FirmwareFileRead::TooLarge;
    }
    return FirmwareFileRead::Read;
}

} // namespace kxlib
