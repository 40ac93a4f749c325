/*
 * Edits a lighthead's EEPROM signature through one central image, m_signature, which a controller,
 * a signature file or a blank signature fills. The logic page and the raw hex table are two views
 * filled from that image, and the page in view is pushed back into it before a write or a save.
 * The logic page also keeps m_shown, the record it displayed last, so that a push can tell the
 * user's changes from bytes the form cannot express. Writing sends the image page by page, then
 * reads the lighthead back and shows the result. SetController has to run first, since it supplies
 * the image and sets the button states.
 */
#include "tools/signature/DidDlg.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTableWidgetItem>
#include <QThread>

#include "signature/DIDLightheadXMLReader.h"
#include "signature/DIDLightheadXMLWriter.h"
#include "tools/signature/CircuitWidget.h"
#include "window/UserPrompt.h"

namespace kxlib {

namespace {

const char kTitle[] = "KxLibClient";
// Row height and column width, in pixels, of a raw table cell, which holds two hex digits.
const int kCellSize = 26;

} // namespace

CDidDlg::CDidDlg(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    m_ui.setupUi(this);
    m_ctrl = IKxController();
    m_fileFilter = tr("KxLib lighthead signature files (*.kxlib_did)");
    m_lastDir = QStringLiteral(".");
    // m_answer has no initializer in the class, so its bytes would be indeterminate until this
    // fill.
    m_answer.fill(0);

    // The validators limit typing only; setText() with a record's text bypasses them, so whatever
    // the EEPROM holds can still be displayed. Each edit is its validator's parent and deletes it.
    QLineEdit* const texts[] = {m_ui.m_vendorEdit, m_ui.m_modelEdit, m_ui.m_serialEdit};
    for (QLineEdit* edit : texts)
        edit->setValidator(did::EepromTextValidator(edit));

    connect(m_ui.m_readButton, &QPushButton::clicked, this, &CDidDlg::OnReadEEPROM);
    connect(m_ui.m_writeButton, &QPushButton::clicked, this, &CDidDlg::OnWriteEEPROM);
    connect(m_ui.m_openButton, &QPushButton::clicked, this, &CDidDlg::OnOpenFile);
    connect(m_ui.m_saveButton, &QPushButton::clicked, this, &CDidDlg::OnSaveFile);
    connect(m_ui.m_addButton, &QPushButton::clicked, this, &CDidDlg::AddCircuit);
    connect(m_ui.m_removeButton, &QPushButton::clicked, this, &CDidDlg::RemoveCircuit);
    connect(m_ui.m_dataTab, &QTabWidget::currentChanged, this, &CDidDlg::RawTabUpdate);

    // The designer's placeholder page goes: every circuit page is a CCircuitWidget.
    while (m_ui.m_circuitsTab->count() > 0) {
        QWidget* page = m_ui.m_circuitsTab->widget(0);
        // removeTab() only detaches the page and does not delete it, hence the pointer fetched
        // beforehand and the delete afterwards.
        m_ui.m_circuitsTab->removeTab(0);
        delete page;
    }
}

CDidDlg::~CDidDlg() = default;

// Takes the larger value of each dimension, so the dialog grows but never shrinks here: 400x300
// with a hint of 450x250 becomes 450x300.
void CDidDlg::showEvent(QShowEvent* event)
{
    // With the fonts at hand the form may need more than its designed size;
    // a cut-off field could not be read.
    resize(size().expandedTo(minimumSizeHint()));
    QDialog::showEvent(event);
}

void CDidDlg::SetController(IKxController controller)
{
    m_ctrl = controller;
    // All three conditions must hold before reading and writing are offered: a handle, at least
    // one signature and a non-null first one.
    if (m_ctrl && m_ctrl->GetSignatureCount() > 0 && m_ctrl->GetSignature(0)) {
        m_ui.m_ctrlConnection->setText(QString::fromStdString(m_ctrl->GetConnectionParam(0)));
        m_ui.m_ctrlModel->setText(QString::fromStdString(m_ctrl->GetControllerModel()));
        m_ui.m_ctrlUserName->setText(QString::fromStdString(m_ctrl->GetUserDefinedName()));
        m_ui.m_readButton->setEnabled(true);
        m_ui.m_writeButton->setEnabled(true);
    } else {
        m_ui.m_ctrlConnection->setText(tr("Not Connected"));
        m_ui.m_ctrlModel->clear();
        m_ui.m_ctrlUserName->clear();
        // Dropping an unusable controller turns a null m_ctrl into the one test for "nothing to
        // talk to". It also makes UpdateViewFromModel below keep the blank image instead of asking
        // the controller for a signature.
        m_ctrl = IKxController();
        m_ui.m_readButton->setEnabled(false);
        m_ui.m_writeButton->setEnabled(false);
        // The user can still build a signature and save it as a file.
        m_signature.Create(EF_16_PAGES);
    }
    UpdateViewFromModel();
}

// Replaces m_signature with the controller's signature, so edits not yet written are lost; without
// a controller or a signature the image stays as it is. Both views are then refilled.
void CDidDlg::UpdateViewFromModel()
{
    if (m_ctrl && m_ctrl->GetSignatureCount() > 0) {
        const IKxSignature signature = m_ctrl->GetSignature(0);
        if (signature)
            m_signature.CopyFrom(&signature.GetInterface());
    }
    UpdateLogicSignatureData();
    UpdateRawSignatureData();
    // Must come last: if this changes the tab, currentChanged runs RawTabUpdate at once, which
    // pushes the form into m_signature. By now form and image agree; earlier, the old form would
    // have been patched into the new image.
    m_ui.m_dataTab->setCurrentWidget(m_ui.tab_2);
}

// Returns null for an index out of range or a page of another type, which is why callers test the
// result.
CCircuitWidget* CDidDlg::Circuit(int index) const
{
    return qobject_cast<CCircuitWidget*>(m_ui.m_circuitsTab->widget(index));
}

void CDidDlg::UpdateLogicSignatureData()
{
    if (!m_signature.ArePagesFull()) {
        m_ui.m_uniqueIdLabel->clear();
        m_ui.m_vendorEdit->clear();
        m_ui.m_modelEdit->clear();
        m_ui.m_serialEdit->clear();
        while (m_ui.m_circuitsTab->count() > 0)
            RemoveCircuit();
        // The emptied form is the baseline too, so that m_shown never describes a signature that
        // is no longer displayed.
        m_shown = ViewRecord();
        m_shownValid = true;
        return;
    }

    CDIDLightheadFormat record;
    record.ImportSignatureData(m_signature); // shown as far as it was read, header or not
    m_ui.m_uniqueIdLabel->setText(QString::fromStdString(record.id_string));
    m_ui.m_vendorEdit->setText(QString::fromStdString(record.vendor));
    m_ui.m_modelEdit->setText(QString::fromStdString(record.model));
    m_ui.m_serialEdit->setText(QString::fromStdString(record.serial_number));

    const int circuits = static_cast<int>(record.circuits.size());
    // Adjusts the number of tabs instead of rebuilding them: with three tabs and one circuit, the
    // last two go and the first is refilled below.
    while (m_ui.m_circuitsTab->count() != circuits) {
        if (m_ui.m_circuitsTab->count() > circuits)
            RemoveCircuit();
        else
            AddCircuit();
    }
    for (int i = 0; i < circuits; ++i) {
        CCircuitWidget* widget = Circuit(i);
        Q_ASSERT(widget);
        if (!widget)
            continue;
        const CLightheadLEDData& c = record.circuits[static_cast<size_t>(i)];
        Ui::ui_CCircuitWidget& w = widget->ui;
        w.m_description->setText(QString::fromStdString(c.description));
        w.n_serialCount->setValue(c.serial_count);
        w.m_userData->setValue(c.user_data);
        w.m_parallelCount->setValue(c.parallel_count);
        w.m_joinedChannelsCount->setValue(c.joined_channel_count);
        w.m_ledTypeId->setValue(c.led_type_id);
        // The field takes whole numbers: 632.8 is shown as 632, and a value that is zero, negative
        // or not a number as 0.
        w.m_ledWavelength->setValue(did::WavelengthToView(c.led_wavelength));
        w.m_ledUf->setValue(did::ToView(c.led_uf, 1.0));
        w.m_ledRf->setValue(did::ToView(c.led_rf, 1.0));
        // ToView multiplies by the factor and ViewRecord divides by it, so a field must use the
        // same factor in both places.
        w.m_maxPulsedCurrent->setValue(did::ToView(c.led_max_pulse_current, did::kMilli));
        w.m_ledMaxDCPower->setValue(did::ToView(c.led_max_dc_power, did::kMilli));
        w.m_ledRCThermal->setValue(did::ToView(c.led_rc_thermal, did::kMicro));
        w.m_ledMaxOnTime->setValue(did::ToView(c.led_max_on_time, did::kMicro));
        w.m_ledMaxDCCurrent->setValue(did::ToView(c.led_max_dc_current, did::kMilli));
    }
    // Read back from the widgets, not copied from record, because spin boxes clamp and round. If a
    // field cannot go below 1, a stored 0 appears as 1; with 1 in the baseline as well, an
    // untouched field counts as unchanged and the stored 0 survives.
    m_shown = ViewRecord();
    m_shownValid = true;
}

// Reads the form back into a record, the inverse of the filling above. id_string is left out
// because its label is display only. An untouched widget yields exactly the same double on every
// call, which lets PatchSignature compare floating-point fields with plain !=.
CDIDLightheadFormat CDidDlg::ViewRecord() const
{
    CDIDLightheadFormat record;
    record.vendor = m_ui.m_vendorEdit->text().toStdString();
    record.model = m_ui.m_modelEdit->text().toStdString();
    record.serial_number = m_ui.m_serialEdit->text().toStdString();
    for (int i = 0; i < m_ui.m_circuitsTab->count(); ++i) {
        const CCircuitWidget* widget = Circuit(i);
        Q_ASSERT(widget);
        if (!widget)
            continue;
        const Ui::ui_CCircuitWidget& w = widget->ui;
        CLightheadLEDData c;
        c.description = w.m_description->text().toStdString();
        c.serial_count = w.n_serialCount->value();
        c.user_data = static_cast<unsigned short>(w.m_userData->value());
        c.parallel_count = w.m_parallelCount->value();
        c.joined_channel_count = w.m_joinedChannelsCount->value();
        c.led_type_id = static_cast<unsigned short>(w.m_ledTypeId->value());
        c.led_wavelength = w.m_ledWavelength->value();
        c.led_uf = did::FromView(w.m_ledUf->value(), 1.0);
        c.led_rf = did::FromView(w.m_ledRf->value(), 1.0);
        c.led_max_pulse_current = did::FromView(w.m_maxPulsedCurrent->value(), did::kMilli);
        c.led_max_dc_power = did::FromView(w.m_ledMaxDCPower->value(), did::kMilli);
        c.led_rc_thermal = did::FromView(w.m_ledRCThermal->value(), did::kMicro);
        c.led_max_on_time = did::FromView(w.m_ledMaxOnTime->value(), did::kMicro);
        c.led_max_dc_current = did::FromView(w.m_ledMaxDCCurrent->value(), did::kMilli);
        // Tab order becomes circuit order, and PatchSignature maps circuit i to page
        // kFirstCircuitPage + i.
        record.circuits.push_back(c);
    }
    return record;
}

// Pushes the form into m_signature, either as a patch of the changed fields or, without a valid
// header, as a whole new record. If only the vendor was edited, the patch takes over the vendor
// page's data and then recalculates the CRCs.
void CDidDlg::SetLogicSignatureData()
{
    // A time still being typed (a tab click does not end its edit) is
    // stored as its field then shows it.
    for (int i = 0; i < m_ui.m_circuitsTab->count(); ++i) {
        if (CCircuitWidget* widget = Circuit(i))
            widget->ShowStoredTimes();
    }
    // Taken after the times have snapped, so the baseline saved below matches what the fields
    // display.
    const CDIDLightheadFormat edited = ViewRecord();
    bool stored = false;
    if (m_shownValid && did::HasRecordHeader(m_signature)) {
        // Only what the user changed is written: bytes the form cannot show
        // (counts of 0, values beyond a field's range, reserved bytes) stay.
        stored = did::PatchSignature(m_signature, m_shown, edited);
    } else {
        // No record to keep: the image becomes the record of the form.
        CDIDLightheadFormat record = edited;
        stored = record.ExportSignatureData(m_signature);
    }
    // The baseline moves only when the image took the edits. After a failure the old one stays,
    // and the next push still sees the same differences.
    if (stored) {
        m_shown = edited;
        m_shownValid = true;
    }
}

void CDidDlg::UpdateRawSignatureData()
{
    QTableWidget* table = m_ui.m_dataTable;
    // clearContents() empties the cells but keeps the row and column counts.
    if (!m_signature.ArePagesFull()) {
        table->clearContents();
        return;
    }
    const int pages = m_signature.GetPagesCount();
    const int pageSize = CEepromSignature::GetPagesSize();
    table->setRowCount(pages);
    table->setColumnCount(pageSize);
    for (int row = 0; row < pages; ++row)
        table->setRowHeight(row, kCellSize);
    for (int column = 0; column < pageSize; ++column)
        table->setColumnWidth(column, kCellSize);
    for (int row = 0; row < pages; ++row) {
        const QByteArray* page = m_signature.GetPageQ(row);
        for (int column = 0; column < pageSize; ++column) {
            // Existing items are reused on a refill; a new one belongs to the table once setItem()
            // has taken it.
            QTableWidgetItem* item = table->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                table->setItem(row, column, item);
            }
            // The cast to unsigned char stops a byte of 0x80 or above from turning negative where
            // char is signed; the padding shows the value 10 as 0A.
            if (page && page->size() == pageSize)
                item->setText(
                    QStringLiteral("%1")
                        .arg(static_cast<unsigned char>(page->at(column)), 2, 16, QLatin1Char('0'))
                        .toUpper());
            else
                item->setText(QString());
        }
    }
}

// Rebuilds each page from the hex text of the table. A missing cell or text that is not hex counts
// as 0, and a longer number keeps its low byte: "1A5" is stored as A5.
void CDidDlg::SetRawSignatureData()
{
    const QTableWidget* table = m_ui.m_dataTable;
    const int pageSize = CEepromSignature::GetPagesSize();
    for (int row = 0; row < m_signature.GetPagesCount(); ++row) {
        QByteArray page(pageSize, '\0');
        for (int column = 0; column < pageSize; ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            bool ok = false;
            const int value = item ? item->text().toInt(&ok, 16) : 0;
            page[column] = static_cast<char>(ok ? (value & 0xFF) : 0);
        }
        m_signature.SetPage(row, page);
    }
    // Runs once after the last SetPage, so that the CRCs are calculated from the final contents of
    // the pages.
    m_signature.CalcAllCRC();
}

// Only the page in view is pushed, because the other one may be out of date and would overwrite
// the newer edits.
void CDidDlg::PushCurrentPage()
{
    if (m_ui.m_dataTab->currentWidget() == m_ui.tab_3)
        SetRawSignatureData();
    else
        SetLogicSignatureData();
}

// Runs after the tab has changed, in either direction. The form goes into the image first and the
// table is filled from it second; the other way round the table would lack the latest form edits.
void CDidDlg::RawTabUpdate(int)
{
    SetLogicSignatureData();
    UpdateRawSignatureData();
}

// Adds a tab to the form only; the image gets the circuit at the next push. The title uses the
// count before adding, so with two tabs the new one is "Circuit 3".
void CDidDlg::AddCircuit()
{
    CCircuitWidget* widget = new CCircuitWidget;
    // The widget is created without a parent; addTab() gives it to the tab widget, which then owns
    // it.
    m_ui.m_circuitsTab->addTab(widget, tr("Circuit %1").arg(m_ui.m_circuitsTab->count() + 1));
}

// Removes the last circuit, not the selected one, so the numbers in the remaining titles stay
// consecutive. Without circuits it does nothing.
void CDidDlg::RemoveCircuit()
{
    const int count = m_ui.m_circuitsTab->count();
    if (count == 0)
        return;
    QWidget* page = m_ui.m_circuitsTab->widget(count - 1);
    m_ui.m_circuitsTab->removeTab(count - 1);
    delete page;
}

void CDidDlg::OnReadEEPROM()
{
    ReadEEPROM();
}

bool CDidDlg::ReadEEPROM()
{
    Q_ASSERT(m_ctrl);
    if (!m_ctrl)
        return false;
    // Keeps the user from editing or starting another transfer during the wait. repaint() draws
    // the disabled state at once, as update() would only queue it for the event loop.
    setEnabled(false);
    repaint();
    bool read = false;
    if (m_ctrl->BeginTransaction(TR_READ_LIGHTHEAD))
        read = m_ctrl->WaitForTransaction();
    // Runs after a failed read too, so the dialog shows whatever signature the controller object
    // holds at that point.
    UpdateViewFromModel();
    setEnabled(true);
    return read;
}

void CDidDlg::OnWriteEEPROM()
{
    Q_ASSERT(m_ctrl);
    if (!m_ctrl)
        return;
    if (CUserPrompt::Question(this, tr(kTitle), tr("Write new digital lighthead signature?\n"),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    setEnabled(false);
    repaint();
    // Has to precede the write, which sends m_signature and not the widgets.
    PushCurrentPage();
    QList<int> failed;
    WriteEEPROM(&failed);
    // Replaces the image with what the lighthead holds now, even if some pages failed. The failed
    // indices were collected beforehand, so the warning can still name them.
    ReadEEPROM();
    setEnabled(true);
    if (!failed.isEmpty()) {
        QStringList pages;
        for (int page : failed)
            pages << QString::number(page);
        CUserPrompt::Warning(
            this, tr(kTitle),
            tr("Can not write the lighthead signature!\nPages not written: %1\nThe "
               "signature shown is what the lighthead holds now.")
                .arg(pages.join(QStringLiteral(", "))));
    }
}

// True only if there is at least one page and every page was acknowledged. If pages 3 and 7 fail,
// the rest are still sent and *failed receives 3 and 7; a null pointer skips the list.
bool CDidDlg::WriteEEPROM(QList<int>* failed)
{
    const int pages = m_signature.GetPagesCount();
    bool written = pages > 0;
    // Every page is sent whatever happened to the ones before it.
    for (int i = 0; i < pages; ++i) {
        if (!WritePage(i)) {
            written = false;
            if (failed)
                failed->append(i);
        }
    }
    return written;
}

// Sends one page as a raw command and waits for its answer. Page 2 starting with byte 1F goes out
// as "UL#2#1f...", closed by a carriage return, and counts as written when "UL#0" appears in the
// answer.
bool CDidDlg::WritePage(int index)
{
    const QByteArray* page = m_signature.GetPageQ(index);
    if (!m_ctrl || !page || page->size() != CEepromSignature::GetPagesSize())
        return false;
    // request and expected are locals whose raw pointers go to the library, so they must stay
    // alive and unresized while the transaction runs.
    QByteArray request = did::PageRequest(index, *page);
    QByteArray expected(did::kAnswerEnd, did::kAnswerEndLength);
    // The library copies at most the capacity and adds no terminator: an
    // earlier page's answer left here would be taken for this page's.
    m_answer.fill(0);
    m_ctrl->SetBuffersForRawSend(
        reinterpret_cast<unsigned char*>(request.data()), request.size(), m_answer.data(),
        did::kAnswerCapacity, reinterpret_cast<unsigned char*>(expected.data()), expected.size());
    if (!m_ctrl->BeginTransaction(TR_RAW_SEND)) {
        // The library must not keep pointers to buffers that end here.
        m_ctrl->SetBuffersForRawSend(nullptr, 0, nullptr, 0, nullptr, 0);
        return false;
    }
    // The limit applies to each page separately, so a lighthead that never answers costs one full
    // time-out per page.
    QElapsedTimer timer;
    timer.start();
    while (!m_ctrl->IsTransactionDone()) {
        if (timer.elapsed() >= did::kPageTimeoutMs) {
            m_ctrl->AbortTransaction();
            return false;
        }
        // Gives up the time slice between polls. It does not process Qt events, so the dialog
        // stays unresponsive until the page is finished.
        QThread::yieldCurrentThread();
    }
    const bool collected = m_ctrl->WaitForTransaction();
    // A completed transaction is not enough: the answer must also contain the acknowledgement. The
    // whole buffer is searched, and the zeros filled in earlier cannot match in its unused part.
    return collected && did::IsPageAcknowledged(m_answer.data(), did::kAnswerCapacity);
}

void CDidDlg::OnOpenFile()
{
    const QString fileName = CUserPrompt::OpenFileName(
        this, tr("Open digital lighthead signature from file"), m_lastDir, m_fileFilter);
    if (fileName.isEmpty())
        return;
    // Remembered before the file is opened, so the next file dialog starts in this folder even if
    // opening or reading fails.
    m_lastDir = QFileInfo(fileName).absolutePath();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // The reader fills a local record, so a file that cannot be read leaves the image and both
    // views as they were.
    CDIDLightheadFormat record;
    CDIDLightheadXMLReader reader(&record);
    if (!reader.Read(file))
        return;
    // The pages would hold the nearest step; a maximum on time must not end
    // above what the file says, as a typed one does not.
    for (CLightheadLEDData& circuit : record.circuits)
        circuit.led_max_on_time = did::StoredMaxOnTime(circuit.led_max_on_time);
    // The file replaces the image in memory only; the lighthead changes when the user writes.
    // Refilling the logic page also resets the baseline to the file's values.
    if (record.ExportSignatureData(m_signature)) {
        UpdateRawSignatureData();
        UpdateLogicSignatureData();
    }
}

void CDidDlg::OnSaveFile()
{
    const QString fileName = CUserPrompt::SaveFileName(
        this, tr("Save digital lighthead signature to file"), m_lastDir, m_fileFilter);
    if (fileName.isEmpty())
        return;
    m_lastDir = QFileInfo(fileName).absolutePath();
    PushCurrentPage();
    // The record is decoded from the image, not taken from the form, so edits made in the raw
    // table reach the file too. If decoding fails, the function returns before the target file is
    // touched.
    CDIDLightheadFormat record;
    if (!record.ImportSignatureData(m_signature))
        return;
    // Written beside the old file and moved over it only when complete: a
    // full disk or a lost permission leaves the old file whole. The explicit
    // flush() matters: commit() would replace the old file even when the
    // write of its last buffered bytes failed.
    QSaveFile file(fileName);
    CDIDLightheadXMLWriter writer(&record);
    // The chain stops at the first step that fails, so commit() is reached only after a complete
    // write and flush. Without a commit, QSaveFile discards its temporary file when it is
    // destroyed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || !writer.Write(file) || !file.flush()
        || !file.commit())
        CUserPrompt::Warning(
            this, tr(kTitle),
            tr("Could not save the lighthead signature to file\n%1").arg(fileName));
}

} // namespace kxlib
