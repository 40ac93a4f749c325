/*
 * Carries a firmware update through from the released controller to the final search, either
 * through a bootloader (serial or network) or by binary requests to the application port. Every
 * step is a slot that does its exchange, reports a status line and emits the signal of the next
 * step, so the steps nest as direct calls and the starting call returns only when the chain has
 * ended. Controller, images and connection parameters have to be set before a start, because the
 * steps read them from members. Both chains end in OnProgrammingFinished, which records the result
 * and looks for the restarted device.
 */
#include "tools/firmware/FirmwareUpdateFlow.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstring>

#include "tools/firmware/BinaryUpdateProtocol.h"
#include "tools/firmware/IFirmwareUpdateOwner.h"

namespace kxlib {

namespace {

// Serves as the limit for closing the port as well as for opening it.
const double kPortOpenSeconds = 0.5;
// The raw-send answer buffer of the EEPROM write.
const int kRawReplySize = 256;

// Sleeps `ms` in steps of at most 100 ms (the GUI thread stays blocked).
void SleepInSteps(unsigned long ms)
{
    // With ms = 250 the sleeps are 100, 100 and 50. The clock is read twice per round: should the
    // second reading already lie past ms, the unsigned difference wraps to a huge value, and the
    // cap of 100 keeps that sleep short.
    QElapsedTimer timer;
    timer.start();
    while (static_cast<unsigned long>(timer.elapsed()) < ms) {
        const unsigned long left = ms - static_cast<unsigned long>(timer.elapsed());
        CSleepThread::msleep(left < 100 ? left : 100);
    }
}

// The two serial phases differ in baud rate alone: 9600 while the application is addressed, 115200
// once the bootloader is.
PortSettings LineSettings(BaudRateType baud)
{
    return PortSettings{baud, DATA_BITS_8, PARITY_NONE, STOP_BITS_1, FLOW_NONE, 0, 0};
}

} // namespace

// m_exchange keeps the address of m_udpSocket, so the socket has to stay declared before it in the
// class: members are built in that order and destroyed in reverse.
CFirmwareUpdateFlow::CFirmwareUpdateFlow(IFirmwareUpdateView* view, IFirmwareUpdateOwner* owner,
                                         QObject* parent)
    : QObject(parent), m_view(view), m_owner(owner), m_exchange(&m_udpSocket)
{
    // Port 0 leaves the choice of a free local port to the system.
    m_udpSocket.bind(0, QUdpSocket::ShareAddress);
    m_exchange.SetStatusSink([this](const QString& line) { Status(line); });

    // Sender and receiver are the same object, so an emit in its own thread runs the slot at once.
    // Code placed after an emit would run only when the whole remaining chain is over, which is
    // why each step emits last.
    connect(this, &CFirmwareUpdateFlow::signalResetApp, this, &CFirmwareUpdateFlow::OnResetApp);
    connect(this, &CFirmwareUpdateFlow::signalConnectBootloader, this,
            &CFirmwareUpdateFlow::OnConnectBootloader);
    connect(this, &CFirmwareUpdateFlow::signalEraseProgramMemory, this,
            &CFirmwareUpdateFlow::OnEraseProgramMemory);
    connect(this, &CFirmwareUpdateFlow::signalProgramMemory, this,
            &CFirmwareUpdateFlow::OnProgramMemory);
    connect(this, &CFirmwareUpdateFlow::signalResetBootloader, this,
            &CFirmwareUpdateFlow::OnResetBootloader);
    connect(this, &CFirmwareUpdateFlow::signalProgramEEPROM, this,
            &CFirmwareUpdateFlow::OnProgramEEPROM);
    connect(this, &CFirmwareUpdateFlow::signalProgrammingFinished, this,
            &CFirmwareUpdateFlow::OnProgrammingFinished);
    connect(this, &CFirmwareUpdateFlow::signalEraseMemDRAVx, this,
            &CFirmwareUpdateFlow::OnEraseMemDRAVx);
    connect(this, &CFirmwareUpdateFlow::signalProgramDRAVx, this,
            &CFirmwareUpdateFlow::OnProgramDRAVx);
    connect(this, &CFirmwareUpdateFlow::signalVerifyDRAVx, this,
            &CFirmwareUpdateFlow::OnVerifyDRAVx);
    connect(this, &CFirmwareUpdateFlow::signalResetDRAVx, this, &CFirmwareUpdateFlow::OnResetDRAVx);
}

CFirmwareUpdateFlow::~CFirmwareUpdateFlow()
{
    // Done while all members still exist: no step can be started any more, and CloseSerialPort can
    // still reach m_exchange to take the port away from it.
    disconnect(this, nullptr, this, nullptr);
    CloseSerialPort();
}

void CFirmwareUpdateFlow::SetController(IKxController ctrl)
{
    // The port name is cleared first, so that changing from a serial to a network controller, or
    // to none, leaves no old port behind. m_isSerial then selects the link in every bootloader
    // step.
    m_ctrl = ctrl;
    m_isSerial = false;
    m_portName.clear();
    if (m_ctrl && m_ctrl->GetConnectionType() == CT_SERIAL) {
        m_portName = m_ctrl->GetConnectionParam(0);
        m_isSerial = true;
    }
}

void CFirmwareUpdateFlow::SetImages(const FirmwareCheckResult& check)
{
    // The images are kept as members because the steps use them long after the check. The EEPROM
    // length is later taken from the chunk itself, so eepromSize is not needed here.
    m_programSize = check.programSize;
    m_programChunk = check.programChunk;
    m_eepromChunk = check.eepromChunk;
    m_chunks = check.chunks;
    m_updateMode = check.updateMode;
}

void CFirmwareUpdateFlow::SetPorts(unsigned short appPort, unsigned short bootPort)
{
    m_appPort = appPort;
    m_bootPort = bootPort;
}

bool CFirmwareUpdateFlow::IsBinaryFamily() const
{
    // Without a controller the answer is false, which also selects the ordinary finishing wait.
    return m_ctrl && IsBinaryFamilyWithFsbl(QString::fromStdString(m_ctrl->GetFsblVersion()));
}

void CFirmwareUpdateFlow::TakeConnectionParams()
{
    // Without a controller the earlier values stay. Otherwise this has to run before a chain
    // starts: requests are built with m_serialNumber and sent to m_deviceAddress, and neither is
    // refreshed later.
    if (!m_ctrl)
        return;
    m_ipModeText = QString::fromStdString(m_ctrl->GetConnectionParam(2));
    m_serialNumber = QString::fromStdString(m_ctrl->GetSerialNumber());
    m_deviceAddress = QHostAddress(QString::fromStdString(m_ctrl->GetConnectionParam(0)));
    m_exchange.SetSerialNumber(m_serialNumber);
}

void CFirmwareUpdateFlow::Status(const QString& line)
{
    if (m_view)
        m_view->AppendStatus(line);
}

bool CFirmwareUpdateFlow::OpenSerialPort(const PortSettings& settings)
{
    // A port still open is released first, as the same line is reopened at another speed during
    // the update. The new object stays in m_port even when Connect fails, so CloseSerialPort must
    // still be called to free it.
    CloseSerialPort();
    m_port = new CSerialPort(QString::fromStdString(m_portName), settings);
    m_exchange.SetSerialPort(m_port);
    return m_port->Connect(kPortOpenSeconds);
}

void CFirmwareUpdateFlow::CloseSerialPort()
{
    // The exchange loses its pointer before the port is deleted, so it never holds a dangling one.
    // A second call finds m_port null and returns, which lets several steps close without asking
    // whether the port is open.
    m_exchange.SetSerialPort(nullptr);
    if (!m_port)
        return;
    m_port->Disconnect(kPortOpenSeconds);
    delete m_port;
    m_port = nullptr;
}

bool CFirmwareUpdateFlow::SerialCommand(BLDRSRL_COMMAND command, int tries, unsigned long pollMs,
                                        unsigned long budgetMs, const QByteArray& data)
{
    return m_exchange.SendAndWaitForResponseSerialBootLoaderCMD(command, data, tries, pollMs,
                                                                budgetMs);
}

bool CFirmwareUpdateFlow::AppCommand(APP_COMMAND command, unsigned serialPolls,
                                     unsigned networkTries)
{
    if (m_isSerial)
        return m_exchange.SendAndWaitForResponseSerial(
            AppCommandRequest(command, m_serialNumber, true),
            AppCommandReply(command, m_serialNumber, true), m_waits.appCommandMs, serialPolls);
    // Request and expected reply are built with the same link flag; if they differed, the reply
    // compared against would belong to the other link.
    return m_exchange.SendAndWaitForResponse(AppCommandRequest(command, m_serialNumber, false),
                                             AppCommandReply(command, m_serialNumber, false),
                                             m_waits.appCommandMs, networkTries, m_deviceAddress,
                                             m_appPort);
}

bool CFirmwareUpdateFlow::NetworkBootCommand(BLDR_COMMAND command, unsigned long timeoutMs,
                                             unsigned tries, const QByteArray& piece)
{
    // Must come before the send: it prepares the request and the matching reply that the next call
    // reads back from m_exchange.
    m_exchange.PrepareBootloaderRequest(command, piece);
    return m_exchange.SendAndWaitForResponse(m_exchange.TxBuffer(), m_exchange.ExpectedReply(),
                                             timeoutMs, tries, m_deviceAddress, m_bootPort);
}

// --- bootloader family --------------------------------------------------------

void CFirmwareUpdateFlow::StartBootloaderUpdate()
{
    // A flow object can run more than one update, so results of an earlier run are cleared; a
    // stale m_eepromErased would send this run into the EEPROM step. A controller must be set, as
    // m_ctrl is used without a check.
    m_eepromErased = false;
    m_programmed = false;
    m_succeeded = false;
    // The controller lets go of its line first: a serial line opens for one
    // port at a time, and the update talks to the device over its own.
    m_ctrl->Disconnect();
    m_owner->UpdateControllerActions(IFirmwareUpdateOwner::kUpdateAll);
    if (m_isSerial)
        OpenSerialPort(LineSettings(BAUD_9600));

    // E erases the device EEPROM: sent only when the image can be written
    // back through the library afterwards.
    const bool canRewrite =
        !m_eepromChunk.isEmpty() && (m_ctrl->GetAvailableTransactionTypes() & TR_RAW_SEND) != 0;
    // When this is false, m_eepromErased stays false and EndBootloaderSteps goes straight to the
    // finish, without reconnecting through the library.
    if (canRewrite) {
        const bool ok = AppCommand(APP_ERASE_EEPROM, 4, 3);
        // Without a reply the command may still have been carried out.
        m_eepromErased = true;
        Status(ok ? tr("Erasing device EEPROM memory successfull.")
                  : tr("Erasing device EEPROM memory failed. Device might already be in bootloader "
                       "mode. "
                       "Continuing..."));
    } else {
        Status(tr("Device EEPROM memory is kept: this controller cannot have it written back."));
    }
    Status(tr("Reseting device..."));
    emit signalResetApp();
}

void CFirmwareUpdateFlow::OnResetApp()
{
    // The result only picks the status text. Whether the update can go on is decided by the
    // connect step, which a device already in its bootloader can still answer.
    const bool ok = AppCommand(APP_BOOTLOADER, 5, 4);
    Status(ok ? tr("Reseting device successfull.")
              : tr("Reseting device failed. Device might already be in bootloader mode. "
                   "Continuing..."));
    if (m_isSerial)
        CloseSerialPort();
    Status(tr("Connecting to bootloader..."));
    emit signalConnectBootloader();
}

void CFirmwareUpdateFlow::OnConnectBootloader()
{
    bool ok = false;
    if (m_isSerial) {
        // The line was closed by the step before; it is opened anew because the bootloader is
        // addressed at a different speed.
        OpenSerialPort(LineSettings(BAUD_115200));
        ok = SerialCommand(BLDRSRL_CONNECT, 3, m_waits.serialConnectPollMs,
                           m_waits.serialConnectBudgetMs);
    } else {
        ok = NetworkBootCommand(BLDR_CONNECT, m_waits.bootConnectMs, 5);
    }
    // When this returns false, the failure has been shown and the rest of the chain, finish
    // included, has already run, so the step may do nothing but return.
    if (!BootloaderStepDone(ok, tr("Connecting to bootloader failed!")))
        return;
    Status(tr("Connected to bootloader."));
    Status(tr("Erasing device program memory..."));
    emit signalEraseProgramMemory();
}

void CFirmwareUpdateFlow::OnEraseProgramMemory()
{
    bool ok = false;
    if (m_isSerial) {
        // The erase often gets no reply in time; a bootloader that answers
        // the reset of erased memory or the reconnect after it has erased.
        const bool erased = SerialCommand(BLDRSRL_ERASE, 3, m_waits.serialErasePollMs, 0);
        const bool reset = SerialCommand(BLDRSRL_RESET_ERASED, 3, m_waits.serialResetErasedPollMs,
                                         m_waits.serialResetErasedBudgetMs);
        SleepInSteps(m_waits.serialReconnectPauseMs);
        const bool connected = SerialCommand(BLDRSRL_CONNECT, 3, m_waits.serialConnectPollMs,
                                             m_waits.serialConnectBudgetMs);
        // The three requests are separate statements, so each is sent whatever the earlier ones
        // returned. If erase and reset stay unanswered but the reconnect succeeds, the step counts
        // as done.
        ok = erased || reset || connected;
    } else {
        ok = NetworkBootCommand(BLDR_ERASE, m_waits.bootEraseMs, 3);
    }
    if (!BootloaderStepDone(ok, tr("Erasing device program memory failed!")))
        return;
    Status(tr("Device program memory erased."));
    Status(tr("Programming device program memory..."));
    emit signalProgramMemory();
}

bool CFirmwareUpdateFlow::ProgramDeviceMemory()
{
    if (m_isSerial)
        m_exchange.SetSerialSequence(0);
    // The smaller of the stated size and the bytes at hand is used, so no piece reaches past the
    // chunk.
    const int size = qMin(static_cast<int>(m_programSize), m_programChunk.size());
    for (int pos = 0; pos < size; pos += kBootloaderPieceLength) {
        const QByteArray piece = m_programChunk.mid(pos, qMin(kBootloaderPieceLength, size - pos));
        // With a piece length L and a size of 2L + 10, pieces start at 0, L and 2L and the third,
        // of 10 bytes, is the last. With exactly 2L the second full piece is the last, and no
        // empty one follows.
        const bool last = size - pos <= kBootloaderPieceLength;
        bool ok = false;
        if (m_isSerial) {
            // Only the serial protocol marks the final piece with its own command and poll time;
            // over the network every piece uses BLDR_PROGRAM.
            ok = last ? SerialCommand(BLDRSRL_PROGRAM_LAST, 3, m_waits.serialProgramLastPollMs,
                                      m_waits.serialProgramBudgetMs, piece)
                      : SerialCommand(BLDRSRL_PROGRAM, 3, m_waits.serialProgramPollMs,
                                      m_waits.serialProgramBudgetMs, piece);
        } else {
            ok = NetworkBootCommand(BLDR_PROGRAM, m_waits.bootProgramMs, 3, piece);
        }
        if (!ok)
            return false;
    }
    // With nothing to send the loop never runs, and the step must fail instead of reporting an
    // empty image as programmed.
    return size > 0;
}

void CFirmwareUpdateFlow::OnProgramMemory()
{
    if (!BootloaderStepDone(ProgramDeviceMemory(), tr("Device program memory programming failed!")))
        return;
    Status(tr("Device program memory programmed successfully."));
    Status(tr("Reseting device..."));
    emit signalResetBootloader();
}

bool CFirmwareUpdateFlow::ResetBootloader(int serialTries, unsigned networkTries)
{
    return m_isSerial ? SerialCommand(BLDRSRL_RESET, serialTries, m_waits.serialResetPollMs,
                                      m_waits.serialResetBudgetMs)
                      : NetworkBootCommand(BLDR_RESET, m_waits.bootResetMs, networkTries);
}

void CFirmwareUpdateFlow::OnResetBootloader()
{
    if (!BootloaderStepDone(ResetBootloader(3, 4), tr("Device reseting failed!")))
        return;
    Status(tr("Device reseted successfully."));
    // Set before EndBootloaderSteps, which runs the rest of the chain before it returns.
    // OnProgramEEPROM passes this flag on as the final result, so a good EEPROM write after failed
    // programming still ends as a failure.
    m_programmed = true;
    EndBootloaderSteps(true);
}

bool CFirmwareUpdateFlow::BootloaderStepDone(bool ok, const QString& failure)
{
    if (ok)
        return true;
    Status(failure);
    // A bootloader left waiting keeps the device out of its application:
    // no discovery answer, and an EEPROM that E erased is never written
    // back. Its reset restarts whatever program memory is intact; one
    // request, whatever its answer, as the update has failed anyway.
    ResetBootloader(1, 1);
    EndBootloaderSteps(false);
    return false;
}

void CFirmwareUpdateFlow::EndBootloaderSteps(bool succeeded)
{
    // The EEPROM step takes no argument, so `succeeded` is dropped on that path and m_programmed
    // carries the outcome instead.
    if (m_eepromErased)
        emit signalProgramEEPROM();
    else
        emit signalProgrammingFinished(succeeded);
}

void CFirmwareUpdateFlow::OnProgramEEPROM()
{
    // The library opens the serial line itself.
    if (m_isSerial)
        CloseSerialPort();
    Status(tr("Connecting to controller..."));
    // Gives the device time to restart after the reset before the first connection attempt.
    SleepInSteps(m_waits.restartMs);
    QElapsedTimer timer;
    timer.start();
    bool connected = m_ctrl->Connect();
    // At least one attempt is made, even with reconnectMs at 0. The time is looked at only between
    // attempts, so a slow Connect can run past the limit.
    while (!connected && static_cast<unsigned long>(timer.elapsed()) < m_waits.reconnectMs) {
        CSleepThread::msleep(100);
        connected = m_ctrl->Connect();
    }
    if (!connected) {
        Status(tr("Device EEPROM memory programming failed!"));
        emit signalProgrammingFinished(false);
        return;
    }
    Status(tr("Programming controller EEPROM memory..."));
    // The failed attempts above have queued disconnect events that the
    // status line just delivered; the link must still be up for the write.
    if (!m_ctrl->IsConnected())
        m_ctrl->Connect();
    const bool written = ProgramDeviceEEPROM();
    // The link goes before the finishing step: its search must meet the
    // restarted device anew (a search keeps a connected controller with
    // what it read before the update, and leaves the line it holds alone).
    m_ctrl->Disconnect();
    m_owner->UpdateControllerActions(IFirmwareUpdateOwner::kUpdateAll);
    if (written) {
        Status(tr("Device EEPROM memory programmed successfully."));
        emit signalProgrammingFinished(m_programmed);
    } else {
        Status(tr("Device EEPROM memory programming failed!"));
        emit signalProgrammingFinished(false);
    }
}

bool CFirmwareUpdateFlow::ProgramDeviceEEPROM()
{
    // A chunk of 300 bytes gives "UF#300#\r", 8 bytes, followed by the data: 308 in all. The
    // length is passed on explicitly, so zero bytes in the image do no harm.
    m_rawRequest = "UF#" + QByteArray::number(m_eepromChunk.size()) + "#\r" + m_eepromChunk;
    // A reply from an earlier use must not be taken for this one.
    m_rawReply = QByteArray(kRawReplySize, '\0');
    m_rawExpected = QByteArray("U!");
    // The library receives raw pointers into the three arrays. They must not be resized or
    // assigned anew until the transaction has ended, since that could move or free the memory.
    m_ctrl->SetBuffersForRawSend(
        reinterpret_cast<unsigned char*>(m_rawRequest.data()), m_rawRequest.size(),
        reinterpret_cast<unsigned char*>(m_rawReply.data()), kRawReplySize,
        reinterpret_cast<unsigned char*>(m_rawExpected.data()), m_rawExpected.size());
    if (!m_ctrl->BeginTransaction(TR_RAW_SEND))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!m_ctrl->IsTransactionDone()) {
        if (static_cast<unsigned long>(timer.elapsed()) >= m_waits.eepromWriteMs) {
            // The transaction is aborted before returning, because it would otherwise go on with
            // buffers that the next use replaces.
            m_ctrl->AbortTransaction();
            return false;
        }
        CSleepThread::msleep(1);
    }
    m_ctrl->WaitForTransaction();
    // The transaction being done is not enough: success needs "UR#0" somewhere in the reply
    // buffer. The search goes by length, so zero bytes before the text do not stop it.
    return m_rawReply.left(kRawReplySize).contains("UR#0");
}

void CFirmwareUpdateFlow::OnProgrammingFinished(bool isSuccessfull)
{
    // Stored first, so that Succeeded() already holds the result when the view is told that the
    // update has ended. The view may be null here, the owner may not.
    m_succeeded = isSuccessfull;
    Status(isSuccessfull ? tr("Programming PASSED...")
                         : tr("Programming FAILED! Please check device and retry..."));
    if (m_isSerial) {
        // The line has to be free before the search below, which could not open it while the
        // update holds it.
        CloseSerialPort();
        m_owner->UpdateControllerActions(IFirmwareUpdateOwner::kUpdateAll);
    }
    // The search comes only after this wait, which has its own length for the binary family, so
    // that the device has time to restart.
    SleepInSteps(IsBinaryFamily() ? m_waits.finishBinaryMs : m_waits.finishMs);
    QCoreApplication::processEvents();
    if (m_view)
        m_view->UpdateEnded();
    m_owner->FindAllControllers(true);
}

// --- binary family ------------------------------------------------------------

void CFirmwareUpdateFlow::StartBinaryUpdate()
{
    m_succeeded = false;
    emit signalEraseMemDRAVx();
}

// There is no serial branch: these requests go to the device address and the application port.
bool CFirmwareUpdateFlow::BinaryExchange(const QByteArray& frame, T_COMMANDS request,
                                         unsigned long pollMs)
{
    return m_exchange.SendBinaryUpdateRequest(frame, request, pollMs, m_deviceAddress, m_appPort);
}

void CFirmwareUpdateFlow::OnEraseMemDRAVx()
{
    // The same m_updateMode goes into the erase and the verify request, so both name the same
    // memory.
    const QByteArray frame = BuildEraseRequest(m_updateMode);
    Status(tr("Erasing device memory..."));
    if (!BinaryExchange(frame, CMD_ERASE, m_waits.binaryPollMs)) {
        Status(tr("Erasing device memory failed."));
        emit signalProgrammingFinished(false);
        return;
    }
    Status(tr("Erasing device memory successful."));
    emit signalProgramDRAVx();
}

void CFirmwareUpdateFlow::OnProgramDRAVx()
{
    Status(tr("Programming device..."));
    // Starts as false for an empty list, so that an update without chunks fails here instead of
    // going on to verification.
    bool ok = !m_chunks.isEmpty();
    for (const QByteArray& chunk : qAsConst(m_chunks)) {
        // The check has walked these records already; a chunk that does not
        // tile into records still ends the step instead of looping.
        QList<QByteArray> blocks;
        // A chunk is split completely before its first block goes out, so a malformed one sends
        // nothing, though earlier chunks are already programmed. With chunks of 3 and 2 blocks, a
        // failure at the fourth exchange leaves the fifth unsent.
        ok = SplitChunkIntoBlocks(chunk, &blocks);
        for (int b = 0; ok && b < blocks.size(); ++b)
            ok = BinaryExchange(BuildProgramRequest(blocks.at(b)), CMD_PROGRAM,
                                m_waits.binaryProgramPollMs);
        if (!ok)
            break;
    }
    if (!ok) {
        Status(tr("Programming device memory failed."));
        emit signalProgrammingFinished(false);
        return;
    }
    Status(tr("Device program memory programmed successfully."));
    emit signalVerifyDRAVx();
}

void CFirmwareUpdateFlow::OnVerifyDRAVx()
{
    const QByteArray frame = BuildVerifyRequest(m_updateMode);
    Status(tr("Verifying..."));
    if (!BinaryExchange(frame, CMD_VERIFY, m_waits.binaryPollMs)) {
        Status(tr("Verification failed."));
        // As in the erase and program steps, a failure goes straight to the finish and no reset
        // request is sent.
        emit signalProgrammingFinished(false);
        return;
    }
    Status(tr("Verification successfull."));
    emit signalResetDRAVx();
}

void CFirmwareUpdateFlow::OnResetDRAVx()
{
    const QByteArray frame = BuildResetRequest();
    Status(tr("Reseting device..."));
    // The request is sent four times with a pause after each, and no reply is awaited. The success
    // reported afterwards therefore rests on the verification that led here, not on an answer to
    // the reset.
    for (int i = 0; i < 4; ++i) {
        m_exchange.SendDatagram(frame, m_deviceAddress, m_appPort);
        SleepInSteps(m_waits.binaryResetPauseMs);
    }
    emit signalProgrammingFinished(true);
}

} // namespace kxlib
