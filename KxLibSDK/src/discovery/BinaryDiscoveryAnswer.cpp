/*
 * Builds the binary discovery request and turns an answer back into a parameter record. A datagram
 * is first unframed by MessageFromDatagram, and the message it yields then goes through
 * DecodeBinaryDiscoveryAnswer, which checks command, length, vendor and model before it parses.
 * The output arguments are written only on success.
 */
#include "discovery/BinaryDiscoveryAnswer.h"

#include "families/binary/KxControllerDRAVxBase.h"
#include "families/common/FamilyCommon.h"
#include "frame/CKxUtils.h"

namespace kxlib {

QByteArray BinaryDiscoveryRequest()
{
    char out[KX_MAX_FRAME_LENGTH];
    const int n = GenerateRequestCmd(CMD_DISCOVER, nullptr, 0, 0, nullptr, out);
    return QByteArray(out, n > 0 ? n : 0);
}

bool MessageFromDatagram(const QByteArray& datagram, QByteArray& message)
{
    char buffer[KX_MAX_MESSAGE_LENGTH];
    unsigned int length = 0;
    unsigned int left = unsigned(datagram.size());
    RxFrameState state;
    if (!BuildRxFrame(buffer, length, datagram.constData(), left, KX_MAX_MESSAGE_LENGTH, state))
        return false;
    // The last two bytes are the CRC, so a shorter result has no message to cut out.
    if (length < 2)
        return false;
    message = QByteArray(buffer, int(length - 2));
    return true;
}

bool DecodeBinaryDiscoveryAnswer(const QByteArray& message, DISCOVERY_PARAMS& record)
{
    if (message.size() < 5 || static_cast<unsigned char>(message.at(0)) != RSP_DISCOVER)
        return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(message.constData()) + 1;
    // Low byte first: 10 01 00 00 (hex) gives 0x110, that is 272 payload bytes.
    const quint32 announced =
        quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    const QByteArray payload = message.mid(5);
    if (quint32(payload.size()) != announced)
        return false;
    if (!payload.left(32).contains(family::kControllerVendor))
        return false;
    // The model sets the maxima the parser needs, so it must be known first.
    const dravx::ModelMaxima maxima = dravx::MaximaForModelField(payload);
    if (!maxima.known)
        return false;
    DISCOVERY_PARAMS parsed = CKxControllerDRAVxBase::ParseDiscovery(
        payload, maxima.supplies, maxima.triggers, maxima.channels);
    if (parsed.model.isEmpty())
        return false;
    record = parsed;
    return true;
}

bool IsBinaryFamilyModel(const QString& model)
{
    return model == QLatin1String("DRAV1") || model == QLatin1String("DRAV2")
           || model == QLatin1String("DRAV4") || model == QLatin1String("ZAFT-QEM");
}

QString MacText(unsigned long long mac)
{
    // Only the low 48 bits count, padded with zeros: 0x1A2B gives 000000001A2B.
    return QStringLiteral("%1").arg(mac & 0xFFFFFFFFFFFFULL, 12, 16, QLatin1Char('0')).toUpper();
}

} // namespace kxlib
