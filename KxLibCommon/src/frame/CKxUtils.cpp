/*
 * Converts between messages and their framed wire form. On the sending side a request or response
 * is collected in one fixed buffer, then closed with its CRC and byte-stuffed into the caller's
 * buffer. Size failures are remembered in that buffer, so the result of the final framing step is
 * the one that counts. On the receiving side a byte-at-a-time parser undoes the stuffing and
 * checks the same CRC. Its progress lives entirely in the caller's buffer, length and escape
 * state, which must be kept together from one call to the next.
 */
#include "frame/CKxUtils.h"

#include <cstring>

namespace kxlib {

namespace {

// Entry k is the remainder of k * 0x1021: the CRC is computed one nibble at
// a time, high nibble of each byte first.
const unsigned short crc_table[16] = {
    0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5, 0x60C6, 0x70E7,
    0x8108, 0x9129, 0xA14A, 0xB16B, 0xC18C, 0xD1AD, 0xE1CE, 0xF1EF,
};

// A data byte equal to one of these needs an escape in front of it, because the receiver gives the
// bare values a framing meaning.
bool IsControlByte(unsigned char b)
{
    return b == FRAME_SOH || b == FRAME_EOT || b == FRAME_DLE;
}

// Collects an unescaped message and refuses to grow past the message limit.
class CMessage
{
public:
    // A refused append copies nothing and sets a flag that stays set, so a later, shorter append
    // that would fit cannot turn the message into one with a gap.
    bool Append(const void* bytes, unsigned long long count)
    {
        // m_length never passes the limit, so the subtraction cannot wrap. The 64-bit count keeps
        // a sum such as length + 48 from wrapping to a small number before it is compared.
        if (count > KX_MAX_MESSAGE_LENGTH - m_length)
            return (m_overflow = true, false);
        if (count)
            std::memcpy(m_data + m_length, bytes, count);
        m_length += static_cast<unsigned int>(count);
        return true;
    }
    bool AppendByte(unsigned char b) { return Append(&b, 1); }
    bool AppendU32(unsigned int v)
    {
        // Low byte first: 0x12345678 becomes 78 56 34 12.
        const unsigned char le[4] = {
            static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        return Append(le, 4);
    }

    // Appends the CRC and writes the escaped wire form; 0 when the message
    // did not fit.
    int Frame(char* out)
    {
        if (!out || m_overflow)
            return 0;
        // Taken before the two CRC bytes are appended, so it covers code, fields and data only.
        // The CRC bytes need room as well, which leaves 1022 bytes for the rest.
        const int crc = CalculateCrc(m_data, m_length);
        if (!AppendByte(static_cast<unsigned char>(crc & 0xFF))
            || !AppendByte(static_cast<unsigned char>((crc >> 8) & 0xFF)))
            return 0;
        int n = 0;
        out[n++] = static_cast<char>(FRAME_SOH);
        // The CRC bytes are escaped like the others. A lone code 0x40 has CRC 0x48C4 and goes out
        // as 01 40 C4 48 04.
        for (unsigned int i = 0; i < m_length; ++i) {
            const unsigned char b = static_cast<unsigned char>(m_data[i]);
            if (IsControlByte(b))
                out[n++] = static_cast<char>(FRAME_DLE);
            out[n++] = static_cast<char>(b);
        }
        out[n++] = static_cast<char>(FRAME_EOT);
        return n;
    }

private:
    char m_data[KX_MAX_MESSAGE_LENGTH];
    unsigned int m_length = 0;
    bool m_overflow = false;
};

} // namespace

int CalculateCrc(const char* data, unsigned int length)
{
    unsigned int crc = 0;
    if (!data)
        return 0;
    for (unsigned int i = 0; i < length; ++i) {
        const unsigned int b = static_cast<unsigned char>(data[i]);
        // The top nibble of the CRC, combined with the next data nibble, selects the table entry.
        // For the single byte 0x10 this step gives 0x1021 and the next one 0x1231.
        crc = ((crc << 4) ^ crc_table[((crc >> 12) ^ (b >> 4)) & 0x0F]) & 0xFFFF;
        crc = ((crc << 4) ^ crc_table[((crc >> 12) ^ b) & 0x0F]) & 0xFFFF;
    }
    return static_cast<int>(crc);
}

int GenerateRequestCmd(T_COMMANDS code, const unsigned char* identity, unsigned int address,
                       unsigned int length, const char* data, char* out)
{
    // The append results are ignored below because Frame returns 0 once any of them has failed.
    CMessage msg;
    msg.AppendByte(static_cast<unsigned char>(code));

    // Fields, in wire order.
    switch (code) {
    case CMD_ID_BLOCK:
    case CMD_SET_NETWORK:
        if (identity)
            msg.Append(identity, 8);
        // With a length of 0 both fields are left out, not sent as zeros, so the address is
        // dropped too.
        if (length) {
            msg.AppendU32(address);
            msg.AppendU32(length);
        }
        break;
    case CMD_READ:
    case CMD_WRITE:
    case CMD_TRIGGER:
        if (length) {
            msg.AppendU32(address);
            msg.AppendU32(length);
        }
        break;
    case CMD_ID_DATA:
        if (identity)
            msg.Append(identity, 8);
        break;
    default:
        break;
    }

    // Data.
    if (length && data) {
        // Commands missing from this list, such as CMD_READ, send no data even when the caller
        // passes some; their length then appears only as a field.
        switch (code) {
        case CMD_ERASE:
        case CMD_PROGRAM:
        case CMD_VERIFY:
        case CMD_RESET:
        case CMD_ID_DATA:
        case CMD_SET_NETWORK:
        case CMD_WRITE:
        case CMD_SAVE:
        case CMD_TRIGGER:
            msg.Append(data, length);
            break;
        // The caller's buffer must hold length + 48 bytes, while the length field sent earlier
        // keeps the smaller number.
        case CMD_ID_BLOCK:
            // The identity block carries 48 bytes beyond its stated length.
            msg.Append(data, static_cast<unsigned long long>(length) + 48);
            break;
        default:
            break;
        }
    }
    return msg.Frame(out);
}

int GenerateResponseCmd(T_COMMANDS code, unsigned int length, const char* data, char* out)
{
    CMessage msg;
    msg.AppendByte(static_cast<unsigned char>(code));
    if (length && data) {
        // Codes not listed go out as the code and CRC alone, and the data passed with them is
        // ignored.
        switch (code) {
        case RSP_ERASE:
        case RSP_PROGRAM:
        case RSP_VERIFY:
        case RSP_RESET:
        case RSP_ID_BLOCK:
        case RSP_ID_DATA:
        case RSP_SET_NETWORK:
        case RSP_WRITE:
        case RSP_SAVE:
        case RSP_TRIGGER:
            msg.Append(data, length);
            break;
        default:
            break;
        }
    }
    return msg.Frame(out);
}

bool BuildRxFrame(char* dst, unsigned int& dstLength, const char* src, unsigned int& srcLength,
                  unsigned int maxLength, RxFrameState& state)
{
    if (!dst || !src || maxLength < 3)
        return false;
    if (maxLength > KX_MAX_MESSAGE_LENGTH)
        maxLength = KX_MAX_MESSAGE_LENGTH;

    bool result = false;
    while (srcLength > 0 && !result) {
        const unsigned char b = static_cast<unsigned char>(*src++);
        --srcLength;

        // A partial frame that cannot end inside the buffer is dropped.
        if (dstLength >= maxLength - 2)
            dstLength = 0;

        bool store = false;
        // Tested first so that an escaped control byte is taken as data: 10 04 stores 04 and does
        // not end the frame. The escape may be the last byte of one call and its partner the first
        // of the next.
        if (state.escape) {
            store = true;
        } else if (b == FRAME_EOT) {
            // At least one message byte must precede the two CRC bytes. On a mismatch the parser
            // reads on, and the next start byte discards what was collected.
            if (dstLength > 2) {
                const unsigned int rxCrc = static_cast<unsigned char>(dst[dstLength - 2])
                                           | (static_cast<unsigned char>(dst[dstLength - 1]) << 8);
                result = rxCrc == static_cast<unsigned int>(CalculateCrc(dst, dstLength - 2));
            }
        } else if (b == FRAME_DLE) {
            state.escape = true;
        } else if (b == FRAME_SOH) {
            // A bare start byte restarts the frame at any point, which is how the parser falls
            // back into step after noise or a cut-off frame.
            dstLength = 0;
        } else {
            store = true;
        }

        if (store) {
            // The length check at the top of the loop leaves room for this byte. An escape covers
            // one byte only, so it is cleared once that byte is stored.
            dst[dstLength++] = static_cast<char>(b);
            state.escape = false;
        }
    }
    return result;
}

} // namespace kxlib
