#include "views/SwitchesWidget.h"

namespace kxlib {

CSwitchesWidget::CSwitchesWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void CSwitchesWidget::SetEnableDisableSwitches(int mode) { (void)mode; }

} // namespace kxlib
