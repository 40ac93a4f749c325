#ifndef KXCLIENT_KXLIBCLIENT_H
#define KXCLIENT_KXLIBCLIENT_H

#include <string>
#include <vector>

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include "binding/CallbackEventHandler.h"
#include "binding/KxLibInterfaces.h"
#include "tools/firmware/IFirmwareUpdateOwner.h"
#include "views/IKxObserver.h"
#include "window/EventLog.h"
#include "window/VersionInfo.h"

#include "ui_KxLibClient.h"

class QCloseEvent;
class QLabel;
class QTextBrowser;
class QTimer;

namespace kxlib {

class CFindDlg;
class CTriggerWidget;
class CChannelsWidget;
class CSwitchesWidget;
class CControllerSettingsWidget;

// The program's main window: the controller tree, the parameter views, the
// status display, the event log and the entry points of the tool dialogs.
class CKxLibClient : public QDialog,
                     private Ui::ui_CKxLibClient,
                     public IKxObserver,
                     public IFirmwareUpdateOwner
{
    Q_OBJECT
public:
    enum UpdateFlags
    {
        UPDATE_TREE = 1,
        UPDATE_ACTIONS = 2,
        UPDATE_PARAMS = 4,
        UPDATE_ALL = 7
    };

    explicit CKxLibClient(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CKxLibClient() override;

    bool IsVerOk() const { return m_verOk; }
    // False when the library gave no API object: the window is unusable.
    bool IsApiStarted() const { return m_kxLibApi; }

    // Window frame: status display, description, lighthead and help pages.
    void ResetStatusLabels();
    // Value labels, status table and lighthead label of the attached controller.
    void UpdateStatusDisplay(const IKxController& ctrl);
    void UpdateDescription(IKxController ctrl);
    void UpdateLightheads(const IKxController& ctrl);

    // Controller list and transaction chains.
    // Starts a chain of `transaction` on `ctrl`; true when it started.
    // `afterFailedStep`: a step the caller ran on the controller just before
    // (the trigger view's trigger-active write) failed; the chain still runs,
    // so the views show what the device holds, but it ends as failed.
    bool BeginTransaction(IKxController ctrl, Transaction transaction,
                          bool afterFailedStep = false);
    void UpdateControllerActions(int flags) override;
    void FindAllControllers(bool reuseSettings) override;
    IKxController GetSelectedController() const;

    // IKxObserver: attach, detach, read and write the model of the window and its views.
    void ConnectModel(IKxController ctrl) override;
    void DisconnectModel(IKxController ctrl) override;
    void GetParamsFromModel(const IKxController& ctrl) override;
    void SetParamsToModel(IKxController ctrl) override;

    // Event log.
    void RefreshLogList(IKxController ctrl, EM_TYPE minimum);
    EM_TYPE GetMinEmType() const;

    // Last firmware update file; kept by the firmware update dialog.
    QString m_lastFirmwareFile;
    QString& LastFirmwareFile() override { return m_lastFirmwareFile; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void OnHelp();

    void OnFindAllControllers();
    void OnSelectionChanged();
    void OnConnectController();
    void OnDisconnectController();
    void OnConnect(kxlib::IKxController device);
    void OnDisconnect(kxlib::IKxController device);
    void OnProcessTimer();
    void OnRefreshTimer();
    void OnReadController();
    void OnDetectLighthead();
    void OnSendController();
    void OnSendAndSaveController();
    void OnCheckParams();
    void OnLoadLightheadDef();
    void OnOpenParams();
    void OnSaveParams();
    void OnModeChanged(int index);
    void OnSetIpController();
    void OnShowDid();
    void OnFirmwareUpdate();

    void OnLog(kxlib::IKxController ctrl, kxlib::EventMessage msg);
    void OnLogPriorityChanged(int index);
    void OnLogResetButton();
    void OnLogSaveButton();

private:
    // Shows a page found by the directory walk, or the reason it is not shown.
    void ShowPage(QLabel* link, QTextBrowser* browser, const QString& folder,
                  const QString& relativeName, bool plainNames);

    void StartTime();
    // Shows the duration of the operation timed by `clock` (the last one
    // started by StartTime() when none is given), red when it failed.
    void StopAndDisplayTime();
    void StopAndDisplayTime(const QElapsedTimer& clock);
    void UpdateControllers();
    // Controller list helpers (KxLibClientControllers.cpp).
    // Makes `transaction`, just begun on `ctrl`, the running chain: timed by
    // `clock` from the operation's start, with a fresh chain state, the
    // progress bar shown, the poll started.
    void StartChain(IKxController ctrl, Transaction transaction, const QElapsedTimer& clock);
    void EndChain(bool failed);
    // Settles the connect whose first read was the chain that just ended:
    // a failed read leaves it disconnected.
    void SettleConnects(bool failed);
    // After a chain of `ctrl` begun with `started` has ended: the views are
    // reloaded only when they show that controller, and after a status read
    // only what the status shows, so values typed but not sent stay (unless
    // the views still owe that controller a full load).
    void RefreshAfterChain(const IKxController& ctrl, Transaction started);
    // The status display and the views' measured values, trigger states and
    // counters of the attached controller, without its editable fields.
    void GetStatusFromModel(const IKxController& ctrl);
    // Send and Send && Save: asks `question`, then writes the views into the
    // selected controller and sends them (saving afterwards when asked to).
    void SendAfterQuestion(const QString& question, bool saveAfterSend);
    // The file entry of Open, Save and Load lighthead: asks for a file to open
    // (or to save to) in `dir`, whose folder becomes the next `dir`. The
    // selected controller, NULL when the question was cancelled or none is
    // selected.
    IKxController SelectedForFile(bool save, const QString& caption, QString& dir,
                                  const QString& filter, QString& fileName);

    CVersionInfo m_versionInfo;
    CCallbackEventHandler m_callbackHandler;
    IKxLibAPI m_kxLibApi;
    IKxController m_model;
    std::vector<IKxController> m_connectingControllers;
    CFindDlg* m_findDlg = nullptr;
    CTriggerWidget* m_triggerWidget = nullptr;
    CChannelsWidget* m_channelsWidget = nullptr;
    CSwitchesWidget* m_switchesWidget = nullptr;
    CControllerSettingsWidget* m_settingsWidget = nullptr;
    QString m_paramsFilter;
    QString m_paramsDir = ".";
    QString m_didFilter;
    QString m_didDir = ".";
    bool m_searching = false;
    int m_timeout = 10000;
    // Monotonic: an operation's duration must not jump with the wall clock.
    // The running chain keeps a clock of its own, so that operations on
    // other controllers meanwhile neither shorten its time limit nor change
    // the duration it shows.
    QElapsedTimer m_operationTime;
    QElapsedTimer m_chainTime;
    QTimer* m_processTimer = nullptr;
    QTimer* m_refreshTimer = nullptr;
    // The running chain: its controller, whether its write is followed by a
    // save, and whether a step of it failed.
    IKxController m_activeController;
    Transaction m_chainStart = TR_NONE;
    bool m_saveAfterSend = false;
    bool m_chainFailed = false;
    std::string m_clientVersion = "2.3.0.0";
    bool m_verOk = false;
    bool m_failed = false;
    std::vector<_CtrlEventMessages> m_ctrlLogs;
    unsigned m_maxLogMessages = 500;
    bool m_closing = false;
    bool m_hasFsbl = false;
    // The views hold the attached controller's values: loaded from its model
    // since it was attached. Attaching a busy controller skips the load; it
    // is owed until the controller is idle again.
    bool m_viewsLoaded = false;
};

} // namespace kxlib

#endif
