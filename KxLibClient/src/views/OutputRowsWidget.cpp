/*
 * Builds, refreshes and takes down a grid with one row per physical output, leaving the content of
 * a row to the derived view's hooks. Attaching stores the model and creates the rows; reads,
 * status reads and writes then walk them through RowsOfModel, which yields no rows for any
 * controller but the attached one. Detaching deletes the row widgets and clears the model, which
 * the next attach requires.
 */
#include "views/OutputRowsWidget.h"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>

#include "views/ViewSupport.h"

namespace kxlib {

COutputRowsWidget::COutputRowsWidget(QWidget* parent, Qt::WindowFlags flags, const char* viewName,
                                     const QStringList& headers)
    : QWidget(parent, flags), m_viewName(viewName)
{
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setObjectName(QStringLiteral("m_gridLayout"));
    m_gridLayout->setHorizontalSpacing(2);
    m_gridLayout->setVerticalSpacing(2);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setAlignment(Qt::AlignTop);

    m_label1 = new QLabel(headers.value(0), this);
    // value() gives an empty text for a missing entry, so a list shorter than four is no error.
    m_label2 = new QLabel(headers.value(1), this);
    m_label3 = new QLabel(headers.value(2), this);
    m_label4 = new QLabel(headers.value(3), this);
    m_label1->setObjectName(QStringLiteral("m_label1"));
    m_label2->setObjectName(QStringLiteral("m_label2"));
    m_label3->setObjectName(QStringLiteral("m_label3"));
    m_label4->setObjectName(QStringLiteral("m_label4"));
    for (QLabel* label : {m_label1, m_label2, m_label3, m_label4})
        label->hide();
}

void COutputRowsWidget::ConnectModel(IKxController model)
{
    // Painting is held back while the grid grows, so each way out of this method has to switch it
    // on again.
    setUpdatesEnabled(false);
    const std::string where = std::string(m_viewName) + "::ConnectModel";
    if (!ViewPrecondition(!m_model, where.c_str(), "m_model == NULL")
        || !ViewPrecondition(model, where.c_str(), "model != NULL")) {
        setUpdatesEnabled(true);
        return;
    }
    // Stored before the hooks run, since they may read m_model, as the channel view does for its
    // trigger count. A controller without outputs stays attached too, with neither headers nor
    // rows.
    m_model = model;

    const IKxPhysOutput outputs = m_model->GetPhysOutput();
    const int count = outputs ? OutputCount(outputs) : 0;
    if (count > 0) {
        PrepareRows(outputs);
        int column = 1;
        for (QLabel* label : {m_label1, m_label2, m_label3, m_label4}) {
            label->show();
            m_gridLayout->addWidget(label, 0, column++);
        }

        m_rows.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            m_rows.push_back(CreateRow(i));
            column = 0;
            for (QWidget* w : m_rows.back())
                m_gridLayout->addWidget(w, 1 + i, column++);
        }
    }
    setUpdatesEnabled(true);
}

void COutputRowsWidget::DisconnectModel(IKxController model)
{
    const std::string where = std::string(m_viewName) + "::DisconnectModel";
    if (!ViewPrecondition(model, where.c_str(), "model != NULL")
        || !ViewPrecondition(m_model == model, where.c_str(), "m_model == model"))
        return;
    for (QLabel* label : {m_label1, m_label2, m_label3, m_label4}) {
        m_gridLayout->removeWidget(label);
        label->hide();
    }
    for (const RowWidgets& row : m_rows) {
        for (QWidget* w : row) {
            m_gridLayout->removeWidget(w);
            delete w;
        }
    }
    m_rows.clear();
    // Follows the deletion directly, so that the derived view keeps no pointers to the deleted
    // widgets.
    RowsRemoved();
    m_model = IKxController();
}

int COutputRowsWidget::RowsOfModel(const IKxController& model, IKxPhysOutput& outputs) const
{
    if (!model || model != m_model)
        return 0;
    outputs = m_model->GetPhysOutput();
    if (!outputs)
        return 0;
    // The output count is asked anew each time, and the smaller number wins: with 4 rows built, a
    // count of 6 gives 4 and a count of 3 gives 3. Neither a missing row nor a missing output is
    // touched.
    return std::min(OutputCount(outputs), static_cast<int>(m_rows.size()));
}

void COutputRowsWidget::GetParamsFromModel(const IKxController& model)
{
    IKxPhysOutput outputs;
    const int count = RowsOfModel(model, outputs);
    for (int i = 0; i < count; ++i)
        GetRowFromModel(outputs, i);
}

void COutputRowsWidget::GetStatusFromModel(const IKxController& model)
{
    IKxPhysOutput outputs;
    const int count = RowsOfModel(model, outputs);
    for (int i = 0; i < count; ++i)
        GetRowStatusFromModel(outputs, i);
}

void COutputRowsWidget::SetParamsToModel(IKxController model)
{
    IKxPhysOutput outputs;
    const int count = RowsOfModel(model, outputs);
    for (int i = 0; i < count; ++i)
        SetRowToModel(outputs, i);
}

void COutputRowsWidget::SetRowsEnabled(bool enable)
{
    for (const RowWidgets& row : m_rows) {
        // Cell 0 is the name label, so the loop starts at 1.
        for (size_t cell = 1; cell < row.size(); ++cell)
            row[cell]->setEnabled(enable);
    }
}

} // namespace kxlib
