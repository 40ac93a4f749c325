// Reading one binary frame from a byte-stream connection.

#include "api/KxLibAPI.h"
#include "connection/IConnection.h"
#include "frame/CKxUtils.h"

namespace kxlib {

namespace {
// A single peek never takes more than one message's worth of bytes.
const int kPeekSize = 1024;
} // namespace

bool CKxLibAPI::ReadCmdFromIODevice(IConnection* connection, QByteArray& frame)
{
    if (!connection) {
        frame.clear();
        return false;
    }
    // Lets the connection take in what has already arrived, without blocking.
    if (connection->BytesAvailable() == 0)
        connection->WaitForReadyRead(0.0);
    if (connection->BytesAvailable() == 0) {
        frame.clear();
        return false;
    }

    frame.resize(static_cast<int>(KX_MAX_MESSAGE_LENGTH));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QByteArray peeked = connection->Peek(kPeekSize);
        // Every peek starts at the front of the pending input, so it is
        // parsed as a stream of its own.
        unsigned int decoded = 0;
        unsigned int left = static_cast<unsigned int>(peeked.size());
        RxFrameState state;
        if (BuildRxFrame(frame.data(), decoded, peeked.constData(), left, KX_MAX_MESSAGE_LENGTH,
                         state)) {
            // Consumes exactly the bytes up to and including the end byte.
            connection->Read(static_cast<quint64>(peeked.size()) - left);
            frame.resize(static_cast<int>(decoded) - 2);
            return true;
        }
        connection->WaitForReadyRead(0.02);
    }
    frame.clear();
    return false;
}

} // namespace kxlib
