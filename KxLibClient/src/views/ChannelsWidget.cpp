#include "views/ChannelsWidget.h"

namespace kxlib {

CChannelsWidget::CChannelsWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void CChannelsWidget::SetEnableDisableChannels(int mode) { (void)mode; }

} // namespace kxlib
