#ifndef KXLIB_KXCONTROLLERDRAVXBASE_H
#define KXLIB_KXCONTROLLERDRAVXBASE_H

#include <QByteArray>

#include <cstdint>

#include "families/binary/DRAVxImage.h"
#include "families/binary/DiscoveryRecord.h"
#include "model/KxControllerBase.h"

namespace kxlib {

// Family base of the controllers that speak the binary framed protocol.
// The raw image is a byte mirror of the device memory: reading parameters
// is a memory read of the parameter and status blocks, writing them a
// memory write of the parameter block.
class CKxControllerDRAVxBase : public CKxControllerBase
{
    Q_OBJECT
public:
    typedef CDRAVxImage RawControllerData;

    CKxControllerDRAVxBase(CKxLibAPI* api, IConnection* connection);

    void Init() override;
    bool ComChangeConnectionParams(QElapsedTimer* start, double maxWait) override;
    bool ComBeginTransaction(Transaction transaction, QElapsedTimer* start,
                             double maxWait) override;
    bool ComProcessTransaction(QElapsedTimer* start, double maxWait) override;
    bool ComWaitForTransaction(QElapsedTimer* start, double maxWait) override;
    bool ComSendSoftwareTrigger(int trigger, QElapsedTimer* start, double maxWait) override;
    void CheckParams() override;
    int GetAvailableRunningModes() const override;
    int GetAvailableTransactionTypes() const override;
    std::string GetControllerVendor() const override;

    // Power-on defaults of the values the image holds for its counts.
    void ResetData(RawControllerData& image) const;
    virtual void PhysFromRawParams(const RawControllerData& image);
    virtual void RawFromPhysParams(RawControllerData& image);

    // Device log records share the text families' table; this protocol has
    // no log channel, so nothing calls it.
    void ProcessLogMessage(int type, int code, int value1, int value2);

    const RawControllerData& DeviceImage() const { return m_deviceImage; }

    // Decodes a discovery answer payload (see DiscoveryRecord.h).
    static DISCOVERY_PARAMS ParseDiscovery(const QByteArray& payload, int maxSupplies,
                                           int maxTriggers, int maxChannels);
    // 4 bytes big-endian to a u32.
    static unsigned int ConvertToUINT32(const unsigned char* data);
    // 6 bytes big-endian to a 48-bit value.
    static unsigned long long ConvertToUINT64(const unsigned char* data);
    // u32 to 4 bytes big-endian.
    static void ReverseConvertFromUINT32(unsigned int value, unsigned char* out);
    // 64-bit value to 8 bytes big-endian.
    static void ReverseConvertFromUINT64(unsigned long long value, unsigned char* out);

    // Seconds to whole microseconds for the device, truncated (0.0000029 s is
    // 2 µs, so a time at an LED's limit is never sent above it) after a margin
    // far below one microsecond (0.000249 s is 249 µs, not 248); negative and
    // NaN give 0, values beyond the word give its maximum.
    static uint32_t MicrosecondsFromSeconds(double seconds);

protected:
    // Reads and handles the answers of the running transaction within the
    // call's budget; true when the transaction is complete.
    bool ReceiveAnswers(QElapsedTimer* start, double maxWait);
    void HandleAnswer(const QByteArray& message, bool& paramsThisCall);
    bool IsReadKind() const;
    void Send(const QByteArray& frame);

    RawControllerData m_deviceImage;
    RawControllerData m_shadowImage;
    uint32_t m_supplyCount = 1;
    uint32_t m_triggerCount = 1;
    uint32_t m_channelCount = 1;
    // Which answers of the running transaction have arrived.
    bool m_paramsReceived = false;
    bool m_statusReceived = false;
    bool m_complete = false;
};

} // namespace kxlib

#endif
