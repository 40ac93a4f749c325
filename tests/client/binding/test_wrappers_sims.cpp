// The program's typed wrappers against the real library and one simulated
// controller of each network family, found by a range search on loopback:
// every value read through a wrapper is compared with what the simulated
// device holds.
#include <QtTest>

#include <cstring>
#include <memory>

#include "binding/KxLibInterfaces.h"
#include "support/ClientSimulators.h"
#include "support/LoopbackRange.h"
#include "support/SimulatedControllers.h"

using namespace kxlib;
using namespace kxclienttest;
using kxtest::SimOk;
using kxtest::UniqueLoopbackAddress;

namespace {

// One word of the binary device's memory image.
QJsonObject U32(int address, unsigned value)
{
    // QJsonValue has no constructor for unsigned, so the bare value would be ambiguous. A double
    // holds every 32-bit unsigned value exactly, so nothing is lost.
    return {{"address", address}, {"u32", double(value)}};
}

// The values used with this helper, such as 12.5 and 0.75, are exact binary fractions. They
// survive a trip through single precision unchanged, which lets the tests compare them with
// QCOMPARE and no tolerance.
QJsonObject F32(int address, double value)
{
    return {{"address", address}, {"f32", value}};
}

} // namespace

// Qt Test runs the slots in the order of declaration, and they all share the one library and the
// two devices set up by initTestCase(). handlesListsAndSetters() changes model values and
// disconnects a controller, so it has to stay last: the tests before it expect the values as they
// were first read.
class TestWrappersSims : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void apiTexts();
    void textFamilyController();
    void textFamilyLighthead();
    void binaryFamilyController();
    void modelTextsStayIndependent();
    void handlesListsAndSetters();

private:
    IKxController Controller(const QString& address) const;

    // Null until initTestCase() has started the library, and not to be used after ExitKxLibAPI()
    // in cleanupTestCase().
    IKxLibAPI m_api;
    kxtest::CSimulatorProcess m_text;
    kxtest::CSimulatorProcess m_binary;
    // The addresses double as the keys by which Controller() tells the two devices apart.
    QString m_textAddress;
    QString m_binaryAddress;
};

// The order matters: both devices get their state first, then the library searches for them,
// connects and reads everything once. The later tests compare getters with that one read, so a
// value set on a device after it would not show up without another transaction. If a check fails
// here, Qt Test runs none of the test functions.
void TestWrappersSims::initTestCase()
{
    // The search below takes the text address as the start of its range and the binary address as
    // the end, so the two slots must give addresses in that order.
    m_textAddress = UniqueLoopbackAddress(1);
    m_binaryAddress = UniqueLoopbackAddress(2);
    // The numbers 2, 4 and 1 come back in textFamilyController() as the counts of trigger inputs,
    // current outputs and voltage outputs.
    QVERIFY(StartTextController(m_text, m_textAddress, "PELKX", 2, 4, 1));
    // The device counts in microseconds and milliamperes, the wrappers in seconds and amperes:
    // "on" 20 is read back as 20e-6 and "ma" 126 as 0.126. Trigger 1 and channel 2 are set rather
    // than index 0, so a wrapper that lost or shifted its index would return something else. Keep
    // these values in step with the two textFamily tests.
    QVERIFY(SimOk(
        m_text, "set",
        {{"state",
          QJsonObject{{"identity",
                       QJsonObject{{"name", "Line West"}, {"mac", "00A0B1C2D3A1"}, {"fw", "1.3"}}},
                      {"edge", 1},
                      {"triggers", QJsonObject{{"1", QJsonObject{{"delay", 10},
                                                                 {"on", 20},
                                                                 {"off", 300},
                                                                 {"enable", 0},
                                                                 {"events", 77}}}}},
                      {"channels", QJsonObject{{"2", QJsonObject{{"ma", 126},
                                                                 {"trg", 1},
                                                                 {"measure_ma", 12.5},
                                                                 {"volts", 3.25}}}}},
                      {"supplies", QJsonObject{{"0", QJsonObject{{"volts", 48},
                                                                 {"autosense", 1},
                                                                 {"optimal", 30.5},
                                                                 {"measure", 29.75}}}}},
                      {"status", QJsonObject{{"temperature", 41.5},
                                             {"fault", 3},
                                             {"input_voltage", 23.5},
                                             {"max_power", 99.5}}},
                      {"signature_id", "2301020304050607"},
                      {"pages", LightheadPages("Vendor A", "Head 1")}}}}));

    // The last argument is the serial number; binaryFamilyController() looks for its digits in
    // GetSerialNumber().
    QVERIFY(StartBinaryController(m_binary, m_binaryAddress, "DRAV4", "001A2B3C4D01"));
    // Each group of words starts at a base address and takes 4 more per index: the current of
    // output 1 is at 56 + 4 = 60, and that of output 0 would be at 56. Times are whole
    // microseconds, so 15 at address 120 is read back as 15e-6 seconds.
    const QJsonArray memory = {
        U32(0, RM_CONTINUOUS),
        F32(8, 12.5),      // supply 0 voltage
        U32(24, 1),        // supply 0 autosense
        U32(40 + 4, 1),    // output 1 fired by input 1
        F32(56 + 4, 0.75), // output 1 current
        U32(72 + 4, 0),    // input 1 disabled
        U32(120, 15),      // input 0 delay, µs
        U32(136, 25),      // input 0 on time
        U32(152, 400),     // input 0 off time
        F32(512, 23.5),    // input voltage
        F32(528, 36.5),    // temperature
        F32(580 + 4, 0.5), // output 1 load current
        U32(596, 1234),    // input 0 events
    };
    // The counts given here bound the indexes used in the memory list: two outputs and two inputs
    // allow index 0 and 1, one supply only index 0.
    QVERIFY(SimOk(
        m_binary, "set",
        {{"state",
          QJsonObject{{"identity", QJsonObject{{"channels", 2}, {"triggers", 2}, {"supplies", 1}}},
                      {"network", QJsonObject{{"name", "Binary East"}}},
                      {"memory", memory}}}}));

    // apiTexts() expects this 3.0 back from GetOperationTimeout().
    m_api = kxclienttest::StartLibrary(3.0);
    QVERIFY(m_api);
    // An empty list before the search proves that the two controllers counted after it were found
    // by it.
    QVERIFY(m_api->GetAllControllers().empty());
    QVERIFY(m_api->FindControllersOnIp("*", Ipv4(m_textAddress), Ipv4(m_binaryAddress)));
    QCOMPARE(int(m_api->GetAllControllers().size()), 2);
    // Each step needs the one before: a connection for the read, and a started read for the wait.
    // WaitForTransaction() comes before the TR_NONE check because the transaction may still be
    // running when BeginTransaction() returns.
    for (IKxController ctrl : m_api->GetAllControllers()) {
        QVERIFY(ctrl->Connect());
        QVERIFY(ctrl->IsConnected());
        QVERIFY(ctrl->BeginTransaction(TR_READ_ALL));
        QVERIFY(ctrl->WaitForTransaction());
        QCOMPARE(ctrl->GetTransaction(), TR_NONE);
    }
}

// The library goes first, while the devices it is connected to are still running; the simulators
// are stopped only after that.
void TestWrappersSims::cleanupTestCase()
{
    ExitKxLibAPI();
    QVERIFY(!GetKxLibAPI());
    m_text.Stop();
    m_binary.Stop();
}

// Searches the library's current list on every call instead of keeping handles. Connection
// parameter 0 holds the IP address for both families. With no match the result is a null handle,
// which a caller must test before calling through it.
IKxController TestWrappersSims::Controller(const QString& address) const
{
    for (IKxController ctrl : m_api->GetAllControllers())
        if (QString::fromStdString(ctrl->GetConnectionParam(0)) == address)
            return ctrl;
    return IKxController();
}

void TestWrappersSims::apiTexts()
{
    QCOMPARE(QString::fromStdString(m_api->GetAPIVersion()), QString("2.2.2.0"));
    // The first octet goes into the highest byte: 192 is C0, 168 is A8, 0 is 00 and 10 is 0A,
    // together 0xC0A8000A. The next check turns the same number back into text.
    QCOMPARE(m_api->StringToIPAddress("192.168.0.10"), 0xC0A8000Au);
    QCOMPARE(QString::fromStdString(m_api->IPAddressToString(0xC0A8000Au)),
             QString("192.168.0.10"));
    QVERIFY(!m_api->MACAddressToString(0x001A2B3C4D5EULL).empty());
    QVERIFY(!m_api->GetSupportedControllers().empty());
    QCOMPARE(m_api->GetOperationTimeout(), 3.0);
    // A round trip: the unique address read from one controller must lead back to the same handle,
    // not merely to an equal device.
    IKxController byUnique =
        m_api->GetControllerByUnique(Controller(m_textAddress)->GetUniqueAddress());
    QVERIFY(byUnique == Controller(m_textAddress));
    // Both calls name the same address and differ only in the connection type, so the empty second
    // list shows that the type filters as well.
    QCOMPARE(int(m_api->GetControllers(CT_NETWORK_MASK, m_binaryAddress.toStdString()).size()), 1);
    QVERIFY(m_api->GetControllers(CT_SERIAL, m_binaryAddress.toStdString()).empty());
}

void TestWrappersSims::textFamilyController()
{
    IKxController ctrl = Controller(m_textAddress);
    QVERIFY(ctrl);
    QVERIFY(!ctrl->IsDummy());
    QVERIFY(ctrl->IsConnectable());
    QCOMPARE(ctrl->GetConnectionType(), int(CT_ETHERNET));
    QCOMPARE(QString::fromStdString(ctrl->GetControllerModel()), QString("PELKX"));
    QCOMPARE(QString::fromStdString(ctrl->GetControllerVendor()), QString("Tolvane"));
    QCOMPARE(QString::fromStdString(ctrl->GetUserDefinedName()), QString("Line West"));
    QCOMPARE(QString::fromStdString(ctrl->GetFirmwareVersion()), QString("1.3"));
    QCOMPARE(QString::fromStdString(ctrl->GetHardwareVersion()), QString("1.0"));
    QVERIFY(ctrl->GetFsblVersion().empty());
    QCOMPARE(ctrl->GetFaultCode(), 3);
    QCOMPARE(ctrl->GetTemperature(), 41.5);
    QCOMPARE(ctrl->GetInputVoltage(), 23.5);
    QCOMPARE(ctrl->GetMaxInputPower(), 99.5);
    // The result is a bit mask that may hold other types too, hence the test for a common bit
    // instead of equality.
    QVERIFY(ctrl->GetAvailableTransactionTypes() & TR_READ_ALL);
    QVERIFY(ctrl->GetAvailableRunningModes() != 0);
    QVERIFY(ctrl->IsLightheadAutoDetectable());
    // Only the end is compared, since the directory in front depends on where the library is
    // installed.
    QVERIFY(QString::fromStdString(ctrl->GetDescriptionFileName()).endsWith("PELKX.htm"));

    IKxTiming timing = ctrl->GetTiming();
    QVERIFY(timing);
    QCOMPARE(timing->GetTriggerInputCount(), 2);
    // The setup sent "enable" 0 for input 1 alone; input 0 was left out and has to keep its
    // enabled state.
    QCOMPARE(timing->GetTriggerMode(1), TM_DISABLED);
    QCOMPARE(timing->GetTriggerMode(0), TM_ENABLED);
    QCOMPARE(timing->GetTriggerEventCount(1), 77u);
    // Pairs each range handle with the setup value in seconds, so one loop can check the three
    // times alike: 10, 20 and 300 µs.
    struct
    {
        IRangeValue range;
        double value;
    } times[] = {{timing->GetTriggerDelayTime(1), 10e-6},
                 {timing->GetTriggerOnTime(1), 20e-6},
                 {timing->GetTriggerOffTime(1), 300e-6}};
    for (const auto& t : times) {
        QVERIFY(t.range);
        // Most decimal fractions have no exact binary form, so the conversion from microseconds
        // may be off in the last digits. The tolerance of 1e-12 s is a millionth of a microsecond,
        // far below one device step.
        QVERIFY(qAbs(t.range->GetValue() - t.value) < 1e-12);
        QVERIFY(t.range->GetMin() <= t.range->GetValue()
                && t.range->GetValue() <= t.range->GetMax());
    }
    // A bad index gives a null handle, which is never called through.
    QVERIFY(!timing->GetTriggerOnTime(9));

    IKxPhysOutput outputs = ctrl->GetPhysOutput();
    QVERIFY(outputs);
    QCOMPARE(outputs->GetCurrentOutputsCount(), 4);
    QCOMPARE(outputs->GetVoltageOutputsCount(), 1);
    // The setup's 126 mA, read as 0.126 A. Index 2 is valid because four current outputs were
    // counted above; a bad index could give a null handle here.
    QVERIFY(qAbs(outputs->GetCurrentOutputParams(2)->GetValue() - 0.126) < 1e-9);
    QCOMPARE(outputs->GetTriggerIndex(2), 1);
    QVERIFY(qAbs(outputs->GetLoadCurrentMeasure(2) - 0.0125) < 1e-6);
    QVERIFY(qAbs(outputs->GetLoadVoltageMeasure(2) - 3.25) < 1e-6);
    // 48, 30.5 and 29.75 are exact in binary and need no scaling, so these supply values are
    // compared without a tolerance.
    QCOMPARE(outputs->GetVoltageOutputParams(0)->GetValue(), 48.0);
    QVERIFY(outputs->GetVoltageOutputAutosense(0));
    QCOMPARE(outputs->GetVoltageOutputOptimal(0), 30.5);
    QCOMPARE(outputs->GetVoltageOutputMeasure(0), 29.75);

    // Status items: names and values come as independent texts.
    const int items = ctrl->GetStatusInfoCount();
    // Zero items are allowed, and the loop then checks nothing; each item that does exist must
    // have a name.
    QVERIFY(items >= 0);
    for (int i = 0; i < items; ++i)
        QVERIFY(!ctrl->GetStatusInfoName(i).empty());
}

void TestWrappersSims::textFamilyLighthead()
{
    IKxController ctrl = Controller(m_textAddress);
    QVERIFY(ctrl);
    QCOMPARE(ctrl->GetSignatureCount(), 1);
    IKxSignature signature = ctrl->GetSignature(0);
    QVERIFY(signature);
    // The setup's hex text "2301020304050607", two digits to a byte. The first byte, 0x23, is also
    // the family checked next. The extra parentheses keep the commas in the braces from splitting
    // the macro's arguments.
    QCOMPARE(signature->GetId(), (std::vector<unsigned char>{0x23, 1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(signature->GetFamily(), 0x23);
    QCOMPARE(signature->GetPagesCount(), 16);
    const std::vector<unsigned char> page1 = signature->GetPage(1);
    // Guards the memcmp() below, which reads 8 bytes whatever the size of the page.
    QVERIFY(page1.size() >= 8);
    QCOMPARE(std::memcmp(page1.data(), "Vendor A", 8), 0);
    // The wrapper is a signature the common classes can read.
    const IKxSignatureBase& base = signature.GetInterface();
    QCOMPARE(base.GetPagesCount(), 16);
    QCOMPARE(base.GetPage(2).size(), page1.size());

    QCOMPARE(ctrl->GetLightheadCount(), 1);
    IKxLighthead lighthead = ctrl->GetLighthead(0);
    QVERIFY(lighthead);
    QCOMPARE(QString::fromStdString(lighthead->GetVendor()), QString("Vendor A"));
    QCOMPARE(QString::fromStdString(lighthead->GetModel()), QString("Head 1"));
    QCOMPARE(QString::fromStdString(lighthead->GetSerialNumber()), QString("SN7"));
    QCOMPARE(lighthead->GetSignatureIndex(), 0);
    QVERIFY(!lighthead->GetSignatureIdString().empty());
    QCOMPARE(lighthead->GetCircuitCount(), 1);
    IKxLightheadCircuit circuit = lighthead->GetCircuit(0);
    QVERIFY(circuit);
    QCOMPARE(int(circuit->GetJoinedChannels().size()), 2);
    QVERIFY(qAbs(circuit->GetDCCurrentRange()->GetMax() - 0.2) < 1e-9);
    // Every range is its own handle.
    const IRangeValue ranges[] = {circuit->GetPulseCurrentRange(), circuit->GetDCCurrentRange(),
                                  circuit->GetVoltageRange(), circuit->GetOnTimeRange(),
                                  circuit->GetOffTimeRange()};
    // With j starting above i, no range is compared with itself and each of the 4 + 3 + 2 + 1 = 10
    // pairs is checked once.
    for (size_t i = 0; i < 5; ++i)
        for (size_t j = i + 1; j < 5; ++j)
            QVERIFY(ranges[i] && !(ranges[i] == ranges[j]));

    // The outputs joined into the circuit name it.
    int lightheadIndex = -1;
    // Both indexes start at -1, so the zeros expected below can only have been written by
    // GetCircuitIndex().
    int circuitIndex = -1;
    const std::vector<int> joined = circuit->GetJoinedChannels();
    // front() needs a list that is not empty; the size of 2 checked above ensures that.
    QVERIFY(ctrl->GetPhysOutput()->GetCircuitIndex(joined.front(), lightheadIndex, circuitIndex));
    QCOMPARE(lightheadIndex, 0);
    QCOMPARE(circuitIndex, 0);
}

void TestWrappersSims::binaryFamilyController()
{
    IKxController ctrl = Controller(m_binaryAddress);
    QVERIFY(ctrl);
    QCOMPARE(QString::fromStdString(ctrl->GetControllerModel()), QString("DRAV4"));
    QCOMPARE(QString::fromStdString(ctrl->GetControllerVendor()), QString("Tolvane"));
    QCOMPARE(QString::fromStdString(ctrl->GetUserDefinedName()), QString("Binary East"));
    QCOMPARE(QString::fromStdString(ctrl->GetFirmwareVersion()), QString("1.2.3.4"));
    QCOMPARE(QString::fromStdString(ctrl->GetFsblVersion()), QString("0.9.0.2"));
    QCOMPARE(QString::fromStdString(ctrl->GetFormatVersion()), QString("1.1.0.4"));
    QCOMPARE(QString::fromStdString(ctrl->GetHardwareVersion()), QString("2.0.0.1"));
    // Compared without the leading zeros of the setup's serial number and without regard to case,
    // so the test does not fix how the library formats the text.
    QVERIFY(QString::fromStdString(ctrl->GetSerialNumber())
                .contains("1A2B3C4D01", Qt::CaseInsensitive));
    QCOMPARE(ctrl->GetRunningMode(), RM_CONTINUOUS);
    // Neither this limit nor the next is in the setup's memory list; both are values the simulated
    // device starts with.
    QCOMPARE(ctrl->GetInputPowerLimit(), 250.0);
    QCOMPARE(ctrl->GetTempLimit(), 70.0);
    QCOMPARE(ctrl->GetInputVoltage(), 23.5);
    QCOMPARE(ctrl->GetTemperature(), 36.5);
    QVERIFY(!ctrl->IsLightheadAutoDetectable());
    QCOMPARE(ctrl->GetLightheadCount(), 0);

    IKxTiming timing = ctrl->GetTiming();
    QCOMPARE(timing->GetTriggerInputCount(), 2);
    QCOMPARE(timing->GetTriggerEdge(), TE_POSITIVE);
    QCOMPARE(timing->GetTriggerMode(1), TM_DISABLED);
    // The words at 120, 136 and 152 hold 15, 25 and 400 µs for input 0.
    QVERIFY(qAbs(timing->GetTriggerDelayTime(0)->GetValue() - 15e-6) < 1e-12);
    QVERIFY(qAbs(timing->GetTriggerOnTime(0)->GetValue() - 25e-6) < 1e-12);
    QVERIFY(qAbs(timing->GetTriggerOffTime(0)->GetValue() - 400e-6) < 1e-12);
    QCOMPARE(timing->GetTriggerEventCount(0), 1234u);
    QVERIFY(timing->GetTriggerDelayOutTime(0));
    QVERIFY(timing->GetTriggerOnOutTime(0));

    IKxPhysOutput outputs = ctrl->GetPhysOutput();
    QCOMPARE(outputs->GetCurrentOutputsCount(), 2);
    QCOMPARE(outputs->GetTriggerIndex(1), 1);
    // The words at 56 + 4 and 580 + 4: this family stores amperes, so 0.75 and 0.5 arrive without
    // scaling.
    QCOMPARE(outputs->GetCurrentOutputParams(1)->GetValue(), 0.75);
    QCOMPARE(outputs->GetLoadCurrentMeasure(1), 0.5);
    QCOMPARE(outputs->GetVoltageOutputParams(0)->GetValue(), 12.5);
    QVERIFY(outputs->GetVoltageOutputAutosense(0));
}

void TestWrappersSims::modelTextsStayIndependent()
{
    // The library answers both from one per-thread buffer; the wrapper's
    // copies must not change with the second call.
    const std::string first = Controller(m_textAddress)->GetControllerModel();
    const std::string second = Controller(m_binaryAddress)->GetControllerModel();
    QCOMPARE(QString::fromStdString(first), QString("PELKX"));
    QCOMPARE(QString::fromStdString(second), QString("DRAV4"));
    const std::string fsbl = Controller(m_binaryAddress)->GetFsblVersion();
    const std::string format = Controller(m_binaryAddress)->GetFormatVersion();
    QVERIFY(fsbl != format);
}

// No transaction is started here, so the setters are checked against the library's model and not
// against the device.
void TestWrappersSims::handlesListsAndSetters()
{
    IKxController ctrl = Controller(m_binaryAddress);
    // Setters reach the model; range values clamp through the library.
    IRangeValue current = ctrl->GetPhysOutput()->GetCurrentOutputParams(0);
    // Goes past the maximum on purpose; the value must stop at the maximum instead of being
    // refused. LimitRange() is checked at the other end, where -1.0 gives the minimum.
    current->SetValue(current->GetMax() + 5.0);
    QCOMPARE(current->GetValue(), current->GetMax());
    QCOMPARE(current->LimitRange(-1.0), current->GetMin());
    ctrl->SetMaxTemp(55.0);
    QCOMPARE(ctrl->GetMaxTemp(), 55.0);
    ctrl->GetTiming()->SetTriggerMode(0, TM_DISABLED);
    QCOMPARE(ctrl->GetTiming()->GetTriggerMode(0), TM_DISABLED);
    ctrl->GetPhysOutput()->SetTriggerIndex(0, 1);
    QCOMPARE(ctrl->GetPhysOutput()->GetTriggerIndex(0), 1);

    // A handle value copies the handle; default values are null.
    IKxController copy;
    QVERIFY(!copy);
    copy = ctrl;
    QVERIFY(copy == ctrl);
    QVERIFY(static_cast<void*>(copy) == static_cast<void*>(ctrl));

    // The list is a copy: a later call does not change it.
    const std::vector<IKxController> all = m_api->GetAllControllers();
    QCOMPARE(int(all.size()), 2);
    // This call comes between the two size checks because its result is empty: a list that shared
    // storage with the library could change with it.
    QVERIFY(m_api->GetControllers(CT_NETWORK_MASK, "no such address").empty());
    QCOMPARE(int(all.size()), 2);
    QVERIFY(all[0] && all[1] && !(all[0] == all[1]));

    // A disconnect through the wrapper reaches the device's connection.
    IKxController text = Controller(m_textAddress);
    // Nothing after this needs the text controller's connection, and its simulator keeps running
    // until cleanupTestCase().
    text->Disconnect();
    QVERIFY(!text->IsConnected());
}

QTEST_GUILESS_MAIN(TestWrappersSims)
#include "test_wrappers_sims.moc"
