#ifndef KXCLIENT_CHANNELSWIDGET_H
#define KXCLIENT_CHANNELSWIDGET_H

#include <string>
#include <vector>

#include <QWidget>

#include "views/IKxObserver.h"

class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;

namespace kxlib {

// The current outputs (load channels) of the attached controller: per channel
// the current set point in whole milliamperes, the trigger input that fires
// it, and the measured current and voltage. A channel that drives an LED
// circuit of a known lighthead is named after that circuit.
class CChannelsWidget : public QWidget, public IKxObserver
{
    Q_OBJECT
public:
    struct CurrentChannel
    {
        QLabel* nameLabel = nullptr;
        QDoubleSpinBox* currentSB = nullptr;
        QComboBox* triggerCB = nullptr;
        QLabel* currentLabel = nullptr;
        QLabel* voltageLabel = nullptr;
    };

    explicit CChannelsWidget(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());

    virtual void ConnectModel(IKxController model) override;
    virtual void DisconnectModel(IKxController model) override;
    virtual void GetParamsFromModel(const IKxController& model) override;
    virtual void SetParamsToModel(IKxController model) override;

    // The running mode chosen in the main window: what may be edited.
    void SetEnableDisableChannels(int mode);
    void SetCurrentChannels(bool enable);

private:
    QString ToolTip(const char* text);

    QGridLayout* m_gridLayout = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    QLabel* m_label4 = nullptr;
    std::vector<CurrentChannel> m_channelRows;
    IKxController m_model;
    const double m_currentFactor;
    std::string m_toolTip;
    std::string m_toolTipStyle;
};

} // namespace kxlib

#endif
