// The network address dialog against simulated controllers found by the
// library in a private network namespace with a /dev of its own: a text and a
// binary controller on the network, and a text, a binary and a serial-family
// controller on serial lines. What the form shows, Cancel and No, refusals by
// the device and by the dialog itself. Address changes that succeed (and so
// wait for the device's restart) are in the *_change_ns tests.
#include <QtTest>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <map>
#include <memory>

#include "binding/KxLibInterfaces.h"
#include "support/ClientSimulators.h"
#include "support/NetNamespace.h"
#include "support/SerialPorts.h"
#include "support/SimulatedControllers.h"
#include "tools/address/SetDeviceIpDlg.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using kxtest::SimCommand;
using kxtest::SimOk;
using kxtest::SimReceived;
using kxtest::SimState;

namespace {

// Compared with the shown text as a whole, so its wording, spelling and line breaks have to change
// together with the dialog's.
const char kQuestion[] =
    "Do you realy want to set new address to controller?\nAfter setting new address please be "
    "patient and wait "
    "(up to 60 second).\nCurrent Strobe Controller operation will be interrupted!\n";
const char kFailure[] = "Can not set new address to controller!";

// RestoreIdentities gives these to the two text devices, and the tests expect them back inside the
// requests. They differ in the last digit, so a request meant for one device can not pass for the
// other's.
const QString kTextMac = "00A0B1C2D3E4";
const QString kSerialTextMac = "00A0B1C2D3E5";
// Exactly 15 characters, spaces included: the longest name the form takes. A request that carries
// it whole shows that nothing on the way cuts the last character.
const QString kName15 = "Line 15 chars!!";

// What the form holds: the texts of the five address fields and the name,
// the radio buttons, and whether the address fields can be edited.
struct FormState
{
    // In the order address, mask, gateway, first DNS, second DNS, name.
    // formShowsWhatTheControllerReported reads the edits in the same order and compares the lists
    // as a whole.
    QStringList texts;
    // The two radio buttons are kept apart because neither is checked for a controller without a
    // network, which a single flag could not express.
    bool dhcp;
    bool permanent;
    bool addressEnabled;
    bool nameEnabled;
};

} // namespace

// Lets a FormState be a column of the test data: addColumn and QFETCH pass values through
// QVariant, which needs the type declared.
Q_DECLARE_METATYPE(FormState)

class TestSetDeviceIpDlgNs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs before every test function and again before every data row, so no row sees the faults
    // or requests of the one before.
    void init();

    void formShowsWhatTheControllerReported_data();
    void formShowsWhatTheControllerReported();
    void cancelRejectsWithoutQuestion();
    void noLeavesTheDialogOpenAndSendsNothing_data();
    void noLeavesTheDialogOpenAndSendsNothing();
    void refusingTextDeviceShowsTheFailure();
    void refusingBinaryDeviceGetsAllSevenFields();
    void serialLineControllersGetTheirReportedAddress_data();
    void serialLineControllersGetTheirReportedAddress();
    void serialFamilyIsRefusedClearly();
    void madeUpAddressesAreRefused_data();
    void madeUpAddressesAreRefused();
    void nameTakesAtMostFifteenCharacters();

private:
    // Starts a role afresh: a simulator already held under that role is destroyed first, and
    // references to it become invalid.
    kxtest::CSimulatorProcess& NewSim(const QString& role)
    {
        m_sims[role].reset(new kxtest::CSimulatorProcess);
        return *m_sims[role];
    }
    // Uses at() so that a misspelt role throws, where operator[] would quietly add an empty
    // pointer and then dereference it.
    kxtest::CSimulatorProcess& Sim(const QString& role) { return *m_sims.at(role); }
    IKxController Controller(const QString& model) const;
    // A dialog as the main window opens it, for the controller of a model.
    std::unique_ptr<CSetDeviceIpDlg> Open(const QString& model);
    static void ClickOk(CSetDeviceIpDlg& dlg);
    static QLineEdit* Edit(QWidget& dlg, const char* name)
    {
        return dlg.findChild<QLineEdit*>(name);
    }
    static QRadioButton* Radio(QWidget& dlg, const char* name)
    {
        return dlg.findChild<QRadioButton*>(name);
    }
    // Address change requests that reached the network text device.
    QStringList TextRequests();
    // For the binary simulators only: it looks for records that are objects with a "cmd" entry,
    // while the text ones record plain lines.
    int BinaryRequests(const QString& role);
    void RestoreIdentities();

    // Members are destroyed in reverse order, so the controllers and the library handle go before
    // the simulators, and these before the private /dev and the network they run in.
    kxtest::CNetNamespace m_ns;
    kxtest::CPrivateDev m_dev;
    std::map<QString, std::unique_ptr<kxtest::CSimulatorProcess>> m_sims;
    IKxLibAPI m_api;
    // Filled by the single search in initTestCase; the tests look controllers up here and do not
    // search again.
    std::vector<IKxController> m_found;
};

// The order matters: the namespace checks come before anything is changed, the simulators run
// before their serial lines are mounted, and all of it is in place before the library searches.
// Each simulator has a model of its own, because the tests find their controller by model.
void TestSetDeviceIpDlgNs::initTestCase()
{
    // An empty string means the namespace is private; otherwise it is the reason, which becomes
    // the failure message.
    const std::string why = kxtest::CNetNamespace::CheckPrivate();
    QVERIFY2(why.empty(), why.c_str());
    QVERIFY2(kxtest::CPrivateDev::InPrivateMountNamespace(),
             "run through tests/tools/run_in_namespace.sh");
    QVERIFY2(m_ns.AddLink("kxt0", "198.18.7.1/24"), m_ns.Error().c_str());
    // Prompts then take the answer a test has preset and are kept for TakeShown. Without this a
    // click on OK would wait for somebody to press a button.
    CUserPrompt::SetScripted(true);

    // Network devices: a text one reporting 198.18.7.2, a binary one at the
    // interface's address; both hear broadcasts on the wildcard address.
    QVERIFY(NewSim("text").Start(
        "text_controller.py", {"--no-tcp", "--udp", "--udp-bind", "0.0.0.0", "--model", "PELKX"}));
    QVERIFY(NewSim("binary").Start(
        "binary_controller.py",
        {"--address", "198.18.7.1", "--udp-bind", "0.0.0.0", "--model", "DRAV2", "--no-pty"}));
    // Serial devices, each on its own pseudo-terminal.
    QVERIFY(NewSim("serial-text")
                .Start("text_controller.py", {"--no-tcp", "--pty", "--model", "DRAVX"}));
    QVERIFY(NewSim("serial-binary")
                .Start("binary_controller.py", {"--address", "127.0.0.1", "--no-udp", "--model",
                                                "DRAV1", "--serial", "001A2B3C4D70"}));
    QVERIFY(NewSim("serial-family").Start("kx_controller.py", {"--model", "KX1"}));
    // Must come before the search below. init() sets the same values again for each test, but the
    // library searches only once, here.
    RestoreIdentities();

    QString error;
    // Each port name leads to the line of a running simulator, so this can only follow the Start
    // calls above.
    QVERIFY2(kxtest::MountSerialPorts(m_dev,
                                      {{"ttyUSB0", &Sim("serial-text")},
                                       {"ttyUSB1", &Sim("serial-binary")},
                                       {"ttyUSB2", &Sim("serial-family")}},
                                      &error),
             qPrintable(error));

    m_api = kxclienttest::StartLibrary(1.0);
    QVERIFY(m_api);
    // One search covers both the serial and the network controllers.
    QVERIFY(m_api->FindControllers(CT_SERIAL | CT_NETWORK_MASK, "*"));
    m_found = m_api->GetAllControllers();
    // A controller that was not found stops the run here under its model name, before some test
    // opens a dialog with an empty handle.
    for (const char* model : {"PELKX", "DRAV2", "DRAVX", "DRAV1", "KX1"})
        QVERIFY2(Controller(model), model);
}

// The library is shut down while its devices still answer, then the simulators stop, and the
// private /dev is unmounted last, when nothing uses its ports. The handle is checked because the
// setup may have stopped before the library was started.
void TestSetDeviceIpDlgNs::cleanupTestCase()
{
    if (m_api)
        ExitKxLibAPI();
    for (auto& s : m_sims)
        s.second->Stop();
    m_dev.Unmount();
}

// Sets every value the form tests expect, and undoes what a "silent" device has taken from an
// earlier request. A QVERIFY that fails in here marks the test as failed but returns only from
// this function, so the caller still goes on.
void TestSetDeviceIpDlgNs::RestoreIdentities()
{
    // The text devices take the mask as eight hexadecimal digits: FFFFFF00 is what the form must
    // show as 255.255.255.0.
    const QJsonObject text{{"mac", kTextMac},
                           {"ip", kxclienttest::Hex32("198.18.7.2")},
                           {"mask", "FFFFFF00"},
                           {"dhcp", false},
                           {"name", "Line 7"}};
    QVERIFY(SimOk(Sim("text"), "set", {{"state", QJsonObject{{"identity", text}}}}));
    const QJsonObject serialText{{"mac", kSerialTextMac},
                                 {"ip", kxclienttest::Hex32("198.18.7.4")},
                                 {"mask", "FFFFFF00"},
                                 {"dhcp", false},
                                 {"name", "Serial 4"}};
    QVERIFY(SimOk(Sim("serial-text"), "set", {{"state", QJsonObject{{"identity", serialText}}}}));
    // The binary devices take dotted addresses and a number for DHCP. This is the one device that
    // starts with DHCP on, so the form tests see both settings.
    const QJsonObject binary{{"name", "Binary 1"},        {"ip", "198.18.7.1"},
                             {"mask", "255.255.255.0"},   {"dhcp", 1},
                             {"gateway", "198.18.7.254"}, {"dns1", "198.18.7.53"},
                             {"dns2", "0.0.0.0"}};
    QVERIFY(SimOk(Sim("binary"), "set", {{"state", QJsonObject{{"network", binary}}}}));
    const QJsonObject serialBinary{
        {"name", "Binary 5"}, {"ip", "198.18.7.5"}, {"mask", "255.255.0.0"}, {"dhcp", 0}};
    QVERIFY(SimOk(Sim("serial-binary"), "set",
                  {{"state", QJsonObject{{"identity", QJsonObject{{"mac", "001A2B3C4D71"}}},
                                         {"network", serialBinary}}}}));
}

// The prompts are reset first, which also drops an answer that was preset for a question never
// asked. The received lists are cleared last, so each test counts requests from zero.
void TestSetDeviceIpDlgNs::init()
{
    CUserPrompt::Reset();
    RestoreIdentities();
    // The serial-family simulator is left out: its test sets no fault on it and reads nothing back
    // from it.
    for (const char* role : {"text", "serial-text", "binary", "serial-binary"}) {
        QVERIFY(SimOk(Sim(role), "fault", {{"mode", "none"}}));
        QVERIFY(SimOk(Sim(role), "clear_received"));
    }
}

// Returns the first controller of that model, or an empty handle if there is none; the setup has
// checked that all five models used here exist.
IKxController TestSetDeviceIpDlgNs::Controller(const QString& model) const
{
    for (const IKxController& c : m_found) {
        if (c && QString::fromStdString(c->GetControllerModel()) == model)
            return c;
    }
    return IKxController();
}

// The dialog gets the library before the controller and is shown with show(), not exec(), so the
// call returns and the test can work the form. It has no parent, so the returned pointer is its
// only owner. Each test ends by passing the same controller to DisconnectModel while the dialog
// still exists.
std::unique_ptr<CSetDeviceIpDlg> TestSetDeviceIpDlgNs::Open(const QString& model)
{
    std::unique_ptr<CSetDeviceIpDlg> dlg(
        new CSetDeviceIpDlg(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint));
    dlg->SetKxLibApi(m_api);
    dlg->ConnectModel(Controller(model));
    dlg->show();
    return dlg;
}

// click() returns only after the dialog has dealt with the button, prompts included. The answer
// must therefore be preset before this call, and the results can be read right after it.
void TestSetDeviceIpDlgNs::ClickOk(CSetDeviceIpDlg& dlg)
{
    dlg.findChild<QDialogButtonBox*>("m_buttonBox")->button(QDialogButtonBox::Ok)->click();
}

// Keeps only the datagrams that begin with the address change prefix, in the order they came, so
// other traffic such as a search is not taken for a request.
QStringList TestSetDeviceIpDlgNs::TextRequests()
{
    QStringList out;
    for (const QJsonValue& v : SimCommand(Sim("text"), "received").value("udp").toArray()) {
        if (v.toString().startsWith(QLatin1String("Tolvane#I#")))
            out << v.toString();
    }
    return out;
}

// Counts the "set_network" commands and passes over everything else the device has received.
int TestSetDeviceIpDlgNs::BinaryRequests(const QString& role)
{
    int count = 0;
    for (const QJsonValue& v : SimReceived(Sim(role)))
        count += v.toObject().value("cmd").toString() == QLatin1String("set_network") ? 1 : 0;
    return count;
}

void TestSetDeviceIpDlgNs::formShowsWhatTheControllerReported_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<FormState>("form");
    // An empty field of the address form reads "..." (its separators).
    QTest::newRow("text family on the network")
        << "PELKX"
        << FormState{{"198.18.7.2", "255.255.255.0", "...", "...", "...", "Line 7"},
                     false,
                     true,
                     true,
                     true};
    QTest::newRow("binary family on the network")
        << "DRAV2"
        << FormState{{"198.18.7.1", "255.255.255.0", "198.18.7.254", "198.18.7.53", "0.0.0.0",
                      "Binary 1"},
                     true,
                     false,
                     true,
                     true};
    QTest::newRow("text family on a serial line, from its status items")
        << "DRAVX"
        << FormState{{"198.18.7.4", "255.255.255.0", "...", "...", "...", "Serial 4"},
                     false,
                     true,
                     true,
                     true};
    QTest::newRow("binary family on a serial line, from its status items")
        << "DRAV1"
        << FormState{{"198.18.7.5", "255.255.0.0", "...", "...", "...", "Binary 5"},
                     false,
                     true,
                     true,
                     true};
    // Neither radio button is checked and everything is disabled. The name reads as an empty
    // string, not "...", since it is not an address field.
    QTest::newRow("serial family: no network at all")
        << "KX1" << FormState{{"...", "...", "...", "...", "...", ""}, false, false, false, false};
}

void TestSetDeviceIpDlgNs::formShowsWhatTheControllerReported()
{
    QFETCH(QString, model);
    QFETCH(FormState, form);
    std::unique_ptr<CSetDeviceIpDlg> dlg = Open(model);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Set Device Ip Address"));
    QStringList texts;
    // This order must match the order of FormState::texts.
    for (const char* name :
         {"m_ipAddress", "m_subnetMask", "m_gatewayAddr", "m_dnsAddr1", "m_dnsAddr2", "m_userName"})
        texts << Edit(*dlg, name)->text();
    QCOMPARE(texts, form.texts);
    QCOMPARE(Radio(*dlg, "m_DHCPRadio")->isChecked(), form.dhcp);
    QCOMPARE(Radio(*dlg, "m_persRadio")->isChecked(), form.permanent);
    for (const char* name : {"m_ipAddress", "m_subnetMask"})
        QCOMPARE(Edit(*dlg, name)->isEnabled(), form.addressEnabled);
    QCOMPARE(Radio(*dlg, "m_DHCPRadio")->isEnabled(), form.addressEnabled);
    QCOMPARE(Radio(*dlg, "m_persRadio")->isEnabled(), form.addressEnabled);
    QCOMPARE(Edit(*dlg, "m_userName")->isEnabled(), form.nameEnabled);
    if (model == QLatin1String("DRAV2")) // a picture of the form for a look at the layout
        QVERIFY(dlg->grab().save(QStringLiteral(KXTEST_BINARY_DIR) + "/set_device_ip_dlg.png"));
    dlg->DisconnectModel(Controller(model));
}

// Cancel has to close the dialog without a prompt of any kind, and nothing may reach the device.
void TestSetDeviceIpDlgNs::cancelRejectsWithoutQuestion()
{
    std::unique_ptr<CSetDeviceIpDlg> dlg = Open("PELKX");
    dlg->findChild<QDialogButtonBox*>("m_buttonBox")->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QVERIFY(CUserPrompt::TakeShown().isEmpty());
    QVERIFY(TextRequests().isEmpty());
    dlg->DisconnectModel(Controller("PELKX"));
}

void TestSetDeviceIpDlgNs::noLeavesTheDialogOpenAndSendsNothing_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("text family") << "PELKX";
    QTest::newRow("binary family") << "DRAV2";
}

// After No the user must be able to correct the entry, so the dialog stays open and keeps the
// typed address.
void TestSetDeviceIpDlgNs::noLeavesTheDialogOpenAndSendsNothing()
{
    QFETCH(QString, model);
    std::unique_ptr<CSetDeviceIpDlg> dlg = Open(model);
    Edit(*dlg, "m_ipAddress")->setText("198.18.7.60");
    CUserPrompt::PresetAnswer(QMessageBox::No);
    ClickOk(*dlg);
    const QList<CUserPrompt::Shown> shown = CUserPrompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, QMessageBox::Question);
    QCOMPARE(shown[0].title, QStringLiteral("KxLibClient"));
    QCOMPARE(shown[0].text, QString::fromLatin1(kQuestion));
    QVERIFY(dlg->isVisible());
    QCOMPARE(Edit(*dlg, "m_ipAddress")->text(), QStringLiteral("198.18.7.60"));
    QTest::qWait(300); // a broadcast would have arrived by now
    QVERIFY(TextRequests().isEmpty());
    // Both devices are checked for either model, so a request that went to the wrong family would
    // be noticed too.
    QCOMPARE(BinaryRequests("binary"), 0);
    dlg->DisconnectModel(Controller(model));
}

// A "silent" device hears the request but does not answer, so the change fails after the user has
// said Yes. Two prompts are expected: the question first, then the failure.
void TestSetDeviceIpDlgNs::refusingTextDeviceShowsTheFailure()
{
    QVERIFY(SimOk(Sim("text"), "fault", {{"mode", "silent"}}));
    std::unique_ptr<CSetDeviceIpDlg> dlg = Open("PELKX");
    Radio(*dlg, "m_DHCPRadio")->click();
    // The parts are decimal despite the zeros: 020 has to arrive as 20, not as the octal 16.
    Edit(*dlg, "m_ipAddress")->setText("198.018.007.020"); // leading zeros vanish
    Edit(*dlg, "m_userName")->setText(kName15);
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    ClickOk(*dlg);

    const QList<CUserPrompt::Shown> shown = CUserPrompt::TakeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].icon, QMessageBox::Information);
    QCOMPARE(shown[1].title, QStringLiteral("KxLibClient"));
    QCOMPARE(shown[1].text, QString::fromLatin1(kFailure));
    QVERIFY(dlg->isVisible());
    // Rejected is also the value a QDialog starts with. Together with the dialog still being
    // visible it shows that the failure was not taken for success.
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QCOMPARE(Edit(*dlg, "m_userName")->text(), kName15);
    // The device heard the request: address, mask, DHCP and the name.
    const QStringList requests = TextRequests();
    // Only the first request is compared, so it does not matter if the same request was sent more
    // than once.
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests[0], "Tolvane#I#" + kTextMac + "#D#198.18.7.20#255.255.255.0#" + kName15);
    dlg->DisconnectModel(Controller("PELKX"));
}

// The seven fields are address, mask, DHCP, name, gateway and two DNS addresses. The mask is not
// edited and must go out as it was reported; the other six are touched by the test.
void TestSetDeviceIpDlgNs::refusingBinaryDeviceGetsAllSevenFields()
{
    QVERIFY(SimOk(Sim("binary"), "fault", {{"mode", "silent"}}));
    std::unique_ptr<CSetDeviceIpDlg> dlg = Open("DRAV2");
    // The device reported DHCP on, so the 0 expected below can only come from this click.
    Radio(*dlg, "m_persRadio")->click();
    Edit(*dlg, "m_ipAddress")->setText("198.18.7.77");
    Edit(*dlg, "m_gatewayAddr")->setText("198.18.7.250");
    Edit(*dlg, "m_dnsAddr1")->setText("9.9.9.9");
    Edit(*dlg, "m_dnsAddr2")->setText("");
    Edit(*dlg, "m_userName")->setText(kName15);
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    ClickOk(*dlg);

    const QList<CUserPrompt::Shown> shown = CUserPrompt::TakeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].text, QString::fromLatin1(kFailure));
    QVERIFY(dlg->isVisible());
    QVERIFY(BinaryRequests("binary") > 0);
    // The silent device still took the settings block: each field in its place.
    const QJsonObject network = SimState(Sim("binary")).value("network").toObject();
    QCOMPARE(network.value("ip").toString(), QStringLiteral("198.18.7.77"));
    QCOMPARE(network.value("mask").toString(), QStringLiteral("255.255.255.0"));
    QCOMPARE(network.value("dhcp").toInt(), 0);
    QCOMPARE(network.value("name").toString(), kName15);
    QCOMPARE(network.value("gateway").toString(), QStringLiteral("198.18.7.250"));
    QCOMPARE(network.value("dns1").toString(), QStringLiteral("9.9.9.9"));
    QCOMPARE(network.value("dns2").toString(), QStringLiteral("0.0.0.0"));
    dlg->DisconnectModel(Controller("DRAV2"));
}

void TestSetDeviceIpDlgNs::serialLineControllersGetTheirReportedAddress_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("text family") << "DRAVX";
    QTest::newRow("binary family") << "DRAV1";
}

// Both devices are made silent, so the change fails and the test need not wait for a restart; what
// counts is the request they received. The text device is checked by the line it heard, the binary
// one by the settings it now holds.
void TestSetDeviceIpDlgNs::serialLineControllersGetTheirReportedAddress()
{
    // Only the name changes: the address sent is the one the controller
    // reported, never 0.0.0.0, which would cut it off its network.
    QFETCH(QString, model);
    const bool text = model == QLatin1String("DRAVX");
    QVERIFY(SimOk(Sim(text ? "serial-text" : "serial-binary"), "fault", {{"mode", "silent"}}));
    std::unique_ptr<CSetDeviceIpDlg> dlg = Open(model);
    Edit(*dlg, "m_userName")->setText("Renamed");
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    ClickOk(*dlg);
    const QList<CUserPrompt::Shown> shown = CUserPrompt::TakeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].text, QString::fromLatin1(kFailure));

    if (text) {
        // The search's closing "-" bytes (sent without a line end) may still
        // lead the device's line buffer.
        const QString request =
            "&Tolvane#I#" + kSerialTextMac + "#F#198.18.7.4#255.255.255.0#Renamed";
        bool heard = false;
        // Compares only the end of each line because of those leading bytes. All lines are looked
        // at, since the request need not be the first.
        for (const QJsonValue& line : SimReceived(Sim("serial-text")))
            heard = heard || line.toString().endsWith(request);
        QVERIFY2(heard, qPrintable(request));
    } else {
        QVERIFY(BinaryRequests("serial-binary") > 0);
        const QJsonObject network = SimState(Sim("serial-binary")).value("network").toObject();
        QCOMPARE(network.value("ip").toString(), QStringLiteral("198.18.7.5"));
        QCOMPARE(network.value("mask").toString(), QStringLiteral("255.255.0.0"));
        QCOMPARE(network.value("dhcp").toInt(), 0);
        QCOMPARE(network.value("name").toString(), QStringLiteral("Renamed"));
    }
    dlg->DisconnectModel(Controller(model));
}

void TestSetDeviceIpDlgNs::serialFamilyIsRefusedClearly()
{
    // The library would report success for this family without sending
    // anything: the dialog must neither ask nor accept.
    std::unique_ptr<CSetDeviceIpDlg> dlg = Open("KX1");
    // Yes is preset on purpose: if the dialog did ask, the change would go ahead and the checks
    // below would fail.
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    ClickOk(*dlg);
    const QList<CUserPrompt::Shown> shown = CUserPrompt::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, QMessageBox::Information);
    QCOMPARE(shown[0].title, QStringLiteral("KxLibClient"));
    QVERIFY2(shown[0].text.contains(QStringLiteral("reports no network address")),
             qPrintable(shown[0].text));
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    dlg->DisconnectModel(Controller("KX1"));
}

// The message column holds just the part of the warning that tells the cases apart. The first two
// rows depend on the text device reporting a permanent address, for which address and mask are
// required.
void TestSetDeviceIpDlgNs::madeUpAddressesAreRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("permanent address emptied") << "m_ipAddress"
                                               << ""
                                               << "can not be 0.0.0.0";
    QTest::newRow("permanent mask emptied") << "m_subnetMask"
                                            << ""
                                            << "can not be 0.0.0.0";
    QTest::newRow("gateway part above 255") << "m_gatewayAddr"
                                            << "198.18.7.300"
                                            << "\"198.18.7.300\" is not a valid address";
}

// Yes is preset here as well, so a bad address that slipped past the dialog's own check would
// really be sent and then be seen at the device.
void TestSetDeviceIpDlgNs::madeUpAddressesAreRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    std::unique_ptr<CSetDeviceIpDlg> dlg = Open("PELKX");
    Edit(*dlg, field.toLatin1().constData())->setText(text);
    CUserPrompt::PresetAnswer(QMessageBox::Yes);
    ClickOk(*dlg);
    const QList<CUserPrompt::Shown> shown = CUserPrompt::TakeShown();
    QCOMPARE(shown.size(), 1); // refused before the question
    QCOMPARE(shown[0].icon, QMessageBox::Warning);
    QCOMPARE(shown[0].title, QStringLiteral("KxLibClient"));
    QVERIFY2(shown[0].text.contains(message), qPrintable(shown[0].text));
    QVERIFY(dlg->isVisible());
    // Gives a wrongly sent broadcast time to arrive; without the wait an empty list would prove
    // nothing.
    QTest::qWait(300);
    QVERIFY(TextRequests().isEmpty());
    dlg->DisconnectModel(Controller("PELKX"));
}

void TestSetDeviceIpDlgNs::nameTakesAtMostFifteenCharacters()
{
    std::unique_ptr<CSetDeviceIpDlg> dlg = Open("PELKX");
    QLineEdit* name = Edit(*dlg, "m_userName");
    name->clear();
    // Types 20 letters, A to T, as single key presses. The first 15, A to O, stay and the last
    // five are dropped.
    QTest::keyClicks(name, "ABCDEFGHIJKLMNOPQRST");
    QCOMPARE(name->text(), QStringLiteral("ABCDEFGHIJKLMNO"));
    dlg->DisconnectModel(Controller("PELKX"));
}

// The dialog consists of widgets, so the test needs the full application object this macro
// creates.
QTEST_MAIN(TestSetDeviceIpDlgNs)
#include "test_set_device_ip_dlg_ns.moc"
