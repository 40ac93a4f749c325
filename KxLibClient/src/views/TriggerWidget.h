#ifndef KXCLIENT_TRIGGERWIDGET_H
#define KXCLIENT_TRIGGERWIDGET_H

#include <QWidget>

#include "views/IKxObserver.h"

namespace kxlib {

class CKxLibClient;

// Parameter view (not built yet: attaches nothing).
class CTriggerWidget : public QWidget, public IKxObserver
{
    Q_OBJECT
public:
    explicit CTriggerWidget(CKxLibClient* client, Qt::WindowFlags flags = Qt::WindowFlags());
    void ConnectModel(IKxController model) override { (void)model; }
    void DisconnectModel(IKxController model) override { (void)model; }
    void GetParamsFromModel(const IKxController& model) override { (void)model; }
    void SetParamsToModel(IKxController model) override { (void)model; }
    void SetEnableDisableTrg(int mode);
    void UpdateTriggerState();
};

} // namespace kxlib

#endif
