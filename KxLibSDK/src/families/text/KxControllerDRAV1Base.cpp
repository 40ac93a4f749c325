/*
 * Runs the shared text protocol with this controller's own traits and adds an address change over
 * the serial line. Reads and writes stay in CKxTextFamilyBase. The connection type picks the path:
 * serial opens a port for this one exchange, everything else takes the base's broadcast.
 */
#include "families/text/KxControllerDRAV1Base.h"

#include <memory>

#include "api/KxLibAPI.h"
#include "connection/SerialPort.h"

namespace kxlib {

namespace {

const CKxTextFamilyBase::FamilyTraits& Drav1Traits()
{
    static const CKxTextFamilyBase::FamilyTraits traits = {false, false,
                                                           family::DLT_WITHOUT_LIGHTHEAD_CODES};
    return traits;
}

constexpr double kSerialOpenTimeout = 0.5;
// The device echoes the request at once; whatever came after this pause is
// the whole answer.
constexpr double kSerialAnswerWait = 0.2;

} // namespace

CKxControllerDRAV1Base::CKxControllerDRAV1Base(CKxLibAPI* api, IConnection* connection)
    : CKxTextFamilyBase(api, connection, Drav1Traits())
{}

CKxControllerDRAV1Base::~CKxControllerDRAV1Base() = default;

bool CKxControllerDRAV1Base::ComChangeConnectionParams(QElapsedTimer* start, double maxWait)
{
    if (m_connectionType != CT_SERIAL)
        return ChangeAddressOverUdp(start, maxWait, false);
    // ChangeAddressOverUdp makes this base call itself, so only the serial path needs it here.
    CKxControllerBase::ComChangeConnectionParams(start, maxWait);
    return ChangeAddressOverSerial();
}

bool CKxControllerDRAV1Base::ChangeAddressOverSerial()
{
    QString request;
    if (!textproto::FormatAddressChangeRequest(GetSerialNumber(), m_newConnectionParams, request))
        return false;
    const std::string portName = GetConnectionParam(0);
    if (portName.empty())
        return false;

    const PortSettings settings = {BAUD_9600, DATA_BITS_8, PARITY_NONE, STOP_BITS_1, FLOW_NONE, 0,
                                   0};
    std::unique_ptr<CSerialPort> port(new CSerialPort(QString::fromStdString(portName), settings));
    if (!port->Connect(kSerialOpenTimeout) || !port->IsConnected())
        return false;

    port->Write(textproto::SerialAddressChangeRequest(request));
    CKxLibAPI::sleep(kSerialAnswerWait);
    const QByteArray answer = port->ReadAll();
    // The whole buffer must match: an echo still incomplete after the 0.2 s pause, or one with
    // extra bytes, counts as refused.
    const bool accepted = answer == textproto::SerialAddressChangeAnswer(request);

    port->Disconnect(kSerialOpenTimeout);
    // The port is released before the wait below, which only an accepted change has to sit
    // through.
    port.reset();
    if (accepted)
        CKxLibAPI::sleep(family::kAddressChangeRestartWait);
    return accepted;
}

} // namespace kxlib
