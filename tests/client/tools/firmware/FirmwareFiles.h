#ifndef KXTEST_FIRMWAREFILES_H
#define KXTEST_FIRMWAREFILES_H

// Small update files made by the tests: a header of "KEY = value" lines, the
// separator byte '@', then the chunks back to back, and the identities of the
// controllers they are checked against.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "tools/firmware/FirmwareUpdateFile.h"

namespace kxtest {

class CUpdateFileBuilder
{
public:
    // Replaces the value of `key`, or appends the key when it is new.
    CUpdateFileBuilder& Set(const QByteArray& key, const QByteArray& value)
    {
        for (auto& kv : m_keys) {
            if (kv.first == key) {
                kv.second = value;
                return *this;
            }
        }
        m_keys.append({key, value});
        return *this;
    }
    CUpdateFileBuilder& Remove(const QByteArray& key)
    {
        for (int i = 0; i < m_keys.size(); ++i) {
            if (m_keys.at(i).first == key)
                m_keys.removeAt(i--);
        }
        return *this;
    }
    CUpdateFileBuilder& LineEnd(const QByteArray& eol)
    {
        m_eol = eol;
        return *this;
    }
    // Appends a chunk with its description and size keys (n counts from 1).
    CUpdateFileBuilder& Chunk(const QByteArray& desc, const QByteArray& data)
    {
        ++m_chunkCount;
        Set("CHUNK_" + QByteArray::number(m_chunkCount) + "_DESC", desc);
        Set("CHUNK_" + QByteArray::number(m_chunkCount) + "_SIZE", QByteArray::number(data.size()));
        m_chunks += data;
        return *this;
    }
    // Bytes after the last chunk (or in place of chunks that are missing).
    CUpdateFileBuilder& Tail(const QByteArray& bytes)
    {
        m_tail = bytes;
        return *this;
    }
    QByteArray Build() const
    {
        QByteArray out;
        for (const auto& kv : m_keys)
            out += kv.first + " = " + kv.second + m_eol;
        return out + "@" + m_chunks + m_tail;
    }
    const QByteArray& Chunks() const { return m_chunks; }

private:
    QList<QPair<QByteArray, QByteArray>> m_keys;
    QByteArray m_eol = "\r\n";
    QByteArray m_chunks;
    QByteArray m_tail;
    int m_chunkCount = 0;
};

// Records of the binary family's chunks: length byte, four address bytes,
// then `dataLength` data bytes (a pattern that differs per record).
inline QByteArray Records(int count, int dataLength, int seed = 0)
{
    QByteArray out;
    for (int r = 0; r < count; ++r) {
        out.append(static_cast<char>(dataLength));
        for (int i = 0; i < 4; ++i)
            out.append(static_cast<char>(0x80 + r + i));
        for (int i = 0; i < dataLength; ++i)
            out.append(static_cast<char>((seed * 31 + r * 7 + i) & 0xFF));
    }
    return out;
}

// `count` records of `dataLength` data bytes whose first `controlBytes`
// bytes after the length byte are frame control bytes (0x10, 0x01, 0x04 in
// turn), each escaped on the wire; the others are 0x55.
inline QByteArray EscapedRecords(int count, int dataLength, int controlBytes)
{
    static const char control[] = {'\x10', '\x01', '\x04'};
    QByteArray record(1, static_cast<char>(dataLength));
    for (int i = 0; i < 4 + dataLength; ++i)
        record.append(i < controlBytes ? control[i % 3] : '\x55');
    return record.repeated(count);
}

inline QByteArray Pattern(int size, int seed)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<char>((seed + i * 13) & 0xFF);
    return out;
}

// A file for one of the vendor's strobe controllers: vendor, model and
// application, the family's version keys in the order given, then the chunks
// (description and bytes).
inline CUpdateFileBuilder ControllerFile(const QByteArray& model,
                                         const QList<QPair<QByteArray, QByteArray>>& versions,
                                         const QList<QPair<QByteArray, QByteArray>>& chunks)
{
    CUpdateFileBuilder b;
    b.Set("VENDOR_NAME", "Tolvane")
        .Set("MODEL_NAME", model)
        .Set("APPLICATION", "Strobe controller");
    for (const auto& kv : versions)
        b.Set(kv.first, kv.second);
    b.Set("NUM_OF_CHUNKS", QByteArray::number(chunks.size()));
    for (const auto& chunk : chunks)
        b.Chunk(chunk.first, chunk.second);
    return b;
}

// A binary-family file for the DRAV2 of BinaryController(): program memory
// and FSBL memory chunks.
inline CUpdateFileBuilder BinaryFamilyFile(const QByteArray& program = Records(25, 16, 1),
                                           const QByteArray& fsbl = Records(3, 8, 2))
{
    return ControllerFile("DRAV2",
                          {{"FIRMWARE_VERSION", "1.3.0.0"},
                           {"BUILD_DATE", "2021-03-04"},
                           {"FSBL_VERSION", "0.9.0.2"},
                           {"MIN_HARDWARE_VERSION", "2.0.0.0"},
                           {"MAX_HARDWARE_VERSION", "2.9.0.0"},
                           {"FORMAT_VERSION", "1.1"}},
                          {{"PROGRAM MEMORY", program}, {"FSBL MEMORY", fsbl}});
}

// Vendor, model, firmware, hardware and FSBL versions, network connection.
inline kxlib::FirmwareControllerInfo BinaryController()
{
    return kxlib::FirmwareControllerInfo{"Tolvane", "DRAV2", "1.2.3.4", "2.0.0.1", "0.9.0.2", 4};
}

// A bootloader-family file for the PELKX of BootloaderController().
inline CUpdateFileBuilder BootloaderFamilyFile(const QByteArray& program = Pattern(50, 1),
                                               const QByteArray& eeprom = Pattern(40, 2))
{
    return ControllerFile("PELKX",
                          {{"FIRMWARE_VERSION", "1.4"},
                           {"BUILD_DATE", "2020-11-12"},
                           {"MIN_HARDWARE_VERSION", "1.0"},
                           {"MAX_HARDWARE_VERSION", "1.9"},
                           {"FORMAT_VERSION", "1.2"}},
                          {{"PROGRAM", program}, {"EEPROM", eeprom}});
}

// No FSBL version: the bootloader family.
inline kxlib::FirmwareControllerInfo BootloaderController()
{
    return kxlib::FirmwareControllerInfo{"Tolvane", "PELKX", "1.3", "1.0", QString(), 4};
}

inline QStringList Texts(const QList<kxlib::FirmwareStatusLine>& lines)
{
    QStringList out;
    for (const auto& l : lines)
        out << l.text;
    return out;
}

} // namespace kxtest

#endif
