// The binary family's update over the network against the simulated binary
// controller: erase, program, verify and reset frames, the image the device
// holds compared with the file's chunks, each step failing in turn, and the
// closing search that finds the controller again; the texts of the file in
// the status box.
#include <QScrollBar>
#include <QTextBlock>

#include "client/tools/firmware/FirmwareFiles.h"
#include "client/tools/firmware/FirmwareTestFixture.h"
#include "support/FifoWatch.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace kxtest;

// One simulator process and one controller handle serve all the tests. A test resets the device,
// where it matters sets a fault or a state in it, and runs an update through the dialog. It then
// judges two sides: the lines of the status box, and what the simulator logged or holds in its
// memory. The slots run in the order they are declared, and the last one depends on that.
class TestFirmwareUpdateBinary : public QObject
{
    Q_OBJECT

    CSimulatorProcess m_sim;
    QString m_address;
    IKxController m_ctrl;
    QTemporaryDir m_dir;

    // Returns the lines of the status box. The elapsed time goes to seconds when the caller passes
    // a pointer.
    QStringList RunUpdate(CFakeOwner& owner, const QByteArray& file, double* seconds = nullptr)
    {
        // The namespace has to be spelled out, since the member of the same name hides the
        // function and the call would find only itself.
        return kxtest::RunUpdate(owner, m_ctrl, WriteFile(m_dir, "drav2.fw_update", file), seconds);
    }

    // Filters the simulator's log by its "cmd" field and keeps the order of arrival, so the size
    // counts how often a step was sent, repeats included.
    QList<QJsonObject> Requests(const QString& cmd)
    {
        QList<QJsonObject> out;
        for (const QJsonValue& v : SimReceived(m_sim)) {
            if (v.toObject().value("cmd").toString() == cmd)
                out << v.toObject();
        }
        return out;
    }

    // Ends the fault of the test before and empties the log, so that the counts of Requests()
    // start at zero. A test that sets its own fault has to do so after this call, which would
    // clear it.
    void ResetDevice()
    {
        QVERIFY(SimFault(m_sim, "none"));
        QVERIFY(SimClearReceived(m_sim));
    }

private slots:
    // The simulator must listen before the library searches for it. If a check fails here, Qt Test
    // runs none of the tests.
    void initTestCase()
    {
        CUserPrompt::SetScripted(true);
        m_address = UniqueLoopbackAddress(2);
        QVERIFY(m_sim.Start("binary_controller.py", {"--address", m_address, "--no-pty"}));
        m_ctrl = StartAndFindOne("DRAV2", m_address);
        QVERIFY(m_ctrl);
        // The FSBL version makes this controller one of the binary family, and the running mode
        // must be off, or the dialog refuses to start an update.
        QCOMPARE(QString::fromStdString(m_ctrl->GetFsblVersion()), QString("0.9.0.2"));
        QCOMPARE(m_ctrl->GetRunningMode(), RM_OFF);
        QVERIFY(m_dir.isValid());
    }

    // The library goes first, while the simulator that its controller belongs to is still running.
    void cleanupTestCase()
    {
        ExitKxLibAPI();
        m_sim.Stop();
    }

    // The header's texts are data: the status box shows them as they are,
    // never as markup (an <img> would make the window read the file it
    // names, and a FIFO there would hang it). The format warning's line
    // stays red, the line after it not.
    void fileTextsAreShownAsPlainText()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        CFifoWatch fifo(dir.filePath("pipe"));
        QVERIFY(fifo.IsValid());
        const QString image = "<img src=\"" + fifo.Path() + "\">";
        const QString markup = "<b>2021</b> &amp; <i>later</i>";
        CUpdateFileBuilder b = BinaryFamilyFile();
        // Both texts come back in the status box as "KEY = value" lines. Format 1.2 brings the
        // warning in this family but leaves the file valid, so Upload is still enabled below.
        b.Set("APPLICATION", image.toLatin1())
            .Set("BUILD_DATE", markup.toLatin1())
            .Set("FORMAT_VERSION", "1.2");
        CFakeOwner owner;
        CFirmwareUpdateDlg dlg(&owner);
        dlg.SetController(m_ctrl);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        Child<QLineEdit>(dlg, "m_fileNameEdit")
            ->setText(WriteFile(dir, "drav2.fw_update", b.Build()));
        Child<QPushButton>(dlg, "m_checkFirmwareButton")->click();
        QVERIFY(Child<QPushButton>(dlg, "m_updateFirmwareButton")->isEnabled());
        dlg.grab(); // lays out and paints every line

        // Counted only after the grab, because a rich text image would be loaded when the lines
        // are laid out.
        QCOMPARE(fifo.ReaderOpens(), 0);
        const QStringList lines = StatusLines(dlg);
        QVERIFY2(lines.contains("APPLICATION = " + image), qPrintable(lines.join('\n')));
        QVERIFY2(lines.contains("BUILD_DATE = " + markup), qPrintable(lines.join('\n')));
        const QTextDocument* doc = Child<QTextEdit>(dlg, "m_statusBox")->document();
        // The position in the list serves as the block number, which holds as long as the lines
        // before the warning take one block each.
        const QTextBlock warning = doc->findBlockByNumber(lines.indexOf("WARNING!"));
        QVERIFY(warning.isValid());
        // Looks at the first fragment of the line only, which is enough for a line written in one
        // colour.
        const auto colour = [](const QTextBlock& block) {
            return block.begin().fragment().charFormat().foreground().color();
        };
        QCOMPARE(colour(warning), QColor(Qt::red));
        QVERIFY(colour(warning.next()) != QColor(Qt::red));

        // The box keeps following its newest line.
        Child<QPushButton>(dlg, "m_checkFirmwareButton")->click();
        dlg.grab();
        const QScrollBar* scroll = Child<QTextEdit>(dlg, "m_statusBox")->verticalScrollBar();
        // Without this the next comparison would prove nothing: when all lines fit in the box,
        // value and maximum are both 0.
        QVERIFY(scroll->maximum() > 0);
        QCOMPARE(scroll->value(), scroll->maximum());
    }

    // Each row names a fault with its parameters, the lines expected in this order, and the number
    // of requests per step. The file makes four program blocks, and a step is sent up to four
    // times before the update gives up.
    void deviceFailsAStep_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QStringList>("lines");
        // Requests of each step the device received: erase, program, verify, reset.
        QTest::addColumn<QList<int>>("requests");

        QTest::newRow("erase unanswered")
            << "update_silent" << QJsonObject{{"step", "erase"}}
            << QStringList{"Erasing device memory...", "Erasing device memory failed.", kFailedLine}
            << QList<int>{4, 0, 0, 0};
        // A reply from a port other than the device's counts as no reply, so the numbers are those
        // of the silent erase.
        QTest::newRow("erase answered from another port")
            << "update_other_port" << QJsonObject{{"step", "erase"}}
            << QStringList{"Erasing device memory failed.", kFailedLine} << QList<int>{4, 0, 0, 0};
        // The second block fails: nothing after it is sent.
        QTest::newRow("second block with another reply code")
            << "update_wrong_status" << QJsonObject{{"step", "program"}, {"after", 1}}
            << QStringList{"Erasing device memory successful.", "Programming device...",
                           "Programming device memory failed.", kFailedLine}
            << QList<int>{1, 1 + 4, 0, 0};
        // The fault strikes once, after two program requests. One of the four blocks is therefore
        // sent twice, which makes five requests, and the update still passes.
        QTest::newRow("one block answered late is sent again")
            << "update_silent" << QJsonObject{{"step", "program"}, {"after", 2}, {"times", 1}}
            << QStringList{"Device program memory programmed successfully.",
                           "Verification successfull.", kPassedLine}
            << QList<int>{1, 4 + 1, 1, 4};
        // A wrong answer does not end the step at once: verify is asked four times as well. No
        // reset follows a failed verification.
        QTest::newRow("verify answers 0")
            << "update_wrong_status" << QJsonObject{{"step", "verify"}}
            << QStringList{"Device program memory programmed successfully.", "Verifying...",
                           "Verification failed.", kFailedLine}
            << QList<int>{1, 4, 4, 0};
    }
    void deviceFailsAStep()
    {
        QFETCH(QString, mode);
        QFETCH(QJsonObject, params);
        QFETCH(QStringList, lines);
        QFETCH(QList<int>, requests);
        ResetDevice();
        QVERIFY(SimFault(m_sim, mode, params));
        CFakeOwner owner;
        double seconds = 0;
        const QStringList status = RunUpdate(owner, BinaryFamilyFile().Build(), &seconds);
        // Other lines may stand between the expected ones, so the closing line is compared on its
        // own below.
        KX_VERIFY_IN_ORDER(status, lines);
        QCOMPARE(status.last(), lines.last());
        const QList<int> counts = {Requests("erase").size(), Requests("program").size(),
                                   Requests("verify").size(), Requests("reset").size()};
        QCOMPARE(counts, requests);
        // Four sends of eleven polls for each of the steps, at most.
        const FirmwareUpdateWaits w = ShortWaits();
        // The terms are erase and verify (2 steps x 4 sends x 11 polls), four program blocks (4 x
        // 4 x 11 polls), the four reset pauses and the wait before the search. The sum is turned
        // into seconds, with 3 seconds to spare for a slow machine.
        const double bound = (2 * 4 * 11 * w.binaryPollMs + 4 * 4 * 11 * (w.binaryProgramPollMs + 1)
                              + 4 * w.binaryResetPauseMs + w.finishBinaryMs)
                                 / 1000.0
                             + 3.0;
        QVERIFY2(seconds < bound, qPrintable(QString::number(seconds)));
        // The closing search runs exactly once, after a failed update too.
        QCOMPARE(owner.searches, QList<bool>{true});
    }

    void updateModeFromTheChunks_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("mode");
        CUpdateFileBuilder programOnly;
        programOnly.Set("MODEL_NAME", "DRAV2")
            .Set("FIRMWARE_VERSION", "1.3")
            .Set("FSBL_VERSION", "1.0")
            .Set("MIN_HARDWARE_VERSION", "2.0")
            .Set("MAX_HARDWARE_VERSION", "2.9")
            .Set("FORMAT_VERSION", "1.0")
            .Set("NUM_OF_CHUNKS", "1")
            .Chunk("PROGRAM MEMORY", Records(2, 7));
        QTest::newRow("program memory only") << programOnly.Build() << 2;
        // A copy with the same bytes, where only the description of the chunk differs. The mode
        // must therefore come from the description: 1 for FSBL, 2 for program, and 3 when the file
        // has both.
        CUpdateFileBuilder fsblOnly = programOnly;
        fsblOnly.Set("CHUNK_1_DESC", "FSBL MEMORY");
        QTest::newRow("FSBL memory only") << fsblOnly.Build() << 1;
    }
    void updateModeFromTheChunks()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, mode);
        ResetDevice();
        CFakeOwner owner;
        QCOMPARE(RunUpdate(owner, file).last(), kPassedLine);
        // If no request arrived, value(0) gives an empty object and the mode reads as 0, which
        // fails the comparison instead of reading past the list.
        QCOMPARE(Requests("erase").value(0).value("mode").toInt(), mode);
        QCOMPARE(Requests("verify").value(0).value("mode").toInt(), mode);
    }

    // A program chunk whose bytes nearly all need escaping: every frame
    // stays within the device's 1024 bytes (it drops a longer datagram
    // unread), and the device holds the chunk whole.
    void escapedBlocksFitTheDevicesFrames()
    {
        ResetDevice();
        const QByteArray program = EscapedRecords(11, 127, 131);
        const QByteArray fsbl = Records(3, 8, 2);
        CFakeOwner owner;
        const QStringList status = RunUpdate(owner, BinaryFamilyFile(program, fsbl).Build());
        QVERIFY2(status.contains("Device program memory programmed successfully."),
                 qPrintable(status.join('\n')));
        QCOMPARE(status.last(), kPassedLine);
        // The simulator logs a datagram over its limit under this name, so an empty list means
        // that every frame fitted.
        QCOMPARE(Requests("oversized"), QList<QJsonObject>());
        // Four blocks for the escaped chunk and one for the FSBL chunk of 39 bytes.
        QCOMPARE(Requests("program").size(), 4 + 1);
        const QJsonObject update = SimState(m_sim).value("update").toObject();
        QCOMPARE(update.value("program").toString(), QString((program + fsbl).toHex()));
    }

    // Last: the device takes the new firmware version.
    void fullUpdate()
    {
        ResetDevice();
        // This is also the version in the header of the default file. From here on the device
        // would count that file as the firmware it already has, and the check would refuse it.
        QVERIFY(SimSet(m_sim, {{"firmware_after_update", "1.3.0.0"}}));
        const QByteArray program = Records(25, 16, 1);
        const QByteArray fsbl = Records(3, 8, 2);
        CFakeOwner owner;
        // A real search in place of the fake owner's, limited to the simulator's address, so that
        // the restarted device has to answer.
        owner.search = [this] {
            GetKxLibAPI()->FindControllersOnIp("DRAV2", Ipv4(m_address), Ipv4(m_address));
        };
        const QStringList status = RunUpdate(owner, BinaryFamilyFile(program, fsbl).Build());
        const QStringList expected = {"Erasing device memory...",
                                      "Erasing device memory successful.",
                                      "Programming device...",
                                      "Device program memory programmed successfully.",
                                      "Verifying...",
                                      "Verification successfull.",
                                      "Reseting device...",
                                      kPassedLine};
        // Only the end of the list is compared, as the lines of the file check come before it.
        QVERIFY2(EndsWithRun(status, expected), qPrintable(status.join('\n')));

        const QJsonObject update = SimState(m_sim).value("update").toObject();
        QCOMPARE(update.value("program").toString(), QString((program + fsbl).toHex()));
        QStringList blockSizes;
        // The simulator reports a block as hex text, two characters for a byte.
        for (const QJsonValue& b : update.value("blocks").toArray())
            blockSizes << QString::number(b.toString().size() / 2);
        // Blocks of at most 11 records, never across a chunk boundary.
        QCOMPARE(blockSizes, (QStringList{"231", "231", "63", "39"}));
        QCOMPARE(update.value("erase_mode").toInt(), 3);
        QCOMPARE(update.value("verify_mode").toInt(), 3);
        // The reset goes out four times though the device restarts on the first.
        QCOMPARE(update.value("resets").toInt(), 4);

        QCOMPARE(owner.searches, QList<bool>{true});
        QCOMPARE(owner.found, QStringList{"DRAV2 001A2B3C4D5E"});
    }
};

QTEST_MAIN(TestFirmwareUpdateBinary)
#include "test_firmware_update_binary.moc"
