/*
 * Cuts firmware chunks into blocks that fit a frame, wraps them and the other update steps into
 * request frames, and recognises the replies. Received bytes go through the assembler, whose
 * messages, already stripped of their CRC, are what IsBinaryUpdateReply expects. Only the
 * assembler keeps state, so one instance has to see all datagrams of a step in order.
 */
#include "tools/firmware/BinaryUpdateProtocol.h"

#include <QtEndian>

namespace kxlib {

namespace {

// Bytes of `data` once escaped for the wire: each control byte gains the
// escape byte in front of it.
int EscapedLength(const char* data, int length)
{
    int escaped = length;
    for (int i = 0; i < length; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        if (b == FRAME_SOH || b == FRAME_EOT || b == FRAME_DLE)
            ++escaped;
    }
    return escaped;
}

QByteArray BuildRequest(T_COMMANDS code, const QByteArray& data)
{
    // The codec writes into a buffer of the largest frame size, which is then cut to the length it
    // returned.
    QByteArray out(static_cast<int>(KX_MAX_FRAME_LENGTH), '\0');
    const int length = GenerateRequestCmd(code, nullptr, 0, static_cast<unsigned int>(data.size()),
                                          data.isEmpty() ? nullptr : data.constData(), out.data());
    out.resize(length);
    return out;
}

QByteArray ModeData(int updateMode)
{
    QByteArray data(4, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(updateMode), data.data());
    return data;
}

} // namespace

bool SplitChunkIntoBlocks(const QByteArray& chunk, QList<QByteArray>* blocks)
{
    const int size = chunk.size();
    int p = 0;
    while (p < size) {
        QByteArray block;
        int escapedBlockLength = 0;
        int records = 0;
        while (p < size && records < kMaxRecordsPerBlock) {
            // The cast makes the sign independent of whether plain char is signed: 0x7F is 127
            // data bytes, while 0x80 becomes -128 and is refused.
            const int length = static_cast<signed char>(chunk.at(p));
            if (length < 0)
                return false;
            const int recordLength = length + kRecordOverhead;
            // A length byte of 16 means a record of 21 bytes; with only 20 left, the chunk is
            // corrupt.
            if (recordLength > size - p)
                return false;
            const int escapedRecordLength = EscapedLength(chunk.constData() + p, recordLength);
            if (escapedBlockLength + escapedRecordLength > kMaxEscapedProgramBlockLength) {
                // A record that fits no frame can never be sent.
                if (block.isEmpty())
                    return false;
                // `p` has not moved, so the same record becomes the first of the next block.
                break;
            }
            block.append(chunk.constData() + p, recordLength);
            escapedBlockLength += escapedRecordLength;
            p += recordLength;
            ++records;
        }
        // The block is never empty here: its first record was either appended or ended the
        // function.
        if (blocks)
            blocks->append(block);
    }
    return true;
}

QByteArray BuildEraseRequest(int updateMode)
{
    return BuildRequest(CMD_ERASE, ModeData(updateMode));
}

QByteArray BuildProgramRequest(const QByteArray& block)
{
    // The finished frame is measured as well, because a block passed in need not come from
    // SplitChunkIntoBlocks.
    const QByteArray frame = BuildRequest(CMD_PROGRAM, block);
    return frame.size() > kMaxProgramFrameLength ? QByteArray() : frame;
}

QByteArray BuildVerifyRequest(int updateMode)
{
    return BuildRequest(CMD_VERIFY, ModeData(updateMode));
}

QByteArray BuildResetRequest()
{
    return BuildRequest(CMD_RESET, QByteArray());
}

bool IsBinaryUpdateReply(T_COMMANDS request, const QByteArray& message)
{
    if (message.isEmpty())
        return false;
    const unsigned char code = static_cast<unsigned char>(message.at(0));
    switch (request) {
    case CMD_ERASE:
        return code == RSP_ERASE;
    case CMD_PROGRAM:
        return code == RSP_PROGRAM;
    case CMD_VERIFY:
        // One code byte and four value bytes make 5; the size is tested first so that the read
        // stays inside the message.
        return code == RSP_VERIFY && message.size() >= 5
               && qFromLittleEndian<quint32>(message.constData() + 1) == 1;
    default:
        return false;
    }
}

QList<QByteArray> CBinaryReplyAssembler::Feed(const QByteArray& bytes)
{
    QList<QByteArray> messages;
    const char* src = bytes.constData();
    unsigned int remaining = static_cast<unsigned int>(bytes.size());
    while (remaining > 0) {
        const unsigned int before = remaining;
        // An unfinished frame stays in the members, so the next datagram can complete it.
        if (BuildRxFrame(m_frame, m_length, src, remaining, sizeof(m_frame), m_state)) {
            // The message ends with its two CRC bytes.
            messages.append(QByteArray(m_frame, static_cast<int>(m_length) - 2));
            m_length = 0;
        }
        // The drop in `remaining` is what the codec consumed, so a second frame in the same
        // datagram is read from its own first byte.
        src += before - remaining;
        // Without this exit, a call that consumes nothing would repeat forever; the bytes left
        // over are dropped.
        if (remaining == before)
            break;
    }
    return messages;
}

} // namespace kxlib
