#ifndef KXLIB_KXDISCOVERY_H
#define KXLIB_KXDISCOVERY_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

#include "discovery/ComFindItem.h"
#include "discovery/DiscoveryModels.h"

namespace kxlib {

class CKxLibAPI;
class CUdpSocket;
struct TextControllerDetails;
struct DISCOVERY_PARAMS;

// One search for controllers on the serial ports and the network. It runs on
// the worker thread; its length is fixed by its rounds and sleeps.
class CKxDiscovery
{
public:
    static const quint16 kControlPort = 30313;
    static const int kMaxRangeAddresses = 16;

    explicit CKxDiscovery(CKxLibAPI* api);

    // True when a controller was added to the API object's list.
    bool PreInternalFind(int connectionType, const QString& models, unsigned int minIp,
                         unsigned int maxIp);

    // The number of addresses a range search probes.
    static int RangeAddressCount(unsigned int minIp, unsigned int maxIp);

private:
    struct Candidate
    {
        ComFindItem item;
        bool refused = false; // the device sent values that cannot be right
        // The probe put a serial-family device into its programming mode and
        // nothing has taken it out again yet.
        bool programming = false;
    };
    typedef std::vector<Candidate> CandidateList;

    bool InternalFind(int connectionType, const QString& models, unsigned int ip,
                      CandidateList candidates, CUdpSocket* socket);
    void TextPhase(int connectionType, const CDiscoveryModels& models, unsigned int ip,
                   CandidateList& candidates, CUdpSocket* socket);
    void HandleTextAnswer(const QByteArray& datagram, const QList<QHostAddress>& localAddresses,
                          const CDiscoveryModels& models, CandidateList& candidates);
    void SerialDetailPhase(const CDiscoveryModels& models, CandidateList& candidates);
    void HandleSerialDetailLine(const QString& line, const CDiscoveryModels& models,
                                Candidate& candidate);
    void BinaryPhase(int connectionType, unsigned int ip, CandidateList& candidates,
                     CUdpSocket* socket);
    void HandleBinaryNetworkAnswer(const DISCOVERY_PARAMS& record,
                                   const QList<QHostAddress>& localAddresses,
                                   CandidateList& candidates);
    void HandleBinarySerialAnswer(const DISCOVERY_PARAMS& record, Candidate& candidate);
    bool HandOver(CandidateList& candidates);
    // Takes a serial-family device out of the programming mode the probe
    // put it in ("PC\r", answered "P#0"); the answer does not matter.
    static void CloseProgrammingMode(Candidate& candidate);

    // Sends one round's requests: the datagram (when not empty) in a network
    // round, and the serial request to every unidentified port. True when
    // anything went out or a network round ran.
    bool SendRound(bool networkRound, const QByteArray& datagram, unsigned int ip,
                   CUdpSocket* socket, const QByteArray& serialRequest,
                   CandidateList& candidates) const;
    static bool AllIdentified(const CandidateList& candidates);
    // Reads the pending datagrams (at most a bounded number per call), each
    // with the local addresses of its interface; bufferSize 0 sizes the
    // buffer to the datagram.
    static void
    ReadDatagrams(CUdpSocket* socket, qint64 bufferSize,
                  const std::function<void(const QByteArray&, const QList<QHostAddress>&)>& handle);
    bool IsListedMac(const QString& macText) const;
    bool IsListedPort(const QString& portName) const;
    static bool HasCandidateAddress(const CandidateList& candidates, const QString& address);
    QHostAddress Destination(unsigned int ip) const;

    CKxLibAPI* m_api;
};

} // namespace kxlib

#endif
