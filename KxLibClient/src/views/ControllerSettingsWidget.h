#ifndef KXCLIENT_CONTROLLERSETTINGSWIDGET_H
#define KXCLIENT_CONTROLLERSETTINGSWIDGET_H

#include <QWidget>

#include "views/IKxObserver.h"

class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QSpinBox;

namespace kxlib {

// Two controller-wide limits of the controllers with an FSBL version: the
// maximum input power in watts and the maximum temperature in whole degrees
// Celsius. For other controllers the view stays empty.
class CControllerSettingsWidget : public QWidget, public IKxObserver
{
    Q_OBJECT
public:
    explicit CControllerSettingsWidget(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());

    virtual void ConnectModel(IKxController model) override;
    virtual void DisconnectModel(IKxController model) override;
    virtual void GetParamsFromModel(const IKxController& model) override;
    virtual void SetParamsToModel(IKxController model) override;

private:
    QGridLayout* m_gridLayout = nullptr;
    QDoubleSpinBox* m_maxInputPowerSB = nullptr;
    QSpinBox* m_maxTempSB = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    IKxController m_model;
    bool m_hasFsbl = false;
    // A row is written back only when the last read could show its value
    // within a limit the device reported.
    bool m_powerRowUsable = false;
    bool m_tempRowUsable = false;
};

} // namespace kxlib

#endif
