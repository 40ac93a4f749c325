#ifndef KXCLIENT_SWITCHESWIDGET_H
#define KXCLIENT_SWITCHESWIDGET_H

#include <string>
#include <vector>

#include <QWidget>

#include "views/IKxObserver.h"

class QCheckBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;

namespace kxlib {

// The voltage outputs (supplies) of the attached controller: per output the
// maximum output voltage and the optimal autosense switch, and the nominal
// and measured output voltages. Voltages are edited with the decimals the
// controller's family stores.
class CSwitchesWidget : public QWidget, public IKxObserver
{
    Q_OBJECT
public:
    struct VoltageOutput
    {
        QLabel* nameLabel = nullptr;
        QDoubleSpinBox* voltageSB = nullptr;
        QCheckBox* autosenseCB = nullptr;
        QLabel* optimalLabel = nullptr;
        QLabel* measuredLabel = nullptr;
    };

    explicit CSwitchesWidget(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());

    virtual void ConnectModel(IKxController model) override;
    virtual void DisconnectModel(IKxController model) override;
    virtual void GetParamsFromModel(const IKxController& model) override;
    virtual void SetParamsToModel(IKxController model) override;

    // The running mode chosen in the main window: what may be edited.
    void SetEnableDisableSwitches(int mode);
    void SetVoltageOutputs(bool enable);

private:
    QString ToolTip(const char* text);

    QGridLayout* m_gridLayout = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    QLabel* m_label4 = nullptr;
    std::vector<VoltageOutput> m_outputRows;
    IKxController m_model;
    const double m_voltageFactor;
    std::string m_toolTip;
    std::string m_toolTipStyle;
    // Decimals of the attached controller's voltages (one where the family
    // stores them, none where it stores whole volts).
    int m_voltageDecimals = 1;
};

} // namespace kxlib

#endif
