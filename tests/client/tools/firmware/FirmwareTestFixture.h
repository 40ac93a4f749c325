#ifndef KXTEST_FIRMWARETESTFIXTURE_H
#define KXTEST_FIRMWARETESTFIXTURE_H

// What the firmware update tests share: an owner window that records what
// the dialog asks of it and searches with the real library, the library's
// start and stop, the dialog's status lines, and short waits for simulated
// devices that answer at once.

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <string>
#include <unistd.h>
#include <vector>

#include "binding/KxLibInterfaces.h"
#include "support/LoopbackRange.h"
#include "support/SimulatorProcess.h"
#include "tools/firmware/FirmwareUpdateDlg.h"
#include "tools/firmware/IFirmwareUpdateOwner.h"

namespace kxtest {

// The main window as the dialog sees it. FindAllControllers repeats the
// search the test set up, through the library, and keeps what it found.
class CFakeOwner : public kxlib::IFirmwareUpdateOwner
{
public:
    QString& LastFirmwareFile() override { return lastFile; }
    void UpdateControllerActions(int flags) override { updateFlags << flags; }
    void FindAllControllers(bool reuseSettings) override
    {
        searches << reuseSettings;
        if (search)
            search();
        found.clear();
        kxlib::IKxLibAPI api = kxlib::GetKxLibAPI();
        if (api)
        {
            for (kxlib::IKxController c : api->GetAllControllers())
                found << QString::fromStdString(c->GetControllerModel() + " " + c->GetSerialNumber());
        }
    }

    QString lastFile;
    QList<int> updateFlags;
    QList<bool> searches;
    QStringList found;
    std::function<void()> search;
};

// A loopback address of this test process's own (parallel test programs
// each serve their simulated devices on fixed ports).
inline QString OwnLoopbackAddress(int index = 1)
{
    return kxtest::UniqueLoopbackAddress(index);
}

inline unsigned Ip(const QString& text)
{
    return QHostAddress(text).toIPv4Address();
}

// Waits that let a whole update run in about a second against simulated
// devices (which answer at once and restart in 0.3 s).
inline kxlib::FirmwareUpdateWaits ShortWaits()
{
    kxlib::FirmwareUpdateWaits w;
    w.appCommandMs = 200;
    w.bootConnectMs = 150;
    w.bootEraseMs = 300;
    w.bootProgramMs = 150;
    w.bootResetMs = 150;
    w.serialConnectPollMs = 20;
    w.serialConnectBudgetMs = 200;
    w.serialErasePollMs = 50;
    w.serialResetErasedPollMs = 20;
    w.serialResetErasedBudgetMs = 200;
    w.serialReconnectPauseMs = 20;
    w.serialProgramPollMs = 5;
    w.serialProgramLastPollMs = 20;
    w.serialProgramBudgetMs = 300;
    w.serialResetPollMs = 20;
    w.serialResetBudgetMs = 200;
    w.restartMs = 100;
    w.reconnectMs = 1500;
    w.eepromWriteMs = 1500;
    w.finishMs = 50;
    w.finishBinaryMs = 60;
    w.binaryPollMs = 20;
    w.binaryProgramPollMs = 2;
    w.binaryResetPauseMs = 20;
    return w;
}

template <class T>
T* Child(QObject& parent, const char* name)
{
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// The status box, one entry per line appended (a line that holds line
// breaks itself comes back in pieces).
inline QStringList StatusLines(QObject& dlg)
{
    return Child<QTextEdit>(dlg, "m_statusBox")->toPlainText().split('\n');
}

// `expected` appear in this order among `lines` (other lines may come
// between them).
inline bool InOrder(const QStringList& lines, const QStringList& expected, QString* missing)
{
    int at = 0;
    for (const QString& e : expected)
    {
        at = lines.indexOf(e, at);
        if (at < 0)
        {
            *missing = e;
            return false;
        }
        ++at;
    }
    return true;
}

inline QJsonObject SimCommand(CSimulatorProcess& sim, const QString& name, const QJsonObject& args = {})
{
    const QJsonObject reply = sim.Command(name, args);
    if (!reply.value("ok").toBool())
        qWarning("simulator refused %s: %s", qPrintable(name), qPrintable(reply.value("error").toString()));
    return reply;
}

inline QJsonObject SimState(CSimulatorProcess& sim)
{
    return SimCommand(sim, "get").value("state").toObject();
}

inline bool SimSet(CSimulatorProcess& sim, const QJsonObject& state)
{
    return SimCommand(sim, "set", {{"state", state}}).value("ok").toBool();
}

inline bool SimFault(CSimulatorProcess& sim, const QString& mode, QJsonObject params = {})
{
    params.insert("mode", mode);
    return SimCommand(sim, "fault", params).value("ok").toBool();
}

// Writes `bytes` as an update file in `dir` and returns its path.
inline QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace kxtest

#endif
