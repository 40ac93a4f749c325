#ifndef KXLIB_CONNECTIONBASE_H
#define KXLIB_CONNECTIONBASE_H

#include <QIODevice>

#include "connection/IConnection.h"

namespace kxlib {

// Common connection over a QIODevice: the byte operations go straight to the
// device. The device is borrowed: this class never opens, closes or deletes it.
class CConnectionBase : public IConnection
{
    Q_OBJECT
public:
    explicit CConnectionBase(QIODevice* device);
    ~CConnectionBase() override;

    qint64 BytesAvailable() const override;
    bool WaitForReadyRead(double seconds) override;
    bool WaitForBytesWritten(double seconds) override;
    QByteArray Peek(quint64 maxSize) override;
    QByteArray Read(quint64 maxSize) override;
    QByteArray ReadAll() override;
    // Writes, then flushes whether or not the write succeeded.
    qint64 Write(const QByteArray& data) override;

protected:
    // Seconds to the device's milliseconds, truncated.
    static int ToMilliseconds(double seconds);

    QIODevice* m_device;

private:
    // A read never asks for more than is pending, so a huge size from a
    // caller cannot turn into a huge allocation.
    qint64 BoundedSize(quint64 maxSize) const;
};

} // namespace kxlib

#endif
