#ifndef KXLIB_KXCONTROLLERKXXBASE_H
#define KXLIB_KXCONTROLLERKXXBASE_H

#include "families/serial/KXxDumpParser.h"
#include "model/KxControllerBase.h"

namespace kxlib {

// The per-model constants of a serial-family controller: its output count
// and the calibration between device steps and physical units.
struct KXxModelConstants
{
    const char* model;
    int channels;
    double channelGain;       // mA per raw current step
    double channelOffset;     // mA added to gain x step
    double highRangeFactor;   // multiplier of the high current range
    double rangeThresholdRaw; // step whose low-range current is the switch point
    double continuousMaxRaw;  // highest step in continuous mode (high range)
    double pulseMaxRaw;       // highest step in the pulse modes (high range)
    double inputVoltageGain;
    double inputVoltageOffset;
    double supplyMeasureGain;
    double supplyMeasureOffset;
};

// Family base of the serial-only controllers. Values travel as raw device
// steps inside a programming bracket ("*" ... "PC\r"); the model classes set
// the calibration that converts them.
class CKxControllerKXxBase : public CKxControllerBase
{
    Q_OBJECT
public:
    typedef KXxRawData RawControllerData;

    CKxControllerKXxBase(CKxLibAPI* api, IConnection* connection);

    void Init() override;
    bool ComBeginTransaction(Transaction transaction, QElapsedTimer* start,
                             double maxWait) override;
    bool ComProcessTransaction(QElapsedTimer* start, double maxWait) override;
    bool ComWaitForTransaction(QElapsedTimer* start, double maxWait) override;
    bool ComSendSoftwareTrigger(int trigger, QElapsedTimer* start, double maxWait) override;
    void CheckParams() override;
    int GetAvailableRunningModes() const override;
    std::string GetControllerVendor() const override;

    virtual void PhysFromRawParams(const RawControllerData& image);
    virtual void RawFromPhysParams(RawControllerData& image);

    void ResetData(RawControllerData& image) const;
    // mA of a raw step; range 0 is the low range, 1 the high one.
    void ChRawToPhys(double step, double range, double& current) const;
    // Raw step (not rounded) and range of a current in mA.
    void ChPhysToRaw(double current, double& step, double& range) const;

    const RawControllerData& DeviceImage() const { return m_deviceImage; }

protected:
    // Model string, counts (n current outputs, one supply, one trigger
    // input) and calibration of a model class.
    void ApplyModel(const KXxModelConstants& constants);
    // The current limit of a raw step in the high range, in whole mA as A.
    double HighRangeLimit(double rawStep) const;
    bool ReadDump(QElapsedTimer* start, double maxWait);
    // Starts the dump's image over from the defaults, with no line received.
    void BeginCollecting();
    bool WriteAllValues();

    RawControllerData m_deviceImage;
    RawControllerData m_shadowImage;
    // The dump of the running read; it becomes m_deviceImage only when the
    // read completes with every value intact.
    RawControllerData m_readImage;
    CKXxDumpProgress m_dumpProgress;
    double m_channelGain = 1.0;
    double m_channelOffset = 0.0;
    double m_highRangeFactor = 1.0;
    double m_rangeThresholdRaw = 0.0;
    double m_continuousMaxRaw = 0.0;
    double m_pulseMaxRaw = 0.0;
    double m_inputVoltageGain = 0.0;
    double m_inputVoltageOffset = 0.0;
    double m_supplyMeasureGain = 0.0;
    double m_supplyMeasureOffset = 0.0;
    double m_supplyRawOffset = 50.0;
    double m_supplyMinVoltage = 24.0;
    double m_supplyMaxVoltage = 200.0;
    bool m_dumpComplete = false;
    // The dump ended and its bracket closed, but a line of it could not be
    // read: the read fails and converts nothing.
    bool m_dumpFailed = false;
};

class CKxControllerKX1 : public CKxControllerKXxBase
{
    Q_OBJECT
public:
    CKxControllerKX1(CKxLibAPI* api, IConnection* connection);
    ~CKxControllerKX1() override;
    std::string GetDescriptionFileName() const override;
};

class CKxControllerKX6 : public CKxControllerKXxBase
{
    Q_OBJECT
public:
    CKxControllerKX6(CKxLibAPI* api, IConnection* connection);
    ~CKxControllerKX6() override;
    std::string GetDescriptionFileName() const override;
};

} // namespace kxlib

#endif
