#ifndef KXLIB_ICONNECTION_H
#define KXLIB_ICONNECTION_H

#include <QByteArray>
#include <QObject>

#include "IVirtual.h"

namespace kxlib {

// A byte-stream link to a device. Time-outs are seconds.
class IConnection : public QObject, public IVirtual
{
    Q_OBJECT
public:
    IConnection() : QObject(nullptr) {}

    virtual bool Connect(double seconds) = 0;
    virtual void Disconnect(double seconds) = 0;
    virtual bool IsConnected() const = 0;
    virtual qint64 BytesAvailable() const = 0;
    virtual bool WaitForReadyRead(double seconds) = 0;
    virtual bool WaitForBytesWritten(double seconds) = 0;
    virtual QByteArray Peek(quint64 maxSize) = 0;
    virtual QByteArray Read(quint64 maxSize) = 0;
    virtual QByteArray ReadAll() = 0;
    virtual qint64 Write(const QByteArray& data) = 0;
    virtual void Flush() = 0;

Q_SIGNALS:
    // Declared for hosts of the interface; no implementation emits it.
    void signalDeviceStateChanged();
};

} // namespace kxlib

#endif
