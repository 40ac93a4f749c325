#ifndef KXCLIENT_OUTPUTROWSWIDGET_H
#define KXCLIENT_OUTPUTROWSWIDGET_H

#include <array>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "views/IKxObserver.h"

class QGridLayout;
class QLabel;

namespace kxlib {

// What the views of the controller's physical outputs share: a grid with a
// line of four column headers over one row per output (the output's name in
// the first column, its four cells below the headers), built when a
// controller is attached and taken down when it is detached. A derived view
// says how many outputs the controller has and builds, reads and writes one
// row.
class COutputRowsWidget : public QWidget, public IKxObserver
{
    Q_OBJECT
public:
    virtual void ConnectModel(IKxController model) override;
    virtual void DisconnectModel(IKxController model) override;
    virtual void GetParamsFromModel(const IKxController& model) override;
    virtual void SetParamsToModel(IKxController model) override;
    // Only what a status read changes (the measured values), leaving the
    // fields a user edits as they are.
    void GetStatusFromModel(const IKxController& model);

protected:
    // The widgets of one row: the name label, then the four cells.
    using RowWidgets = std::array<QWidget*, 5>;

    // `viewName` names the view in the warnings of failed preconditions;
    // `headers` are the four column headers (shown only while a controller
    // with outputs is attached).
    COutputRowsWidget(QWidget* parent, Qt::WindowFlags flags, const char* viewName,
                      const QStringList& headers);

    // The first column header, whose text the derived view completes with
    // the range of the attached controller.
    QLabel* FirstHeader() const { return m_label1; }
    // Enables or disables the four cells of every row (not the names).
    void SetRowsEnabled(bool enable);

    // The hooks, called only with a controller attached and `outputs` set.
    virtual int OutputCount(const IKxPhysOutput& outputs) const = 0;
    // Before the rows are built: the headers' texts and what every row needs.
    virtual void PrepareRows(const IKxPhysOutput& outputs) = 0;
    // Creates the widgets of row `index` (without parent: the grid takes them).
    virtual RowWidgets CreateRow(int index) = 0;
    // The rows' widgets are deleted: forget them.
    virtual void RowsRemoved() = 0;
    virtual void GetRowFromModel(const IKxPhysOutput& outputs, int index) = 0;
    virtual void GetRowStatusFromModel(const IKxPhysOutput& outputs, int index) = 0;
    virtual void SetRowToModel(IKxPhysOutput& outputs, int index) = 0;

    IKxController m_model;

private:
    // The outputs and the number of rows to read or write, when `model` is
    // the attached controller; a count of 0 otherwise.
    int RowsOfModel(const IKxController& model, IKxPhysOutput& outputs) const;

    const char* const m_viewName;
    QGridLayout* m_gridLayout = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    QLabel* m_label4 = nullptr;
    std::vector<RowWidgets> m_rows;
};

} // namespace kxlib

#endif
