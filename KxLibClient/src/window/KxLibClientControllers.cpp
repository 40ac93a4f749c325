// The controller side of the main window: the controller tree and its search,
// the attached controller, connect and disconnect, the transaction chains
// polled by the process timer, the duration display, the enable rules, the
// running mode box, parameter and lighthead files and the tool dialogs.
#include "window/KxLibClient.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>

#include "tools/address/SetDeviceIpDlg.h"
#include "tools/firmware/FirmwareUpdateDlg.h"
#include "tools/signature/DidDlg.h"
#include "views/ChannelsWidget.h"
#include "views/ControllerSettingsWidget.h"
#include "views/SwitchesWidget.h"
#include "views/TriggerWidget.h"
#include "window/FindDlg.h"
#include "window/RunningModes.h"
#include "window/TTreeWidgetItem.h"
#include "window/UserPrompt.h"

namespace kxlib {

namespace {

typedef TTreeWidgetItem<IKxController> ControllerRow;

const int kParametersPage = 0;
const int kLightheadsPage = 1;

bool IsOldModel(const std::string& model)
{
    return model == "DRAV1" || model == "DRAV4";
}

} // namespace

// ---------------------------------------------------------------------------
// Search and the controller tree

void CKxLibClient::OnFindAllControllers()
{
    FindAllControllers(false);
}

void CKxLibClient::FindAllControllers(bool reuseSettings)
{
    // The library's search disconnects and drops every controller whose
    // transaction is set: while a chain runs, its controller would be lost.
    // Find and the tools that end with a search are not offered then.
    if (m_processTimer->isActive())
        return;
    DisconnectModel(m_model);
    m_model = IKxController();

    m_searching = true;
    UpdateControllerActions(UPDATE_ALL);
    m_findDlg->SetKxLibApi(m_kxLibApi);
    repaint();

    const bool search = reuseSettings || m_findDlg->exec() == QDialog::Accepted;
    StartTime();
    if (search && m_kxLibApi) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_controllersTree->clear();
        const std::string models = m_findDlg->GetControllerModels().toStdString();
        if (m_findDlg->isBroadcast())
            m_kxLibApi->FindControllers(m_findDlg->GetConnectionTypes(), models);
        else if (m_findDlg->isUnicast())
            m_kxLibApi->FindControllersOnIp(models, m_findDlg->GetMinIpAddress(),
                                            m_findDlg->GetMaxIpAddress());
        UpdateControllers();
        QApplication::restoreOverrideCursor();
    }

    m_searching = false;
    m_model = GetSelectedController();
    ConnectModel(m_model);
    UpdateControllerActions(UPDATE_ALL);
    m_controllersTree->resizeColumnToContents(0);
    m_controllersTree->resizeColumnToContents(1);
    StopAndDisplayTime();
}

void CKxLibClient::UpdateControllers()
{
    std::vector<IKxController> listed;
    QList<QTreeWidgetItem*> rows;
    if (m_kxLibApi) {
        for (const IKxController& ctrl : m_kxLibApi->GetAllControllers()) {
            if (!ctrl)
                continue;
            const QStringList texts = {QString::fromStdString(ctrl->GetConnectionParam(0)),
                                       QString::fromStdString(ctrl->GetControllerModel()),
                                       QString::fromStdString(ctrl->GetUserDefinedName())};
            rows.append(new ControllerRow(nullptr, texts, ctrl));
            listed.push_back(ctrl);
        }
    }
    m_controllersTree->addTopLevelItems(rows);
    eventlog::Restart(m_ctrlLogs, listed);
}

IKxController CKxLibClient::GetSelectedController() const
{
    const QList<QTreeWidgetItem*> selected = m_controllersTree->selectedItems();
    if (selected.size() != 1)
        return IKxController();
    const ControllerRow* row = dynamic_cast<const ControllerRow*>(selected.front());
    return row ? row->GetModel() : IKxController();
}

void CKxLibClient::OnSelectionChanged()
{
    DisconnectModel(m_model);
    m_model = IKxController();
    m_model = GetSelectedController();
    ConnectModel(m_model);
    UpdateControllerActions(UPDATE_ALL);
}

// ---------------------------------------------------------------------------
// Connect and disconnect

void CKxLibClient::OnConnectController()
{
    IKxController ctrl = GetSelectedController();
    if (!ctrl)
        return;

    if (!ctrl->IsConnected()) {
        // The connect's own clock, which its first read goes on with; a
        // chain still running keeps its own.
        StartTime();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool connected = ctrl->Connect();
        QApplication::restoreOverrideCursor();
        if (connected && ctrl->BeginTransaction(TR_READ_ALL)) {
            // The first read takes the poll over. A chain of another
            // controller that was still polled is aborted, so that controller
            // is not left with a transaction that nobody waits for (it would
            // refuse every later one), and ends as failed before the read is
            // polled: the user learns that it did not complete. A connect
            // whose first read that was ends disconnected.
            if (m_processTimer->isActive() && m_activeController && m_activeController != ctrl) {
                m_activeController->AbortTransaction();
                EndChain(true);
            }
            StartChain(ctrl, TR_READ_ALL, m_operationTime);
            // Pending until its first read ends.
            m_connectingControllers.push_back(ctrl);
        } else {
            // A connect that fails settles only itself: a read that was
            // refused leaves no connection behind, and a connect still
            // waiting for its first read is left alone.
            if (ctrl->IsConnected())
                ctrl->Disconnect();
            m_failed = true;
            StopAndDisplayTime();
        }
    }
    UpdateControllerActions(UPDATE_ALL);
}

void CKxLibClient::OnDisconnectController()
{
    IKxController ctrl = GetSelectedController();
    if (!ctrl)
        return;
    if (ctrl->IsConnected()) {
        StartTime();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ctrl->Disconnect();
        QApplication::restoreOverrideCursor();
        StopAndDisplayTime();
    }
    UpdateControllerActions(UPDATE_ALL);
}

void CKxLibClient::OnConnect(kxlib::IKxController device)
{
    (void)device;
}

void CKxLibClient::OnDisconnect(kxlib::IKxController device)
{
    if (!device)
        return;
    // The event may be stale: a failed connect raises one, and the
    // controller may have connected again before it is handled here. A
    // controller that reports itself connected is left alone.
    if (device->IsConnected())
        return;
    device->Disconnect();
    // Only the views of that controller may show what it no longer holds;
    // another controller's views keep what the user typed.
    UpdateControllerActions(device == GetSelectedController() ? UPDATE_ALL
                                                              : UPDATE_TREE | UPDATE_ACTIONS);
}

// ---------------------------------------------------------------------------
// Transaction chains

bool CKxLibClient::BeginTransaction(IKxController ctrl, Transaction transaction,
                                    bool afterFailedStep)
{
    bool started = false;
    if (ctrl && ctrl->IsConnected()) {
        StartTime();
        started = !m_processTimer->isActive() && ctrl->BeginTransaction(transaction);
        if (started) {
            StartChain(ctrl, transaction, m_operationTime);
            m_chainFailed = afterFailedStep;
        } else {
            // Refused: shown at once, with nothing else changed; a chain
            // that runs goes on under its own clock.
            m_failed = true;
            StopAndDisplayTime();
        }
    }
    UpdateControllerActions(started ? UPDATE_ALL : UPDATE_TREE | UPDATE_ACTIONS);
    return started;
}

void CKxLibClient::StartChain(IKxController ctrl, Transaction transaction,
                              const QElapsedTimer& clock)
{
    m_chainTime = clock;
    m_chainStart = transaction;
    m_chainFailed = false;
    m_saveAfterSend = false;
    m_progressBar->setValue(0);
    m_progressBar->show();
    m_activeController = ctrl;
    m_processTimer->start();
}

void CKxLibClient::EndChain(bool failed)
{
    m_processTimer->stop();
    const IKxController ctrl = m_activeController;
    const Transaction started = m_chainStart;
    m_activeController = IKxController();
    m_chainStart = TR_NONE;
    m_progressBar->hide();
    failed = failed || m_chainFailed;
    m_chainFailed = false;
    m_failed = failed;
    StopAndDisplayTime(m_chainTime);
    SettleConnects(failed);
    RefreshAfterChain(ctrl, started);
}

void CKxLibClient::SettleConnects(bool failed)
{
    // Only the running chain's controller is listed: a connect that takes
    // the poll over from another connect's first read has ended that read
    // as failed already, so of overlapping connects only the last one stays.
    if (failed) {
        for (IKxController& ctrl : m_connectingControllers) {
            ctrl->Disconnect();
            ctrl->AbortTransaction();
        }
    }
    m_connectingControllers.clear();
}

void CKxLibClient::RefreshAfterChain(const IKxController& ctrl, Transaction started)
{
    const bool shown = ctrl && ctrl == GetSelectedController() && ctrl == m_model;
    if (shown && started == TR_READ_STATUS && m_viewsLoaded) {
        UpdateControllerActions(UPDATE_TREE | UPDATE_ACTIONS);
        GetStatusFromModel(ctrl);
    } else {
        UpdateControllerActions(shown ? UPDATE_ALL : UPDATE_TREE | UPDATE_ACTIONS);
    }
}

void CKxLibClient::OnProcessTimer()
{
    const qint64 elapsed = m_chainTime.elapsed();
    IKxController ctrl = m_activeController;
    if (!ctrl) {
        m_processTimer->stop();
        return;
    }

    if (ctrl->IsTransactionDone()) {
        const Transaction done = ctrl->GetTransaction();
        if (done == TR_WRITE_PARAMS || done == TR_SAVE_PARAMS) {
            // A step that failed is remembered: the chain still reads the
            // device back, so the views show what it holds, but it ends as a
            // failed operation. After a failed write nothing is saved.
            const bool applied = ctrl->WaitForTransaction();
            if (!applied)
                m_chainFailed = true;
            // The save belongs to the controller of the chain, not to
            // whichever controller is selected by now.
            const bool hasFsbl = !ctrl->GetFsblVersion().empty();
            const Transaction next =
                done == TR_WRITE_PARAMS && applied && hasFsbl && m_saveAfterSend ? TR_SAVE_PARAMS
                                                                                 : TR_READ_ALL;
            if (!ctrl->BeginTransaction(next))
                EndChain(true);
            return;
        }
        m_processTimer->stop();
        const bool applied = ctrl->WaitForTransaction();
        EndChain(!applied);
        return;
    }

    if (elapsed <= m_timeout) {
        m_progressBar->setValue(static_cast<int>(elapsed % 1000));
        return;
    }

    m_processTimer->stop();
    ctrl->AbortTransaction();
    EndChain(true);
}

void CKxLibClient::OnReadController()
{
    IKxController ctrl = GetSelectedController();
    if (ctrl)
        BeginTransaction(ctrl, TR_READ_ALL);
}

void CKxLibClient::OnDetectLighthead()
{
    IKxController ctrl = GetSelectedController();
    if (ctrl)
        BeginTransaction(ctrl, TR_READ_LIGHTHEAD);
}

void CKxLibClient::SendAfterQuestion(const QString& question, bool saveAfterSend)
{
    if (CUserPrompt::Question(this, tr("KxLibClient"), question, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    IKxController ctrl = GetSelectedController();
    if (!ctrl)
        return;
    SetParamsToModel(ctrl);
    // The save choice belongs to the chain of this write; a write that did
    // not start leaves the choice of a chain still running alone.
    if (BeginTransaction(ctrl, TR_WRITE_PARAMS))
        m_saveAfterSend = saveAfterSend;
}

void CKxLibClient::OnSendController()
{
    SendAfterQuestion(
        tr("Important note: \nSending new parameters may result \nin recalculation from Strobe "
           "Controller \ndue to some physical restrictions.\n\nSend new params?\n"),
        false);
}

void CKxLibClient::OnSendAndSaveController()
{
    SendAfterQuestion(
        tr("Important note: \nSending new parameters may result \nin recalculation from Strobe "
           "Controller \ndue to some physical restrictions.\n\nSend and save new params?\n"),
        true);
}

void CKxLibClient::OnRefreshTimer()
{
    UpdateControllerActions(UPDATE_TREE | UPDATE_ACTIONS);
}

// ---------------------------------------------------------------------------
// Duration display

void CKxLibClient::StartTime()
{
    m_operationTime.start();
}

void CKxLibClient::StopAndDisplayTime()
{
    StopAndDisplayTime(m_operationTime);
}

void CKxLibClient::StopAndDisplayTime(const QElapsedTimer& clock)
{
    const qint64 elapsed = clock.isValid() ? clock.elapsed() : 0;
    if (m_failed) {
        m_lastOpTime->setText(QString::asprintf("%d [ms] (timeout)", static_cast<int>(elapsed)));
        m_lastOpTime->setStyleSheet(QStringLiteral("color: red;"));
    } else {
        m_lastOpTime->setText(QString::asprintf("%d [ms]", static_cast<int>(elapsed)));
        m_lastOpTime->setStyleSheet(QStringLiteral("color: black;"));
    }
    m_lastOpTime->setFont(QFont(QStringLiteral("Arial"), 10));
    m_failed = false;
}

// ---------------------------------------------------------------------------
// Enable rules and the refresh of tree, views and log list

void CKxLibClient::UpdateControllerActions(int flags)
{
    IKxController selectedCtrl = GetSelectedController();
    const bool selected = static_cast<bool>(selectedCtrl);
    const bool connected = selected && selectedCtrl->IsConnected();
    const bool connectable = selected && selectedCtrl->IsConnectable();
    const bool idle = !m_searching && (!selected || selectedCtrl->GetTransaction() == TR_NONE);
    // A search would drop the controller of a running chain, so neither Find
    // nor the tools that end with one are offered while any chain runs.
    const bool searchable = idle && !m_processTimer->isActive();

    if (flags & UPDATE_ACTIONS) {
        const bool oldModel = selected && IsOldModel(selectedCtrl->GetControllerModel());
        const int shownPage = m_tabWidget->currentIndex();
        m_findButton->setEnabled(searchable);
        m_setIpButton->setEnabled(searchable && selected && !connected);
        m_connectButton->setEnabled(idle && selected && !connected && connectable);
        m_disconnectButton->setEnabled(idle && connected);
        m_tabWidget->setTabEnabled(kParametersPage, idle && selected);
        if (selected) {
            QWidget* const parameterWidgets[] = {m_modeCB,
                                                 m_openButton,
                                                 m_saveButton,
                                                 m_triggerInputBox,
                                                 m_physicalOutputBox,
                                                 m_switchesBox,
                                                 m_controllerSettingsBox};
            for (QWidget* widget : parameterWidgets)
                widget->setEnabled(connected);
        }
        m_tabWidget->setTabEnabled(kLightheadsPage, idle && connected && !oldModel && !m_hasFsbl);
        // Qt shows the next enabled page in place of a page it disables. A
        // page that is off only while a chain or a search runs stays shown
        // (greyed), so that a read does not take the user off the page whose
        // values it reloads.
        if (!idle && (shownPage == kParametersPage || shownPage == kLightheadsPage))
            m_tabWidget->setCurrentIndex(shownPage);
        m_readButton->setEnabled(idle && connected);
        m_sendAndSaveButton->setEnabled(idle && connected);
        m_sendButton->setEnabled(idle && connected && m_hasFsbl);
        m_firmwareUpdateButton->setEnabled(connected && !m_processTimer->isActive());
    }

    // A load skipped while the selected controller was busy is owed: views
    // that do not hold its values must never be sent or saved.
    if (((flags & UPDATE_PARAMS) || !m_viewsLoaded) && idle && selected && selectedCtrl == m_model)
        GetParamsFromModel(selectedCtrl);

    if (flags & UPDATE_TREE) {
        for (int i = 0; i < m_controllersTree->topLevelItemCount(); ++i) {
            ControllerRow* row = dynamic_cast<ControllerRow*>(m_controllersTree->topLevelItem(i));
            if (!row)
                continue;
            IKxController ctrl = row->GetModel();
            if (!ctrl->IsConnectable()) {
                row->setIcon(0, QIcon(QStringLiteral(":/images/Warning.png")));
                row->setToolTip(0, tr("Not connectable"));
            } else if (ctrl->IsConnected()) {
                row->setIcon(0, QIcon(QStringLiteral(":/images/Accept.png")));
                row->setToolTip(0, tr("Connected"));
            } else {
                row->setIcon(0, QIcon(QStringLiteral(":/images/Delete.png")));
                row->setToolTip(0, tr("Disconnected"));
            }
        }
    }

    RefreshLogList(selectedCtrl, GetMinEmType());
}

// ---------------------------------------------------------------------------
// The window's own observer operations

void CKxLibClient::ConnectModel(IKxController ctrl)
{
    if (!ctrl)
        return;
    setUpdatesEnabled(false);
    for (int i = 0; i < m_tabWidget->count(); ++i)
        m_tabWidget->setTabEnabled(i, true);

    {
        // The views are not attached yet: filling the box must not pass them
        // a mode.
        const QSignalBlocker blocker(m_modeCB);
        for (const RunningModeItem& item : RunningModeItems(ctrl->GetAvailableRunningModes())) {
            m_modeCB->addItem(item.text, item.mode);
            m_modeCB->setItemData(m_modeCB->count() - 1, item.toolTip, Qt::ToolTipRole);
        }
        m_hasFsbl = !ctrl->GetFsblVersion().empty();
        m_modeCB->setCurrentIndex(-1);
    }

    m_viewsLoaded = false;
    m_triggerWidget->ConnectModel(ctrl);
    m_channelsWidget->ConnectModel(ctrl);
    m_switchesWidget->ConnectModel(ctrl);
    m_settingsWidget->ConnectModel(ctrl);
    UpdateDescription(ctrl);
    setUpdatesEnabled(true);
}

void CKxLibClient::DisconnectModel(IKxController ctrl)
{
    if (!ctrl)
        return;
    setUpdatesEnabled(false);
    m_modeCB->clear();
    m_viewsLoaded = false;
    m_triggerWidget->DisconnectModel(ctrl);
    m_channelsWidget->DisconnectModel(ctrl);
    m_switchesWidget->DisconnectModel(ctrl);
    m_settingsWidget->DisconnectModel(ctrl);
    UpdateDescription(IKxController());
    UpdateLightheads(IKxController());
    ResetStatusLabels();
    m_descBrowser->setSource(QUrl());
    setUpdatesEnabled(true);
}

void CKxLibClient::GetParamsFromModel(const IKxController& ctrl)
{
    if (!ctrl)
        return;
    setUpdatesEnabled(false);
    // A change of the index passes the mode to the views at once.
    m_modeCB->setCurrentIndex(m_modeCB->findData(static_cast<int>(ctrl->GetRunningMode())));
    m_triggerWidget->GetParamsFromModel(ctrl);
    m_channelsWidget->GetParamsFromModel(ctrl);
    m_switchesWidget->GetParamsFromModel(ctrl);
    if (m_hasFsbl)
        m_settingsWidget->GetParamsFromModel(ctrl);
    m_viewsLoaded = m_viewsLoaded || ctrl == m_model;
    UpdateStatusDisplay(ctrl);
    setUpdatesEnabled(true);
}

void CKxLibClient::GetStatusFromModel(const IKxController& ctrl)
{
    if (!ctrl)
        return;
    setUpdatesEnabled(false);
    m_triggerWidget->GetStatusFromModel(ctrl);
    m_channelsWidget->GetStatusFromModel(ctrl);
    m_switchesWidget->GetStatusFromModel(ctrl);
    UpdateStatusDisplay(ctrl);
    setUpdatesEnabled(true);
}

void CKxLibClient::SetParamsToModel(IKxController ctrl)
{
    if (!ctrl)
        return;
    const int index = m_modeCB->currentIndex();
    const int mode = index >= 0 ? m_modeCB->itemData(index).toInt() : static_cast<int>(RM_OFF);
    ctrl->SetRunningMode(static_cast<_RunMode>(mode));
    m_triggerWidget->SetParamsToModel(ctrl);
    m_channelsWidget->SetParamsToModel(ctrl);
    m_switchesWidget->SetParamsToModel(ctrl);
    if (m_hasFsbl)
        m_settingsWidget->SetParamsToModel(ctrl);
}

void CKxLibClient::OnModeChanged(int index)
{
    (void)index;
    const int current = m_modeCB->currentIndex();
    const int mode = current >= 0 ? m_modeCB->itemData(current).toInt() : 0;
    if (mode == 0)
        return;
    m_triggerWidget->SetEnableDisableTrg(mode);
    m_triggerWidget->UpdateTriggerState();
    m_channelsWidget->SetEnableDisableChannels(mode);
    m_switchesWidget->SetEnableDisableSwitches(mode);
}

// ---------------------------------------------------------------------------
// Check and files

void CKxLibClient::OnCheckParams()
{
    IKxController ctrl = GetSelectedController();
    if (!ctrl)
        return;
    SetParamsToModel(ctrl);
    ctrl->CheckParams();
    UpdateControllerActions(UPDATE_ALL);
}

IKxController CKxLibClient::SelectedForFile(bool save, const QString& caption, QString& dir,
                                            const QString& filter, QString& fileName)
{
    fileName = save ? CUserPrompt::SaveFileName(this, caption, dir, filter)
                    : CUserPrompt::OpenFileName(this, caption, dir, filter);
    if (fileName.isEmpty())
        return IKxController();
    dir = QFileInfo(fileName).absolutePath();
    return GetSelectedController();
}

void CKxLibClient::OnOpenParams()
{
    const QString caption = tr("Open KxLib parameter from file");
    QString fileName;
    IKxController ctrl = SelectedForFile(false, caption, m_paramsDir, m_paramsFilter, fileName);
    if (!ctrl)
        return;
    // The library reports no event when it cannot read the file.
    const bool loaded = ctrl->LoadParamsFromFile(fileName.toStdString());
    UpdateControllerActions(UPDATE_ALL);
    const int current = m_modeCB->currentIndex();
    m_triggerWidget->SetEnableDisableTrg(current >= 0 ? m_modeCB->itemData(current).toInt() : 0);
    m_triggerWidget->UpdateTriggerState();
    if (!loaded)
        CUserPrompt::Warning(this, caption,
                             tr("Could not load the parameters from file\n%1").arg(fileName));
}

void CKxLibClient::OnSaveParams()
{
    const QString caption = tr("Save KxLib parameter to file");
    QString fileName;
    IKxController ctrl = SelectedForFile(true, caption, m_paramsDir, m_paramsFilter, fileName);
    if (!ctrl)
        return;
    SetParamsToModel(ctrl);
    // The library reports no event when it cannot write the file.
    if (!ctrl->SaveParamsToFile(fileName.toStdString()))
        CUserPrompt::Warning(this, caption,
                             tr("Could not save the parameters to file\n%1").arg(fileName));
}

void CKxLibClient::OnLoadLightheadDef()
{
    const QString caption = tr("Open digital lighthead signature from file");
    QString fileName;
    IKxController ctrl = SelectedForFile(false, caption, m_didDir, m_didFilter, fileName);
    if (!ctrl)
        return;
    // The library reports no event when it cannot read the file.
    const bool loaded = ctrl->LoadLightheadDefFromFile(fileName.toStdString());
    UpdateControllerActions(UPDATE_ALL);
    if (!loaded)
        CUserPrompt::Warning(
            this, caption,
            tr("Could not load the lighthead definition from file\n%1").arg(fileName));
}

// ---------------------------------------------------------------------------
// Tool dialogs

void CKxLibClient::OnSetIpController()
{
    IKxController ctrl = GetSelectedController();
    if (!ctrl || ctrl->IsConnected())
        return;
    CSetDeviceIpDlg dlg(this, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    dlg.SetKxLibApi(m_kxLibApi);
    m_refreshTimer->stop();
    dlg.ConnectModel(ctrl);
    if (dlg.exec() == QDialog::Accepted)
        FindAllControllers(true);
    dlg.DisconnectModel(ctrl);
    m_refreshTimer->start();
}

void CKxLibClient::OnShowDid()
{
    CDidDlg dlg(this);
    dlg.SetController(GetSelectedController());
    dlg.exec();
    UpdateControllerActions(UPDATE_ALL);
}

void CKxLibClient::OnFirmwareUpdate()
{
    IKxController ctrl = GetSelectedController();
    if (!ctrl)
        return;
    m_refreshTimer->stop();
    {
        CFirmwareUpdateDlg dialog(this, this,
                                  Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        dialog.SetController(ctrl);
        dialog.exec();
    }
    m_refreshTimer->start();
}

} // namespace kxlib
