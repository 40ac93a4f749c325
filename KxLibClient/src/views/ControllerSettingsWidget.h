#ifndef KXCLIENT_CONTROLLERSETTINGSWIDGET_H
#define KXCLIENT_CONTROLLERSETTINGSWIDGET_H

#include <QWidget>

#include "views/IKxObserver.h"

namespace kxlib {

// Parameter view (not built yet: attaches nothing).
class CControllerSettingsWidget : public QWidget, public IKxObserver
{
    Q_OBJECT
public:
    explicit CControllerSettingsWidget(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
    void ConnectModel(IKxController model) override { (void)model; }
    void DisconnectModel(IKxController model) override { (void)model; }
    void GetParamsFromModel(const IKxController& model) override { (void)model; }
    void SetParamsToModel(IKxController model) override { (void)model; }
};

} // namespace kxlib

#endif
