#ifndef KXCLIENT_CHANNELSWIDGET_H
#define KXCLIENT_CHANNELSWIDGET_H

#include <vector>

#include "views/OutputRowsWidget.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace kxlib {

// The current outputs (load channels) of the attached controller: per channel
// the current set point in whole milliamperes, the trigger input that fires
// it, and the measured current and voltage. A channel that drives an LED
// circuit of a known lighthead is named after that circuit.
class CChannelsWidget : public COutputRowsWidget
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

    // The running mode chosen in the main window: what may be edited.
    void SetEnableDisableChannels(int mode);
    void SetCurrentChannels(bool enable);

private:
    virtual int OutputCount(const IKxPhysOutput& outputs) const override;
    virtual void PrepareRows(const IKxPhysOutput& outputs) override;
    virtual RowWidgets CreateRow(int index) override;
    virtual void RowsRemoved() override;
    virtual void GetRowFromModel(const IKxPhysOutput& outputs, int index) override;
    virtual void GetRowStatusFromModel(const IKxPhysOutput& outputs, int index) override;
    virtual void SetRowToModel(IKxPhysOutput& outputs, int index) override;

    std::vector<CurrentChannel> m_channelRows;
    // Trigger inputs of the attached controller: the choices of every row.
    int m_triggerCount = 0;
};

} // namespace kxlib

#endif
