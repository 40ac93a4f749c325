#ifndef KXCLIENT_TRIGGERWIDGET_H
#define KXCLIENT_TRIGGERWIDGET_H

#include <map>
#include <string>
#include <vector>

#include <QWidget>

#include "views/IKxObserver.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kxlib {

class CKxLibClient;

// The trigger inputs of the attached controller: per input its enable state,
// delay, on and off times in whole microseconds (and on controllers with an
// FSBL version the delay and on time of the OUT signal), the frequency they
// allow, the event counter and the trigger-active state. Its row button fires
// software triggers or, in the modes that listen to trigger inputs, starts
// and stops listening on that input. The main window is its parent and runs
// the status read that follows.
class CTriggerWidget : public QWidget, public IKxObserver
{
    Q_OBJECT
public:
    // The widgets of one trigger input; the OUT fields exist only on
    // controllers with an FSBL version (else null).
    struct TriggerInput
    {
        QCheckBox* enableCB = nullptr;
        QSpinBox* delaySB = nullptr;
        QSpinBox* onTimeSB = nullptr;
        QSpinBox* offTimeSB = nullptr;
        QSpinBox* delayOutSB = nullptr;
        QSpinBox* onTimeOutSB = nullptr;
        QLabel* frequencyLabel = nullptr;
        QPushButton* triggerButton = nullptr;
        QLabel* eventCounterLabel = nullptr;
        QCheckBox* activeCB = nullptr;
        QLabel* ledLabel = nullptr;
        QLabel* outLabel = nullptr;
    };

    explicit CTriggerWidget(CKxLibClient* client, Qt::WindowFlags flags = Qt::WindowFlags());

    virtual void ConnectModel(IKxController model) override;
    virtual void DisconnectModel(IKxController model) override;
    virtual void GetParamsFromModel(const IKxController& model) override;
    virtual void SetParamsToModel(IKxController model) override;
    // Only what a status read changes (trigger-active states, event
    // counters and the row buttons that follow from them), leaving the
    // fields a user edits as they are.
    void GetStatusFromModel(const IKxController& model);

    // The running mode chosen in the main window: what may be edited.
    void SetEnableDisableTrg(int mode);
    // Enables the row widgets by their enable boxes, the mode and the off
    // time's editable state.
    void UpdateTriggerState();
    void UpdateTriggerInputs(bool enable);

public slots:
    void OnTriggerButton();
    void OnSoftwareTriggerTimer();
    void OnOffTimeChanged(int state);
    void EnableDisableTrigger(int state);

private:
    void AddRow(int index);
    // The trigger inputs listen (Start/Stop) rather than fire in `mode`.
    bool IsListening(const IKxTiming& timing, int mode) const;
    // Input `index` takes no part in `mode`: without an FSBL version the
    // internal trigger drives only the first input.
    bool IsInputUnused(int mode, int index) const;
    // A row's status cells, the active box and the event counter, and its
    // button. The full reload and the status refresh share it.
    void GetRowStatus(TriggerInput& row, const IKxTiming& timing, int index);
    // The one rule of a row button: Fire or Start/Stop, its tooltip and
    // whether it can be pressed, from the attached controller's running mode,
    // its FSBL version, the input's trigger-active state and the row's enable
    // box. Every path that changes one of these calls it.
    void UpdateRowButton(TriggerInput& row, int index);
    void UpdateRowButtons();
    // Flips the trigger-active state of input `index` and writes the states;
    // false when the write was refused or did not complete (the model then
    // keeps its earlier state).
    bool WriteTriggerActive(int index);
    // Asks the main window for a status read, when the controller offers one;
    // after a failed write that read's chain ends as failed.
    void RequestStatusRead(bool afterFailedWrite = false);

    QGridLayout* m_gridLayout = nullptr;
    QLabel* m_edgeLabel = nullptr;
    QComboBox* m_edgeCB = nullptr;
    QLabel* m_swTriggerLabel = nullptr;
    QComboBox* m_swTriggerCB = nullptr;
    QLabel* m_label0 = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    QCheckBox* m_offTimeCB = nullptr;
    QLabel* m_label4 = nullptr;
    QLabel* m_label6 = nullptr;
    QLabel* m_label7 = nullptr;
    std::vector<TriggerInput> m_triggerRows;
    CKxLibClient* m_client = nullptr;
    IKxController m_model;
    int m_currentMode = 0;
    int m_triggerIndex = 0;
    std::map<std::string, bool> m_offTimeEditable;
    bool m_hasFsbl = false;
};

} // namespace kxlib

#endif
