#ifndef KXTEST_FIRMWARETESTFIXTURE_H
#define KXTEST_FIRMWARETESTFIXTURE_H

// What the firmware update tests share: an owner window that records what
// the dialog asks of it and searches with the real library, the library's
// start and stop, the dialog's status lines, and short waits for simulated
// devices that answer at once.

#include <QElapsedTimer>
#include <QFile>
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
#include "support/ClientSimulators.h"
#include "support/LoopbackRange.h"
#include "support/SimulatedControllers.h"
#include "support/SimulatorProcess.h"
#include "tools/firmware/FirmwareUpdateDlg.h"
#include "tools/firmware/IFirmwareUpdateOwner.h"

namespace kxtest {

using kxclienttest::Ipv4;
using kxclienttest::Listed;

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
        if (api) {
            for (kxlib::IKxController c : api->GetAllControllers())
                found << QString::fromStdString(c->GetControllerModel() + " "
                                                + c->GetSerialNumber());
        }
    }

    QString lastFile;
    QList<int> updateFlags;
    QList<bool> searches;
    QStringList found;
    std::function<void()> search;
};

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

// The closing lines of an update.
inline const QString kPassedLine = "Programming PASSED...";
inline const QString kFailedLine = "Programming FAILED! Please check device and retry...";

// The status lines of a bootloader-family update that passes, from the
// connection to the bootloader on.
inline const QStringList kBootloaderPassLines = {"Connecting to bootloader...",
                                                 "Connected to bootloader.",
                                                 "Erasing device program memory...",
                                                 "Device program memory erased.",
                                                 "Programming device program memory...",
                                                 "Device program memory programmed successfully.",
                                                 "Reseting device...",
                                                 "Device reseted successfully.",
                                                 "Connecting to controller...",
                                                 "Programming controller EEPROM memory...",
                                                 "Device EEPROM memory programmed successfully.",
                                                 kPassedLine};

// The status box, one entry per line appended (a line that holds line
// breaks itself comes back in pieces).
inline QStringList StatusLines(QObject& dlg)
{
    return Child<QTextEdit>(dlg, "m_statusBox")->toPlainText().split('\n');
}

// The first of `expected` that does not appear in this order among `lines`
// (other lines may come between them), or a null string when all do.
inline QString MissingInOrder(const QStringList& lines, const QStringList& expected)
{
    int at = 0;
    for (const QString& e : expected) {
        at = lines.indexOf(e, at);
        if (at < 0)
            return e;
        ++at;
    }
    return QString();
}

// Fails the running test unless `expected` appear in this order among
// `lines`; the message names the first one missing and shows all the lines.
#define KX_VERIFY_IN_ORDER(lines, expected)                                                        \
    do {                                                                                           \
        const QString missing_ = kxtest::MissingInOrder(lines, expected);                          \
        QVERIFY2(missing_.isNull(), qPrintable(missing_ + "\n---\n" + (lines).join('\n')));        \
    } while (false)

// The lines end with exactly `expected`, from its first line on, and other
// lines come before it.
inline bool EndsWithRun(const QStringList& lines, const QStringList& expected)
{
    const int start = lines.indexOf(expected.first());
    return start > 0 && lines.mid(start) == expected;
}

// The bootloader requests the simulated device received, oldest first; with
// `cmd`, only those of that command.
inline QList<QJsonObject> BootRequests(CSimulatorProcess& sim, int cmd = -1)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : SimCommand(sim, "received").value("boot").toArray()) {
        if (cmd < 0 || v.toObject().value("cmd").toInt() == cmd)
            out << v.toObject();
    }
    return out;
}

// Starts the library and searches `address` for a `model`: the controller
// found there, or a null handle when the search found none or more than one.
inline kxlib::IKxController StartAndFindOne(const char* model, const QString& address)
{
    kxlib::IKxLibAPI api = kxclienttest::StartLibrary(2.0);
    if (!api || !api->FindControllersOnIp(model, Ipv4(address), Ipv4(address)))
        return kxlib::IKxController();
    const std::vector<kxlib::IKxController> all = api->GetAllControllers();
    return all.size() == 1 ? all.front() : kxlib::IKxController();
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

// Runs the check of `file` and then the update in a new dialog for `ctrl`,
// with `waits`. Returns the dialog's status lines, or a line that says what
// went wrong instead: the check refused the file (its status lines follow),
// or the update left more than Exit usable. *seconds: how long the update ran.
inline QStringList RunUpdate(CFakeOwner& owner, kxlib::IKxController ctrl, const QString& file,
                             double* seconds = nullptr,
                             const kxlib::FirmwareUpdateWaits& waits = ShortWaits())
{
    kxlib::CFirmwareUpdateDlg dlg(&owner);
    dlg.SetController(ctrl);
    dlg.SetWaits(waits);
    Child<QLineEdit>(dlg, "m_fileNameEdit")->setText(file);
    Child<QPushButton>(dlg, "m_checkFirmwareButton")->click();
    QPushButton* update = Child<QPushButton>(dlg, "m_updateFirmwareButton");
    if (!update->isEnabled())
        return QStringList{"check refused the file"} + StatusLines(dlg);
    QElapsedTimer timer;
    timer.start();
    update->click();
    if (seconds)
        *seconds = timer.elapsed() / 1000.0;
    // Whatever happened, only Exit is left.
    for (const char* name : {"m_updateFirmwareButton", "m_checkFirmwareButton", "m_browseButton"}) {
        if (Child<QPushButton>(dlg, name)->isEnabled())
            return QStringList{QString("still enabled: ") + name};
    }
    if (!Child<QPushButton>(dlg, "m_exitButton")->isEnabled()
        || Child<QLineEdit>(dlg, "m_fileNameEdit")->isEnabled())
        return QStringList{"exit disabled or file name editable"};
    return StatusLines(dlg);
}

} // namespace kxtest

#endif
