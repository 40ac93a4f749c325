#ifndef KXCLIENT_SWITCHESWIDGET_H
#define KXCLIENT_SWITCHESWIDGET_H

#include <QWidget>

#include "views/IKxObserver.h"

namespace kxlib {

// Parameter view (not built yet: attaches nothing).
class CSwitchesWidget : public QWidget, public IKxObserver
{
    Q_OBJECT
public:
    explicit CSwitchesWidget(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
    void ConnectModel(IKxController model) override { (void)model; }
    void DisconnectModel(IKxController model) override { (void)model; }
    void GetParamsFromModel(const IKxController& model) override { (void)model; }
    void SetParamsToModel(IKxController model) override { (void)model; }
    void SetEnableDisableSwitches(int mode);
};

} // namespace kxlib

#endif
