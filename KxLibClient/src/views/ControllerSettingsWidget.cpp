#include "views/ControllerSettingsWidget.h"

namespace kxlib {

CControllerSettingsWidget::CControllerSettingsWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

} // namespace kxlib
