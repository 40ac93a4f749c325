/*
 * Forwards byte operations to m_device, which may be null: CSerialPort passes null and sets the
 * pointer in its own constructor. Reads and peeks are first cut to what is pending, so they return
 * at once, empty if nothing is there.
 */
#include "connection/ConnectionBase.h"

#include <climits>

namespace kxlib {

CConnectionBase::CConnectionBase(QIODevice* device) : m_device(device) {}

CConnectionBase::~CConnectionBase() = default;

int CConnectionBase::ToMilliseconds(double seconds)
{
    const double ms = seconds * 1000.0;
    // A negative time must not reach Qt, where -1 means waiting without limit.
    if (!(ms > 0.0))
        return 0; // also NaN
    // Converting a double beyond the int range is undefined, so it is capped first.
    if (ms >= double(INT_MAX))
        return INT_MAX;
    return int(ms);
}

qint64 CConnectionBase::BoundedSize(quint64 maxSize) const
{
    const qint64 pending = BytesAvailable();
    if (pending <= 0)
        return 0;
    // Compared unsigned, since a maxSize above the qint64 range would turn negative if cast first.
    // With 30 bytes pending, 100 gives 30 and 10 gives 10.
    return maxSize < quint64(pending) ? qint64(maxSize) : pending;
}

qint64 CConnectionBase::BytesAvailable() const
{
    return m_device ? m_device->bytesAvailable() : 0;
}

bool CConnectionBase::WaitForReadyRead(double seconds)
{
    return m_device ? m_device->waitForReadyRead(ToMilliseconds(seconds)) : false;
}

bool CConnectionBase::WaitForBytesWritten(double seconds)
{
    return m_device ? m_device->waitForBytesWritten(ToMilliseconds(seconds)) : false;
}

QByteArray CConnectionBase::Peek(quint64 maxSize)
{
    if (!m_device || !m_device->isOpen())
        return QByteArray();
    const qint64 size = BoundedSize(maxSize);
    return size > 0 ? m_device->peek(size) : QByteArray();
}

QByteArray CConnectionBase::Read(quint64 maxSize)
{
    if (!m_device || !m_device->isOpen())
        return QByteArray();
    const qint64 size = BoundedSize(maxSize);
    return size > 0 ? m_device->read(size) : QByteArray();
}

QByteArray CConnectionBase::ReadAll()
{
    if (!m_device || !m_device->isOpen())
        return QByteArray();
    return m_device->readAll();
}

qint64 CConnectionBase::Write(const QByteArray& data)
{
    if (!m_device)
        return -1;
    const qint64 written = m_device->isOpen() ? m_device->write(data) : -1;
    Flush();
    return written;
}

} // namespace kxlib

#include "moc_ConnectionBase.cpp"
