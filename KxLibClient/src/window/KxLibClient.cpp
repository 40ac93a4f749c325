/*
 * Builds the main window, connects its controls to the slots and shows the state of a controller
 * and its lighthead. The constructor creates the widgets first, then starts the library and
 * registers for its callbacks last; the destructor shuts the library down. ResetStatusLabels
 * empties the display, and UpdateStatusDisplay fills it from a controller handle. Description and
 * lighthead pages both go through ShowPage, which checks a name before it is joined to a folder.
 */
#include "window/KxLibClient.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include "images/ImageResources.h"
#include "views/ChannelsWidget.h"
#include "views/ControllerSettingsWidget.h"
#include "views/SwitchesWidget.h"
#include "views/TriggerWidget.h"
#include "window/FindDlg.h"
#include "window/FrameRules.h"
#include "window/UserPrompt.h"

namespace kxlib {

namespace {

QString KxLibPathSetting()
{
    // The variable is read anew on each call. When it is unset the result is empty, which
    // LookupPageFolder takes as no extra folder to enter.
    return QString::fromLocal8Bit(qgetenv("KXLIB_PATH"));
}

QString FolderOf(PageKind kind)
{
    return LookupPageFolder(QCoreApplication::applicationDirPath(), KxLibPathSetting(), kind);
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// The fixed rows of the status table; the last two only for a controller
// with an FSBL version.
QStringList FixedStatusNames()
{
    // The order is fixed: UpdateStatusDisplay writes the values by row number, 0 to 4, next to
    // these names.
    return {CKxLibClient::tr("Controller Vendor"), CKxLibClient::tr("Serial Number"),
            CKxLibClient::tr("Hardware Version"), CKxLibClient::tr("FSBL Version"),
            CKxLibClient::tr("Format Version")};
}

} // namespace

CKxLibClient::CKxLibClient(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_callbackHandler(this), m_paramsFilter(tr("KxLib parameter files (*.kxlib_par)")),
      m_didFilter(tr("KxLib lighthead signature files (*.kxlib_did)"))
{
    m_versionInfo.ReadFileVersion(QCoreApplication::applicationFilePath());
    // Qt can deliver a signal to another thread only when its argument types are registered, so
    // this comes before the callback connections are made and used.
    RegisterEventMetaTypes();

    InitImageResources();
    setupUi(this);
    // The boxes these widgets go into exist only after setupUi. Adding a widget to a box's layout
    // makes that box its Qt parent, so the window is then reached through the pointer passed here
    // and not as the direct parent. The search dialog joins no layout and stays a child of the
    // window.
    m_triggerWidget = new CTriggerWidget(this);
    m_channelsWidget = new CChannelsWidget(this);
    m_switchesWidget = new CSwitchesWidget(this);
    m_settingsWidget = new CControllerSettingsWidget(this);
    m_findDlg = new CFindDlg(this);

    m_triggerInputBox->layout()->addWidget(m_triggerWidget);
    m_physicalOutputBox->layout()->addWidget(m_channelsWidget);
    m_switchesBox->layout()->addWidget(m_switchesWidget);
    m_ctrlCommandsBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    verticalLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Without a primary screen the size from the form is kept.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        resize(MainWindowSize(screen->geometry().size()));

    // A stretch can be added only to a box layout, hence the cast; with another layout type the
    // settings widget would not be placed.
    if (auto* settingsLayout = qobject_cast<QBoxLayout*>(m_controllerSettingsBox->layout())) {
        settingsLayout->addWidget(m_settingsWidget);
        settingsLayout->addStretch();
    }

    m_controllersTree->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_controllersTree, &QTreeWidget::itemSelectionChanged, this,
            &CKxLibClient::OnSelectionChanged);
    m_controllersTree->setColumnCount(3);
    m_controllersTree->setHeaderLabels(QStringList()
                                       << tr("Connection") << tr("Model") << tr("Name"));
    m_controllersTree->resizeColumnToContents(0);

    m_lastOpTime->setText(QStringLiteral("0 [ms]"));
    // The status table looks like part of the page.
    QPalette tablePalette = m_statusTable->palette();
    // Item views paint their background with the Base colour, so it takes the window's own colour.
    tablePalette.setColor(QPalette::Base, palette().color(QPalette::Window));
    m_statusTable->setPalette(tablePalette);
    // This runs before the mode box is connected further down, so clearing the mode here does not
    // call OnModeChanged. It passes null controllers only and therefore needs no library yet.
    ResetStatusLabels();

    m_progressBar->setRange(0, 1000);
    m_progressBar->hide();

    // The 50 ms timer is only prepared here and stays stopped, while the 10 s refresh timer is
    // started below.
    m_processTimer = new QTimer(this);
    m_processTimer->setInterval(50);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(10000);

    connect(m_findButton, &QPushButton::clicked, this, &CKxLibClient::OnFindAllControllers);
    connect(m_setIpButton, &QPushButton::clicked, this, &CKxLibClient::OnSetIpController);
    connect(m_connectButton, &QPushButton::clicked, this, &CKxLibClient::OnConnectController);
    connect(m_disconnectButton, &QPushButton::clicked, this, &CKxLibClient::OnDisconnectController);
    connect(m_readButton, &QPushButton::clicked, this, &CKxLibClient::OnReadController);
    connect(m_sendAndSaveButton, &QPushButton::clicked, this,
            &CKxLibClient::OnSendAndSaveController);
    connect(m_sendButton, &QPushButton::clicked, this, &CKxLibClient::OnSendController);
    connect(m_processTimer, &QTimer::timeout, this, &CKxLibClient::OnProcessTimer);
    connect(m_refreshTimer, &QTimer::timeout, this, &CKxLibClient::OnRefreshTimer);
    connect(m_helpButton, &QPushButton::clicked, this, &CKxLibClient::OnHelp);
    connect(m_firmwareUpdateButton, &QPushButton::clicked, this, &CKxLibClient::OnFirmwareUpdate);
    connect(m_openButton, &QPushButton::clicked, this, &CKxLibClient::OnOpenParams);
    connect(m_saveButton, &QPushButton::clicked, this, &CKxLibClient::OnSaveParams);
    // The cast picks the signal variant that carries the index, as the box may offer one with a
    // text under the same name.
    connect(m_modeCB, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CKxLibClient::OnModeChanged);

    m_refreshTimer->start();

    // F5 answers only while this window is active. F4 and F1 are application shortcuts and also
    // work from the program's other windows, unless a modal dialog blocks this one.
    auto* readShortcut = new QShortcut(QKeySequence(Qt::Key_F5), this);
    readShortcut->setContext(Qt::WindowShortcut);
    connect(readShortcut, &QShortcut::activated, this, &CKxLibClient::OnReadController);
    auto* didAction = new QAction(tr("DidDlg"), this);
    didAction->setShortcut(QKeySequence(Qt::Key_F4));
    didAction->setShortcutContext(Qt::ApplicationShortcut);
    // An action's shortcut works only once the action has been added to a widget; being its child
    // is not enough.
    addAction(didAction);
    connect(didAction, &QAction::triggered, this, &CKxLibClient::OnShowDid);
    auto* helpAction = new QAction(tr("HelpDlg"), this);
    helpAction->setShortcut(QKeySequence(Qt::Key_F1));
    helpAction->setShortcutContext(Qt::ApplicationShortcut);
    addAction(helpAction);
    connect(helpAction, &QAction::triggered, this, &CKxLibClient::OnHelp);

    connect(m_checkParamsButton, &QPushButton::clicked, this, &CKxLibClient::OnCheckParams);
    connect(m_detectDidButton, &QPushButton::clicked, this, &CKxLibClient::OnDetectLighthead);
    connect(m_loadDidButton, &QPushButton::clicked, this, &CKxLibClient::OnLoadLightheadDef);
    connect(m_logSaveButton, &QPushButton::clicked, this, &CKxLibClient::OnLogSaveButton);
    connect(m_logResetButton, &QPushButton::clicked, this, &CKxLibClient::OnLogResetButton);
    connect(m_logPriorityBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CKxLibClient::OnLogPriorityChanged);

    // The library has to be initialised before its API object is requested. ExitKxLibAPI in the
    // destructor is the counterpart.
    InitKxLibAPI();
    m_kxLibApi = GetKxLibAPI();
    m_verOk = true;

    // Without an API object nothing of the library can be used: say so, and
    // let main end the program instead of calling through a NULL handle.
    if (!m_kxLibApi) {
        m_verOk = false;
        CUserPrompt::Critical(nullptr, QStringLiteral("Error"),
                              QStringLiteral("KxLib could not be started!"));
        m_versionSDK->clear();
        m_versionClient->setText(Text(m_clientVersion));
        // Everything below uses the API or acts on a controller, so the version check, the send
        // shortcuts and the callback registration are left out.
        return;
    }

    const std::string apiVersion = m_kxLibApi->GetAPIVersion();
    if (!IsAPIVersionSupported(apiVersion, "2.x.x.x")) {
        CUserPrompt::Critical(nullptr, QStringLiteral("Error"),
                              QStringLiteral("Provided KxLib version is not supported!"));
        // Unlike a missing API, an unsupported version does not end the constructor: the window is
        // set up completely and only m_verOk tells the caller.
        m_verOk = false;
    }
    m_versionSDK->setText(Text(apiVersion));
    m_versionClient->setText(Text(m_clientVersion));

    // Qt reports the main Enter key and the one on the number pad as different keys. The shortcuts
    // belong to the button, so they work only while it is visible and enabled.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* sendShortcut = new QShortcut(QKeySequence(key), m_sendAndSaveButton);
        sendShortcut->setContext(Qt::WindowShortcut);
        connect(sendShortcut, &QShortcut::activated, this, &CKxLibClient::OnSendAndSaveController);
    }

    connect(&m_callbackHandler, &CCallbackEventHandler::Connect, this, &CKxLibClient::OnConnect);
    connect(&m_callbackHandler, &CCallbackEventHandler::Disconnect, this,
            &CKxLibClient::OnDisconnect);
    connect(&m_callbackHandler, &CCallbackEventHandler::LogEventMessage, this,
            &CKxLibClient::OnLog);
    // Registered after the three connections, so that an event arriving at once already finds its
    // slots.
    m_kxLibApi->RegisterCallback(m_callbackHandler.GetHandler());

    m_ctrlLogs.clear();
    m_maxLogMessages = 500;
    UpdateControllerActions(UPDATE_ALL);
}

CKxLibClient::~CKxLibClient()
{
    // The library stops its worker first, so no event reaches a window that
    // is being taken apart.
    ExitKxLibAPI();
}

void CKxLibClient::ResetStatusLabels()
{
    // Index -1 means no mode is selected. After construction this reaches OnModeChanged whenever a
    // mode was selected before, so that slot has to accept -1.
    m_modeCB->setCurrentIndex(-1);
    for (QLabel* label :
         {m_typeLabel, m_userNameLabel, m_uniqueLabel, m_fwVersionLabel, m_temperatureLabel,
          m_faultCodeLabel, m_inputVoltageLabel, m_maxInputPowerLabel, m_lightIdLabel})
        label->clear();

    // Clearing drops items and headers but keeps the table's dimensions, so both counts are set
    // again. All five fixed rows are shown while no controller is displayed.
    m_statusTable->clear();
    m_statusTable->setColumnCount(2);
    m_statusTable->setRowCount(5);
    const QStringList names = FixedStatusNames();
    for (int row = 0; row < names.size(); ++row)
        m_statusTable->setItem(row, 0, new QTableWidgetItem(names[row]));
    m_statusTable->resizeColumnsToContents();
    m_statusTable->resizeRowsToContents();

    // Last page first: a disabled current tab hands the selection to the
    // next enabled one, and the first page stays current when none is left.
    for (int page = m_tabWidget->count() - 1; page >= 0; --page)
        m_tabWidget->setTabEnabled(page, false);

    // Null handles make both functions clear their labels and pages.
    UpdateDescription(IKxController());
    UpdateLightheads(IKxController());
}

// Reads everything from the handle and rebuilds the table. m_hasFsbl must already match this
// controller, because it decides how many fixed rows there are and where the status items begin. A
// null handle leaves the display as it is.
void CKxLibClient::UpdateStatusDisplay(const IKxController& ctrl)
{
    if (!ctrl)
        return;
    const std::string model = ctrl->GetControllerModel();
    m_typeLabel->setText(Text(model));
    m_userNameLabel->setText(Text(ctrl->GetUserDefinedName()));
    m_uniqueLabel->setText(Text(ctrl->GetUniqueAddress()));
    m_fwVersionLabel->setText(Text(ctrl->GetFirmwareVersion()));
    m_temperatureLabel->setText(QString::number(ctrl->GetTemperature(), 'f', 0));
    m_inputVoltageLabel->setText(QString::number(ctrl->GetInputVoltage(), 'f', 1));
    const double maxPower = ctrl->GetMaxInputPower();
    // A maximum of zero or less is shown as an empty field, not as a number.
    m_maxInputPowerLabel->setText(maxPower > 0 ? QString::number(maxPower, 'f', 1) : QString());

    const int faultCode = ctrl->GetFaultCode();
    m_faultCodeLabel->setText(QString::number(faultCode));
    m_faultCodeLabel->setStyleSheet(faultCode != 0 ? QStringLiteral("QLabel {color: red; }")
                                                   : QStringLiteral("QLabel {color: black; }"));
    m_faultCodeLabel->setFont(QFont(QStringLiteral("Arial"), 10));

    // The first generation of one model has no status items worth showing.
    const bool bareModel = model == "DRAV1" && !m_hasFsbl;
    // A negative count is taken as none, since it also sizes the table below.
    const int itemCount = bareModel ? 0 : std::max(0, ctrl->GetStatusInfoCount());
    // With 7 status items the table has 12 rows when there is an FSBL version and 10 when there is
    // none; the bare model keeps just the 3 fixed rows.
    m_statusTable->setRowCount(bareModel ? 3 : itemCount + (m_hasFsbl ? 5 : 3));
    auto setValue = [this](int row, const std::string& value) {
        // The table owns its items and deletes the one it replaces, so repeated updates do not
        // pile up old items.
        m_statusTable->setItem(row, 1, new QTableWidgetItem(Text(value)));
    };
    // The fixed rows are named again: a short table may have dropped some.
    const QStringList names = FixedStatusNames();
    for (int row = 0; row < std::min(m_statusTable->rowCount(), m_hasFsbl ? 5 : 3); ++row)
        m_statusTable->setItem(row, 0, new QTableWidgetItem(names[row]));
    setValue(0, ctrl->GetControllerVendor());
    setValue(1, ctrl->GetSerialNumber());
    setValue(2, ctrl->GetHardwareVersion());
    // Status items follow directly after the fixed rows. Without an FSBL version they start at row
    // 3 and overwrite the names that ResetStatusLabels put into rows 3 and 4.
    int row = 3;
    if (m_hasFsbl) {
        setValue(3, ctrl->GetFsblVersion());
        setValue(4, ctrl->GetFormatVersion());
        row = 5;
    }
    for (int item = 0; item < itemCount; ++item, ++row) {
        m_statusTable->setItem(row, 0, new QTableWidgetItem(Text(ctrl->GetStatusInfoName(item))));
        setValue(row, ctrl->GetStatusInfoValue(item));
    }
    m_statusTable->resizeColumnsToContents();
    m_statusTable->resizeRowsToContents();

    // Only the first lighthead is shown. The count is checked before index 0 is requested, and a
    // null handle stands for none.
    const IKxLighthead lighthead =
        ctrl->GetLightheadCount() > 0 ? ctrl->GetLighthead(0) : IKxLighthead();
    m_lightIdLabel->setText(lighthead ? Text(lighthead->GetModel()) : QString());
    UpdateLightheads(ctrl);
}

// Shows one page and its path. The caller passes in plainNames whether the single parts supplied
// by a device are plain, and the joined name is checked here as a whole; both must hold before the
// disk is touched.
void CKxLibClient::ShowPage(QLabel* link, QTextBrowser* browser, const QString& folder,
                            const QString& relativeName, bool plainNames)
{
    // A name that could leave its folder is never joined into a path, and
    // nothing outside the page folders is looked at for it.
    if (!plainNames || !IsSafeRelativeName(relativeName)) {
        link->clear();
        browser->clear();
        // The name comes from the device: it is shown, never rendered.
        browser->setPlainText(tr("File:") + relativeName + tr(" not found!"));
        return;
    }
    const QString path = PagePath(folder, relativeName);
    link->setText(path);
    // An empty folder means the lookup found nothing. The path would then begin at the root, so it
    // is shown in the message but not opened.
    if (!folder.isEmpty() && QFileInfo(path).isFile()) {
        browser->setSource(QUrl::fromLocalFile(path));
        // Setting the address that is already shown need not read the file again; reload does, so
        // a changed file appears.
        browser->reload();
    } else {
        browser->setPlainText(tr("File:") + path + tr(" not found!"));
    }
}

void CKxLibClient::UpdateDescription(IKxController ctrl)
{
    if (!ctrl) {
        m_descLink->clear();
        m_descBrowser->clear();
        return;
    }
    // The library names the page after the model, which the device reports.
    const std::string model = ctrl->GetControllerModel();
    ShowPage(m_descLink, m_descBrowser, FolderOf(PageKind::Description),
             Text(ctrl->GetDescriptionFileName()), IsPlainDeviceName(model));
}

void CKxLibClient::UpdateLightheads(const IKxController& ctrl)
{
    // The two buttons exclude each other: a lighthead is either detected or loaded from a
    // definition. Without a controller their state is left alone.
    if (ctrl) {
        const bool autoDetectable = ctrl->IsLightheadAutoDetectable();
        m_detectDidButton->setEnabled(autoDetectable);
        m_loadDidButton->setEnabled(!autoDetectable);
    }
    const IKxLighthead lighthead =
        ctrl && ctrl->GetLightheadCount() > 0 ? ctrl->GetLighthead(0) : IKxLighthead();
    // Checking parameters needs a lighthead, so its button is disabled along with clearing the
    // texts. This branch also serves a null controller.
    if (!lighthead) {
        m_checkParamsButton->setEnabled(false);
        m_lightDescLink->clear();
        m_lightDescBrowser->clear();
        for (QLabel* label :
             {m_lightVendorLabel, m_lightModelLabel, m_lightSerialLabel, m_lightUniqueId})
            label->clear();
        return;
    }
    m_checkParamsButton->setEnabled(true);
    const std::string vendor = lighthead->GetVendor();
    const std::string model = lighthead->GetModel();
    m_lightVendorLabel->setText(Text(vendor));
    m_lightModelLabel->setText(Text(model));
    m_lightSerialLabel->setText(Text(lighthead->GetSerialNumber()));
    m_lightUniqueId->setText(Text(lighthead->GetSignatureIdString()));
    // Both parts are needed for the path: "ab" and "L1" give "ab/L1.htm", whereas an empty model
    // would give "ab/.htm".
    if (vendor.empty() || model.empty()) {
        m_lightDescLink->clear();
        m_lightDescBrowser->clear();
        return;
    }
    // Vendor and model come from the lighthead's EEPROM.
    ShowPage(m_lightDescLink, m_lightDescBrowser, FolderOf(PageKind::Lighthead),
             Text(vendor) + QStringLiteral("/") + Text(model) + QStringLiteral(".htm"),
             IsPlainDeviceName(vendor) && IsPlainDeviceName(model));
}

void CKxLibClient::OnHelp()
{
    // The folder is searched anew on each call, and the desktop chooses the program that opens the
    // file.
    const QString path = PagePath(FolderOf(PageKind::Help), QStringLiteral("KxLib_API.chm"));
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void CKxLibClient::accept()
{
    // Enter never closes the main window.
}

void CKxLibClient::reject()
{
    // Escape never closes the main window; the close button does.
    if (m_closing)
        QDialog::reject();
}

void CKxLibClient::closeEvent(QCloseEvent* event)
{
    // Must be set before the base call: QDialog::closeEvent calls reject() on a visible dialog and
    // ignores the event if the dialog is still visible afterwards. Without the flag, the reject()
    // above would do nothing and the close button would have no effect.
    m_closing = true;
    QDialog::closeEvent(event);
}

} // namespace kxlib
