#ifndef KXLIB_CKXUTILS_H
#define KXLIB_CKXUTILS_H

// Binary frame codec of the device protocol: SOH, the byte-stuffed message
// (command code, fields, data, CRC-16 low byte first), EOT. Pure functions
// over byte buffers, no I/O, so that tests and fuzz targets can call them
// directly.

namespace kxlib {

// Control bytes of the frame.
enum : unsigned char
{
    FRAME_SOH = 0x01,
    FRAME_EOT = 0x04,
    FRAME_DLE = 0x10
};

// Largest unescaped message (code, fields, data and the two CRC bytes).
const unsigned int KX_MAX_MESSAGE_LENGTH = 1024;
// Largest wire form of a message of the largest size: every byte escaped,
// plus the start and end bytes.
const unsigned int KX_MAX_FRAME_LENGTH = 2 * KX_MAX_MESSAGE_LENGTH + 2;

// Command codes; a response is the request code with bit 7 set.
enum T_COMMANDS
{
    CMD_DISCOVER = 0x20,
    CMD_ERASE = 0x21,
    CMD_PROGRAM = 0x22,
    CMD_VERIFY = 0x23,
    CMD_RESET = 0x24,
    CMD_ID_BLOCK = 0x25,
    CMD_ID_DATA = 0x26,
    CMD_SET_NETWORK = 0x27,
    CMD_READ = 0x40,
    CMD_WRITE = 0x41,
    CMD_SAVE = 0x42,
    CMD_TRIGGER = 0x44,

    RSP_DISCOVER = 0xA0,
    RSP_ERASE = 0xA1,
    RSP_PROGRAM = 0xA2,
    RSP_VERIFY = 0xA3,
    RSP_RESET = 0xA4,
    RSP_ID_BLOCK = 0xA5,
    RSP_ID_DATA = 0xA6,
    RSP_SET_NETWORK = 0xA7,
    RSP_READ = 0xC0,
    RSP_WRITE = 0xC1,
    RSP_SAVE = 0xC2,
    RSP_TRIGGER = 0xC4
};

// CRC-16/XMODEM (polynomial 0x1021, initial value 0, no reflection, no final
// XOR). A length of 0 (or no data) gives 0.
int CalculateCrc(const char* data, unsigned int length);

// Builds the wire form of a request into out and returns the number of bytes
// written. identity points to 8 bytes or is NULL; address and length fill the
// u32 fields of the commands that have them; data holds the data bytes or is
// NULL. out must hold KX_MAX_FRAME_LENGTH bytes (or twice the message length
// plus 2). A message that would exceed KX_MAX_MESSAGE_LENGTH is not built:
// the result is 0 and nothing is written. A NULL out gives 0.
int GenerateRequestCmd(T_COMMANDS code, const unsigned char* identity, unsigned int address,
                       unsigned int length, const char* data, char* out);

// Builds the wire form of a response (no fields; data only for the response
// codes that carry it). Same limits and result as GenerateRequestCmd.
int GenerateResponseCmd(T_COMMANDS code, unsigned int length, const char* data, char* out);

// Receive state of one byte stream: whether the last byte taken was an
// unconsumed escape byte. Each stream (each connection, each peek that is
// parsed from its start) keeps its own.
struct RxFrameState
{
    bool escape = false;
};

// Incremental receive parser. dst (capacity maxLength bytes) accumulates the
// unescaped message of the frame under construction and dstLength its length
// between calls; src holds srcLength new bytes. Bytes are consumed from the
// front of src and srcLength counts down; the call returns true as soon as a
// frame whose CRC matches has been completed, leaving the bytes after its end
// byte unconsumed. dst then holds the message followed by its two CRC bytes
// and dstLength counts both. A partial frame that reaches maxLength - 2 bytes
// is dropped. maxLength is capped at KX_MAX_MESSAGE_LENGTH; a maxLength below
// 3 or a NULL buffer consumes nothing and returns false.
bool BuildRxFrame(char* dst, unsigned int& dstLength, const char* src, unsigned int& srcLength,
                  unsigned int maxLength, RxFrameState& state);

} // namespace kxlib

#endif
