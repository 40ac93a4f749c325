#ifndef KXLIB_FIRMWAREUPDATEFILE_H
#define KXLIB_FIRMWAREUPDATEFILE_H

#include <QByteArray>
#include <QList>
#include <QString>

namespace kxlib {

// What the compatibility check needs to know about the selected controller.
struct FirmwareControllerInfo
{
    QString vendor;
    QString model;
    QString firmwareVersion;
    QString hardwareVersion;
    QString fsblVersion;
    int connectionType = 0;
};

// Controllers of the binary family always report an FSBL version (at least
// "0.0.0.0"); no other family does. The update flow and the check list are
// chosen by that, never by the model name, so that no binary-family model
// falls into the bootloader flow.
bool IsBinaryFamilyWithFsbl(const FirmwareControllerInfo& controller);
bool IsBinaryFamilyWithFsbl(const QString& fsblVersion);

// One line of the status box; a warning line is shown in red.
struct FirmwareStatusLine
{
    QString text;
    bool warning = false;
};

// Everything a check of an update file produces: the status lines in order,
// whether the file may be programmed, and the chunks the update sends.
struct FirmwareCheckResult
{
    QList<FirmwareStatusLine> lines;
    bool valid = false;

    unsigned chunkCount = 0;
    // Binary family: the complete chunks in file order and the update mode
    // (1 FSBL memory, 2 program memory, 3 both, 0 none).
    QList<QByteArray> chunks;
    int updateMode = 0;
    // Bootloader family: chunk 1 (program memory) and chunk 2 (EEPROM).
    unsigned programSize = 0;
    int eepromSize = 0;
    QByteArray programChunk;
    QByteArray eepromChunk;
};

// Separator between the text header and the chunks of an update file.
const char FIRMWARE_HEADER_SEPARATOR = 0x40;

// The header of an update file: its bytes up to the first separator (or all
// of them when there is none).
QByteArray FirmwareFileHeader(const QByteArray& file);

// The value of `key` in `header`: the first occurrence of the key anywhere,
// skipped with the " = " after it, up to the next CR or LF or the end of the
// header. Empty when the key is absent.
QString GetHeaderValue(const QByteArray& header, const QString& key);

// Checks the contents of an update file against a controller and cuts the
// chunks out of it. Sizes and counts from the file are bounded by the file's
// own length, and the records of every binary-family chunk are walked, so a
// short, corrupt or hostile file is refused here, before the device is
// touched.
FirmwareCheckResult CheckFirmwareFile(const QByteArray& file,
                                      const FirmwareControllerInfo& controller);

// The largest file Check reads: far above any real update file, so that a
// file of another kind is refused before it is read into memory.
constexpr qint64 kMaxFirmwareFileSize = 16 * 1024 * 1024;

enum class FirmwareFileRead
{
    Read,
    NotOpened,
    NotRegular, // a FIFO, a device or a directory: reading it may never end
    TooLarge,   // more than kMaxFirmwareFileSize bytes
};

// Reads the update file at `path` into *contents. Its type and size are
// checked before it is opened: opening a FIFO blocks until someone writes
// into it.
FirmwareFileRead ReadFirmwareFile(const QString& path, QByteArray* contents);

// Status texts shared by the check and the dialog.
extern const char* const kFirmwareStars;
extern const char* const kFirmwarePassed;
extern const char* const kFirmwareFailed;

} // namespace kxlib

#endif
