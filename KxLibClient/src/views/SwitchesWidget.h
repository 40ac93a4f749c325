#ifndef KXCLIENT_SWITCHESWIDGET_H
#define KXCLIENT_SWITCHESWIDGET_H

#include <vector>

#include "views/OutputRowsWidget.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;

namespace kxlib {

// The voltage outputs (supplies) of the attached controller: per output the
// maximum output voltage and the optimal autosense switch, and the nominal
// and measured output voltages. Voltages are edited with the decimals the
// controller's family stores.
class CSwitchesWidget : public COutputRowsWidget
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

    // The running mode chosen in the main window: what may be edited.
    void SetEnableDisableSwitches(int mode);
    void SetVoltageOutputs(bool enable);

private:
    virtual int OutputCount(const IKxPhysOutput& outputs) const override;
    virtual void PrepareRows(const IKxPhysOutput& outputs) override;
    virtual RowWidgets CreateRow(int index) override;
    virtual void RowsRemoved() override;
    virtual void GetRowFromModel(const IKxPhysOutput& outputs, int index) override;
    virtual void GetRowStatusFromModel(const IKxPhysOutput& outputs, int index) override;
    virtual void SetRowToModel(IKxPhysOutput& outputs, int index) override;

    std::vector<VoltageOutput> m_outputRows;
    // Decimals of the attached controller's voltages (one where the family
    // stores them, none where it stores whole volts).
    int m_voltageDecimals = 1;
};

} // namespace kxlib

#endif
