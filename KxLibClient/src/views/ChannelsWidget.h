#ifndef KXCLIENT_CHANNELSWIDGET_H
#define KXCLIENT_CHANNELSWIDGET_H

#include <QWidget>

#include "views/IKxObserver.h"

namespace kxlib {

// Parameter view (not built yet: attaches nothing).
class CChannelsWidget : public QWidget, public IKxObserver
{
    Q_OBJECT
public:
    explicit CChannelsWidget(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
    void ConnectModel(IKxController model) override { (void)model; }
    void DisconnectModel(IKxController model) override { (void)model; }
    void GetParamsFromModel(const IKxController& model) override { (void)model; }
    void SetParamsToModel(IKxController model) override { (void)model; }
    void SetEnableDisableChannels(int mode);
};

} // namespace kxlib

#endif
