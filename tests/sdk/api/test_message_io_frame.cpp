/*
 * Runs CKxLibAPI::ReadCmdFromIODevice against a scripted connection and checks both results of a
 * read: the message handed back and the bytes left in the input. A test fills pending, may queue
 * chunks in later, and calls the reader, which gets its bytes through the connection's methods.
 * Frames come either as literal hex or from the codec through ResponseFrame. What one read leaves
 * in pending is the input of the next, so the checks on it matter as much as the message.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include "api/KxLibAPI.h"
#include "connection/IConnection.h"
#include "frame/CKxUtils.h"

using namespace kxlib;

namespace {

// In-memory byte stream: pending holds what the device has sent; each wait
// for data delivers the next queued chunk, as if it arrived meanwhile.
class CFakeConnection : public IConnection
{
public:
    QByteArray pending;
    QList<QByteArray> later;
    int waits = 0;

    bool Connect(double) override { return true; }
    void Disconnect(double) override {}
    bool IsConnected() const override { return true; }
    qint64 BytesAvailable() const override { return pending.size(); }
    bool WaitForReadyRead(double) override
    {
        // Counted before the queue is looked at, so a wait that brings nothing counts as well; the
        // limits on waits below rely on this.
        ++waits;
        if (later.isEmpty())
            return false;
        pending += later.takeFirst();
        return true;
    }
    bool WaitForBytesWritten(double) override { return true; }
    QByteArray Peek(quint64 maxSize) override { return pending.left(static_cast<int>(maxSize)); }
    QByteArray Read(quint64 maxSize) override
    {
        // left() gives what there is when maxSize is larger, so removing r.size() takes out
        // exactly the bytes returned.
        const QByteArray r = pending.left(static_cast<int>(maxSize));
        pending.remove(0, r.size());
        return r;
    }
    QByteArray ReadAll() override { return Read(static_cast<quint64>(pending.size())); }
    qint64 Write(const QByteArray& data) override { return data.size(); }
    void Flush() override {}
};

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A response frame built by the codec (checked against golden bytes in the
// codec's own tests).
QByteArray ResponseFrame(T_COMMANDS code, const QByteArray& data)
{
    // The codec writes into a buffer of the largest frame length, and its return value then cuts
    // the buffer to the real frame.
    QByteArray out(static_cast<int>(KX_MAX_FRAME_LENGTH), 0);
    out.resize(GenerateResponseCmd(code, static_cast<unsigned int>(data.size()), data.constData(),
                                   out.data()));
    return out;
}

} // namespace

TEST(ReadFrame, TwoPendingFramesComeOneAtATime)
{
    CFakeConnection c;
    const QByteArray first = Hex("0120622404"); // discover, message 20
    // The payload holds 10, 04 and 01, and 01 and 04 also open and close a frame; they must come
    // back as data and not split the frame.
    const QByteArray second = ResponseFrame(RSP_WRITE, Hex("10040155"));
    c.pending = first + second;

    QByteArray frame;
    ASSERT_TRUE(CKxLibAPI::ReadCmdFromIODevice(&c, frame));
    EXPECT_EQ(frame, Hex("20"));
    EXPECT_EQ(c.pending, second) << "the second frame must stay pending in full";

    ASSERT_TRUE(CKxLibAPI::ReadCmdFromIODevice(&c, frame));
    EXPECT_EQ(frame, Hex("C110040155"));
    EXPECT_TRUE(c.pending.isEmpty());

    // Old content shows that a failed read empties the frame instead of leaving it as it was.
    frame = "stale";
    EXPECT_FALSE(CKxLibAPI::ReadCmdFromIODevice(&c, frame));
    EXPECT_TRUE(frame.isEmpty());
}

TEST(ReadFrame, WrongCrcFrameIsSkipped)
{
    CFakeConnection c;
    const QByteArray good = Hex("0142866804");
    const QByteArray trailing = Hex("01A0");
    c.pending = Hex("0142866904") + good + trailing; // first CRC high byte wrong

    QByteArray frame;
    ASSERT_TRUE(CKxLibAPI::ReadCmdFromIODevice(&c, frame));
    EXPECT_EQ(frame, Hex("42"));
    EXPECT_EQ(c.pending, trailing) << "consumed up to and including the good frame's end byte";
}

TEST(ReadFrame, FrameCompletedByLaterData)
{
    CFakeConnection c;
    // 55 lies before the start byte 01, and the end byte 04 comes with the queued chunk, so the
    // first look finds no whole frame.
    c.pending = Hex("55012062");
    c.later << Hex("2404");
    QByteArray frame;
    ASSERT_TRUE(CKxLibAPI::ReadCmdFromIODevice(&c, frame));
    EXPECT_EQ(frame, Hex("20"));
    EXPECT_TRUE(c.pending.isEmpty());
}

TEST(ReadFrame, NothingUsableLeavesInputPending)
{
    struct Case
    {
        const char* name;
        QByteArray pending;
    } cases[] = {
        {"incomplete frame", Hex("01206224")},
        {"bad CRC only", Hex("0120622504")},
        {"bytes outside any frame", Hex("5566778804")},
    };
    for (const Case& k : cases) {
        CFakeConnection c;
        c.pending = k.pending;
        QByteArray frame = "stale";
        EXPECT_FALSE(CKxLibAPI::ReadCmdFromIODevice(&c, frame)) << k.name;
        EXPECT_TRUE(frame.isEmpty()) << k.name;
        EXPECT_EQ(c.pending, k.pending) << k.name;
        EXPECT_LE(c.waits, 2) << k.name;
    }

    CFakeConnection empty;
    QByteArray frame = "stale";
    EXPECT_FALSE(CKxLibAPI::ReadCmdFromIODevice(&empty, frame));
    EXPECT_TRUE(frame.isEmpty());
    EXPECT_EQ(empty.waits, 1) << "one non-blocking look for data that already arrived";

    EXPECT_FALSE(CKxLibAPI::ReadCmdFromIODevice(nullptr, frame));
}

TEST(ReadFrame, LongFrameAtTheLimit)
{
    // The largest message the parser accepts: 1021 bytes including the CRC.
    QByteArray data(1018, '\x10');
    CFakeConnection c;
    c.pending = ResponseFrame(RSP_WRITE, data);
    QByteArray frame;
    // Escaped, the frame is longer than one peek: never seen whole.
    EXPECT_FALSE(CKxLibAPI::ReadCmdFromIODevice(&c, frame));

    // 22 needs no escaping, so the same amount of data now fits: 1 code byte, 1018 data bytes and
    // 2 CRC bytes make 1021.
    data.fill('\x22');
    c.pending = ResponseFrame(RSP_WRITE, data);
    ASSERT_TRUE(CKxLibAPI::ReadCmdFromIODevice(&c, frame));
    EXPECT_EQ(frame, QByteArray(1, '\xC1') + data);

    c.pending = ResponseFrame(RSP_WRITE, data + "x"); // one byte more is dropped
    EXPECT_FALSE(CKxLibAPI::ReadCmdFromIODevice(&c, frame));
}
