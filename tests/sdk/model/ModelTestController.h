#ifndef KXTEST_MODELTESTCONTROLLER_H
#define KXTEST_MODELTESTCONTROLLER_H

#include <string>

#include "model/KxControllerBase.h"

namespace kxtest {

// The smallest concrete controller: the base class as it is, with the three
// operations every family must supply, and a window on the protected state
// the model tests need to set up or inspect.
class CModelTestController : public kxlib::CKxControllerBase
{
public:
    explicit CModelTestController(kxlib::IConnection* connection = nullptr,
                                  kxlib::CKxLibAPI* api = nullptr)
        : CKxControllerBase(api, connection)
    {}

    std::string GetControllerVendor() const override { return "Test"; }
    int GetAvailableRunningModes() const override { return RM_OFF | RM_CONTINUOUS; }
    bool ComSendSoftwareTrigger(int, QElapsedTimer*, double) override { return true; }

    // What a family does in its own Init: the edge and the ranges.
    void SetEdgeDirect(_TrgEdge edge) { m_triggerEdge = edge; }
    void SetFsbl(const std::string& version) { SetFsblVersion(version); }
    TriggerInput& Trigger(int i) { return m_triggerInputs.at(static_cast<size_t>(i)); }
    LoadChannels& Channel(int i) { return m_loadChannels.at(static_cast<size_t>(i)); }
    SupplyVoltage& Supply(int i) { return m_supplyVoltages.at(static_cast<size_t>(i)); }

    double CurrentResolution() const { return m_currentResolution; }
    double TimeResolution() const { return m_timeResolution; }

    // Raw-send state as the families fill it during TR_RAW_SEND.
    void FillRawBytes(const QByteArray& tx, const QByteArray& rx, const QByteArray& expected)
    {
        m_rawTx = tx;
        m_rawRx = rx;
        m_rawExpected = expected;
    }
    const QByteArray& RawTx() const { return m_rawTx; }
    const QByteArray& RawRx() const { return m_rawRx; }
    const QByteArray& RawExpected() const { return m_rawExpected; }
    bool RawBuffersCleared() const
    {
        return m_rawTxData == nullptr && m_rawTxSize == 0 && m_rawRxBuffer == nullptr
               && m_rawRxCapacity == 0 && m_rawExpectedData == nullptr && m_rawExpectedSize == 0;
    }
    unsigned char* RawRxBuffer() const { return m_rawRxBuffer; }
    int RawRxCapacity() const { return m_rawRxCapacity; }
    const std::vector<std::string>& NewConnectionParams() const { return m_newConnectionParams; }
};

// A test model with fixed counts and ranges the way a family sets them up:
// 2 trigger inputs, 4 channels, 1 supply, edge positive, after Init.
inline void SetUpStandardModel(CModelTestController& c, int channels = 4, int supplies = 1,
                               int triggers = 2)
{
    c.SetModelType("TM-4");
    c.SetTrgChVolCounts(channels, supplies, triggers);
    c.Init();
    c.SetEdgeDirect(TE_POSITIVE);
    for (int i = 0; i < triggers; ++i) {
        c.Trigger(i).delayTime.SetRange(0.0, 1.0);
        c.Trigger(i).delayOutTime.SetRange(0.0, 1.0);
        c.Trigger(i).onTime.SetRange(1e-06, 0.5);
        c.Trigger(i).onOutTime.SetRange(0.0, 0.5);
        c.Trigger(i).offTime.SetRange(1e-05, 2.0);
    }
    for (int i = 0; i < channels; ++i)
        c.Channel(i).currentParams.SetRange(0.0, 20.0);
    for (int i = 0; i < supplies; ++i)
        c.Supply(i).voltageParams.SetRange(5.0, 48.0);
}

} // namespace kxtest

#endif
