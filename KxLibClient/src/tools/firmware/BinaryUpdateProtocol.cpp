#include "tools/firmware/BinaryUpdateProtocol.h"

#include <QtEndian>

namespace kxlib {

bool SplitChunkIntoBlocks(const QByteArray& chunk, QList<QByteArray>* blocks)
{
    const int size = chunk.size();
    int p = 0;
    while (p < size) {
        QByteArray block;
        int records = 0;
        while (p < size && records < kMaxRecordsPerBlock) {
            const int length = static_cast<signed char>(chunk.at(p));
            if (length < 0)
                return false;
            const int recordLength = length + kRecordOverhead;
            if (recordLength > size - p)
                return false;
            if (block.size() + recordLength > kMaxProgramBlockLength)
                break;
            block.append(chunk.constData() + p, recordLength);
            p += recordLength;
            ++records;
        }
        if (blocks)
            blocks->append(block);
    }
    return true;
}

namespace {

QByteArray BuildRequest(T_COMMANDS code, const QByteArray& data)
{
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

QByteArray BuildEraseRequest(int updateMode)
{
    return BuildRequest(CMD_ERASE, ModeData(updateMode));
}

QByteArray BuildProgramRequest(const QByteArray& block)
{
    if (block.size() > kMaxProgramBlockLength)
        return QByteArray();
    return BuildRequest(CMD_PROGRAM, block);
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
        if (BuildRxFrame(m_frame, m_length, src, remaining, sizeof(m_frame), m_state)) {
            // The message ends with its two CRC bytes.
            messages.append(QByteArray(m_frame, static_cast<int>(m_length) - 2));
            m_length = 0;
        }
        src += before - remaining;
        if (remaining == before)
            break;
    }
    return messages;
}

} // namespace kxlib
