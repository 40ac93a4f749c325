#include "window/FindDlg.h"

namespace kxlib {

CFindDlg::CFindDlg(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

} // namespace kxlib
