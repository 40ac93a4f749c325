// The channels, switches and controller settings views against controllers
// the real library found on simulated devices: a text-family controller (four
// channels, whole volts), a binary-family one with an FSBL version (two
// channels, voltages with a decimal, power and temperature limits), a
// binary-family one whose device reports no limits, and a text-family one
// without any trigger input, channel or supply.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QSpinBox>

#include <cmath>
#include <cstring>

#include "ViewTestSupport.h"
#include "views/ChannelsWidget.h"
#include "views/ControllerSettingsWidget.h"
#include "views/SwitchesWidget.h"
#include "views/TriggerWidget.h"
#include "window/KxLibClient.h"
#include "window/UserPrompt.h"

using namespace kxlib;
using namespace viewtest;

namespace {

// Binary-family image addresses.
int ChannelCurrent(int c)
{
    // Each channel has one 4-byte float, counted from zero: channel 0 is at 56, channel 1 at 60.
    // The round trip reads it as amperes.
    return 56 + 4 * c;
}
int SupplyVoltage(int s)
{
    // A float in volts for each supply, 4 bytes apart, so supply 0 is at 8.
    return 8 + 4 * s;
}
int SupplyAutosense(int s)
{
    // Same step as the voltages, but read as an unsigned integer, where 1 means autosense is on.
    return 24 + 4 * s;
}
// The power value has two places: the tests put the value to be read at kPowerInForce and look for
// the sent value at kPowerSetting. The temperature uses kTempSetting both ways.
const int kPowerSetting = 200;
const int kTempSetting = 204;
const int kPowerInForce = 516;

// Gives the four bytes of a float in little-endian order as hex text, so an exact bit pattern,
// such as that of NaN, can be put into device memory. For example, 1.0f has the bits 0x3F800000
// and gives "0000803f".
QString F32Hex(float value)
{
    quint32 bits;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&bits, &value, sizeof bits);
    const quint32 le = qToLittleEndian(bits);
    return QByteArray(reinterpret_cast<const char*>(&le), 4).toHex();
}

// Letters of the enabled widgets of a channels or switches row: v value box,
// s selector (trigger or autosense), m and n the two measured labels.
QString Enabled(QWidget* view, int gridRow)
{
    QString s;
    const char letters[] = {'v', 's', 'm', 'n'};
    for (int column = 1; column <= 4; ++column) {
        QWidget* w = Cell<QWidget>(view, gridRow, column);
        // isEnabledTo(view) asks about the widget and its parents below the view, so a disabled
        // view or window does not change the answer. A missing cell adds no letter, just like a
        // disabled one.
        if (w != nullptr && w->isEnabledTo(view))
            s += letters[column - 1];
    }
    return s;
}

} // namespace

// The simulators, controllers and window last for the whole run, while the views are new for each
// test and each data row. Device memory and model values therefore carry over from one test to the
// next: a test sets what it depends on, and several put back what they changed.
class TestOutputViews : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase and cleanupTestCase once, but init and cleanup around each test
    // function and each of its data rows. A slot ending in _data supplies the rows for the slot of
    // the same name.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void channelsLayout();
    void channelsRoundTrip_data();
    void channelsRoundTrip();
    void channelWithoutTriggerKeepsItsInput();
    void channelsMeasuredValues_data();
    void channelsMeasuredValues();
    void channelNamesFromLightheadCircuits();
    void channelsModeRules_data();
    void channelsModeRules();
    void channelsIgnoreOtherControllers();

    void switchesLayout_data();
    void switchesLayout();
    void switchesRoundTrip_data();
    void switchesRoundTrip();
    void shownVoltageIsStoredVoltage();
    void switchesModeRules_data();
    void switchesModeRules();

    void controllerWithoutItemsLeavesViewsEmpty();
    void settingsEmptyWithoutFsbl();
    void settingsLimitsAndValues_data();
    void settingsLimitsAndValues();
    void settingsRowsWithoutLimitsAreLeftAlone();
    void settingsValueNotANumber();
    void failedPreconditionsDoNothing();

private:
    void AttachAll(const IKxController& c);
    void DetachAll();
    // Writes the views into the model and the model to the device.
    bool Send(const IKxController& c);
    // Sets the mode in the model and writes it to the device at once.
    void SetMode(const IKxController& c, _RunMode mode);

    CKxLibClient* m_window = nullptr;
    CChannelsWidget* m_channels = nullptr;
    CSwitchesWidget* m_switches = nullptr;
    CControllerSettingsWidget* m_settings = nullptr;
    // The controller the views are connected to, or an empty handle. Tests that call ConnectModel
    // themselves set it by hand, so that cleanup can still disconnect after a failed check has
    // left the test early.
    IKxController m_attached;
    CSimulatorProcess m_textSim;
    CSimulatorProcess m_binarySim;
    CSimulatorProcess m_noLimitsSim;
    CSimulatorProcess m_emptySim;
    IKxController m_text;
    IKxController m_binary;
    IKxController m_noLimits;
    IKxController m_empty;
};

void TestOutputViews::initTestCase()
{
    m_window = NewWindowAndLibrary();
    QVERIFY(GetKxLibAPI());

    QVERIFY(StartText(m_textSim, UniqueLoopbackAddress(1), "00A0B1C2D321"));
    // The limits have fractions on purpose: 150.7 fits a box with one decimal, 85.9 must become 85
    // in a whole-number box, and 48.5 shows as 48 in the header but stays 48.5 as the box maximum.
    QVERIFY(StartBinary(m_binarySim, UniqueLoopbackAddress(2), "DRAV2", "001A2B3C4D21",
                        "001A2B3C4E21",
                        {{"power_limit", 150.7}, {"temp_limit", 85.9}, {"max_voltage", 48.5}}));
    // Limits of 0 stand for a device that reports none; settingsRowsWithoutLimitsAreLeftAlone
    // depends on this.
    QVERIFY(StartBinary(m_noLimitsSim, UniqueLoopbackAddress(3), "DRAV2", "001A2B3C4D22",
                        "001A2B3C4E22", {{"power_limit", 0}, {"temp_limit", 0}}));
    QVERIFY(StartText(m_emptySim, UniqueLoopbackAddress(4), "00A0B1C2D322", 0, 0, 0));
    // The handles are told apart by position alone, so the list must come in the order of the
    // addresses 1 to 4 above. value() returns an empty handle when fewer were found, which the
    // check below reports instead of reading past the end.
    const QList<IKxController> found = FindAndReadAll(4);
    m_text = found.value(0);
    m_binary = found.value(1);
    m_noLimits = found.value(2);
    m_empty = found.value(3);
    QVERIFY(m_text && m_binary && m_noLimits && m_empty);
    // The channel counts 4, 2 and 0 also confirm that the positions match the intended devices.
    QCOMPARE(m_text->GetPhysOutput()->GetCurrentOutputsCount(), 4);
    QCOMPARE(m_binary->GetPhysOutput()->GetCurrentOutputsCount(), 2);
    QCOMPARE(m_empty->GetPhysOutput()->GetCurrentOutputsCount(), 0);
    // A child widget counts as visible only when its window is shown, and the settings tests check
    // isVisible().
    m_window->show();
}

void TestOutputViews::cleanupTestCase()
{
    // The window goes while the library is still initialised, and the simulators stop last, after
    // the library has let go of its connections.
    delete m_window;
    m_window = nullptr;
    ExitKxLibAPI();
    m_textSim.Stop();
    m_binarySim.Stop();
    m_noLimitsSim.Stop();
    m_emptySim.Stop();
}

void TestOutputViews::init()
{
    m_channels = new CChannelsWidget(m_window);
    m_switches = new CSwitchesWidget(m_window);
    m_settings = new CControllerSettingsWidget(m_window);
    // A child created after its parent was shown stays hidden until it is shown itself. The list
    // type is spelled out because three different pointer types give no common type to deduce.
    for (QWidget* view : std::initializer_list<QWidget*>{m_channels, m_switches, m_settings})
        view->show();
}

void TestOutputViews::cleanup()
{
    // Disconnecting comes before the deletes, so that no controller stays connected to a view that
    // is gone. This also runs after a failed test.
    DetachAll();
    delete m_channels;
    delete m_switches;
    delete m_settings;
}

void TestOutputViews::AttachAll(const IKxController& c)
{
    // Views refuse a second ConnectModel while they hold a controller, so the previous one has to
    // go first.
    DetachAll();
    // Attaching also brings fresh device values into the views: tests change the simulator, call
    // AttachAll and check the cells with no read in between. A failed QVERIFY here leaves only
    // this helper, with m_attached still empty, and the calling test carries on.
    QVERIFY(AttachViews({nullptr, m_channels, m_switches, m_settings}, c));
    m_attached = c;
}

void TestOutputViews::DetachAll()
{
    // Makes a second call harmless, as when cleanup runs after a test that has already
    // disconnected its views.
    if (!m_attached)
        return;
    DetachViews({nullptr, m_channels, m_switches, m_settings}, m_attached);
    m_attached = IKxController();
}

bool TestOutputViews::Send(const IKxController& c)
{
    return SendViews({nullptr, m_channels, m_switches, m_settings}, c);
}

void TestOutputViews::SetMode(const IKxController& c, _RunMode mode)
{
    // The setters are called through a non-const handle. The copy refers to the same controller,
    // so the change is seen through c as well.
    IKxController ctrl = c;
    ctrl->SetRunningMode(mode);
    QVERIFY(Run(ctrl, TR_WRITE_PARAMS));
}

void TestOutputViews::channelsLayout()
{
    // Four channels, two trigger inputs: channels 1 and 2 start with their own
    // input, 3 and 4 with none; the read selects what the model holds (the
    // device reports inputs 0 to 3, of which 2 and 3 name no input).
    QVERIFY(Run(m_text, TR_READ_ALL));
    // Connected directly instead of through AttachAll, so the rows can be checked as ConnectModel
    // builds them, before the view is asked to read the model.
    m_channels->ConnectModel(m_text);
    m_attached = m_text;
    QCOMPARE(Cell<QLabel>(m_channels, 0, 1)->text(), QStringLiteral("Current\n0 - 8000[mA]"));
    QCOMPARE(Cell<QLabel>(m_channels, 0, 2)->text(), QStringLiteral("Trigger"));
    QCOMPARE(Cell<QLabel>(m_channels, 0, 3)->text(), QStringLiteral("Measured\nCurrent [mA]"));
    QCOMPARE(Cell<QLabel>(m_channels, 0, 4)->text(), QStringLiteral("Measured\nVoltage [V]"));
    // -1 is the index of a combo box with nothing selected.
    const int selected[] = {0, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(Cell<QLabel>(m_channels, 1 + i, 0)->text(),
                 QStringLiteral("Load Channel %1").arg(i + 1));
        QComboBox* trigger = Cell<QComboBox>(m_channels, 1 + i, 2);
        QCOMPARE(trigger->count(), 2);
        QCOMPARE(trigger->itemText(1), QStringLiteral("Trigger 2"));
        QCOMPARE(trigger->currentIndex(), selected[i]);
        QCOMPARE(Cell<QLabel>(m_channels, 1 + i, 3)->text(), QStringLiteral("0.0"));
        QCOMPARE(Cell<QDoubleSpinBox>(m_channels, 1 + i, 1)->decimals(), 0);
    }
    // Row 0 is the header and rows 1 to 4 are the channels, so an empty row 5 means there is no
    // extra row.
    QCOMPARE(Cell<QWidget>(m_channels, 5, 0), static_cast<QWidget*>(nullptr));
    // An explicit read must give the same picture: the model's input 2 for channel 3 lies outside
    // the two entries, so the selector stays at -1.
    m_channels->GetParamsFromModel(m_text);
    QCOMPARE(Cell<QComboBox>(m_channels, 1, 2)->currentIndex(), 0);
    QCOMPARE(Cell<QComboBox>(m_channels, 3, 2)->currentIndex(), -1);

    // Another controller replaces every row.
    m_channels->DisconnectModel(m_text);
    QCOMPARE(m_channels->layout()->count(), 0);
    m_channels->ConnectModel(m_binary);
    m_attached = m_binary;
    QCOMPARE(Cell<QLabel>(m_channels, 0, 1)->text(), QStringLiteral("Current\n0 - 10000[mA]"));
    // Counts the boxes among all children, not just those in the layout, so boxes left over from
    // the four-channel controller would make it 6.
    QCOMPARE(m_channels->findChildren<QDoubleSpinBox*>().size(), 2);
    m_channels->DisconnectModel(m_binary);
    m_attached = IKxController();
}

void TestOutputViews::channelsRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("typed");
    // One entry per channel, in mA. 8000 is the top of the text family's range, and 9999 is just
    // below the binary family's 10000.
    QTest::newRow("text family") << "text" << QStringList{"250", "1500", "7", "8000"};
    QTest::newRow("binary family") << "binary" << QStringList{"123", "9999"};
}

void TestOutputViews::channelsRoundTrip()
{
    QFETCH(QString, name);
    QFETCH(QStringList, typed);
    const IKxController c = name == "text" ? m_text : m_binary;
    // The value boxes must be enabled to accept typed keys, and external trigger is a mode that
    // enables them.
    SetMode(c, RM_EXTERNAL_TRIGGER);
    AttachAll(c);
    for (int i = 0; i < typed.size(); ++i)
        Type(Cell<QDoubleSpinBox>(m_channels, 1 + i, 1), typed[i]);
    QVERIFY(Send(c));

    // Reads what the device itself holds, not the library's model, so the comparison covers the
    // whole way from box to model to device. The result is a list of mA texts that can be compared
    // directly with the typed ones.
    auto device = [&]() {
        QStringList milliamperes;
        if (name == "text") {
            for (const QJsonValue& v : SimState(m_textSim).value("channels").toArray())
                milliamperes << QString::number(v.toObject().value("ma").toInt());
        } else {
            const QByteArray image = Image(m_binarySim);
            for (int i = 0; i < typed.size(); ++i) {
                // Typed "123" should arrive as the float nearest to 0.123, which the else branch
                // turns back into "123". Any other float is reported in amperes with nine digits,
                // enough to identify it exactly, so a tiny deviation fails the test instead of
                // being rounded away.
                const float amperes = F32(image, ChannelCurrent(i));
                // The device holds the float nearest to the shown amperes.
                if (amperes != static_cast<float>(typed[i].toInt() / 1000.0))
                    milliamperes << QString::number(double(amperes), 'g', 9);
                else
                    milliamperes << QString::number(std::lround(amperes * 1000.0));
            }
        }
        return milliamperes;
    };
    QCOMPARE(device(), typed);
    // The model counts in amperes while the box shows mA: typed "250" is 0.25 here.
    QCOMPARE(c->GetPhysOutput()->GetCurrentOutputParams(0)->GetValue(), typed[0].toInt() / 1000.0);

    // The second half reads the values back and sends them again untouched. A conversion that
    // loses a little each time would show up as a changed text or device value.
    QVERIFY(Run(c, TR_READ_ALL));
    m_channels->GetParamsFromModel(c);
    for (int i = 0; i < typed.size(); ++i)
        QCOMPARE(Cell<QDoubleSpinBox>(m_channels, 1 + i, 1)->text(), typed[i]);
    QVERIFY(Send(c));
    QCOMPARE(device(), typed);
}

void TestOutputViews::channelWithoutTriggerKeepsItsInput()
{
    // Four channels, two inputs: before the first read (the main window skips
    // it while a transaction runs) channels 3 and 4 show no selection though
    // the model holds input 1 for them. Writing the view then keeps the
    // model's input instead of writing -1, which the device would get as
    // "no input".
    SetTextItem(m_textSim, "channels", 2, {{"trg", 1}});
    SetTextItem(m_textSim, "channels", 3, {{"trg", 1}});
    QVERIFY(Run(m_text, TR_READ_ALL));
    // The model counts channels from 0 while grid row 0 is the header, so index 2 here and row 3
    // below are both channel 3.
    QCOMPARE(m_text->GetPhysOutput()->GetTriggerIndex(2), 1);
    m_channels->ConnectModel(m_text);
    m_attached = m_text;
    QCOMPARE(Cell<QComboBox>(m_channels, 3, 2)->currentIndex(), -1);
    m_channels->SetParamsToModel(m_text);
    QCOMPARE(m_text->GetPhysOutput()->GetTriggerIndex(2), 1);
    QCOMPARE(m_text->GetPhysOutput()->GetTriggerIndex(3), 1);
    // Empties the simulator's record of received lines, so those checked below come from this
    // write alone.
    SimClearReceived(m_textSim);
    QVERIFY(Run(m_text, TR_WRITE_PARAMS));
    QCOMPARE(SimState(m_textSim).value("channels").toArray().at(2).toObject().value("trg").toInt(),
             1);
    const QStringList lines = SimTextLines(m_textSim);
    // The first number is the channel counted from 0, the second its input: channels 3 and 4 are
    // both sent input 1.
    QVERIFY2(lines.contains("PI#2#1") && lines.contains("PI#3#1"), qPrintable(lines.join(' ')));

    // A channel with a selection writes it.
    m_channels->GetParamsFromModel(m_text);
    // After a read the model's input 1 is within the two entries and becomes the selection, so
    // from here on the view's choice counts and changing it to 0 reaches the model.
    QCOMPARE(Cell<QComboBox>(m_channels, 3, 2)->currentIndex(), 1);
    Cell<QComboBox>(m_channels, 3, 2)->setCurrentIndex(0);
    m_channels->SetParamsToModel(m_text);
    QCOMPARE(m_text->GetPhysOutput()->GetTriggerIndex(2), 0);
    m_channels->DisconnectModel(m_text);
    m_attached = IKxController();
    // Gives the device back the inputs it had at the start, because the simulator is shared with
    // the other tests.
    SetTextItem(m_textSim, "channels", 2, {{"trg", 2}});
    SetTextItem(m_textSim, "channels", 3, {{"trg", 3}});
}

void TestOutputViews::channelsMeasuredValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("text family") << "text";
    QTest::newRow("binary family") << "binary";
}

void TestOutputViews::channelsMeasuredValues()
{
    QFETCH(QString, name);
    const IKxController c = name == "text" ? m_text : m_binary;
    if (name == "text") {
        // The text device takes the measured current in mA and the binary one in amperes, so 12.3
        // and 0.0123 must lead to the same label.
        SetTextItem(m_textSim, "channels", 0, {{"measure_ma", 12.3}, {"volts", 23.96}});
    } else {
        SetMemory(m_binarySim, 580, "f32", 0.0123);
        SetMemory(m_binarySim, 564, "f32", 23.96);
    }
    AttachAll(c);
    QCOMPARE(Cell<QLabel>(m_channels, 1, 3)->text(), QStringLiteral("12.3"));
    // The label keeps one decimal and rounds, so 23.96 becomes 24.0.
    QCOMPARE(Cell<QLabel>(m_channels, 1, 4)->text(), QStringLiteral("24.0"));
    // A set point of 1.5 A shows as 1500.
    IKxController ctrl = c;
    // Changes the model only, without writing to the device. Index 1 is the second channel, shown
    // in grid row 2.
    ctrl->GetPhysOutput()->GetCurrentOutputParams(1)->SetValue(1.5);
    m_channels->GetParamsFromModel(c);
    QCOMPARE(Cell<QDoubleSpinBox>(m_channels, 2, 1)->value(), 1500.0);
}

void TestOutputViews::channelNamesFromLightheadCircuits()
{
    // A lighthead whose first circuit is "Red" on channel 1 and whose second
    // has no description: channel 1 takes the circuit's name, channel 2
    // keeps its own.
    const QString path = QStringLiteral(KXTEST_BINARY_DIR "/views_two_circuits.kxlib_did");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Builds one circuit element. Only the index and the description differ between circuits; the
    // other values are fixed filler that this test does not check.
    auto circuit = [](int index, const char* description) {
        return QStringLiteral(
                   "<circuit><circuit_index>%1</circuit_index><description>%2</description>"
                   "<user_data>0</user_data><joined_channel_count>1</joined_channel_count>"
                   "<serial_count>1</serial_count><parallel_count>1</parallel_count>"
                   "<led_type_id>1</led_type_id><led_wavelength>62.5</led_wavelength><led_uf>3</"
                   "led_uf>"
                   "<led_rf>0.1</led_rf><led_max_dc_current>10</led_max_dc_current>"
                   "<led_max_pulse_current>10</led_max_pulse_current><led_max_dc_power>100</"
                   "led_max_dc_power>"
                   "<led_rc_thermal>0.01</led_rc_thermal><led_max_on_time>1</led_max_on_time></"
                   "circuit>\n")
            .arg(index)
            .arg(QLatin1String(description));
    };
    file.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE kxlib_did>\n<kxlib_did "
                "version=\"1.0\">\n"
                "<vendor>V</vendor><model>M</model><serial_number>S1</serial_number>\n"
                + circuit(0, "Red") + circuit(1, "") + "</kxlib_did>\n")
                   .toUtf8());
    // Closing flushes the text, so the library reads a complete file.
    file.close();
    // The definition goes into m_noLimits, which leaves the default channel names checked on the
    // other controllers untouched.
    QVERIFY(m_noLimits->LoadLightheadDefFromFile(path.toStdString()));
    QCOMPARE(m_noLimits->GetLightheadCount(), 1);

    AttachAll(m_noLimits);
    QCOMPARE(Cell<QLabel>(m_channels, 1, 0)->text(), QStringLiteral("Red (Ch1)"));
    QCOMPARE(Cell<QLabel>(m_channels, 2, 0)->text(), QStringLiteral("Load Channel 2"));
    // The name stays until the rows are rebuilt.
    m_channels->GetParamsFromModel(m_noLimits);
    QCOMPARE(Cell<QLabel>(m_channels, 1, 0)->text(), QStringLiteral("Red (Ch1)"));
    // AttachAll disconnects first, so the rows are built anew, and a controller without this
    // definition shows its plain channel names again.
    AttachAll(m_binary);
    QCOMPARE(Cell<QLabel>(m_channels, 1, 0)->text(), QStringLiteral("Load Channel 1"));
}

void TestOutputViews::channelsModeRules_data()
{
    // "before" puts the rows into a known state, so that the effect of "mode" can be seen. Off
    // starts from an enabled state and most other rows start from off; otherwise a call that did
    // nothing could pass.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("enabled");
    QTest::newRow("off") << 2 << 1 << "";
    QTest::newRow("external trigger") << 1 << 2 << "vsmn";
    // In modes 4 and 8 the trigger selector stays disabled while the value box and both measured
    // labels are enabled.
    QTest::newRow("continuous") << 1 << 4 << "vmn";
    QTest::newRow("software trigger") << 1 << 8 << "vmn";
    QTest::newRow("external switch") << 1 << 16 << "vsmn";
    QTest::newRow("internal trigger") << 1 << 64 << "vsmn";
    // Mode 32 keeps the earlier state: nothing enabled after 1, and "vmn" after 4.
    QTest::newRow("trigger changes nothing after off") << 1 << 32 << "";
    QTest::newRow("trigger changes nothing after continuous") << 4 << 32 << "vmn";
}

void TestOutputViews::channelsModeRules()
{
    QFETCH(int, before);
    QFETCH(int, mode);
    QFETCH(QString, enabled);
    AttachAll(m_text);
    m_channels->SetEnableDisableChannels(before);
    m_channels->SetEnableDisableChannels(mode);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(Enabled(m_channels, 1 + i), enabled);
        // The channel name stays enabled in each mode, even off, where the rest of the row is
        // disabled.
        QVERIFY(Cell<QLabel>(m_channels, 1 + i, 0)->isEnabledTo(m_channels));
    }
}

void TestOutputViews::channelsIgnoreOtherControllers()
{
    AttachAll(m_text);
    QDoubleSpinBox* first = Cell<QDoubleSpinBox>(m_channels, 1, 1);
    // Puts a value only into the view, different from what the other controller holds, so that an
    // unwanted transfer would show.
    first->setValue(321);
    IRangeValue binaryCurrent = m_binary->GetPhysOutput()->GetCurrentOutputParams(0);
    const double before = binaryCurrent->GetValue();
    // A read for a controller the view is not connected to must leave the 321 in the box.
    m_channels->GetParamsFromModel(m_binary);
    m_switches->GetParamsFromModel(m_binary);
    QCOMPARE(first->value(), 321.0);
    // In the other direction, the 321 mA must not reach the binary controller's model as 0.321 A.
    m_channels->SetParamsToModel(m_binary);
    m_switches->SetParamsToModel(m_binary);
    QCOMPARE(binaryCurrent->GetValue(), before);
}

void TestOutputViews::switchesLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("maximum");
    QTest::newRow("text family, whole volts") << "text"
                                              << "Max Voltage\n24 - 200[V]" << 0 << 200.0;
    // The header gives the limits as whole volts with the fraction dropped, so 48.5 reads 48,
    // while the box itself still allows 48.5.
    QTest::newRow("binary family, 5 - 48.5 V") << "binary"
                                               << "Max Voltage\n5 - 48[V]" << 1 << 48.5;
}

void TestOutputViews::switchesLayout()
{
    QFETCH(QString, name);
    QFETCH(QString, header);
    QFETCH(int, decimals);
    QFETCH(double, maximum);
    const IKxController c = name == "text" ? m_text : m_binary;
    QVERIFY(Run(c, TR_READ_ALL));
    // A direct connect again, because the starting texts "0" and "0.0" are only there until the
    // view first reads the model.
    m_switches->ConnectModel(c);
    m_attached = c;
    QCOMPARE(Cell<QLabel>(m_switches, 0, 1)->text(), header);
    QCOMPARE(Cell<QLabel>(m_switches, 0, 2)->text(), QStringLiteral("Optimal\nAutosense"));
    QCOMPARE(Cell<QLabel>(m_switches, 0, 3)->text(), QStringLiteral("Output\nVoltage [V]"));
    QCOMPARE(Cell<QLabel>(m_switches, 0, 4)->text(), QStringLiteral("Measured\nVoltage [V]"));
    QCOMPARE(Cell<QLabel>(m_switches, 1, 0)->text(), QStringLiteral("Voltage Output 1"));
    QCOMPARE(Cell<QLabel>(m_switches, 1, 3)->text(), QStringLiteral("0"));
    QCOMPARE(Cell<QLabel>(m_switches, 1, 4)->text(), QStringLiteral("0.0"));
    QDoubleSpinBox* voltage = Cell<QDoubleSpinBox>(m_switches, 1, 1);
    QCOMPARE(voltage->decimals(), decimals);
    QVERIFY(Cell<QCheckBox>(m_switches, 1, 2));
    QCOMPARE(Cell<QWidget>(m_switches, 2, 0), static_cast<QWidget*>(nullptr));

    // The two families take the same pair of values in different ways: named fields for text,
    // memory addresses for binary. The first value is the output voltage, the second the measured
    // one.
    if (name == "text")
        SetTextItem(m_textSim, "supplies", 0, {{"optimal", 24}, {"measure", 23.96}});
    else
        for (const auto& v : {std::make_pair(532, 24.0), std::make_pair(548, 23.96)})
            SetMemory(m_binarySim, v.first, "f32", v.second);
    // The new values have to travel from device to model before the view can show them.
    QVERIFY(Run(c, TR_READ_ALL));
    m_switches->GetParamsFromModel(c);
    QCOMPARE(voltage->maximum(), maximum);
    // Both labels read 24.0 for different reasons: the output voltage is exactly 24, and the
    // measured 23.96 is rounded.
    QCOMPARE(Cell<QLabel>(m_switches, 1, 3)->text(), QStringLiteral("24.0"));
    QCOMPARE(Cell<QLabel>(m_switches, 1, 4)->text(), QStringLiteral("24.0"));
    m_switches->DisconnectModel(c);
    m_attached = IKxController();
}

void TestOutputViews::switchesRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::newRow("text family") << "text"
                                 << "37" << 37.0;
    // 23.5 and 48.5 have exact float representations, so the value stored by the device can be
    // compared with the double without any rounding.
    QTest::newRow("binary family") << "binary"
                                   << "23.5" << 23.5;
    QTest::newRow("binary family, the highest") << "binary"
                                                << "48.5" << 48.5;
}

void TestOutputViews::switchesRoundTrip()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    const IKxController c = name == "text" ? m_text : m_binary;
    SetMode(c, RM_EXTERNAL_TRIGGER);
    AttachAll(c);
    QDoubleSpinBox* voltage = Cell<QDoubleSpinBox>(m_switches, 1, 1);
    QCheckBox* autosense = Cell<QCheckBox>(m_switches, 1, 2);
    Type(voltage, typed);
    QCOMPARE(voltage->text(), typed);
    // Flipping whatever state is there makes the test independent of what earlier rows left on the
    // device.
    const bool autosenseBefore = autosense->isChecked();
    autosense->setChecked(!autosenseBefore);
    QVERIFY(Send(c));

    // Returns the stored volts and the autosense flag straight from the device, asked anew at each
    // call.
    auto device = [&]() {
        if (name == "text") {
            const QJsonObject supply =
                SimState(m_textSim).value("supplies").toArray().at(0).toObject();
            return std::make_pair(supply.value("volts").toDouble(),
                                  supply.value("autosense").toInt() == 1);
        }
        const QByteArray image = Image(m_binarySim);
        return std::make_pair(double(F32(image, SupplyVoltage(0))),
                              U32(image, SupplyAutosense(0)) == 1);
    };
    QCOMPARE(device().first, stored);
    QCOMPARE(device().second, !autosenseBefore);
    QVERIFY(Run(c, TR_READ_ALL));
    m_switches->GetParamsFromModel(c);
    QCOMPARE(voltage->text(), typed);
    QCOMPARE(autosense->isChecked(), !autosenseBefore);
    // Sending again after the read must leave both values as they are.
    QVERIFY(Send(c));
    QCOMPARE(device().first, stored);
    // Restores the autosense setting, since the device outlives this test.
    autosense->setChecked(autosenseBefore);
    QVERIFY(Send(c));
}

void TestOutputViews::shownVoltageIsStoredVoltage()
{
    // The text family stores whole volts: a model value with a fraction (as a
    // parameter file may leave it) shows as the whole volts that the device
    // will store, never as 30.7 that would arrive as 30.
    SetMode(m_text, RM_EXTERNAL_TRIGGER);
    AttachAll(m_text);
    IKxController text = m_text;
    text->GetPhysOutput()->GetVoltageOutputParams(0)->SetValue(30.7);
    m_switches->GetParamsFromModel(m_text);
    QDoubleSpinBox* voltage = Cell<QDoubleSpinBox>(m_switches, 1, 1);
    // Whatever the box shows is taken as the expected value, so the check is that screen and
    // device agree, not that a particular rounding was used.
    const QString shown = voltage->text();
    auto deviceVolts = [this] {
        return QString::number(SimState(m_textSim)
                                   .value("supplies")
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value("volts")
                                   .toInt());
    };
    QVERIFY(Send(m_text));
    QCOMPARE(deviceVolts(), shown);
    // Typing a decimal point is refused where the family keeps none.
    Type(voltage, "25.5");
    // The text left after the refused key is not fixed here. It has no decimal point and must
    // equal what the device stores after the next send.
    QVERIFY2(!voltage->text().contains('.'), qPrintable(voltage->text()));
    QVERIFY(Send(m_text));
    QCOMPARE(deviceVolts(), voltage->text());
}

void TestOutputViews::switchesModeRules_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("enabled");
    QTest::newRow("off") << 2 << 1 << "";
    // Unlike the channel rows, a supply row has all four cells enabled in each of these modes,
    // including 4 and 8.
    for (int mode : {2, 4, 8, 16, 64})
        QTest::newRow(qPrintable(QStringLiteral("mode %1").arg(mode))) << 1 << mode << "vsmn";
    QTest::newRow("trigger changes nothing after off") << 1 << 32 << "";
    QTest::newRow("trigger changes nothing after external trigger") << 2 << 32 << "vsmn";
}

void TestOutputViews::switchesModeRules()
{
    QFETCH(int, before);
    QFETCH(int, mode);
    QFETCH(QString, enabled);
    AttachAll(m_text);
    m_switches->SetEnableDisableSwitches(before);
    m_switches->SetEnableDisableSwitches(mode);
    QCOMPARE(Enabled(m_switches, 1), enabled);
    QVERIFY(Cell<QLabel>(m_switches, 1, 0)->isEnabledTo(m_switches));
}

void TestOutputViews::controllerWithoutItemsLeavesViewsEmpty()
{
    CTriggerWidget trigger(m_window);
    AttachAll(m_empty);
    // The trigger view is not among the views AttachAll handles, so this test connects it, and
    // disconnects it before it goes out of scope.
    trigger.ConnectModel(m_empty);
    trigger.GetParamsFromModel(m_empty);
    // With no rows to work on, mode changes and state updates must pass without creating or
    // showing anything.
    trigger.SetEnableDisableTrg(RM_EXTERNAL_TRIGGER);
    trigger.UpdateTriggerState();
    m_channels->SetEnableDisableChannels(RM_EXTERNAL_TRIGGER);
    m_switches->SetEnableDisableSwitches(RM_EXTERNAL_TRIGGER);
    for (QWidget* view :
         std::initializer_list<QWidget*>{&trigger, m_channels, m_switches, m_settings}) {
        QCOMPARE(view->layout()->count(), 0);
        for (QWidget* w : view->findChildren<QWidget*>())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    }
    trigger.SetParamsToModel(m_empty);
    QVERIFY(Send(m_empty));
    trigger.DisconnectModel(m_empty);
}

void TestOutputViews::settingsEmptyWithoutFsbl()
{
    AttachAll(m_text);
    QCOMPARE(m_settings->layout()->count(), 0);
    // The four widgets exist even without an FSBL version, but they are hidden and outside the
    // layout.
    for (const char* name : {"m_label1", "m_label2", "m_maxInputPowerSB", "m_maxTempSB"})
        QVERIFY2(!m_settings->findChild<QWidget*>(name)->isVisible(), name);
    // Neither read nor written, even when asked.
    IKxController text = m_text;
    const double power = text->GetMaxInputPower();
    m_settings->findChild<QSpinBox*>("m_maxTempSB")->setValue(0);
    m_settings->GetParamsFromModel(m_text);
    m_settings->SetParamsToModel(m_text);
    QCOMPARE(text->GetMaxInputPower(), power);
}

void TestOutputViews::settingsLimitsAndValues_data()
{
    QTest::addColumn<double>("power");
    QTest::addColumn<double>("temp");
    QTest::addColumn<QString>("powerShown");
    QTest::addColumn<int>("tempShown");
    QTest::addColumn<float>("powerWritten");
    QTest::addColumn<float>("tempWritten");
    // Limits 150.7 W and 85.9 degrees: ranges 0.0 - 150.7 and 0 - 85.
    QTest::newRow("within the limits") << 12.34 << 60.6 << "12.3" << 60 << 12.3f << 60.0f;
    // Values above the limits are cut to the box maximum, so the send brings the device down to
    // 150.7 W and 85 degrees.
    QTest::newRow("above the limits") << 400.0 << 99.0 << "150.7" << 85 << 150.7f << 85.0f;
}

void TestOutputViews::settingsLimitsAndValues()
{
    QFETCH(double, power);
    QFETCH(double, temp);
    QFETCH(QString, powerShown);
    QFETCH(int, tempShown);
    QFETCH(float, powerWritten);
    QFETCH(float, tempWritten);
    // Memory is set before attaching, because the attach is what brings these values into the
    // model and the view.
    SetMemory(m_binarySim, kPowerInForce, "f32", power);
    SetMemory(m_binarySim, kTempSetting, "f32", temp);
    AttachAll(m_binary);
    QCOMPARE(Cell<QLabel>(m_settings, 0, 1)->text(), QStringLiteral("Max Input Power [W]"));
    QCOMPARE(Cell<QLabel>(m_settings, 1, 1)->text(), QString::fromUtf8("Max Temperature [°C]"));
    QDoubleSpinBox* powerBox = Cell<QDoubleSpinBox>(m_settings, 0, 2);
    QSpinBox* tempBox = Cell<QSpinBox>(m_settings, 1, 2);
    QVERIFY(powerBox && tempBox && powerBox->isVisible() && tempBox->isVisible());
    QVERIFY(powerBox->isEnabled() && tempBox->isEnabled());
    QCOMPARE(powerBox->maximum(), 150.7);
    QCOMPARE(tempBox->maximum(), 85);
    QCOMPARE(powerBox->text(), powerShown);
    QCOMPARE(tempBox->value(), tempShown);
    QVERIFY(Send(m_binary));
    const QByteArray image = Image(m_binarySim);
    // The power was put in at kPowerInForce, so finding it at kPowerSetting shows that the send
    // really wrote it.
    QCOMPARE(F32(image, kPowerSetting), powerWritten);
    QCOMPARE(F32(image, kTempSetting), tempWritten);
}

void TestOutputViews::settingsRowsWithoutLimitsAreLeftAlone()
{
    // The device reported no limits (0): both rows are disabled, and a send
    // writes the values back as the device reported them, not 0 W and 0
    // degrees from a range collapsed to [0, 0].
    SetMemory(m_noLimitsSim, kPowerInForce, "f32", 100.0);
    SetMemory(m_noLimitsSim, kTempSetting, "f32", 50.0);
    AttachAll(m_noLimits);
    // With an FSBL version but no limits the row stays visible and is only disabled, unlike the
    // hidden rows of a text-family controller.
    QVERIFY(m_settings->findChild<QWidget*>("m_maxInputPowerSB")->isVisible());
    QVERIFY(!m_settings->findChild<QWidget*>("m_maxInputPowerSB")->isEnabled());
    QVERIFY(!m_settings->findChild<QWidget*>("m_maxTempSB")->isEnabled());
    QVERIFY(!m_settings->findChild<QWidget*>("m_label1")->isEnabled());
    QVERIFY(Send(m_noLimits));
    const QByteArray image = Image(m_noLimitsSim);
    // 100 was put in at the other power address, so it can only have got here through the model
    // and the send.
    QCOMPARE(F32(image, kPowerSetting), 100.0f);
    QCOMPARE(F32(image, kTempSetting), 50.0f);
    QCOMPARE(m_noLimits->GetMaxInputPower(), 100.0);
    QCOMPARE(m_noLimits->GetMaxTemp(), 50.0);
}

void TestOutputViews::settingsValueNotANumber()
{
    // A power value that is no number disables its row only; the temperature
    // row is read and written as usual.
    SetMemory(m_binarySim, kPowerInForce, "hex", F32Hex(std::nanf("")));
    SetMemory(m_binarySim, kTempSetting, "f32", 42.0);
    AttachAll(m_binary);
    // NaN is not equal even to itself, so it has to be tested with isnan and not by comparison.
    QVERIFY(std::isnan(m_binary->GetMaxInputPower()));
    QVERIFY(!m_settings->findChild<QWidget*>("m_maxInputPowerSB")->isEnabled());
    QSpinBox* tempBox = m_settings->findChild<QSpinBox*>("m_maxTempSB");
    QVERIFY(tempBox->isEnabled());
    QCOMPARE(tempBox->value(), 42);
    // A value other than the 42 that was read, so the write into the model can be seen.
    tempBox->setValue(41);
    // This stops at the model and sends nothing to the device. The disabled power row leaves the
    // NaN there, while the enabled temperature row writes 41.
    m_settings->SetParamsToModel(m_binary);
    QVERIFY(std::isnan(m_binary->GetMaxInputPower()));
    QCOMPARE(m_binary->GetMaxTemp(), 41.0);
    // Leaves an ordinary number behind for the tests that use this simulator later.
    SetMemory(m_binarySim, kPowerInForce, "f32", 100.0);
}

void TestOutputViews::failedPreconditionsDoNothing()
{
    // Holds each view twice, because the observer interface has the model calls and the widget has
    // the layout. The name is the class name that starts the view's warnings.
    struct Case
    {
        IKxObserver* view;
        QWidget* widget;
        const char* name;
    };
    for (const Case& v : {Case{m_channels, m_channels, "CChannelsWidget"},
                          Case{m_switches, m_switches, "CSwitchesWidget"},
                          Case{m_settings, m_settings, "CControllerSettingsWidget"}}) {
        const QString prefix = QLatin1String(v.name);
        // Qt Test expects the announced warning to appear and fails the test if it does not. Each
        // announcement must therefore come before the call that triggers it.
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(prefix + "::ConnectModel: precondition failed: model != NULL"));
        v.view->ConnectModel(IKxController());
        QCOMPARE(v.widget->layout()->count(), 0);
        // Reading or writing while detached does nothing.
        v.view->GetParamsFromModel(m_binary);
        v.view->SetParamsToModel(m_binary);
        v.view->ConnectModel(m_binary);
        // The number of filled cells after a good connect is the reference for the refused calls
        // that follow; none of them may change it.
        const int cells = v.widget->layout()->count();
        QVERIFY(cells > 0);
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(prefix + "::ConnectModel: precondition failed: m_model == NULL"));
        // A view that holds a controller must refuse a second one and keep the first.
        v.view->ConnectModel(m_text);
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(prefix + "::DisconnectModel: precondition failed: m_model == model"));
        // Disconnecting with a controller other than the connected one must leave the view
        // connected.
        v.view->DisconnectModel(m_text);
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(prefix + "::DisconnectModel: precondition failed: model != NULL"));
        v.view->DisconnectModel(IKxController());
        QCOMPARE(v.widget->layout()->count(), cells);
        // The right controller is still accepted after all the refusals, and the rows go. The loop
        // disconnects for itself, so m_attached stays empty and cleanup has nothing to undo.
        v.view->DisconnectModel(m_binary);
        QCOMPARE(v.widget->layout()->count(), 0);
    }
}

// Creates the application object that widgets need and runs the slots. The include after it brings
// in the moc output, which is needed because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestOutputViews)
#include "test_output_views.moc"
