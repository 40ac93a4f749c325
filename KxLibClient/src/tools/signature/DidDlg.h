#ifndef KXCLIENT_DIDDLG_H
#define KXCLIENT_DIDDLG_H

#include <QDialog>
#include <QList>
#include <QString>

#include <array>

#include "binding/KxLibInterfaces.h"
#include "signature/DIDLightheadFormat.h"
#include "signature/EepromSignature.h"
#include "tools/signature/SignatureEditing.h"

#include "ui_DidDlg.h"

namespace kxlib {

class CCircuitWidget;

// The lighthead signature editor: reads the EEPROM signature of the
// lighthead on a controller, edits it as a digital lighthead ID record (one
// tab per LED circuit) or shows it as raw pages, writes it back page by
// page, and opens and saves it as a signature file.
class CDidDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CDidDlg(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CDidDlg() override;

    // The controller whose lighthead is edited; a null handle, or one without
    // a signature, leaves reading and writing disabled.
    void SetController(IKxController controller);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void OnReadEEPROM();
    void OnWriteEEPROM();
    void OnOpenFile();
    void OnSaveFile();
    void AddCircuit();
    void RemoveCircuit();
    void RawTabUpdate(int index);

private:
    bool ReadEEPROM();
    // Sends every page; the indices of the pages that failed go to *failed.
    bool WriteEEPROM(QList<int>* failed);
    bool WritePage(int index);
    void UpdateViewFromModel();
    void UpdateLogicSignatureData();
    void SetLogicSignatureData();
    void UpdateRawSignatureData();
    void SetRawSignatureData();
    // Pushes the page the user looks at into the signature.
    void PushCurrentPage();
    // The record as the logic page shows it now.
    CDIDLightheadFormat ViewRecord() const;
    CCircuitWidget* Circuit(int index) const;

    Ui::ui_CDidDlg m_ui;
    IKxController m_ctrl;
    CEepromSignature m_signature;
    QString m_lastDir;
    QString m_fileFilter;
    // The record as the logic page showed it when last filled from or pushed
    // into m_signature: only fields that differ from it are written.
    CDIDLightheadFormat m_shown;
    bool m_shownValid = false;
    // Answer of one page write; cleared before every request.
    std::array<unsigned char, did::kAnswerCapacity> m_answer;
};

} // namespace kxlib

#endif
