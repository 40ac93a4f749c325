#ifndef KXLIB_BINARYUPDATEPROTOCOL_H
#define KXLIB_BINARYUPDATEPROTOCOL_H

#include <QByteArray>
#include <QList>

#include "frame/CKxUtils.h"

namespace kxlib {

// Update frames of the binary family: erase, program, verify and reset
// requests in the binary frame codec, and the conditions their replies must
// meet. The chunk contents are enciphered for the device; only the length
// byte of each record is read here, everything else is forwarded unchanged.

// A program block holds at most this many records...
const int kMaxRecordsPerBlock = 11;
// ...and no more than the device takes in one frame: its frame buffer holds
// this many bytes on the wire, escapes included.
const int kMaxProgramFrameLength = static_cast<int>(KX_MAX_MESSAGE_LENGTH);
// A program frame's bytes besides its escaped block: start and end bytes,
// the command code (no control byte) and the two CRC bytes, both escaped at
// worst (the CRC is not known while a block is filled).
const int kProgramFrameOverhead = 1 + 1 + 2 * 2 + 1;
// So a block, escaped, stays within this many bytes; large records and
// records full of control bytes close a block early.
const int kMaxEscapedProgramBlockLength = kMaxProgramFrameLength - kProgramFrameOverhead;
// Bytes of a record besides its data: the length byte and four more.
const int kRecordOverhead = 5;

// Cuts a chunk into program blocks of whole records. A record is a length
// byte L (signed), four bytes and L data bytes. A negative length, a record
// that runs past the end of the chunk, or one that alone would not fit in a
// frame, makes the chunk corrupt: the result is false and `blocks` holds what
// was cut before the fault. An empty chunk gives no block and is not corrupt.
// `blocks` may be null to only walk the records.
bool SplitChunkIntoBlocks(const QByteArray& chunk, QList<QByteArray>* blocks);

// Request frames (wire form) of the four steps; an empty array when the
// codec refuses the message or, for a program block, when its frame would
// be longer than kMaxProgramFrameLength.
QByteArray BuildEraseRequest(int updateMode);
QByteArray BuildProgramRequest(const QByteArray& block);
QByteArray BuildVerifyRequest(int updateMode);
QByteArray BuildResetRequest();

// Whether a decoded reply message (code first, no CRC) completes the step of
// `request`: erase and program replies need only their code, a verify reply
// its code followed by the 32-bit little-endian value 1. Reset has no reply.
bool IsBinaryUpdateReply(T_COMMANDS request, const QByteArray& message);

// Assembles reply frames from datagrams with the frame codec. Starts empty;
// a step makes a new one so that no partial frame of an earlier step counts.
class CBinaryReplyAssembler
{
public:
    // Feeds received bytes; returns every message completed with a good CRC,
    // without its CRC bytes, in order.
    QList<QByteArray> Feed(const QByteArray& bytes);

private:
    char m_frame[KX_MAX_MESSAGE_LENGTH] = {};
    unsigned int m_length = 0;
    RxFrameState m_state;
};

} // namespace kxlib

#endif
