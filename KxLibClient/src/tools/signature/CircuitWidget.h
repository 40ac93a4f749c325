#ifndef KXCLIENT_CIRCUITWIDGET_H
#define KXCLIENT_CIRCUITWIDGET_H

#include <QWidget>

#include "ui_CircuitWidget.h"

namespace kxlib {

// One LED circuit of the lighthead signature editor: a plain form; the
// editor reads and writes its fields directly.
class CCircuitWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CCircuitWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CCircuitWidget() override;

    Ui::ui_CCircuitWidget ui;
};

} // namespace kxlib

#endif
