// The binary family's update frames: chunks cut into blocks of whole records,
// the request frames as bytes on the wire, and which reply frames complete a
// step. Expected frames are written out by hand from the frame format.
#include <QtTest>

#include "client/tools/firmware/FirmwareFiles.h"
#include "tools/firmware/BinaryUpdateProtocol.h"

using namespace kxlib;
using namespace kxtest;

namespace {

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

QList<int> Sizes(const QList<QByteArray>& blocks)
{
    QList<int> out;
    for (const QByteArray& b : blocks)
        out << b.size();
    return out;
}

} // namespace

class TestBinaryUpdateProtocol : public QObject
{
    Q_OBJECT

private slots:
    void blocksOfWholeRecords_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("25 records of 16 bytes") << Records(25, 16) << QList<int>{231, 231, 63};
        QTest::newRow("exactly 11 records") << Records(11, 16) << QList<int>{231};
        QTest::newRow("one record") << Records(1, 0) << QList<int>{5};
        QTest::newRow("empty chunk") << QByteArray() << QList<int>{};
        // 11 records of 132 bytes would exceed one frame: the block closes
        // after 7 (924 bytes).
        QTest::newRow("largest records") << Records(11, 127) << QList<int>{924, 528};
        QTest::newRow("mixed sizes")
            << Records(3, 127) + Records(12, 1) << QList<int>{396 + 8 * 6, 4 * 6};
        // Escaped, a frame holds at most 1017 block bytes besides its start,
        // end, code and CRC: records of 127 bytes whose bytes after the
        // length all need escaping (263 on the wire) go three to a block.
        QTest::newRow("records of control bytes")
            << EscapedRecords(11, 127, 131) << QList<int>{396, 396, 396, 264};
        // Seven records of 132 bytes with 93 escapes among them come to
        // exactly 1017 escaped bytes; one escape more closes the block early.
        QTest::newRow("1017 escaped bytes")
            << EscapedRecords(1, 127, 93) + EscapedRecords(6, 127, 0) << QList<int>{924};
        QTest::newRow("1018 escaped bytes")
            << EscapedRecords(1, 127, 94) + EscapedRecords(6, 127, 0) << QList<int>{792, 132};
        // Small records of nothing but control bytes still go 11 to a block.
        QTest::newRow("small records of control bytes")
            << QByteArray(12 * 21, '\x10') << QList<int>{231, 21};
    }
    void blocksOfWholeRecords()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(QList<int>, sizes);
        QList<QByteArray> blocks;
        QVERIFY(SplitChunkIntoBlocks(chunk, &blocks));
        QCOMPARE(Sizes(blocks), sizes);
        // The blocks are the chunk, in order and unchanged.
        QCOMPARE(blocks.isEmpty() ? QByteArray()
                                  : std::accumulate(blocks.begin(), blocks.end(), QByteArray()),
                 chunk);
        // Each block goes out in a frame the device takes whole.
        for (const QByteArray& b : blocks) {
            const QByteArray frame = BuildProgramRequest(b);
            QVERIFY(!frame.isEmpty());
            QVERIFY2(frame.size() <= 1024, qPrintable(QString::number(frame.size())));
        }
    }

    void corruptChunks_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<int>("blocksBeforeFault");
        QByteArray minusFive = Records(2, 3);
        minusFive[8] = char(-5);
        QTest::newRow("length -5 never advances") << minusFive << 0;
        QByteArray minusOne = Records(1, 3);
        minusOne[0] = char(-1);
        QTest::newRow("length -1") << minusOne << 0;
        QTest::newRow("record past the chunk end") << Records(12, 2).left(12 * 7 - 1) << 1;
        QTest::newRow("length byte alone") << QByteArray(1, '\x00') << 0;
        QTest::newRow("128 read as negative") << QByteArray(1, '\x80') + QByteArray(132, '\0') << 0;
    }
    void corruptChunks()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(int, blocksBeforeFault);
        QList<QByteArray> blocks;
        QVERIFY(!SplitChunkIntoBlocks(chunk, &blocks));
        QCOMPARE(blocks.size(), blocksBeforeFault);
        QVERIFY(!SplitChunkIntoBlocks(chunk, nullptr));
    }

    void requestFrames()
    {
        QCOMPARE(BuildEraseRequest(2), Hex("0121020000008d4f04"));
        QCOMPARE(BuildVerifyRequest(3), Hex("012303000000ba7d04"));
        QCOMPARE(BuildResetRequest(), Hex("0124e66404"));
        // Control bytes inside the data and the CRC are escaped.
        QCOMPARE(BuildProgramRequest(Hex("010203040510")), Hex("0122100102031004051010eea504"));
    }

    // A program frame longer than the device's 1024 bytes is not built,
    // whether its block is long or full of bytes that need escaping.
    void programRequestSizeLimit_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("frameSize");
        // Start, code, block, CRC (no control byte in these), end.
        QTest::newRow("1019 plain bytes") << QByteArray(1019, 'a') << 1 + 1 + 1019 + 2 + 1;
        QTest::newRow("1020 plain bytes") << QByteArray(1020, 'a') << 0;
        QTest::newRow("509 control bytes") << QByteArray(509, '\x10') << 1 + 1 + 1018 + 2 + 1;
        QTest::newRow("510 control bytes") << QByteArray(510, '\x10') << 0;
    }
    void programRequestSizeLimit()
    {
        QFETCH(QByteArray, block);
        QFETCH(int, frameSize);
        QCOMPARE(BuildProgramRequest(block).size(), frameSize);
    }

    void replyConditions_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("completes");
        QTest::newRow("erase") << int(CMD_ERASE) << Hex("A1") << true;
        QTest::newRow("erase with data") << int(CMD_ERASE) << Hex("A100000000") << true;
        QTest::newRow("erase, program code") << int(CMD_ERASE) << Hex("A2") << false;
        QTest::newRow("program") << int(CMD_PROGRAM) << Hex("A201000000") << true;
        QTest::newRow("program, request code echoed") << int(CMD_PROGRAM) << Hex("22") << false;
        QTest::newRow("verify 1") << int(CMD_VERIFY) << Hex("A301000000") << true;
        QTest::newRow("verify 0") << int(CMD_VERIFY) << Hex("A300000000") << false;
        QTest::newRow("verify 256") << int(CMD_VERIFY) << Hex("A300010000") << false;
        QTest::newRow("verify without value") << int(CMD_VERIFY) << Hex("A301") << false;
        QTest::newRow("reset awaits nothing") << int(CMD_RESET) << Hex("A4") << false;
        QTest::newRow("empty") << int(CMD_ERASE) << QByteArray() << false;
    }
    void replyConditions()
    {
        QFETCH(int, request);
        QFETCH(QByteArray, message);
        QFETCH(bool, completes);
        QCOMPARE(IsBinaryUpdateReply(static_cast<T_COMMANDS>(request), message), completes);
    }

    void replyFramesAssembled()
    {
        const QByteArray verify = Hex("01a3100100000002b204");
        {
            CBinaryReplyAssembler a;
            QCOMPARE(a.Feed(verify), QList<QByteArray>{Hex("a301000000")});
        }
        {
            // Split over two datagrams, with noise before the frame.
            CBinaryReplyAssembler a;
            QVERIFY(a.Feed(Hex("ffee") + verify.left(4)).isEmpty());
            QCOMPARE(a.Feed(verify.mid(4)), QList<QByteArray>{Hex("a301000000")});
        }
        {
            // A bad CRC completes nothing; the next good frame counts.
            QByteArray bad = verify;
            bad[7] = char(0xB3);
            CBinaryReplyAssembler a;
            QCOMPARE(a.Feed(bad + verify), QList<QByteArray>{Hex("a301000000")});
        }
        {
            CBinaryReplyAssembler a;
            QCOMPARE(a.Feed(verify + verify).size(), 2);
            QVERIFY(a.Feed(QByteArray(3000, '\x55')).isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestBinaryUpdateProtocol)
#include "test_binary_update_protocol.moc"
