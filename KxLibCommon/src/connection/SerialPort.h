#ifndef KXLIB_SERIALPORT_H
#define KXLIB_SERIALPORT_H

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <termios.h>

#include "connection/ConnectionBase.h"

namespace kxlib {

// Line speed codes. Several codes share a speed; unnamed codes are accepted
// too (13 -> 9600, 16 -> 38400, 20 and 21 -> 115200, anything else -> 0).
// The settings enumerations are 32 bits wide with a fixed underlying type, so
// that any code a caller passes is a valid value until the line checks it.
enum BaudRateType : qint32
{
    BAUD_1200 = 8,
    BAUD_1800 = 9,
    BAUD_2400 = 10,
    BAUD_4800 = 11,
    BAUD_9600 = 12,
    BAUD_19200 = 14,
    BAUD_38400 = 15,
    BAUD_57600 = 17,
    BAUD_115200 = 19
};

enum DataBitsType : qint32
{
    DATA_BITS_5 = 0,
    DATA_BITS_6 = 1,
    DATA_BITS_7 = 2,
    DATA_BITS_8 = 3
};

enum ParityType : qint32
{
    PARITY_NONE = 0,
    PARITY_ODD = 1,
    PARITY_EVEN = 2
};

enum StopBitsType : qint32
{
    STOP_BITS_1 = 0,
    STOP_BITS_2 = 2
};

enum FlowType : qint32
{
    FLOW_NONE = 0,
    FLOW_HARDWARE = 1,
    FLOW_XONXOFF = 2
};

// Serial line settings.
struct PortSettings
{
    BaudRateType baudRate;
    DataBitsType dataBits;
    ParityType parityMode;
    StopBitsType stopBits;
    FlowType flowControl;
    // Read time-out of the terminal; used in tenths of a second.
    quint32 timeoutSeconds;
    quint32 timeoutMilliseconds;
};

// A POSIX terminal device driven raw and non-blocking.
class CSerialPort : public CConnectionBase
{
    Q_OBJECT
public:
    class CDevice : public QIODevice
    {
    public:
        CDevice(const QString& portName, const PortSettings& settings);
        ~CDevice() override;

        bool isSequential() const override { return true; }
        bool open(OpenMode mode) override;
        void close() override;
        qint64 size() const override;
        qint64 bytesAvailable() const override;

        virtual QString GetPortName() const { return m_portName; }
        // Blocks until every byte written has left the line.
        virtual void flush();

        // The terminal descriptor (-1 while closed) and the last error code
        // (13 read, 14 write); for diagnostics.
        int FileDescriptor() const { return m_fd; }
        int LastError() const { return m_lastError; }

        // The raw-mode settings open applies for `settings`, derived from the
        // line's current ones: raw mode, receiver on, read time-out, then
        // speed, data bits, stop bits, parity and flow control. (Open clears
        // hardware handshaking again once these are in place.)
        static termios LineSettings(const termios& current, const PortSettings& settings);

    protected:
        qint64 readData(char* data, qint64 maxSize) override;
        qint64 writeData(const char* data, qint64 size) override;

    private:
        bool OpenLine();
        void CloseDescriptor();

        QString m_portName;
        PortSettings m_settings;
        int m_lastError;
        int m_fd;
        struct termios m_currentTermios;
        struct termios m_savedTermios;
    };

    CSerialPort(const QString& portName, const PortSettings& settings);
    ~CSerialPort() override;

    // Opens the line for this port alone: false also when another port
    // holds it open (a line is locked while open).
    bool Connect(double seconds) override;
    void Disconnect(double seconds) override;
    bool IsConnected() const override;
    void Flush() override;
    // Polls the byte count every 20 ms; the time is counted in passes.
    bool WaitForReadyRead(double seconds) override;

    QString GetPortName() const;
    CDevice* Device() const { return m_serialDevice; }

    // Every "/dev" entry named ttyS* or ttyUSB* that is a device (not a
    // plain file or a folder), in directory order, as "/dev/<name>".
    static QStringList GetAllPortNames();

private:
    CDevice* m_serialDevice;
};

} // namespace kxlib

#endif
