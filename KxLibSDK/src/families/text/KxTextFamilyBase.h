#ifndef KXLIB_KXTEXTFAMILYBASE_H
#define KXLIB_KXTEXTFAMILYBASE_H

#include <QElapsedTimer>
#include <QString>

#include <set>
#include <string>
#include <tuple>

#include "families/common/FamilyCommon.h"
#include "families/text/TextProtocol.h"
#include "model/KxControllerBase.h"

namespace kxlib {

// The engine of the text protocol: CR-terminated '#' lines inside a command
// bracket ("+" ... "-"), over a TCP connection or a serial line. The two text
// family bases derive from it and differ only in a few constants (whether the
// lighthead is read from the device, how "LA" is stored, the device log
// table) and in their network address change.
class CKxTextFamilyBase : public CKxControllerBase
{
public:
    using RawTriggerData = textproto::RawTriggerData;
    using RawChannelData = textproto::RawChannelData;
    using RawSupplyData = textproto::RawSupplyData;
    using RawControllerData = textproto::RawControllerData;

    // What sets the two text family bases apart.
    struct FamilyTraits
    {
        bool lightheadAutoDetectable;
        bool markAnalogIdValid;
        family::DeviceLogTable logTable;
    };

    ~CKxTextFamilyBase() override;

    void Init() override;
    bool ComBeginTransaction(Transaction transaction, QElapsedTimer* start,
                             double maxWait) override;
    bool ComProcessTransaction(QElapsedTimer* start, double maxWait) override;
    bool ComProcessIdle(QElapsedTimer* start, double maxWait) override;
    bool ComWaitForTransaction(QElapsedTimer* start, double maxWait) override;
    bool ComSendSoftwareTrigger(int trigger, QElapsedTimer* start, double maxWait) override;
    void CheckParams() override;
    int GetAvailableTransactionTypes() const override;

    virtual void ProcessLogMessage(int type, int code, int value1, int value2);
    int GetAvailableRunningModes() const override;
    std::string GetControllerVendor() const override;
    virtual void PhysFromRawParams(const RawControllerData& raw);
    virtual void RawFromPhysParams(RawControllerData& raw);

    void ResetData(RawControllerData& raw) const;

    // Read access for diagnostics and tests.
    const RawControllerData& GetDeviceImage() const { return m_deviceImage; }

protected:
    CKxTextFamilyBase(CKxLibAPI* api, IConnection* connection, const FamilyTraits& traits);

    // Sends the address change as a UDP broadcast; false when no answer came.
    // tooFewResult is what an incomplete parameter list returns.
    bool ChangeAddressOverUdp(QElapsedTimer* start, double maxWait, bool tooFewResult);

    RawControllerData m_deviceImage;
    RawControllerData m_shadowImage;

private:
    // The answer of the running read; it becomes m_deviceImage only when the
    // read completes.
    RawControllerData m_readImage;
    // Lines of the answer that arrived (tag group, tag item, element index).
    std::set<std::tuple<char, char, int>> m_readArrived;
    // A line of the answer did not parse.
    bool m_readDamaged = false;
    // The read-all asked for the lighthead ("RL") and now waits for "L!".
    bool m_readLightheadPart = false;
    // The read ended on its end line with a damaged answer: nothing of it is
    // converted, and the wait reports the failure.
    bool m_readFailed = false;
    // The end line ("A", "L", "N", "P", "S" or "T" of "X!") that the device
    // still owes for an exchange whose requests went out but that did not
    // complete; kUnknownEnd after a raw send, whose answer has no known end.
    static constexpr char kNothingOwed = 0;
    static constexpr char kUnknownEnd = '?';
    char m_owedEnd = kNothingOwed;

    // Starts the read's answer from the last completed exchange (from power-on
    // defaults for a read-all).
    void BeginReadImage(int transaction);
    // Starts collecting the running read's answer anew.
    void RestartRead();
    static bool IsReadKind(int transaction);
    // Runs the line reader; true when the transaction is complete and the
    // bracket was closed.
    bool ReadLoop(QElapsedTimer* start, double maxWait, bool writeKind);
    // Takes one line of a read's answer; true when the read is over.
    bool TakeReadLine(const QString& line);
    // The tag groups whose lines the running read takes.
    const char* ReadGroups() const;
    // Whether every line the answer must carry for the given groups arrived.
    bool RequiredLinesArrived(const char* groups) const;
    void CloseBracket(int tries);
    // The end line that completes the running read.
    char OwnEnd() const;
    // Drops what an exchange that did not complete has still coming.
    void DrainLeftOver(QElapsedTimer* start, double maxWait);
    // The trigger-active states of the write that the device just confirmed
    // ("N!") become the device image's.
    void ConfirmTriggerActive();
    bool LightheadChanged() const;
    void ApplyLighthead(const RawControllerData& raw);
    void ApplyAnalogId(const RawControllerData& raw);
    void SizeImage(RawControllerData& raw) const;

    FamilyTraits m_traits;
};

} // namespace kxlib

#endif
