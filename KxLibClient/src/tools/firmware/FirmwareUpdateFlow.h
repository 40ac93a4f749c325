#ifndef KXLIB_FIRMWAREUPDATEFLOW_H
#define KXLIB_FIRMWAREUPDATEFLOW_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <string>

#include "binding/KxLibInterfaces.h"
#include "connection/SerialPort.h"
#include "tools/firmware/FirmwareExchange.h"
#include "tools/firmware/FirmwareUpdateFile.h"
#include "tools/firmware/FirmwareUpdateWaits.h"
#include "udp/UdpSocket.h"

namespace kxlib {

class IFirmwareUpdateOwner;

// Where the update reports: the status box of the dialog.
class IFirmwareUpdateView
{
public:
    virtual ~IFirmwareUpdateView() = default;
    // Appends one line and lets the window repaint.
    virtual void AppendStatus(const QString& line) = 0;
    // The update is over: restore the cursor and offer Exit.
    virtual void UpdateEnded() = 0;
};

// The update of one controller, as a chain of steps: each step is a slot
// started by the signal the step before emits on this same object, so the
// whole chain runs synchronously inside the call that starts it.
//
// Bootloader family (every controller but the binary family): E (erase the
// device EEPROM), B (jump to the bootloader), connect, erase, program,
// reset, write the device EEPROM back through the library, finish.
// Binary family: erase, program, verify, reset, finish.
class CFirmwareUpdateFlow : public QObject
{
    Q_OBJECT
public:
    CFirmwareUpdateFlow(IFirmwareUpdateView* view, IFirmwareUpdateOwner* owner,
                        QObject* parent = nullptr);
    ~CFirmwareUpdateFlow() override;

    void SetController(IKxController ctrl);
    // The images of the last check that passed.
    void SetImages(const FirmwareCheckResult& check);
    void SetWaits(const FirmwareUpdateWaits& waits) { m_waits = waits; }
    const FirmwareUpdateWaits& Waits() const { return m_waits; }
    // The device's application and bootloader ports (tests move them).
    void SetPorts(unsigned short appPort, unsigned short bootPort);

    bool IsSerial() const { return m_isSerial; }
    bool IsBinaryFamily() const;

    // Takes the controller's connection parameters and serial number, as
    // the update starts.
    void TakeConnectionParams();
    const QString& IpModeText() const { return m_ipModeText; }

    // Starts the bootloader chain (first step, then signalResetApp()).
    void StartBootloaderUpdate();
    // Starts the binary-family chain (signalEraseMemDRAVx()).
    void StartBinaryUpdate();

    // Whether the last chain ended with success (set by the finishing step).
    bool Succeeded() const { return m_succeeded; }

    CFirmwareExchange& Exchange() { return m_exchange; }
    CUdpSocket& Socket() { return m_udpSocket; }

signals:
    void signalResetApp();
    void signalConnectBootloader();
    void signalEraseProgramMemory();
    void signalProgramMemory();
    void signalResetBootloader();
    void signalProgramEEPROM();
    void signalProgrammingFinished(bool isSuccessfull);

    void signalEraseMemDRAVx();
    void signalProgramDRAVx();
    void signalVerifyDRAVx();
    void signalResetDRAVx();

private slots:
    void OnResetApp();
    void OnConnectBootloader();
    void OnEraseProgramMemory();
    void OnProgramMemory();
    void OnResetBootloader();
    void OnProgramEEPROM();
    void OnProgrammingFinished(bool isSuccessfull);

    void OnEraseMemDRAVx();
    void OnProgramDRAVx();
    void OnVerifyDRAVx();
    void OnResetDRAVx();

private:
    void Status(const QString& line);
    // The bootloader's reset request, with the tries of the link in use.
    bool ResetBootloader(int serialTries, unsigned networkTries);
    // The end of a bootloader step: true when it succeeded. A failed one
    // shows `failure`, sends the bootloader's reset once and ends the
    // bootloader steps as failed.
    bool BootloaderStepDone(bool ok, const QString& failure);
    // After the bootloader steps: an EEPROM already erased is written back
    // when the device comes back, otherwise the chain ends here.
    void EndBootloaderSteps(bool succeeded);
    bool OpenSerialPort(const PortSettings& settings);
    void CloseSerialPort();
    bool ProgramDeviceMemory();
    bool ProgramDeviceEEPROM();
    bool SerialCommand(BLDRSRL_COMMAND command, int tries, unsigned long pollMs,
                       unsigned long budgetMs, const QByteArray& data = QByteArray());
    // An application command (the same line on both links) with its
    // exact reply: `serialPolls` polls on the serial line, `networkTries`
    // sends over the network.
    bool AppCommand(APP_COMMAND command, unsigned serialPolls, unsigned networkTries);
    // A network bootloader request (a program request carries `piece`).
    bool NetworkBootCommand(BLDR_COMMAND command, unsigned long timeoutMs, unsigned tries,
                            const QByteArray& piece = QByteArray());
    bool BinaryExchange(const QByteArray& frame, T_COMMANDS request, unsigned long pollMs);

    IFirmwareUpdateView* m_view;
    IFirmwareUpdateOwner* m_owner;
    IKxController m_ctrl;
    FirmwareUpdateWaits m_waits;

    CUdpSocket m_udpSocket;
    CFirmwareExchange m_exchange;
    CSerialPort* m_port = nullptr;
    bool m_isSerial = false;
    std::string m_portName;

    QString m_ipModeText;
    QString m_serialNumber;
    QHostAddress m_deviceAddress;
    unsigned short m_appPort = 30311;
    unsigned short m_bootPort = 16388;

    unsigned m_programSize = 0;
    QByteArray m_programChunk;
    QByteArray m_eepromChunk;
    QList<QByteArray> m_chunks;
    int m_updateMode = 0;

    // E went out: the device EEPROM may be erased and must be written back.
    bool m_eepromErased = false;
    // The program memory was written and the device restarted.
    bool m_programmed = false;
    bool m_succeeded = false;

    // Raw-send buffers of the EEPROM write; the library uses them until the
    // transaction has ended.
    QByteArray m_rawRequest;
    QByteArray m_rawReply;
    QByteArray m_rawExpected;
};

} // namespace kxlib

#endif
