// Text and byte exchanges on a byte-stream connection: reading one line, and
// sending a request and waiting for its answer. All of them poll in 20 ms
// steps so that they behave the same on serial lines and TCP.

#include <QElapsedTimer>
#include <QRegularExpression>

#include "api/KxLibAPI.h"
#include "connection/IConnection.h"

namespace kxlib {

namespace {

const quint64 kPeekSize = 1024;
const double kPollStep = 0.02;

// Received bytes as text, one character per byte. The explicit size keeps a
// NUL byte from cutting the text short, so indexes in the text are byte
// offsets on the connection.
QString BytesToText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

// Sends the request until the peeked input satisfies matches() or the tries
// are used up; at least one request goes out whatever tries says.
template <typename Matcher>
bool RequestAndWait(int tries, double maxWait, IConnection* connection, const QByteArray& request,
                    Matcher matches)
{
    if (!connection)
        return false;

    // Discard stale input from earlier exchanges. A network connection only
    // holds what it has taken in from the system; a zero wait takes in what
    // has already arrived, so an old answer cannot pass for the new one.
    connection->WaitForReadyRead(0.0);
    connection->ReadAll();

    bool found = false;
    int attempts = 0;
    do {
        QElapsedTimer start;
        start.start();
        connection->Write(request);
        ++attempts;
        do {
            connection->WaitForReadyRead(kPollStep);
            found = matches(connection->Peek(kPeekSize));
        } while (!found && CKxLibAPI::GetWaitTime(&start, maxWait) > 0.0);
    } while (!found && attempts < tries);
    return found;
}

} // namespace

bool CKxLibAPI::ReadCmdFromIODevice(IConnection* connection, QString& line,
                                    const QString& terminators)
{
    line.clear();
    if (!connection)
        return false;

    if (connection->BytesAvailable() == 0)
        connection->WaitForReadyRead(0.0);
    if (connection->BytesAvailable() == 0)
        return false;

    // The terminators form one character class; an empty or malformed set
    // simply never matches.
    const QRegularExpression terminator(QStringLiteral("[") + terminators + QStringLiteral("]"));

    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString pending = BytesToText(connection->Peek(kPeekSize));
        const int index = terminator.isValid() ? pending.indexOf(terminator) : -1;
        if (index >= 0) {
            line = BytesToText(connection->Read(quint64(index) + 1));
            return true;
        }
        connection->WaitForReadyRead(kPollStep);
    }
    return false;
}

bool CKxLibAPI::WaitForMsg(int tries, double maxWait, IConnection* connection,
                           const QString& request, const QString& expected)
{
    return RequestAndWait(tries, maxWait, connection, request.toLatin1(),
                          [&expected](const QByteArray& pending) {
                              return BytesToText(pending).contains(expected, Qt::CaseSensitive);
                          });
}

bool CKxLibAPI::WaitForMsg(int tries, double maxWait, IConnection* connection,
                           const QByteArray& request, const QByteArray& expected)
{
    return RequestAndWait(tries, maxWait, connection, request,
                          [&expected](const QByteArray& pending) { return pending == expected; });
}

} // namespace kxlib
