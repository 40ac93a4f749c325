/*
 * Replaces a real port with two in-memory buffers: Feed() queues bytes that the read methods serve
 * from the front, and Write() stores each call as its own entry for Writes(). The connected flag
 * has no influence on either buffer. There is no locking, so one thread at a time may use it.
 */
#ifndef KXTEST_FAKECONNECTION_H
#define KXTEST_FAKECONNECTION_H

#include <QByteArray>
#include <QList>

#include "connection/IConnection.h"

namespace kxtest {

// An in-memory connection: records every write and serves scripted input.
class CFakeConnection : public kxlib::IConnection
{
public:
    bool Connect(double) override
    {
        m_connected = true;
        return true;
    }
    void Disconnect(double) override { m_connected = false; }
    bool IsConnected() const override { return m_connected; }
    qint64 BytesAvailable() const override { return m_input.size(); }
    // Returns at once whatever the timeout, so input has to be fed before the code under test asks
    // for it.
    bool WaitForReadyRead(double) override { return !m_input.isEmpty(); }
    bool WaitForBytesWritten(double) override { return false; }
    QByteArray Peek(quint64 maxSize) override { return m_input.left(int(maxSize)); }
    QByteArray Read(quint64 maxSize) override
    {
        // Asking for too much returns what is there: with "ABC" queued, Read(2) gives "AB" and the
        // next Read(2) gives "C".
        QByteArray out = m_input.left(int(maxSize));
        m_input.remove(0, out.size());
        return out;
    }
    QByteArray ReadAll() override
    {
        QByteArray out = m_input;
        m_input.clear();
        return out;
    }
    qint64 Write(const QByteArray& data) override
    {
        m_writes.append(data);
        return data.size();
    }
    void Flush() override {}

    void Feed(const QByteArray& data) { m_input.append(data); }
    const QList<QByteArray>& Writes() const { return m_writes; }
    void ClearWrites() { m_writes.clear(); }

private:
    bool m_connected = false;
    QByteArray m_input;
    QList<QByteArray> m_writes;
};

} // namespace kxtest

#endif
