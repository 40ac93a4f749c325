#ifndef KXCLIENT_FINDDLG_H
#define KXCLIENT_FINDDLG_H

#include <cstdint>

#include <QDialog>
#include <QString>

#include "binding/KxLibInterfaces.h"

#include "ui_FindDlg.h"

class QAbstractButton;

namespace kxlib {

// The options of a controller search: broadcast or a range of addresses, and
// the connection kinds to search. The main window keeps one instance, so the
// choices persist from one search to the next; the dialog starts nothing.
class CFindDlg : public QDialog, private Ui::ui_CFindDlg
{
    Q_OBJECT
public:
    explicit CFindDlg(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void UpdateDisplay();

    bool isBroadcast() const { return m_broadcast; }
    bool isUnicast() const { return m_unicast; }
    uint32_t GetMinIpAddress() const { return m_minIpAddress; }
    uint32_t GetMaxIpAddress() const { return m_maxIpAddress; }
    int GetConnectionTypes() const;
    QString GetControllerModels() const;

public slots:
    void SetKxLibApi(kxlib::IKxLibAPI kxLibApi) { m_kxLibApi = kxLibApi; }
    void OnClicked(QAbstractButton* button);
    void OnSelectionChanged();

private:
    uint32_t ToIpAddress(const QString& text) const;

    IKxLibAPI m_kxLibApi;
    bool m_ethernet = true;
    bool m_rs232 = true;
    bool m_broadcast = true;
    bool m_unicast = false;
    uint32_t m_minIpAddress = 0;
    uint32_t m_maxIpAddress = 0;
};

} // namespace kxlib

#endif
