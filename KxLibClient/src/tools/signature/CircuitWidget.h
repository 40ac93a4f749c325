#ifndef KXCLIENT_CIRCUITWIDGET_H
#define KXCLIENT_CIRCUITWIDGET_H

#include <QWidget>

#include "ui_CircuitWidget.h"

namespace kxlib {

// One LED circuit of the lighthead signature editor: a plain form; the
// editor reads and writes its fields directly. The two times snap to what
// the EEPROM can hold.
class CCircuitWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CCircuitWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CCircuitWidget() override;

    // Sets RC Thermal and Max On Time to the values the EEPROM will hold
    // (steps of 10 us); done when their edit ends.
    void ShowStoredTimes();

    Ui::ui_CCircuitWidget ui;
};

} // namespace kxlib

#endif
