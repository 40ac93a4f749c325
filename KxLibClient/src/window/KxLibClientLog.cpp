// The event log page: one log per listed controller, the list of the selected
// controller's messages, its minimum type, Reset and the log file.
#include "window/KxLibClient.h"

#include <QSaveFile>
#include <QTextStream>

#include "window/TTreeWidgetItem.h"
#include "window/UserPrompt.h"

namespace kxlib {

namespace {

typedef TTreeWidgetItem<LogRowMessage> LogRow;

const int kLogPage = 3;

} // namespace

void CKxLibClient::OnLog(kxlib::IKxController ctrl, kxlib::EventMessage msg)
{
    eventlog::Store(m_ctrlLogs, ctrl, msg, m_maxLogMessages);
    RefreshLogList(GetSelectedController(), GetMinEmType());
}

void CKxLibClient::RefreshLogList(IKxController ctrl, EM_TYPE minimum)
{
    // Rows go in newest first with sorting off; switching it on again sorts
    // by the column the user chose, keeping that order among equal times.
    const bool sorting = m_logList->isSortingEnabled();
    m_logList->setSortingEnabled(false);
    m_logList->clear();
    if (const _CtrlEventMessages* log = eventlog::Find(m_ctrlLogs, ctrl)) {
        QList<QTreeWidgetItem*> rows;
        for (const LogRowMessage& message : eventlog::Visible(*log, minimum))
            rows.append(new LogRow(nullptr, eventlog::RowTexts(*message), message));
        m_logList->addTopLevelItems(rows);
    }
    m_logList->setSortingEnabled(sorting);
    // Paint the new rows at once, without running the event loop: user input
    // and library events must not be handled in the middle of the operation
    // that asked for this rebuild.
    if (m_tabWidget->currentIndex() == kLogPage)
        m_logList->viewport()->repaint();
}

EM_TYPE CKxLibClient::GetMinEmType() const
{
    return eventlog::MinimumTypeFromText(m_logPriorityBox->currentText());
}

void CKxLibClient::OnLogPriorityChanged(int index)
{
    (void)index;
    RefreshLogList(GetSelectedController(), GetMinEmType());
}

void CKxLibClient::OnLogResetButton()
{
    IKxController selected = GetSelectedController();
    eventlog::Clear(m_ctrlLogs, selected);
    RefreshLogList(selected, GetMinEmType());
}

void CKxLibClient::OnLogSaveButton()
{
    const QString fileName = CUserPrompt::SaveFileName(this, tr("Save log file"),
                                                       QStringLiteral("."), tr("Log file (*.log)"));
    if (fileName.isEmpty())
        return;

    // Written beside the old file and moved over it only when complete: a
    // full disk or a lost permission leaves the old file whole.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        CUserPrompt::Critical(this, tr("Save log..."), tr("Could not create file!\n"));
        return;
    }
    QTextStream stream(&file); // the system's locale encoding
    stream.setFieldAlignment(QTextStream::AlignLeft);
    for (int i = 0; i < m_logList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_logList->topLevelItem(i);
        if (!row->text(0).contains(QLatin1Char('_')))
            continue;
        QStringList columns;
        for (int c = 0; c < row->columnCount(); ++c)
            columns << row->text(c);
        stream << eventlog::FileLine(columns);
    }
    stream.flush();
    // The stream flushes the file and its status tells whether every byte was
    // written: commit() alone would replace the old file even when the last
    // buffered bytes could not be written.
    if (stream.status() != QTextStream::Ok || !file.commit())
        CUserPrompt::Warning(this, tr("Save log..."),
                             tr("Could not save the log to file\n%1").arg(fileName));
}

} // namespace kxlib
