/*
 * Shows one row of time fields, status and a trigger button per trigger input of the attached
 * controller, and carries edits back to the model. ConnectModel builds the rows,
 * GetParamsFromModel fills them, SetParamsToModel writes them back and DisconnectModel deletes
 * them; a new controller can be connected only after the previous one is disconnected. Two modes
 * are kept apart: m_currentMode, the mode last chosen, decides in UpdateTriggerState which fields
 * are open, while the mode held by the model decides what a row button does. The check boxes call
 * UpdateTriggerState through their signals, also when code changes them.
 */
#include "views/TriggerWidget.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "views/ParameterUnits.h"
#include "views/ViewSupport.h"
#include "window/KxLibClient.h"
#include "window/UserPrompt.h"

namespace kxlib {

namespace {

const char* const kFireToolTip = "Send software trigger on this channel.";
const char* const kListenToolTip =
    "Start/stop listening to trigger input for current session.<br><i>Note: This state is reset to "
    "\"not active\" after restarting, or sending any further command to controller.</i>";

// The modes in which the row buttons fire software triggers.
bool FiresSoftwareTriggers(int mode)
{
    return mode == RM_SOFTWARE_TRIGGER || mode == RM_TRIGGER;
}

QSpinBox* NewTimeSpinBox()
{
    QSpinBox* box = new QSpinBox;
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // An entry below the range becomes the nearest end when editing finishes, instead of falling
    // back to the previous value: 5 typed into a box that starts at 10 becomes 10.
    box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    return box;
}

// Range of a time spin box in whole microseconds; floorUs raises its lower
// end (the off-time floor of controllers with an FSBL version).
void SetTimeRange(QSpinBox* box, const IRangeValue& range, bool fsblOffTime = false)
{
    // A null box is a normal case: the OUT boxes exist only on controllers with an FSBL version.
    if (box == nullptr || !range)
        return;
    const double minimum = range->GetMin();
    const int low =
        fsblOffTime ? units::FsblOffTimeFloorUs(minimum) : units::MicrosecondsShown(minimum);
    // The raised floor can lie above the maximum. A minimum of 5 µs and a maximum of 12 µs give a
    // floor of 15, and the range becomes 15 to 15 rather than an inverted one.
    box->setRange(low, std::max(low, units::MicrosecondsShown(range->GetMax())));
}

void SetTimeValue(QSpinBox* box, const IRangeValue& range)
{
    // The box clamps to its current range, so SetTimeRange has to come first. An off time of 8 µs
    // in a box whose floor is 15 shows 15.
    if (box != nullptr && range)
        box->setValue(units::MicrosecondsShown(range->GetValue()));
}

void WriteTime(IRangeValue range, const QSpinBox* box)
{
    // A shown 250 is written as 0.00025 s. Without a box the model keeps the value it has.
    if (box != nullptr && range)
        range->SetValue(units::SecondsWritten(box->value()));
}

void SetEnabled(QWidget* widget, bool enabled)
{
    if (widget != nullptr)
        widget->setEnabled(enabled);
}

void RemoveAndDelete(QGridLayout* grid, QWidget* widget)
{
    if (widget == nullptr)
        return;
    // The widget is deleted at once, so the pointer kept in the row dangles from here on;
    // DisconnectModel clears the rows right after its loop.
    grid->removeWidget(widget);
    delete widget;
}

} // namespace

CTriggerWidget::CTriggerWidget(CKxLibClient* client, Qt::WindowFlags flags)
    : QWidget(client, flags), m_client(client)
{
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setObjectName(QStringLiteral("m_gridLayout"));
    m_gridLayout->setHorizontalSpacing(3);
    m_gridLayout->setVerticalSpacing(3);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setAlignment(Qt::AlignTop);

    m_edgeLabel = new QLabel(tr("Trigger Edge"), this);
    m_edgeLabel->setObjectName(QStringLiteral("m_edgeLabel"));
    m_edgeCB = new QComboBox(this);
    m_edgeCB->setObjectName(QStringLiteral("m_edgeCB"));
    m_edgeCB->addItem(tr("Positive"), int(TE_POSITIVE));
    m_edgeCB->addItem(tr("Negative"), int(TE_NEGATIVE));
    // No edge is selected until one is read from a controller. SetParamsToModel skips the edge
    // while the index is negative, so a mere default is not sent.
    m_edgeCB->setCurrentIndex(-1);
    m_edgeCB->setToolTip(
        ViewToolTip("Select if the device reacts on positive or negative edges from "
                    "an applied trigger signal."));

    m_swTriggerLabel = new QLabel(tr("Test SW Trigger"), this);
    m_swTriggerLabel->setObjectName(QStringLiteral("m_swTriggerLabel"));
    m_swTriggerLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_swTriggerCB = new QComboBox(this);
    m_swTriggerCB->setObjectName(QStringLiteral("m_swTriggerCB"));
    // The item data, not the text, tells OnTriggerButton what to do: 1 starts the repeated
    // trigger, anything else sends a single one.
    m_swTriggerCB->addItem(tr("Single Pulse"), 0);
    m_swTriggerCB->addItem(tr("Repeated 10Hz"), 1);
    m_swTriggerCB->setCurrentIndex(0);
    m_swTriggerCB->setToolTip(
        ViewToolTip("Select how to operate the software trigger.<br><i>Note: This feature is only "
                    "available in the running mode <b>Software Trigger</b>.</i>"));

    m_label0 = new QLabel(tr("Enable\nTriggers"), this);
    m_label1 = new QLabel(tr("Delay Time\n[µs]"), this);
    m_label2 = new QLabel(tr("On Time\n[µs]"), this);
    m_label3 = new QLabel(tr("\tOff Time\n[µs]"), this);
    m_offTimeCB = new QCheckBox(this);
    m_label4 = new QLabel(tr("Frequency\n[Hz]"), this);
    m_label6 = new QLabel(tr("Event\nCounter"), this);
    m_label7 = new QLabel(tr("Trigger\nStatus"), this);
    m_label0->setObjectName(QStringLiteral("m_label0"));
    m_label1->setObjectName(QStringLiteral("m_label1"));
    m_label2->setObjectName(QStringLiteral("m_label2"));
    m_label3->setObjectName(QStringLiteral("m_label3"));
    m_offTimeCB->setObjectName(QStringLiteral("m_offTimeCB"));
    m_label4->setObjectName(QStringLiteral("m_label4"));
    m_label6->setObjectName(QStringLiteral("m_label6"));
    m_label7->setObjectName(QStringLiteral("m_label7"));
    // The signal comes only when the state really changes, but then also for setChecked calls in
    // code, so UpdateTriggerState runs in the middle of the methods that set this box.
    connect(m_offTimeCB, &QCheckBox::stateChanged, this, &CTriggerWidget::OnOffTimeChanged);

    // As children of this widget they would appear along with it; they stay hidden until
    // ConnectModel finds a controller with trigger inputs.
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_edgeLabel, m_edgeCB, m_swTriggerLabel, m_swTriggerCB, m_label0, m_label1, m_label2,
             m_label3, m_offTimeCB, m_label4, m_label6, m_label7})
        w->hide();
}

void CTriggerWidget::ConnectModel(IKxController model)
{
    if (!ViewPrecondition(!m_model, "CTriggerWidget::ConnectModel", "m_model == NULL")
        || !ViewPrecondition(model, "CTriggerWidget::ConnectModel", "model != NULL"))
        return;
    m_model = model;
    m_currentMode = m_model->GetRunningMode();
    // Has to be known before the headers and rows are built: it decides the off-time floor, the
    // extra OUT row and, later, which inputs and fields a mode opens.
    m_hasFsbl = !m_model->GetFsblVersion().empty();

    const IKxTiming timing = m_model->GetTiming();
    const int count = timing ? timing->GetTriggerInputCount() : 0;
    // Without trigger inputs the model still counts as attached, just with no rows and hidden
    // headers, so DisconnectModel is needed before the next connect here too.
    if (count <= 0)
        return;

    if (timing->GetTriggerEdge() != TE_NONE) {
        m_edgeLabel->show();
        // Clears the choice an earlier controller may have left; GetParamsFromModel selects the
        // edge of this one.
        m_edgeCB->setCurrentIndex(-1);
        m_edgeCB->show();
        m_gridLayout->addWidget(m_edgeLabel, 0, 0);
        m_gridLayout->addWidget(m_edgeCB, 0, 1, 1, 2);
    }
    m_swTriggerLabel->show();
    m_swTriggerCB->show();
    m_gridLayout->addWidget(m_swTriggerLabel, 0, 3);
    m_gridLayout->addWidget(m_swTriggerCB, 0, 4, 1, 3);

    // The headers show the ranges of trigger input 0, as the spin boxes do.
    const IRangeValue delay = timing->GetTriggerDelayTime(0);
    const IRangeValue on = timing->GetTriggerOnTime(0);
    const IRangeValue off = timing->GetTriggerOffTime(0);
    if (delay)
        m_label1->setText(tr("Delay Time\n%1[µs]")
                              .arg(units::RangeText(units::MicrosecondsShown(delay->GetMin()),
                                                    units::MicrosecondsShown(delay->GetMax()))));
    if (on)
        m_label2->setText(tr("On Time\n%1[µs]")
                              .arg(units::RangeText(units::MicrosecondsShown(on->GetMin()),
                                                    units::MicrosecondsShown(on->GetMax()))));
    if (off) {
        const int low = m_hasFsbl ? units::FsblOffTimeFloorUs(off->GetMin())
                                  : units::MicrosecondsShown(off->GetMin());
        m_label3->setText(tr("     Off Time\n%1[µs]")
                              .arg(units::RangeText(
                                  low, std::max(low, units::MicrosecondsShown(off->GetMax())))));
    }
    for (QWidget* w : std::initializer_list<QWidget*>{m_label0, m_label1, m_label2, m_label3,
                                                      m_offTimeCB, m_label4, m_label6, m_label7})
        w->show();
    m_gridLayout->addWidget(m_label0, 1, 0, Qt::AlignTop);
    m_gridLayout->addWidget(m_label1, 1, 2, Qt::AlignTop);
    m_gridLayout->addWidget(m_label2, 1, 3, Qt::AlignTop);
    // The check box and the off-time header share one grid cell: the box sits at its left edge,
    // over the blanks that the header text begins with.
    m_gridLayout->addWidget(m_offTimeCB, 1, 4, Qt::AlignTop | Qt::AlignLeft);
    m_gridLayout->addWidget(m_label3, 1, 4, Qt::AlignTop);
    m_gridLayout->addWidget(m_label4, 1, 5, Qt::AlignTop);
    m_gridLayout->addWidget(m_label6, 1, 7, Qt::AlignTop);
    m_gridLayout->addWidget(m_label7, 1, 8, Qt::AlignTop);

    // The rows get their final number before any is filled. No check box may change state until
    // the loop is done, because UpdateTriggerState walks all rows and would meet ones whose
    // widgets are still null.
    m_triggerRows.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        AddRow(i);
}

void CTriggerWidget::AddRow(int index)
{
    TriggerInput& row = m_triggerRows[static_cast<size_t>(index)];

    row.enableCB = new QCheckBox(tr("Trigger %1").arg(index + 1));
    row.enableCB->setToolTip(
        ViewToolTip("Enables/disables triggers on startup and on parameter change."));
    connect(row.enableCB, &QCheckBox::stateChanged, this, &CTriggerWidget::EnableDisableTrigger);

    const char* delayTip =
        "Time interval between the receipt of a trigger signal and the initiation of an output "
        "pulse.<br><i>Note: The minimal delay is limited by hardware.</i>";
    const char* onTip = "Length of the outgoing pulse, generated by the controller.<br><i>Note: "
                        "Too high values can damage the "
                        "lighthead!</i>";
    row.delaySB = NewTimeSpinBox();
    row.delaySB->setToolTip(ViewToolTip(delayTip));
    row.onTimeSB = NewTimeSpinBox();
    row.onTimeSB->setToolTip(ViewToolTip(onTip));
    row.offTimeSB = NewTimeSpinBox();
    row.offTimeSB->setToolTip(
        ViewToolTip("Time after each outgoing pulse, where no triggers are accepted.<br><i>Note: "
                    "This interval is needed to recharge the internal strobing-capacitors.</i>"));
    // Without an FSBL version these two pointers stay null, so code that touches them has to go
    // through the helpers that accept null, such as SetEnabled and WriteTime.
    if (m_hasFsbl) {
        row.delayOutSB = NewTimeSpinBox();
        row.delayOutSB->setToolTip(ViewToolTip(delayTip));
        row.onTimeOutSB = NewTimeSpinBox();
        row.onTimeOutSB->setToolTip(ViewToolTip(onTip));
    }

    row.frequencyLabel = new QLabel(QString::asprintf("%.1f", 0.0));
    SetUpValueLabel(row.frequencyLabel, Qt::AlignRight | Qt::AlignVCenter);
    row.frequencyLabel->setToolTip(ViewToolTip(
        "Frequency with which the physical output can be driven with the current configuration."));

    row.triggerButton = new QPushButton;
    row.triggerButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row.triggerButton->setFixedSize(32, 23);
    // One slot serves all buttons and reads this property from the sender. The index counts from
    // 0, while the labels show it plus one.
    row.triggerButton->setProperty("triggerIndex", index);
    connect(row.triggerButton, &QPushButton::clicked, this, &CTriggerWidget::OnTriggerButton);
    // Reads the enable box of this row and sets up its button, so both have to exist by now.
    UpdateRowButton(row, index);

    row.eventCounterLabel = new QLabel(QString::asprintf("%d", 0));
    SetUpValueLabel(row.eventCounterLabel, Qt::AlignRight | Qt::AlignVCenter);
    row.eventCounterLabel->setToolTip(ViewToolTip("Number of triggers received/generated."));

    row.activeCB = new QCheckBox(tr("Active %1").arg(index + 1));
    // Display only: GetRowStatus sets it from the controller's state, and a user changes that
    // state with the row button instead.
    row.activeCB->setEnabled(false);
    row.activeCB->setToolTip(ViewToolTip("Current status of trigger."));

    row.ledLabel = new QLabel(tr("LED"));
    row.ledLabel->setAlignment(Qt::AlignCenter);
    if (m_hasFsbl) {
        row.outLabel = new QLabel(tr("OUT"));
        row.outLabel->setAlignment(Qt::AlignCenter);
    }

    // Two grid rows per trigger input on controllers with an FSBL version.
    const int gridRow = 2 + (m_hasFsbl ? 2 * index : index);
    // Grid row 0 holds the selectors and row 1 the headers. Input index 2 lands in row 4 without
    // an FSBL version; with one it takes row 2 + 2 * 2 = 6 and its OUT fields take row 7. The
    // column numbers have to match those of the headers in ConnectModel.
    m_gridLayout->addWidget(row.enableCB, gridRow, 0, Qt::AlignTop);
    m_gridLayout->addWidget(row.ledLabel, gridRow, 1, Qt::AlignTop);
    m_gridLayout->addWidget(row.delaySB, gridRow, 2, Qt::AlignTop);
    m_gridLayout->addWidget(row.onTimeSB, gridRow, 3, Qt::AlignTop);
    m_gridLayout->addWidget(row.offTimeSB, gridRow, 4, Qt::AlignTop);
    m_gridLayout->addWidget(row.frequencyLabel, gridRow, 5, Qt::AlignTop);
    m_gridLayout->addWidget(row.triggerButton, gridRow, 6, Qt::AlignTop);
    m_gridLayout->addWidget(row.eventCounterLabel, gridRow, 7, Qt::AlignTop);
    m_gridLayout->addWidget(row.activeCB, gridRow, 8, Qt::AlignTop);
    if (m_hasFsbl) {
        m_gridLayout->addWidget(row.outLabel, gridRow + 1, 1, Qt::AlignTop);
        m_gridLayout->addWidget(row.delayOutSB, gridRow + 1, 2, Qt::AlignTop);
        m_gridLayout->addWidget(row.onTimeOutSB, gridRow + 1, 3, Qt::AlignTop);
    }
}

void CTriggerWidget::DisconnectModel(IKxController model)
{
    if (!ViewPrecondition(model, "CTriggerWidget::DisconnectModel", "model != NULL")
        || !ViewPrecondition(m_model == model, "CTriggerWidget::DisconnectModel",
                             "m_model == model"))
        return;
    // The headers and selectors are only taken out of the grid and hidden, since the next
    // ConnectModel places the same widgets again. The rows are deleted, because their number and
    // fields depend on the controller.
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_label0, m_label1, m_label2, m_label3, m_label4, m_label6, m_label7, m_offTimeCB,
             m_edgeLabel, m_edgeCB, m_swTriggerLabel, m_swTriggerCB}) {
        m_gridLayout->removeWidget(w);
        w->hide();
    }
    for (TriggerInput& row : m_triggerRows) {
        // With the connections cut first, nothing these widgets emit while being deleted can reach
        // a slot that walks all rows, some of which are already gone.
        disconnect(row.triggerButton, nullptr, this, nullptr);
        disconnect(row.enableCB, nullptr, this, nullptr);
        for (QWidget* w : std::initializer_list<QWidget*>{
                 row.enableCB, row.delaySB, row.onTimeSB, row.offTimeSB, row.delayOutSB,
                 row.onTimeOutSB, row.frequencyLabel, row.triggerButton, row.eventCounterLabel,
                 row.activeCB, row.ledLabel, row.outLabel})
            RemoveAndDelete(m_gridLayout, w);
    }
    m_triggerRows.clear();
    // From here on the slots and the status read return early, because they test m_model first.
    m_model = IKxController();
}

void CTriggerWidget::GetParamsFromModel(const IKxController& model)
{
    // Reads the given controller; the off-time memory is kept for the
    // attached one. Rows exist only for the attached controller's inputs.
    if (!ViewPrecondition(m_model, "CTriggerWidget::GetParamsFromModel", "m_model != NULL")
        || !ViewPrecondition(model, "CTriggerWidget::GetParamsFromModel", "model != NULL"))
        return;
    const IKxTiming timing = model->GetTiming();
    if (!timing)
        return;

    const _TrgEdge edge = timing->GetTriggerEdge();
    // Matches by item data rather than by position; an edge that is not in the list gives index
    // -1, which shows no selection.
    if (edge != TE_NONE)
        m_edgeCB->setCurrentIndex(m_edgeCB->findData(int(edge)));

    const int mode = model->GetRunningMode();
    m_swTriggerCB->setEnabled(FiresSoftwareTriggers(mode));

    // Remembers per serial number whether off times may be edited, for as long as this widget
    // lives, so the choice returns when the same controller is attached again. A controller seen
    // for the first time starts with off times locked.
    const std::string serial = m_model->GetSerialNumber();
    auto memory = m_offTimeEditable.find(serial);
    if (memory == m_offTimeEditable.end())
        memory = m_offTimeEditable.emplace(serial, false).first;
    m_offTimeCB->setChecked(memory->second);
    const bool editable = m_offTimeCB->isChecked();

    // The given model need not have as many inputs as there are rows; the smaller number keeps
    // both the row index and the input index valid.
    const int count =
        std::min(timing->GetTriggerInputCount(), static_cast<int>(m_triggerRows.size()));
    for (int i = 0; i < count; ++i) {
        TriggerInput& row = m_triggerRows[static_cast<size_t>(i)];
        const IRangeValue delay = timing->GetTriggerDelayTime(i);
        const IRangeValue on = timing->GetTriggerOnTime(i);
        const IRangeValue off = timing->GetTriggerOffTime(i);
        const IRangeValue delayOut = timing->GetTriggerDelayOutTime(i);
        const IRangeValue onOut = timing->GetTriggerOnOutTime(i);

        const bool enabled = timing->GetTriggerMode(i) == TM_ENABLED;
        // A changed state runs UpdateTriggerState for all rows at once, and that method judges by
        // m_currentMode. The off-time field of this row is therefore set after this call, further
        // down, by the mode of the given model.
        row.enableCB->setChecked(enabled);

        // All ranges are set before the values. A new QSpinBox accepts 0 to 99, so a delay of 500
        // µs set first would be cut to 99 and stay there.
        SetTimeRange(row.delaySB, delay);
        SetTimeRange(row.delayOutSB, delayOut);
        SetTimeRange(row.onTimeOutSB, onOut);
        SetTimeRange(row.onTimeSB, on);
        SetTimeRange(row.offTimeSB, off, m_hasFsbl);

        SetTimeValue(row.delaySB, delay);
        SetTimeValue(row.onTimeSB, on);
        SetTimeValue(row.offTimeSB, off);
        SetTimeValue(row.delayOutSB, delayOut);
        SetTimeValue(row.onTimeOutSB, onOut);

        // An off time can be edited only when the off-time box and the input's own box are both
        // checked and the mode is not RM_OFF; an input the mode leaves unused is locked
        // regardless.
        row.offTimeSB->setEnabled(editable && enabled && mode != RM_OFF);
        if (IsInputUnused(mode, i))
            row.offTimeSB->setEnabled(false);

        // Computed from the model's values, not from the boxes, so edits do not show here before
        // the next read. A delay of 10 µs, an on time of 90 µs and an off time of 900 µs add up to
        // 1 ms and give 1000 Hz.
        if (delay && on && off)
            row.frequencyLabel->setText(units::FrequencyText(
                units::TriggerFrequency(delay->GetValue(), on->GetValue(), off->GetValue())));

        GetRowStatus(row, timing, i);
    }
}

// Refreshes only the active box, the event counter and the button of each row, so edits in the
// time fields that have not been sent survive a status read.
void CTriggerWidget::GetStatusFromModel(const IKxController& model)
{
    if (!m_model || !model)
        return;
    const IKxTiming timing = model->GetTiming();
    if (!timing)
        return;
    const int count =
        std::min(timing->GetTriggerInputCount(), static_cast<int>(m_triggerRows.size()));
    for (int i = 0; i < count; ++i)
        GetRowStatus(m_triggerRows[static_cast<size_t>(i)], timing, i);
}

bool CTriggerWidget::IsListening(const IKxTiming& timing, int mode) const
{
    // Listening needs a controller that offers the trigger-active state at all. An external switch
    // counts only with an FSBL version; without one the row button shows Fire and stays disabled
    // in that mode.
    return timing->IsTriggerActiveAvailable()
           && (mode == RM_EXTERNAL_TRIGGER || mode == RM_INTERNAL_TRIGGER
               || (mode == RM_EXTERNAL_SWITCH && m_hasFsbl));
}

bool CTriggerWidget::IsInputUnused(int mode, int index) const
{
    // Without an FSBL version and with four inputs, the internal trigger uses index 0 and leaves 1
    // to 3 unused.
    return mode == RM_INTERNAL_TRIGGER && !m_hasFsbl && index > 0;
}

void CTriggerWidget::GetRowStatus(TriggerInput& row, const IKxTiming& timing, int index)
{
    // The box and the counter come from the given timing, whereas the button asks the attached
    // model itself.
    row.activeCB->setChecked(timing->GetTriggerActive(index) == TM_ENABLED);
    row.eventCounterLabel->setText(QString::asprintf("%u", timing->GetTriggerEventCount(index)));
    UpdateRowButton(row, index);
}

void CTriggerWidget::UpdateRowButton(TriggerInput& row, int index)
{
    // Without a model or its timing the button keeps the look it had.
    const IKxTiming timing = m_model ? m_model->GetTiming() : IKxTiming();
    if (!timing)
        return;
    // The mode the model holds is the mode a press acts by (OnTriggerButton),
    // whatever the mode box shows before a send.
    const int mode = m_model->GetRunningMode();
    const bool active = timing->GetTriggerActive(index) == TM_ENABLED;
    // The button fires only an active trigger; in the listening modes it
    // offers the opposite of the trigger-active state, on an input whose
    // enable box is checked.
    if (IsListening(timing, mode)) {
        // An active input shows Stop and a press makes it inactive; an inactive one shows Start.
        // WriteTriggerActive does the same flip.
        row.triggerButton->setText(active ? tr("Stop") : tr("Start"));
        row.triggerButton->setToolTip(ViewToolTip(kListenToolTip));
        row.triggerButton->setEnabled(row.enableCB->isChecked());
    } else {
        row.triggerButton->setText(tr("Fire"));
        row.triggerButton->setToolTip(ViewToolTip(kFireToolTip));
        row.triggerButton->setEnabled(FiresSoftwareTriggers(mode) && active);
    }
    // Comes last because it overrides both branches above.
    if (IsInputUnused(mode, index))
        row.triggerButton->setEnabled(false);
}

void CTriggerWidget::UpdateRowButtons()
{
    for (size_t i = 0; i < m_triggerRows.size(); ++i)
        UpdateRowButton(m_triggerRows[i], static_cast<int>(i));
}

void CTriggerWidget::SetParamsToModel(IKxController model)
{
    // The attached model is needed even when another one is given: the rows and the remembered
    // off-time choice belong to it.
    if (!ViewPrecondition(m_model, "CTriggerWidget::SetParamsToModel", "m_model != NULL")
        || !ViewPrecondition(model, "CTriggerWidget::SetParamsToModel", "model != NULL"))
        return;
    IKxTiming timing = model->GetTiming();
    if (!timing)
        return;

    if (m_edgeCB->currentIndex() >= 0)
        timing->SetTriggerEdge(static_cast<_TrgEdge>(m_edgeCB->currentData().toInt()));

    const bool editable = m_offTimeCB->isChecked();
    const auto memory = m_offTimeEditable.find(m_model->GetSerialNumber());
    // The entry is created by GetParamsFromModel; before the first read there is nothing to
    // update.
    if (memory != m_offTimeEditable.end())
        memory->second = editable;

    int count = timing->GetTriggerInputCount();
    // Inputs the internal trigger does not use keep both their times and their trigger mode in the
    // model. The running mode therefore has to be in the model before this method is called.
    if (!m_hasFsbl && model->GetRunningMode() == RM_INTERNAL_TRIGGER)
        count = std::min(count, 1);
    count = std::min(count, static_cast<int>(m_triggerRows.size()));
    for (int i = 0; i < count; ++i) {
        const TriggerInput& row = m_triggerRows[static_cast<size_t>(i)];
        WriteTime(timing->GetTriggerDelayTime(i), row.delaySB);
        WriteTime(timing->GetTriggerDelayOutTime(i), row.delayOutSB);
        WriteTime(timing->GetTriggerOnOutTime(i), row.onTimeOutSB);
        WriteTime(timing->GetTriggerOnTime(i), row.onTimeSB);
        IRangeValue off = timing->GetTriggerOffTime(i);
        if (editable) {
            WriteTime(off, row.offTimeSB);
        } else if (off) {
            // Not editable: the off time is the range minimum in whole
            // microseconds, on controllers with an FSBL version never below
            // the floor that the header shows.
            const double minimum = off->GetMin();
            // The off time in the disabled box is ignored here. A minimum of 0.000005 s gives 5 µs
            // and is written as such; with an FSBL version the floor of 15 µs wins and 0.000015 s
            // is written.
            int us = units::MicrosecondsTruncated(minimum);
            if (m_hasFsbl)
                us = std::max(us, units::FsblOffTimeFloorUs(minimum));
            off->SetValue(units::SecondsWritten(us));
        }
        timing->SetTriggerMode(i, row.enableCB->isChecked() ? TM_ENABLED : TM_DISABLED);
    }
    // The window has just written the chosen running mode into the model: a
    // press acts by it from now on, even when the send that follows is
    // refused and nothing is read back.
    UpdateRowButtons();
}

void CTriggerWidget::SetEnableDisableTrg(int mode)
{
    // Set before any check box is touched: a change of m_offTimeCB below runs UpdateTriggerState
    // at once, and that reads this mode.
    m_currentMode = mode;
    switch (mode) {
    case RM_OFF:
    case RM_CONTINUOUS:
        m_swTriggerCB->setEnabled(false);
        m_edgeCB->setEnabled(false);
        // In each case the off-time box is set before UpdateTriggerInputs is called. Its signal
        // may open row fields through UpdateTriggerState, and the later call then gives them their
        // final state for the mode.
        m_offTimeCB->setChecked(false);
        m_offTimeCB->setEnabled(false);
        UpdateTriggerInputs(false);
        break;
    case RM_EXTERNAL_TRIGGER:
        m_swTriggerCB->setEnabled(false);
        m_edgeCB->setEnabled(true);
        m_offTimeCB->setEnabled(true);
        // Choosing this mode locks the off times again, so a user has to check the box anew to
        // edit them.
        m_offTimeCB->setChecked(false);
        UpdateTriggerInputs(true);
        break;
    case RM_SOFTWARE_TRIGGER:
        m_edgeCB->setEnabled(false);
        m_swTriggerCB->setEnabled(true);
        m_offTimeCB->setEnabled(true);
        m_offTimeCB->setChecked(false);
        UpdateTriggerInputs(true);
        break;
    case RM_EXTERNAL_SWITCH:
        m_swTriggerCB->setEnabled(false);
        m_edgeCB->setEnabled(false);
        m_offTimeCB->setEnabled(false);
        m_offTimeCB->setChecked(false);
        UpdateTriggerInputs(m_hasFsbl);
        for (TriggerInput& row : m_triggerRows) {
            // Without an FSBL version the call above has locked the enable boxes with everything
            // else. They are opened again here and are then the only row fields that can be edited
            // in this mode.
            row.enableCB->setEnabled(true);
            if (m_hasFsbl)
                row.offTimeSB->setEnabled(row.enableCB->isChecked());
        }
        break;
    case RM_INTERNAL_TRIGGER: {
        m_swTriggerCB->setEnabled(false);
        m_edgeCB->setEnabled(false);
        m_offTimeCB->setEnabled(false);
        // Checked although the user cannot change it: SetParamsToModel then writes the off time
        // shown in the row instead of the range minimum.
        m_offTimeCB->setChecked(true);
        // Locks every row first, so that the loop below has to open only those the internal
        // trigger uses. It opens them whether or not their enable box is checked.
        UpdateTriggerInputs(false);
        // Without an FSBL version the internal trigger drives only the first input.
        const size_t editable =
            m_hasFsbl ? m_triggerRows.size() : std::min<size_t>(1, m_triggerRows.size());
        for (size_t i = 0; i < editable; ++i) {
            TriggerInput& row = m_triggerRows[i];
            for (QWidget* w : std::initializer_list<QWidget*>{
                     row.delaySB, row.onTimeSB, row.offTimeSB, row.enableCB, row.eventCounterLabel,
                     row.frequencyLabel, row.delayOutSB, row.onTimeOutSB})
                SetEnabled(w, true);
        }
        break;
    }
    // Any other mode changes only m_currentMode and leaves the fields as they are.
    default:
        break;
    }
}

void CTriggerWidget::UpdateTriggerInputs(bool enable)
{
    for (TriggerInput& row : m_triggerRows) {
        // The time fields need both the mode's permission and a checked enable box, while the box
        // itself, the counter and the frequency follow the mode alone.
        const bool on = enable && row.enableCB->isChecked();
        row.enableCB->setEnabled(enable);
        row.eventCounterLabel->setEnabled(enable);
        row.frequencyLabel->setEnabled(enable);
        row.delaySB->setEnabled(on);
        row.onTimeSB->setEnabled(on);
        SetEnabled(row.delayOutSB, on);
        SetEnabled(row.onTimeOutSB, on);
        // Off times are locked here in all modes; a caller that allows them opens them afterwards,
        // or UpdateTriggerState does when the off-time box is checked.
        row.offTimeSB->setEnabled(false);
    }
}

void CTriggerWidget::UpdateTriggerState()
{
    if (!m_model)
        return;
    // Judged by the mode last chosen, which may not have been sent yet, so the fields match what
    // the user is about to write.
    const bool outputsOff = m_currentMode == RM_OFF || m_currentMode == RM_CONTINUOUS;
    const bool editable = m_offTimeCB->isChecked();
    const bool externalSwitch = m_currentMode == RM_EXTERNAL_SWITCH;
    for (size_t i = 0; i < m_triggerRows.size(); ++i) {
        TriggerInput& row = m_triggerRows[i];
        const bool on = row.enableCB->isChecked();
        const bool live = on && !outputsOff;
        if (m_hasFsbl) {
            row.offTimeSB->setEnabled(live && editable);
            row.delaySB->setEnabled(live);
            // With an external switch the on times are locked but the delays stay open; for an
            // enabled input in that mode only delay, OUT delay and, if allowed, off time can be
            // edited.
            row.onTimeSB->setEnabled(live && !externalSwitch);
            SetEnabled(row.delayOutSB, live);
            SetEnabled(row.onTimeOutSB, live && !externalSwitch);
        } else if (externalSwitch || IsInputUnused(m_currentMode, static_cast<int>(i))) {
            // Without an FSBL version an external switch uses none of the times, nor does an input
            // beyond the first under the internal trigger, so the enable box has no influence
            // here.
            row.offTimeSB->setEnabled(false);
            row.delaySB->setEnabled(false);
            row.onTimeSB->setEnabled(false);
        } else {
            row.offTimeSB->setEnabled(live && editable);
            row.delaySB->setEnabled(live);
            row.onTimeSB->setEnabled(live);
        }
        // In the listening modes the button depends on the enable box, so it has to follow each
        // change of it.
        UpdateRowButton(row, static_cast<int>(i));
    }
}

void CTriggerWidget::OnTriggerButton()
{
    if (!ViewPrecondition(m_model, "CTriggerWidget::OnTriggerButton", "m_model != NULL"))
        return;
    // The sender is known only while a signal is being delivered, so a direct call ends here.
    const QObject* button = sender();
    if (button == nullptr)
        return;
    bool ok = false;
    const int index = button->property("triggerIndex").toInt(&ok);
    if (!ok)
        return;
    // Kept in a member because OnSoftwareTriggerTimer, which also runs as a timer slot, takes no
    // argument to name the input.
    m_triggerIndex = index;

    if (FiresSoftwareTriggers(m_model->GetRunningMode())) {
        if (m_swTriggerCB->currentData().toInt() == 1) {
            // Repeated: a trigger every 100 ms while the box is open; the
            // main window stays disabled meanwhile (the box does not).
            QTimer* timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, &CTriggerWidget::OnSoftwareTriggerTimer);
            // The first trigger goes out 100 ms after the press, not at once, and further ones
            // follow until the box is closed.
            timer->start(100);
            if (m_client != nullptr)
                m_client->setEnabled(false);
            CUserPrompt::Information(
                this, tr("KxLibClient"),
                tr("Repeated software triggering started.\nPress OK to cancel."));
            if (m_client != nullptr)
                m_client->setEnabled(true);
            // Deleting the timer ends the repetition; left alone, it would live and fire until
            // this widget is destroyed.
            delete timer;
        } else {
            // A single pulse uses the same slot, called directly once.
            OnSoftwareTriggerTimer();
        }
        RequestStatusRead();
        return;
    }

    // Only a Start/Stop button writes a trigger-active state, and never that
    // of an input the mode leaves unused: a press does what the button says.
    const IKxTiming timing = m_model->GetTiming();
    const int mode = m_model->GetRunningMode();
    if (!timing || !IsListening(timing, mode) || IsInputUnused(mode, m_triggerIndex))
        return;
    const bool written = WriteTriggerActive(m_triggerIndex);
    // The rows show the states just written (the earlier ones when the write
    // failed) at once: the status read that follows may be refused too, as
    // while another controller's chain runs, and then refreshes nothing.
    // A refused read is shown as failed by the main window, and so is the
    // read after a failed write.
    GetStatusFromModel(m_model);
    RequestStatusRead(!written);
}

// Flips the trigger-active state of one input and returns true only when the write has finished
// successfully. The caller has to make sure that a model with timing is attached and that the mode
// allows the press.
bool CTriggerWidget::WriteTriggerActive(int index)
{
    IKxTiming timing = m_model->GetTiming();
    const _TriggerMode before = timing->GetTriggerActive(index);
    // The new state goes into the model before the transaction starts, and the old one is kept to
    // undo it.
    timing->SetTriggerActive(index, before == TM_ENABLED ? TM_DISABLED : TM_ENABLED);
    // Only a write this view started is waited for: waiting after a refused
    // start would wait for (and take over) whatever else the controller runs.
    // A write the device did not confirm changed nothing the model may show.
    if (!m_model->BeginTransaction(TR_WRITE_TRIGGER_ACTIVE) || !m_model->WaitForTransaction()) {
        // Example: an active input is set to TM_DISABLED, the start is refused, and TM_ENABLED is
        // put back, so the row still offers Stop.
        timing->SetTriggerActive(index, before);
        return false;
    }
    return true;
}

// The read goes through the main window, unlike the write above, which is started on the model
// directly and waited for here.
void CTriggerWidget::RequestStatusRead(bool afterFailedWrite)
{
    // Controllers without a status read (the serial family) would have the
    // main window report a refused request as a failure. The model may have
    // gone while a repeated-trigger box ran its event loop.
    if (m_client != nullptr && m_model
        && (m_model->GetAvailableTransactionTypes() & TR_READ_STATUS) != 0)
        m_client->BeginTransaction(m_model, TR_READ_STATUS, afterFailedWrite);
}

void CTriggerWidget::OnSoftwareTriggerTimer()
{
    // Checked on every tick, since the model may be detached while the repeated-trigger box is
    // open.
    if (!ViewPrecondition(m_model, "CTriggerWidget::OnSoftwareTriggerTimer", "m_model != NULL"))
        return;
    m_model->SendSoftwareTrigger(m_triggerIndex);
}

void CTriggerWidget::OnOffTimeChanged(int state)
{
    (void)state;
    // The new state is not needed, because UpdateTriggerState reads the box itself and sets the
    // fields of all rows again.
    UpdateTriggerState();
}

void CTriggerWidget::EnableDisableTrigger(int state)
{
    (void)state;
    // Does not tell which row changed; all rows are evaluated again, which gives the unchanged
    // ones the state their own boxes and the mode call for.
    UpdateTriggerState();
}

} // namespace kxlib
