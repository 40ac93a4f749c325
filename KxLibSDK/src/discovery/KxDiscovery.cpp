/*
 * Searches serial ports and the network for controllers and adds the ones it can create to the
 * API's controller list. PreInternalFind opens the ports and the UDP socket and runs InternalFind
 * once, or once per address of a range. There a text phase comes first, then the serial details,
 * then a binary phase, all working on one candidate list. A candidate's family marks it as
 * identified, so it is no longer probed, and its finished flag ends the work on it. HandOver comes
 * last and decides for each candidate whether its controller is kept or destroyed.
 */
#include "discovery/KxDiscovery.h"

#include <QStringList>

#include "api/KxLibAPI.h"
#include "api/TcpSocket.h"
#include "connection/SerialPort.h"
#include "discovery/BinaryDiscoveryAnswer.h"
#include "discovery/TextDiscoveryAnswer.h"
#include "families/binary/KxControllerDRAVx.h"
#include "families/common/FamilyCommon.h"
#include "families/serial/KxControllerKXxBase.h"
#include "families/text/KxTextModels.h"
#include "frame/CKxUtils.h"
#include "model/KxControllerBase.h"
#include "udp/UdpSocket.h"

namespace kxlib {

namespace {

// A full phase has 5 rounds of 10 polls, each after a sleep of 0.02: 0.2 of sleep per round and
// 1.0 in total. Requests over the network go out in the first 3 rounds only.
const int kRounds = 5;
const int kNetworkRounds = 3;
const int kPollsPerRound = 10;
const double kPollSleep = 0.02;
const double kPauseBeforeDetails = 0.05;
const int kDetailRounds = 3;
const int kDetailPolls = 50;
const double kSerialOpenTimeout = 0.5;
const double kSerialReleaseTimeout = 1.0;
// The closing exchanges on a serial port: tries, and time per try.
const int kCloseTries = 10;
const double kCloseTryTime = 0.1;
// A peer that floods a port or the socket must not keep a poll going.
const int kMaxReadsPerPoll = 256;

PortSettings DiscoverySerialSettings()
{
    PortSettings s;
    s.baudRate = BAUD_9600;
    s.dataBits = DATA_BITS_8;
    s.parityMode = PARITY_NONE;
    s.stopBits = STOP_BITS_1;
    s.flowControl = FLOW_NONE;
    s.timeoutSeconds = 0;
    s.timeoutMilliseconds = 0;
    return s;
}

QString Dotted(quint32 address)
{
    return QHostAddress(address).toString();
}

} // namespace

CKxDiscovery::CKxDiscovery(CKxLibAPI* api) : m_api(api) {}

// Two bounds of 0 give 0, which the caller takes as a search without a range. 100 and 104 give 5;
// 100 with an upper bound of 0, or one not above 100, gives 1. The sum is made in 64 bits because
// 0 to 0xFFFFFFFF would wrap to 0 in 32 bits, and the cap is applied before the result is narrowed
// to int.
int CKxDiscovery::RangeAddressCount(unsigned int minIp, unsigned int maxIp)
{
    long long count = minIp != 0 ? 1 : 0;
    if (maxIp != 0 && maxIp > minIp)
        count = (long long)maxIp - minIp + 1;
    return count > kMaxRangeAddresses ? kMaxRangeAddresses : int(count);
}

bool CKxDiscovery::PreInternalFind(int connectionType, const QString& models, unsigned int minIp,
                                   unsigned int maxIp)
{
    const int addressCount = RangeAddressCount(minIp, maxIp);

    CandidateList ports;
    if ((connectionType & CT_SERIAL) && addressCount == 0) {
        const PortSettings settings = DiscoverySerialSettings();
        for (const QString& name : CSerialPort::GetAllPortNames()) {
            CSerialPort* port = new CSerialPort(name, settings);
            port->Connect(kSerialOpenTimeout);
            if (!port->IsConnected()) {
                delete port;
                continue;
            }
            // Bytes that arrived before the search must not be taken for an answer to the probe.
            port->ReadAll();
            Candidate c;
            c.item.connection = port;
            c.item.address = name;
            ports.push_back(c);
        }
    }

    // The socket exists even for a serial search, so that later code needs no null check. It then
    // stays unbound, and ReadDatagrams returns at once because it reads only in the bound state.
    CUdpSocket* socket = new CUdpSocket();
    if (connectionType & CT_NETWORK_MASK)
        socket->bind(0, QUdpSocket::ShareAddress);

    bool added = false;
    if (addressCount == 0) {
        added = InternalFind(connectionType, models, 0, ports, socket);
    } else {
        // InternalFind stands on the left of the ||, so it runs for each address even after an
        // earlier one has added a controller.
        for (int i = 0; i < addressCount; ++i)
            added =
                InternalFind(connectionType, models, minIp + unsigned(i), CandidateList(), socket)
                || added;
    }
    delete socket;
    return added;
}

// The list is taken by value, but the copies point to the same connections as the caller's list.
// HandOver passes on or deletes them, so the caller must not use its own list again after this
// call.
bool CKxDiscovery::InternalFind(int connectionType, const QString& modelList, unsigned int ip,
                                CandidateList candidates, CUdpSocket* socket)
{
    const CDiscoveryModels models(modelList,
                                  QString::fromStdString(m_api->GetSupportedControllers()));

    if (models.TextPhase())
        TextPhase(connectionType, models, ip, candidates, socket);
    // Late replies to the probes are given time to arrive and are then thrown away, so that the
    // detail phase does not read them as details. Network candidates already have a controller and
    // are passed over.
    CKxLibAPI::sleep(kPauseBeforeDetails);
    for (Candidate& c : candidates)
        if (!c.item.family.isEmpty() && c.item.connection && !c.item.controller)
            c.item.connection->ReadAll();

    if ((models.SerialTextSet() || models.Dravx()) && (connectionType & CT_SERIAL))
        SerialDetailPhase(models, candidates);

    if (models.BinarySet())
        BinaryPhase(connectionType, ip, candidates, socket);

    return HandOver(candidates);
}

QHostAddress CKxDiscovery::Destination(unsigned int ip) const
{
    if (ip == 0)
        return QHostAddress(QHostAddress::Broadcast);
    return QHostAddress(QString::fromStdString(m_api->IPAddressToString(ip)));
}

bool CKxDiscovery::HasCandidateAddress(const CandidateList& candidates, const QString& address)
{
    for (const Candidate& c : candidates)
        if (c.item.address == address)
            return true;
    return false;
}

bool CKxDiscovery::IsListedMac(const QString& macText) const
{
    for (IKxController* controller : m_api->GetAllControllers()) {
        // Colons are removed so that the listed address has the plain form of the MAC text; the
        // comparison itself depends on letter case.
        QString unique = QString::fromStdString(controller->GetUniqueAddress());
        unique.remove(QLatin1Char(':'));
        if (unique == macText)
            return true;
    }
    return false;
}

// For text controllers the first connection parameter is the port name on a serial line and the IP
// address on the network, so only the former can match.
bool CKxDiscovery::IsListedPort(const QString& portName) const
{
    const std::string name = portName.toStdString();
    for (IKxController* controller : m_api->GetAllControllers())
        if (controller->GetConnectionParam(0) == name)
            return true;
    return false;
}

// Probes whatever is still unidentified and tells the caller whether polling makes sense. False
// means a round without network in which no port is left without a family, and the phases end on
// it.
bool CKxDiscovery::SendRound(bool networkRound, const QByteArray& datagram, unsigned int ip,
                             CUdpSocket* socket, const QByteArray& serialRequest,
                             CandidateList& candidates) const
{
    // A network round counts as sent even when no datagram is due, so that
    // the polls for answers still run.
    bool sent = networkRound;
    if (networkRound && !datagram.isEmpty())
        socket->WriteDatagram(datagram, Destination(ip), family::kConfigurationPort);
    for (Candidate& c : candidates) {
        if (c.item.family.isEmpty() && c.item.connection) {
            c.item.connection->Write(serialRequest);
            sent = true;
        }
    }
    return sent;
}

bool CKxDiscovery::AllIdentified(const CandidateList& candidates)
{
    for (const Candidate& c : candidates)
        if (c.item.family.isEmpty())
            return false;
    return true;
}

// With bufferSize 0 the buffer takes the size of the waiting datagram; otherwise the size is fixed
// and no more than that is read. The handler gets the received bytes and the local addresses that
// came with them.
void CKxDiscovery::ReadDatagrams(
    CUdpSocket* socket, qint64 bufferSize,
    const std::function<void(const QByteArray&, const QList<QHostAddress>&)>& handle)
{
    for (int n = 0; n < kMaxReadsPerPoll && socket->state() == QAbstractSocket::BoundState
                    && socket->hasPendingDatagrams();
         ++n) {
        const qint64 size = bufferSize > 0 ? bufferSize : socket->pendingDatagramSize();
        if (size <= 0)
            break;
        QByteArray datagram(int(size), '\0');
        QList<QHostAddress> local;
        const qint64 read =
            socket->readDatagramAndInterface(datagram.data(), size, nullptr, &local, nullptr);
        // A failed read still counts towards the limit, so repeated failures cannot hold the poll.
        if (read <= 0)
            continue;
        datagram.truncate(int(read));
        handle(datagram, local);
    }
}

void CKxDiscovery::TextPhase(int connectionType, const CDiscoveryModels& models, unsigned int ip,
                             CandidateList& candidates, CUdpSocket* socket)
{
    const bool network = (connectionType & CT_NETWORK_MASK) != 0;
    int networkRounds = kNetworkRounds;
    for (int round = 0; round < kRounds; ++round) {
        const QByteArray datagram =
            models.NetworkTextSet() ? QByteArray(family::kControllerVendor) + "#D" : QByteArray();
        // The counter drops only in a network search: 3, 2 and 1 let rounds 0 to 2 send, and 0
        // makes rounds 3 and 4 serial only. If no port is left unidentified by then, SendRound
        // returns false and the phase ends early.
        if (!SendRound(network && networkRounds-- > 0, datagram, ip, socket, QByteArray("*\r"),
                       candidates))
            return;

        for (int poll = 0; poll < kPollsPerRound; ++poll) {
            CKxLibAPI::sleep(kPollSleep);
            if (models.NetworkTextSet())
                ReadDatagrams(socket, 0,
                              [&](const QByteArray& datagram, const QList<QHostAddress>& local) {
                                  HandleTextAnswer(datagram, local, models, candidates);
                              });
            for (Candidate& c : candidates) {
                if (!c.item.family.isEmpty() || c.item.controller || !c.item.connection)
                    continue;
                QString line;
                // Reading goes on after a match, so when several lines match in one poll the last
                // one sets the family. Within one line H#1 wins over P#1, because its continue
                // skips the last test.
                for (int n = 0; n < kMaxReadsPerPoll
                                && CKxLibAPI::ReadCmdFromIODevice(c.item.connection, line, "\r\n");
                     ++n) {
                    // A serial-family device enters its programming mode on
                    // the probe, whether or not its models were asked for.
                    if (line.contains(QLatin1String("P#1")))
                        c.programming = true;
                    if (models.SerialTextSet() && line.contains(QLatin1String("*#1")))
                        c.item.family = "PELKx";
                    if (models.Dravx() && line.contains(QLatin1String("H#1"))) {
                        c.item.family = "DRAVx";
                        continue;
                    }
                    if (models.SerialTextSet() && line.contains(QLatin1String("P#1")))
                        c.item.family = "KXx";
                }
            }
            // A network search does not stop here, since further devices may still answer.
            if (!network && AllIdentified(candidates))
                return;
        }
    }
}

void CKxDiscovery::HandleTextAnswer(const QByteArray& datagram,
                                    const QList<QHostAddress>& localAddresses,
                                    const CDiscoveryModels& models, CandidateList& candidates)
{
    TextControllerDetails d;
    if (!ParseTextDiscoveryDatagram(datagram, d))
        return;
    // The request is sent in several rounds, so the same device may answer more than once; its MAC
    // text keeps it to one candidate.
    if (HasCandidateAddress(candidates, d.macText) || localAddresses.isEmpty())
        return;
    const bool accepted = (d.model == QLatin1String("PELKX") && models.IsRequested("PELKX"))
                          || (d.model == QLatin1String("PELK4") && models.IsRequested("PELK4"))
                          || (d.model == QLatin1String("DRAVX") && models.IsRequested("DRAVX"));
    // An unaccepted, listed or malformed answer is dropped before anything is allocated, so these
    // exits have nothing to free.
    if (!accepted || IsListedMac(d.macText) || d.malformed)
        return;

    // No link is opened here: the socket only stores address and port until Connect is called. The
    // controller takes it over and later deletes it with itself.
    CTcpSocket* connection = new CTcpSocket(QHostAddress(d.ipAddress), kControlPort);
    CKxControllerBase* controller = nullptr;
    if (d.model == QLatin1String("PELK4")) {
        controller = new CKxControllerPELK4(m_api, connection);
    } else {
        if (d.model == QLatin1String("PELKX"))
            controller = new CKxControllerPELKX(m_api, connection);
        else
            controller = new CKxControllerDRAV1(m_api, connection);
        controller->SetModelType(d.modelType.toStdString());
        controller->SetTrgChVolCounts(d.channels, d.supplies, d.triggers);
        controller->SetControllerLimits(d.continuousMaxCurrent, d.pulseMaxCurrent, d.minVoltage,
                                        d.maxVoltage);
    }
    controller->SetUniqueAddress(m_api->MACAddressToString(d.macValue));
    controller->SetSerialNumber(d.macText.toStdString());
    for (const QHostAddress& local : localAddresses)
        controller->SetSocketAddress(local);
    controller->SetConnectionParams(CT_ETHERNET, {Dotted(d.ipAddress).toStdString(),
                                                  Dotted(d.ipMask).toStdString(),
                                                  d.dhcp ? "DHCP" : "PERSISTENT"});
    controller->SetVersion(d.firmwareVersion.toStdString(), d.hardwareVersion.toStdString());
    controller->SetUserDefinedName(d.userDefinedName.trimmed().toStdString());
    if (!d.idCheckMode.isEmpty())
        controller->AddStatusItem("ID Check Mode", d.idCheckMode.toStdString());
    controller->Init();

    Candidate c;
    c.item.connection = connection;
    c.item.address = d.macText;
    c.item.family = "KXe";
    c.item.controller = controller;
    // One datagram carries all details, so the candidate is complete at once. Its family and
    // finished flag keep the serial probes and the detail phase away from its TCP connection.
    c.item.finished = true;
    candidates.push_back(c);
}

// Each round asks again only the ports whose details are still incomplete, and the phase ends as
// soon as none is left. A port that has not finished after 3 rounds stays unfinished, so HandOver
// releases it without adding a controller.
void CKxDiscovery::SerialDetailPhase(const CDiscoveryModels& models, CandidateList& candidates)
{
    for (int round = 0; round < kDetailRounds; ++round) {
        bool written = false;
        for (Candidate& c : candidates) {
            if (c.item.finished || !c.item.connection)
                continue;
            if (c.item.family == QLatin1String("PELKx")
                || c.item.family == QLatin1String("DRAVx")) {
                c.item.connection->Write(QByteArray("RV\r"));
                written = true;
            } else if (c.item.family == QLatin1String("KXx")) {
                c.item.connection->Write(QByteArray("T\r"));
                written = true;
            }
        }
        if (!written)
            return;

        for (int poll = 0; poll < kDetailPolls; ++poll) {
            CKxLibAPI::sleep(kPollSleep);
            bool open = false;
            for (Candidate& c : candidates) {
                if (c.item.family.isEmpty() || c.item.finished)
                    continue;
                QString line;
                // The finished test comes before the read because HandleSerialDetailLine closes
                // the port when it finishes, and nothing may be read from it afterwards.
                for (int n = 0; n < kMaxReadsPerPoll && !c.item.finished
                                && CKxLibAPI::ReadCmdFromIODevice(c.item.connection, line, "\r\n");
                     ++n)
                    HandleSerialDetailLine(line.simplified(), models, c);
                open = open || !c.item.finished;
            }
            if (!open)
                break;
        }
    }
}

// Handles one line in two ways. A KXx port needs a single line that names its model. On the other
// ports VV creates the controller, further records fill it in, and V! completes it.
void CKxDiscovery::HandleSerialDetailLine(const QString& line, const CDiscoveryModels& models,
                                          Candidate& c)
{
    IConnection* port = c.item.connection;
    if (c.item.family == QLatin1String("KXx")) {
        const bool kx1 = models.IsRequested("KX1") && line.contains(QLatin1String("Y#KX1"));
        const bool kx6 = !kx1 && models.IsRequested("KX6") && line.contains(QLatin1String("Y#KX6"));
        if (!kx1 && !kx6)
            return;
        // The probe put the device into its programming mode: take it out
        // again whether or not a controller is made.
        CloseProgrammingMode(c);
        port->Disconnect(kSerialReleaseTimeout);
        // Set before the check for a listed port, so that the port is not asked again even when it
        // gets no controller; HandOver then deletes the connection.
        c.item.finished = true;
        // A controller already listed on this port (and maybe connected
        // through it) is not created a second time.
        if (IsListedPort(c.item.address))
            return;
        CKxControllerBase* controller = nullptr;
        if (kx1)
            controller = new CKxControllerKX1(m_api, port);
        else
            controller = new CKxControllerKX6(m_api, port);
        controller->Init();
        controller->SetConnectionParams(CT_SERIAL, {c.item.address.toStdString()});
        c.item.controller = controller;
        return;
    }

    const QStringList f = line.split(QLatin1Char('#'));
    const QString tag = f.value(0);
    CKxControllerBase* controller = c.item.controller;
    // The record holds tag, vendor, model and two versions: VV#vendor#PELKX#A#B has 5 fields and
    // gives SetVersion B first and A second. A repeat of the request can bring the record again,
    // and the test for an existing controller keeps it from creating a second one.
    if (tag == QLatin1String("VV") && f.size() >= 5) {
        const QString model = f.at(2);
        if ((models.IsRequested("PELKX") || models.IsRequested("DRAVX"))
            && f.at(1) == QLatin1String(family::kControllerVendor) && !controller
            && !IsListedPort(c.item.address)) {
            if (model == QLatin1String("PELKX"))
                controller = new CKxControllerPELKX(m_api, port);
            else if (model == QLatin1String("DRAVX"))
                controller = new CKxControllerDRAV1(m_api, port);
            else if (model == QLatin1String("PELK4"))
                controller = new CKxControllerPELK4(m_api, port);
            if (controller) {
                controller->SetConnectionParams(CT_SERIAL, {c.item.address.toStdString()});
                controller->SetVersion(f.at(4).toStdString(), f.at(3).toStdString());
                c.item.controller = controller;
            }
        }
        return;
    }
    // The other records only have meaning after VV has created a controller. Without one even V!
    // is ignored.
    if (!controller)
        return;

    TextControllerDetails d;
    const QString used = d.ApplyRecord(f);
    if (used == QLatin1String("VI")) {
        controller->SetUniqueAddress(m_api->MACAddressToString(d.macValue));
        controller->SetSerialNumber(f.at(1).toStdString());
        controller->AddStatusItem("IP Address", Dotted(d.ipAddress).toStdString());
        controller->AddStatusItem("IP Mask", Dotted(d.ipMask).toStdString());
        controller->AddStatusItem("DHCP", d.dhcp ? "Yes" : "No");
    } else if (used == QLatin1String("VN")) {
        controller->SetUserDefinedName(d.userDefinedName.trimmed().toStdString());
    } else if (used == QLatin1String("VA")) {
        if (!d.idCheckMode.isEmpty())
            controller->AddStatusItem("ID Check Mode", d.idCheckMode.toStdString());
    } else if (used == QLatin1String("VT")) {
        if (d.malformed) {
            // Refusal is permanent: a correct record in a later round does not clear it, and
            // HandOver destroys the controller even if V! still marks it finished.
            c.refused = true;
            return;
        }
        controller->SetModelType(d.modelType.toStdString());
        controller->SetTrgChVolCounts(d.channels, d.supplies, d.triggers);
    } else if (used == QLatin1String("VL")) {
        if (d.malformed) {
            c.refused = true;
            return;
        }
        controller->SetControllerLimits(d.continuousMaxCurrent, d.pulseMaxCurrent, d.minVoltage,
                                        d.maxVoltage);
    } else if (tag == QLatin1String("V!")) {
        // Init runs at the closing record, when the records before it have been applied.
        controller->Init();
        // This exchange needs the open port, so it comes before Disconnect. Its result is not
        // checked, and the port is released either way.
        CKxLibAPI::WaitForMsg(kCloseTries, kCloseTryTime, port, QString("-"), QString("-"));
        port->Disconnect(kSerialReleaseTimeout);
        c.item.finished = true;
    }
}

void CKxDiscovery::BinaryPhase(int connectionType, unsigned int ip, CandidateList& candidates,
                               CUdpSocket* socket)
{
    const QByteArray request = BinaryDiscoveryRequest();
    const bool network = (connectionType & CT_NETWORK_MASK) != 0;
    int networkRounds = kNetworkRounds;
    for (int round = 0; round < kRounds; ++round) {
        // The same framed bytes serve as datagram and as serial request. Ports that the text phase
        // identified have a family and are skipped, so the binary request is not written to them.
        if (!SendRound(network && networkRounds-- > 0, request, ip, socket, request, candidates))
            return;

        for (int poll = 0; poll < kPollsPerRound; ++poll) {
            CKxLibAPI::sleep(kPollSleep);
            // Answers longer than the buffer cannot be accepted.
            ReadDatagrams(socket, KX_MAX_MESSAGE_LENGTH,
                          [&](const QByteArray& datagram, const QList<QHostAddress>& local) {
                              QByteArray message;
                              DISCOVERY_PARAMS record;
                              if (MessageFromDatagram(datagram, message)
                                  && DecodeBinaryDiscoveryAnswer(message, record))
                                  HandleBinaryNetworkAnswer(record, local, candidates);
                          });
            for (Candidate& c : candidates) {
                if (!c.item.family.isEmpty() || c.item.controller || !c.item.connection)
                    continue;
                QByteArray message;
                // Reading stops at the first accepted answer, because the handler then sets the
                // family and may close the port.
                for (int n = 0; n < kMaxReadsPerPoll && c.item.family.isEmpty()
                                && CKxLibAPI::ReadCmdFromIODevice(c.item.connection, message);
                     ++n) {
                    DISCOVERY_PARAMS record;
                    if (DecodeBinaryDiscoveryAnswer(message, record))
                        HandleBinarySerialAnswer(record, c);
                }
            }
            if (!network && AllIdentified(candidates))
                return;
        }
    }
}

void CKxDiscovery::HandleBinaryNetworkAnswer(const DISCOVERY_PARAMS& record,
                                             const QList<QHostAddress>& localAddresses,
                                             CandidateList& candidates)
{
    const QString mac = MacText(record.macAddress);
    if (HasCandidateAddress(candidates, mac) || localAddresses.isEmpty()
        || !IsBinaryFamilyModel(record.model) || IsListedMac(mac))
        return;
    CTcpSocket* connection = new CTcpSocket(QHostAddress(record.ipAddress), kControlPort);
    Candidate c;
    c.item.connection = connection;
    c.item.address = mac;
    c.item.family = record.model;
    CKxControllerBase* controller = new CKxControllerDRAVx(
        m_api, connection, record.supplyCount, record.channelCount, record.triggerCount);
    c.item.controller = controller;
    for (const QHostAddress& local : localAddresses)
        controller->SetSocketAddress(local);
    m_api->SetControllerParams(c.item, record, CT_ETHERNET);
    c.item.finished = true;
    candidates.push_back(c);
}

void CKxDiscovery::HandleBinarySerialAnswer(const DISCOVERY_PARAMS& record, Candidate& c)
{
    // The family is set before the checks, so a port with an unusable or listed device counts as
    // identified and is not asked again. Without a controller, HandOver deletes its connection.
    c.item.family = record.model;
    if (!IsBinaryFamilyModel(record.model) || IsListedPort(c.item.address))
        return;
    c.item.controller = new CKxControllerDRAVx(m_api, c.item.connection, record.supplyCount,
                                               record.channelCount, record.triggerCount);
    m_api->SetControllerParams(c.item, record, CT_SERIAL);
    // The port is only closed; the controller keeps the connection object.
    c.item.connection->Disconnect(kSerialReleaseTimeout);
    c.item.finished = true;
}

void CKxDiscovery::CloseProgrammingMode(Candidate& c)
{
    if (!c.programming || !c.item.connection)
        return;
    CKxLibAPI::WaitForMsg(kCloseTries, kCloseTryTime, c.item.connection, QString("PC\r"),
                          QString("P#0"));
    // Cleared whether or not the device confirmed, so a later call from HandOver does not repeat
    // the exchange.
    c.programming = false;
}

bool CKxDiscovery::HandOver(CandidateList& candidates)
{
    bool added = false;
    for (Candidate& c : candidates) {
        // A controller is handed over only when its details were complete
        // and sane; the others are destroyed with their connection.
        if (c.item.controller && c.item.finished && !c.refused) {
            m_api->Controllers().push_back(c.item.controller);
            c.item.controller->ComSetState(CKxControllerBase::CS_IDLE);
            added = true;
        } else if (c.item.controller) {
            delete c.item.controller; // owns its connection
        } else {
            // A device whose model was not asked for, on a port that is
            // released (maybe one a listed controller holds open), must not
            // be left in the programming mode the probe put it in.
            CloseProgrammingMode(c);
            delete c.item.connection;
        }
        // The objects now belong to the API or are gone, so the candidate must not point to them
        // any longer.
        c.item.controller = nullptr;
        c.item.connection = nullptr;
    }
    return added;
}

} // namespace kxlib
