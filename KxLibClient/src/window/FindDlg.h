#ifndef KXCLIENT_FINDDLG_H
#define KXCLIENT_FINDDLG_H

#include <cstdint>

#include <QDialog>
#include <QString>

#include "binding/KxLibInterfaces.h"

namespace kxlib {

// The search options (not built yet: broadcast on every connection kind).
class CFindDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CFindDlg(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    bool isBroadcast() const { return true; }
    bool isUnicast() const { return false; }
    uint32_t GetMinIpAddress() const { return 0; }
    uint32_t GetMaxIpAddress() const { return 0; }
    int GetConnectionTypes() const { return 0x1C | 1; }
    QString GetControllerModels() const { return "KX1,KX6,PELKX,DRAVX,PELK4,DRAV4"; }

public slots:
    void SetKxLibApi(kxlib::IKxLibAPI kxLibApi) { m_kxLibApi = kxLibApi; }

private:
    IKxLibAPI m_kxLibApi;
};

} // namespace kxlib

#endif
