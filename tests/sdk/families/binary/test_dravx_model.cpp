// The binary family's conversions between the parameter model and the
// device memory image, and its transaction schedule against an in-memory
// connection.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>
#include <cstring>
#include <memory>

#include "families/binary/KxControllerDRAVx.h"
#include "model/KxLightheadBase.h"
#include "sdk/families/binary/LittleEndian.h"
#include "sdk/model/WorkedCircuit.h"
#include "support/FakeConnection.h"

using namespace kxlib;
using kxtest::Le;
using kxtest::LeFloat;

namespace {

// Checks how the controller's physical values turn into little-endian words at fixed byte
// addresses, and how such words change the model on their way back. The conversion tests call
// RawFromPhysParams and PhysFromRawParams directly on an image that holds 240 parameter bytes at
// address 0 and 100 status bytes at 512. The transaction tests run Begin, then Tick until it
// returns true, then Wait, feeding answers to a fake connection and inspecting the frames written
// to it. A read reaches the image while ticking but reaches the model in Wait, so the order of
// these calls matters.
typedef CDRAVxImage I;

// A DRAV2-like controller: 1 supply, 2 channels, 2 triggers.
std::unique_ptr<CKxControllerDRAVx> MakeController(kxtest::CFakeConnection* connection = nullptr,
                                                   unsigned supplies = 1, unsigned channels = 2,
                                                   unsigned triggers = 2)
{
    std::unique_ptr<CKxControllerDRAVx> c(
        new CKxControllerDRAVx(nullptr, connection, supplies, channels, triggers));
    c->SetModelType("DRAV2");
    // The counts go in as channels, supplies, triggers, while the constructor above takes
    // supplies, channels, triggers. All are plain integers, so a swapped pair would compile
    // without complaint.
    c->SetTrgChVolCounts(int(channels), int(supplies), int(triggers));
    c->SetControllerLimits(1.5, 10.0, 5.0, 48.0);
    // Setting the versions also switches on features: without this call the class offers neither
    // internal trigger mode nor the trigger-active states that several tests use.
    c->SetVersion("1.2.3.4", "2.0.0.1");
    c->Init();
    return c;
}

// Frames written independently of the library's codec.
uint16_t Crc(const QByteArray& data)
{
    // CRC-16 with polynomial 0x1021, start value 0, most significant bit first. The single byte
    // 0x42 gives 0x6886, which is the value seen in the save frame further down.
    uint16_t crc = 0;
    for (char ch : data) {
        crc ^= uint16_t(uint8_t(ch)) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// Appends the CRC low byte first, then puts 0x10 before any 0x01, 0x04 or 0x10, and encloses the
// result in 0x01 and 0x04. Escaping comes after the CRC is appended because a CRC byte can equal a
// marker too; the CRC itself covers the unescaped message.
QByteArray Frame(const QByteArray& message)
{
    const uint16_t crc = Crc(message);
    QByteArray body = message;
    body.append(char(crc & 0xFF));
    body.append(char(crc >> 8));
    QByteArray out(1, '\x01');
    for (char b : body) {
        if (b == '\x01' || b == '\x04' || b == '\x10')
            out.append('\x10');
        out.append(b);
    }
    out.append('\x04');
    return out;
}

// Reverses Frame for a complete frame: skips the two markers, takes the byte after each 0x10
// literally and cuts off the two CRC bytes. The CRC is dropped without being compared, so a test
// that cares about it has to look at the raw wire bytes.
QByteArray Unframe(const QByteArray& wire)
{
    QByteArray body;
    for (int i = 1; i < wire.size() - 1; ++i)
        body.append(wire[i] == '\x10' ? wire[++i] : wire[i]);
    return body.left(body.size() - 2);
}

// Least significant byte first, so 240 becomes F0 00 00 00.
QByteArray LeWord(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// A read answer is the code 0xC0, the data length and the data. It carries no address, so the
// receiver has to tell the parameter block from the status block by length, 240 against 100.
QByteArray ReadAnswer(const QByteArray& data)
{
    return Frame(QByteArray(1, '\xC0') + LeWord(uint32_t(data.size())) + data);
}

// An acknowledgement is a code and one word, five bytes before framing. The tests use 0xC1 for a
// write and 0xC2 for a save, and the value 1 means done.
QByteArray Ack(char code, uint32_t value)
{
    return Frame(QByteArray(1, code) + LeWord(value));
}

// One worker tick's worth of processing.
bool Tick(CKxControllerBase& c, double budget = 0.05)
{
    QElapsedTimer start;
    start.start();
    return c.ComProcessTransaction(&start, budget);
}

bool Begin(CKxControllerBase& c, Transaction t)
{
    QElapsedTimer start;
    start.start();
    return c.ComBeginTransaction(t, &start, 1.0);
}

// Ends the transaction: for a read this is the step that carries the received image into the
// model, and afterwards the controller reports TR_NONE again.
bool Wait(CKxControllerBase& c)
{
    QElapsedTimer start;
    start.start();
    return c.ComWaitForTransaction(&start, 1.0);
}

} // namespace

TEST(DRAVxConversions, InitialisedModelToImage)
{
    auto c = MakeController();
    CDRAVxImage image;
    c->RawFromPhysParams(image);
    // The slice is the whole parameter block. Each kind of per-item value has four consecutive
    // words in it, so item t of the bank at 72 sits at 72 + 4 * t and the next bank starts 16
    // bytes later at 88.
    const QByteArray b = image.Slice(0, 240);
    EXPECT_EQ(Le(b, I::kRunMode), uint32_t(RM_OFF));
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(Le(b, 72 + 4 * t), 1u) << t;
        EXPECT_EQ(Le(b, 88 + 4 * t), 1u) << t;
        EXPECT_EQ(Le(b, 104 + 4 * t), 1u) << t;
        // Fresh times are small but not all zero: 3 microseconds of delay, 1 of on time and 0 of
        // off time, followed by 3 and 1 for the output pulse.
        EXPECT_EQ(Le(b, 120 + 4 * t), 3u) << t;
        EXPECT_EQ(Le(b, 136 + 4 * t), 1u) << t;
        EXPECT_EQ(Le(b, 152 + 4 * t), 0u) << t;
        EXPECT_EQ(Le(b, 168 + 4 * t), 3u) << t;
        EXPECT_EQ(Le(b, 184 + 4 * t), 1u) << t;
        EXPECT_EQ(LeFloat(b, 56 + 4 * t), 0.0f) << t;
        EXPECT_EQ(Le(b, 40 + 4 * t), 0u) << t;
    }
    // The starting voltage equals the third limit given in MakeController, not 0.
    EXPECT_EQ(LeFloat(b, 8), 5.0f);
    // Items the controller does not have stay untouched.
    EXPECT_EQ(Le(b, 72 + 8), 0u);
    EXPECT_EQ(Le(b, 120 + 8), 0u);
    EXPECT_EQ(Le(b, 12), 0u);
    // The upper bound is the second limit from MakeController, 10.0, not the first one, 1.5.
    EXPECT_DOUBLE_EQ(c->GetCurrentOutputParams(0)->GetMax(), 10.0);
    EXPECT_DOUBLE_EQ(c->GetTriggerDelayTime(0)->GetMax(), 60.0);
}

TEST(DRAVxConversions, TimesTruncateToWholeMicroseconds)
{
    // Fractions are cut off and not rounded: 45.6 microseconds give 45. Negative and NaN inputs
    // give 0, and a time too long for 32 bits stays at the largest word instead of wrapping.
    struct Case
    {
        double seconds;
        uint32_t micro;
    } cases[] = {
        {0.000249, 249}, {0.0000029, 2},   {0.000003, 3},          {0.0000034, 3},
        {0.0000035, 3},  {0.0000456, 45},  {0.0000459999, 45},     {0.0000009999, 0},
        {0.001, 1000},   {60.0, 60000000}, {59.9999999, 59999999}, {0.0, 0},
        {-1.0, 0},       {NAN, 0},         {1e12, 0xFFFFFFFFu},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CKxControllerDRAVxBase::MicrosecondsFromSeconds(k.seconds), k.micro) << k.seconds;

    // Every whole microsecond up to 10 s arrives as itself, although most of
    // them divide to just below their count; and nothing just below a whole
    // microsecond is carried up to it.
    int wrongWhole = 0, wrongBelow = 0;
    uint32_t firstWrong = 0;
    for (uint32_t n = 0; n <= 10000000u; ++n) {
        // The increment stands after the &&, so it runs on a mismatch alone, and the comparison
        // with 0 keeps the first wrong count for the message.
        if (CKxControllerDRAVxBase::MicrosecondsFromSeconds(n / 1e6) != n && wrongWhole++ == 0)
            firstWrong = n;
        // Guards the other side: a tolerance wide enough to repair 248.9999999 into 249 must still
        // leave 249.999 at 249 and not carry it to 250.
        if (CKxControllerDRAVxBase::MicrosecondsFromSeconds((n + 0.999) / 1e6) != n)
            ++wrongBelow;
    }
    EXPECT_EQ(wrongWhole, 0) << "first at " << firstWrong << " us";
    EXPECT_EQ(wrongBelow, 0);

    // And through the model into the image.
    auto c = MakeController();
    c->GetTriggerOnTime(1)->SetValue(0.000249);
    c->GetTriggerOffTime(0)->SetValue(0.0000029);
    c->GetTriggerDelayTime(0)->SetValue(0.0000456);
    CDRAVxImage image;
    c->RawFromPhysParams(image);
    // Input 1 lies one word after the start of the on time bank, 136 + 4 = 140.
    EXPECT_EQ(image.U32(136 + 4), 249u);
    EXPECT_EQ(image.U32(152), 2u);
    EXPECT_EQ(image.U32(120), 45u);
}

// A binary controller with an LED circuit on its two channels.
class CLightheadDRAVx : public CKxControllerDRAVx
{
public:
    CLightheadDRAVx() : CKxControllerDRAVx(nullptr, nullptr, 1, 2, 2)
    {
        SetModelType("DRAV2");
        SetTrgChVolCounts(2, 1, 2);
        SetControllerLimits(1.5, 10.0, 5.0, 48.0);
        SetVersion("1.2.3.4", "2.0.0.1");
        Init();
    }
    // Takes a ready-made circuit, replaces just its maximum on time, and runs it through
    // ExtractLightheadData so that the limits come from the normal decoding and are not set by
    // hand.
    void AddCircuit(double maxOnTime)
    {
        CLightheadLEDData circuit = kxtest::WorkedCircuit(0);
        circuit.led_max_on_time = maxOnTime;
        CDIDLightheadFormat record;
        record.vendor = "V";
        record.circuits = {circuit};
        CDIDLighthead* head = new CDIDLighthead();
        head->ExtractLightheadData(0, record);
        m_lightheads.push_back(head);
    }
};

// An on time a host limits to the circuit's maximum is written at or below
// that maximum, whatever fraction of a microsecond the maximum has.
TEST(DRAVxConversions, OnTimeAtTheLedLimitIsNeverWrittenAboveIt)
{
    const struct
    {
        double maxOnTime;
        uint32_t micro;
    } limits[] = {
        {0.0000456, 45}, {0.000249, 249}, {0.0001234567, 123}, {0.000999999, 999}, {0.0000019, 1}};
    for (const auto& l : limits) {
        SCOPED_TRACE(l.maxOnTime);
        // A new controller for each limit, because AddCircuit appends and an earlier circuit would
        // otherwise stay in force beside the new one.
        CLightheadDRAVx c;
        c.AddCircuit(l.maxOnTime);
        ASSERT_EQ(c.GetLightheadCount(), 1);
        const double limit = c.GetLighthead(0)->GetCircuit(0)->GetOnTimeRange()->GetMax();
        // Makes sure the decoded range still holds the exact fraction; if it had been rounded
        // earlier, the check on the written word would prove nothing.
        ASSERT_DOUBLE_EQ(limit, l.maxOnTime);
        c.SetRunningMode(RM_EXTERNAL_TRIGGER);
        // Both channels follow input 0, so its on time is the one that the circuit's maximum
        // applies to.
        c.SetTriggerIndex(0, 0);
        c.SetTriggerIndex(1, 0);
        c.GetCurrentOutputParams(0)->SetValue(0.5);
        c.GetCurrentOutputParams(1)->SetValue(0.5);
        c.GetTriggerOnTime(0)->SetValue(limit);
        // CheckParams applies the limits. A value exactly at the maximum has to survive it
        // unchanged, or the word below would come from some other time.
        c.CheckParams();
        ASSERT_DOUBLE_EQ(c.GetTriggerOnTime(0)->GetValue(), limit);
        CDRAVxImage image;
        c.RawFromPhysParams(image);
        EXPECT_EQ(image.U32(136), l.micro);
        // The factor leaves room for floating-point error in the multiplication by 1e-6, which
        // could put an exact 249 a hair above 0.000249. It is far too small to hide a whole extra
        // microsecond.
        EXPECT_LE(image.U32(136) * 1e-6, limit * (1 + 1e-12));
    }
}

TEST(DRAVxConversions, EveryParameterAtItsOffset)
{
    // Two supplies here instead of one, so that the second words of the voltage and autosense
    // banks, at 12 and 28, are covered as well.
    auto c = MakeController(nullptr, 2, 2, 2);
    c->SetRunningMode(RM_CONTINUOUS);
    // The model has one edge for the whole controller, but the device has a word per input, which
    // is why both 88 and 92 are expected to hold 2.
    c->SetTriggerEdge(TE_NEGATIVE);
    c->SetTriggerMode(1, TM_DISABLED);
    c->SetTriggerActive(0, TM_DISABLED);
    c->GetTriggerDelayTime(1)->SetValue(0.000120);
    c->GetTriggerOffTime(0)->SetValue(0.5);
    c->GetTriggerDelayOutTime(1)->SetValue(0.002);
    c->GetTriggerOnOutTime(0)->SetValue(0.000007);
    c->SetTriggerIndex(0, 1);
    c->SetTriggerIndex(1, 5); // no such input
    c->GetCurrentOutputParams(1)->SetValue(1.25);
    c->GetVoltageOutputParams(1)->SetValue(12.5);
    c->SetVoltageOutputAutosense(1, true);
    c->SetMaxInputPower(100.0);
    c->SetMaxTemp(60.0);

    CDRAVxImage image;
    // Fills 208 to 239, the end of the parameter block, with a pattern, and sets two status words
    // as well. RawFromPhysParams must change just the words it has a value for, since a later
    // write sends the complete block.
    QByteArray tail(32, '\xAB');
    ASSERT_TRUE(image.CopyIn(208, tail));
    image.SetF32(516, 77.0f);
    image.SetU32(596, 12);
    c->RawFromPhysParams(image);

    // Times appear in microseconds, so 0.5 s is 500000. Input index 5 does not exist and is
    // written as -1, which reads as 0xFFFFFFFF.
    struct Word
    {
        unsigned address;
        uint32_t value;
    } words[] = {
        {0, RM_CONTINUOUS}, {72, 1},  {76, 0},           {88, 2},       {92, 2},
        {104, 0},           {108, 1}, {124, 120},        {152, 500000}, {172, 2000},
        {184, 7},           {40, 1},  {44, 0xFFFFFFFFu}, {24, 0},       {28, 1},
    };
    for (const Word& w : words)
        EXPECT_EQ(image.U32(w.address), w.value) << w.address;
    EXPECT_EQ(image.F32(60), 1.25f);
    EXPECT_EQ(image.F32(12), 12.5f);
    EXPECT_EQ(image.F32(200), 100.0f);
    EXPECT_EQ(image.F32(204), 60.0f);
    // Bytes the model does not own go back as they were.
    EXPECT_EQ(image.Slice(208, 32), tail);
    EXPECT_EQ(image.F32(516), 77.0f);
    EXPECT_EQ(image.U32(596), 12u);
}

TEST(DRAVxConversions, ImageToModel)
{
    auto c = MakeController();
    CDRAVxImage image;
    // The values are chosen to differ from the defaults of a new controller or to be out of range,
    // so a word that was skipped shows up in the checks.
    image.SetU32(0, RM_EXTERNAL_TRIGGER);
    image.SetI32(4, -3);
    image.SetF32(8, 24.0f);
    image.SetU32(24, 2); // not 1: autosense off
    image.SetI32(40, 1);
    image.SetI32(44, 5); // no such input
    image.SetF32(56, 2.5f);
    image.SetF32(60, 99.0f); // above the range
    image.SetU32(72, 1);
    image.SetU32(76, 0);
    image.SetU32(88, 2); // edge comes from input 0 only
    image.SetU32(92, 1);
    image.SetU32(104, 0);
    image.SetU32(108, 1);
    image.SetU32(120, 250);
    image.SetU32(140, 90000000); // beyond 60 s
    image.SetU32(152, 1000);
    // Maximum power has two places: it is written at 200 but read back from 516. The two get
    // different values here so that the test can tell which one was used.
    image.SetF32(200, 11.0f);
    image.SetF32(204, 65.0f);
    image.SetF32(512, 23.5f);
    image.SetF32(516, 180.0f);
    image.SetF32(528, 41.0f);
    image.SetF32(532, 30.0f);
    image.SetF32(548, 29.5f);
    image.SetF32(564, 3.25f);
    image.SetF32(580, 0.75f);
    image.SetU32(596, 17);
    image.SetU32(600, 4);
    c->PhysFromRawParams(image);

    EXPECT_EQ(c->GetRunningMode(), RM_EXTERNAL_TRIGGER);
    EXPECT_EQ(c->GetFaultCode(), -3);
    EXPECT_DOUBLE_EQ(c->GetVoltageOutputParams(0)->GetValue(), 24.0);
    EXPECT_FALSE(c->GetVoltageOutputAutosense(0));
    EXPECT_EQ(c->GetTriggerIndex(0), 1);
    // An index beyond the inputs that exist becomes -1, the same value that a write sends for it.
    EXPECT_EQ(c->GetTriggerIndex(1), -1);
    EXPECT_DOUBLE_EQ(c->GetCurrentOutputParams(0)->GetValue(), 2.5);
    // Out-of-range numbers are held at the limit and not refused: 99 becomes 10.0 here, and 90 s
    // of on time becomes 60 s below.
    EXPECT_DOUBLE_EQ(c->GetCurrentOutputParams(1)->GetValue(), 10.0);
    EXPECT_EQ(c->GetTriggerMode(0), TM_ENABLED);
    EXPECT_EQ(c->GetTriggerMode(1), TM_DISABLED);
    // Word 88 says 2 and word 92 says 1; input 0 decides for the whole controller.
    EXPECT_EQ(c->GetTriggerEdge(), TE_NEGATIVE);
    EXPECT_EQ(c->GetTriggerActive(0), TM_DISABLED);
    EXPECT_EQ(c->GetTriggerActive(1), TM_ENABLED);
    EXPECT_DOUBLE_EQ(c->GetTriggerDelayTime(0)->GetValue(), 0.000250);
    EXPECT_DOUBLE_EQ(c->GetTriggerOnTime(1)->GetValue(), 60.0);
    EXPECT_DOUBLE_EQ(c->GetTriggerOffTime(0)->GetValue(), 0.001);
    EXPECT_DOUBLE_EQ(c->GetMaxInputPower(), 180.0); // from the status block, not 200
    EXPECT_DOUBLE_EQ(c->GetMaxTemp(), 65.0);
    EXPECT_DOUBLE_EQ(c->GetInputVoltage(), 23.5);
    EXPECT_DOUBLE_EQ(c->GetTemperature(), 41.0);
    EXPECT_DOUBLE_EQ(c->GetVoltageOutputOptimal(0), 30.0);
    EXPECT_DOUBLE_EQ(c->GetVoltageOutputMeasure(0), 29.5);
    EXPECT_DOUBLE_EQ(c->GetLoadVoltageMeasure(0), 3.25);
    EXPECT_DOUBLE_EQ(c->GetLoadCurrentMeasure(0), 0.75);
    EXPECT_EQ(c->GetTriggerEventCount(0), 17u);
    EXPECT_EQ(c->GetTriggerEventCount(1), 4u);
}

// Words the model has no value for must not lock it in a state that the
// setters cannot leave: the model keeps what it held.
TEST(DRAVxConversions, UnknownWordsFromTheDeviceKeepTheModelUsable)
{
    auto c = MakeController();
    c->SetRunningMode(RM_SOFTWARE_TRIGGER);
    c->SetTriggerMode(1, TM_DISABLED);
    CDRAVxImage image;
    // Starts from an image that matches the model, so the four words changed next are the sole
    // reason for any difference.
    c->RawFromPhysParams(image);
    image.SetU32(88, 0);      // edge 0
    image.SetU32(0, 0);       // no mode
    image.SetU32(76, 7);      // trigger 1 enabled word 7
    image.SetU32(104, 0x100); // active word of input 0
    c->PhysFromRawParams(image);
    EXPECT_EQ(c->GetTriggerEdge(), TE_POSITIVE);
    // Keeping the old edge is not enough; the setter must still work afterwards, as a stored 0
    // could make it refuse every change.
    c->SetTriggerEdge(TE_NEGATIVE);
    EXPECT_EQ(c->GetTriggerEdge(), TE_NEGATIVE);
    EXPECT_EQ(c->GetRunningMode(), RM_SOFTWARE_TRIGGER);
    EXPECT_EQ(c->GetTriggerMode(1), TM_DISABLED);
    EXPECT_EQ(c->GetTriggerActive(0), TM_ENABLED);

    // Running modes are single bits. 3 combines two offered modes, so a plain mask test would let
    // it through, while 32 and 128 are single bits that this class does not offer.
    for (uint32_t mode : {3u, 32u, 128u, 0xFFFFFFFFu}) {
        image.SetU32(0, mode);
        c->PhysFromRawParams(image);
        EXPECT_EQ(c->GetRunningMode(), RM_SOFTWARE_TRIGGER) << mode;
    }
    // Internal trigger is a mode of this class once its versions are set.
    image.SetU32(0, RM_INTERNAL_TRIGGER);
    c->PhysFromRawParams(image);
    EXPECT_EQ(c->GetRunningMode(), RM_INTERNAL_TRIGGER);
}

TEST(DRAVxConversions, ResetDataCoversTheImageCounts)
{
    // Neither Init nor SetTrgChVolCounts is called, so the counts that ResetData goes by are the
    // ones given to the constructor.
    CKxControllerDRAVx c(nullptr, nullptr, 1, 2, 2);
    CDRAVxImage image;
    image.SetU32(40 + 8, 0x55); // channel 2
    image.SetF32(12, 9.0f);     // supply 1
    image.SetU32(208, 0x77);    // not interpreted
    image.SetF32(520, 1.0f);    // status, not interpreted
    c.ResetData(image);
    EXPECT_EQ(image.U32(0), uint32_t(RM_OFF));
    EXPECT_EQ(image.U32(72), 1u);
    EXPECT_EQ(image.U32(76), 1u);
    EXPECT_EQ(image.U32(80), 0u); // input 2 not reset
    EXPECT_EQ(image.U32(92), 1u);
    EXPECT_EQ(image.U32(108), 1u);
    EXPECT_EQ(image.U32(48), 0x55u); // channel 2 not reset
    EXPECT_EQ(image.F32(12), 9.0f);  // supply 1 not reset
    EXPECT_EQ(image.U32(208), 0x77u);
    // The status block is treated differently from the parameter block: this word is cleared
    // although the model does not interpret it, while the uninterpreted word at 208 is kept.
    EXPECT_EQ(image.F32(520), 0.0f);
}

TEST(DRAVxModelClass, OfferedFeaturesAndDescription)
{
    CKxControllerDRAVx c(nullptr, nullptr, 1, 1, 1);
    EXPECT_FALSE(c.IsTriggerActiveAvailable());
    EXPECT_EQ(c.GetAvailableRunningModes(), 31);
    EXPECT_EQ(c.GetAvailableTransactionTypes(), 279);
    c.SetVersion("", "");
    EXPECT_TRUE(c.IsTriggerActiveAvailable());
    // 95 is 31 plus the one bit 64, so the call to SetVersion adds a single running mode. The
    // transaction mask grows from 279 to 471 by the two bits 64 and 128.
    EXPECT_EQ(c.GetAvailableRunningModes(), 95);
    EXPECT_EQ(c.GetAvailableTransactionTypes(), 471);
    EXPECT_EQ(c.GetControllerVendor(), "Tolvane");
    EXPECT_FALSE(c.IsLightheadAutoDetectable());

    // The file is normally named after the model; DRAV1 is the exception, with a name of its own.
    struct Case
    {
        const char* model;
        const char* file;
    } cases[] = {{"DRAV1", "tolvane/DRAV1V2.htm"},
                 {"DRAV2", "tolvane/DRAV2.htm"},
                 {"DRAV4", "tolvane/DRAV4.htm"},
                 {"ZAFT-QEM", "tolvane/ZAFT-QEM.htm"},
                 {"", "tolvane/.htm"}};
    for (const Case& k : cases) {
        c.SetModelType(k.model);
        EXPECT_EQ(c.GetDescriptionFileName(), k.file) << k.model;
    }
}

// --- Transactions against an in-memory connection ---

class DRAVxTransactions : public ::testing::Test
{
protected:
    // The raw pointer stays usable for as long as the controller lives, and the connection is
    // opened first because the tests start transactions right away.
    void SetUp() override
    {
        link = new kxtest::CFakeConnection; // owned by the controller
        link->Connect(0);
        controller = MakeController(link);
    }
    // Gives the last write without markers, escapes and CRC, or an empty array when nothing has
    // been written yet.
    QByteArray LastMessage() const
    {
        return link->Writes().isEmpty() ? QByteArray() : Unframe(link->Writes().last());
    }

    kxtest::CFakeConnection* link = nullptr;
    std::unique_ptr<CKxControllerDRAVx> controller;
};

TEST_F(DRAVxTransactions, ReadTakesParameterThenStatusBlock)
{
    QByteArray params(240, '\0');
    params.replace(0, 4, LeWord(RM_CONTINUOUS));
    params.replace(120, 4, LeWord(777));
    QByteArray status(100, '\0');
    // Status addresses count from the start of the image, so 596 is byte 84 of the 100-byte block.
    status.replace(596 - 512, 4, LeWord(9));

    // Bytes left over from earlier traffic must be gone after Begin, or they could be taken for
    // the start of the first answer.
    link->Feed("stale bytes");
    ASSERT_TRUE(Begin(*controller, TR_READ_ALL));
    EXPECT_EQ(link->BytesAvailable(), 0);
    EXPECT_FALSE(Tick(*controller));
    // A read request is 0x40, the address and the length: address 0 and 0xF0 = 240 here, then
    // 0x200 = 512 and 0x64 = 100 for the status block.
    EXPECT_EQ(LastMessage().toHex(), QByteArray("4000000000f0000000"));
    link->Feed(ReadAnswer(params));
    EXPECT_FALSE(Tick(*controller)); // parameter block arrived
    EXPECT_FALSE(Tick(*controller)); // status request
    EXPECT_EQ(LastMessage().toHex(), QByteArray("400002000064000000"));
    link->Feed(ReadAnswer(status) + "trailing");
    EXPECT_TRUE(Tick(*controller));
    EXPECT_EQ(link->BytesAvailable(), 0);            // the rest is discarded
    EXPECT_EQ(controller->GetRunningMode(), RM_OFF); // not before Wait
    EXPECT_TRUE(Wait(*controller));
    EXPECT_EQ(controller->GetRunningMode(), RM_CONTINUOUS);
    EXPECT_DOUBLE_EQ(controller->GetTriggerDelayTime(0)->GetValue(), 0.000777);
    EXPECT_EQ(controller->GetTriggerEventCount(0), 9u);
    EXPECT_EQ(controller->GetTransaction(), TR_NONE);
}

TEST_F(DRAVxTransactions, ReadWithoutItsParameterBlockNeverCompletes)
{
    QByteArray params(240, '\0');
    params.replace(0, 4, LeWord(RM_CONTINUOUS));
    QByteArray status(100, '\0');

    ASSERT_TRUE(Begin(*controller, TR_READ_PARAMS));
    EXPECT_FALSE(Tick(*controller));
    // The status answer comes first: not enough on its own.
    link->Feed(ReadAnswer(status));
    EXPECT_FALSE(Tick(*controller));
    EXPECT_FALSE(Tick(*controller));
    // Further ticks without new data must not finish the read either; running out of time in a
    // tick is not success.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Tick(*controller, 0.03));
    // A late parameter answer completes it.
    link->Feed(ReadAnswer(params));
    EXPECT_TRUE(Tick(*controller));
    EXPECT_TRUE(Wait(*controller));
    EXPECT_EQ(controller->GetRunningMode(), RM_CONTINUOUS);
}

TEST_F(DRAVxTransactions, MalformedAnswersAreIgnored)
{
    ASSERT_TRUE(Begin(*controller, TR_READ_ALL));
    Tick(*controller);
    // Announced length beyond the data, a block of another length, another
    // code: none may touch the image or complete the read.
    const CDRAVxImage before = controller->DeviceImage();
    link->Feed(Frame(QByteArray(1, '\xC0') + LeWord(612) + QByteArray(240, '\x11')));
    link->Feed(Frame(QByteArray(1, '\xC0') + LeWord(16) + QByteArray(16, '\x11')));
    link->Feed(Frame(QByteArray(1, '\xC2') + LeWord(240) + QByteArray(240, '\x11')));
    // As a signed 32-bit number this length is -16, which would pass a simple check that it is not
    // greater than the data received.
    link->Feed(Frame(QByteArray(1, '\xC0') + LeWord(0xFFFFFFF0u) + QByteArray(100, '\x11')));
    QByteArray badCrc = ReadAnswer(QByteArray(240, '\x11'));
    // Changes the last byte before the end marker, which belongs to the CRC. Code, length and data
    // stay well formed, so the checksum is the one thing left to reject the frame.
    badCrc[badCrc.size() - 2] = char(badCrc[badCrc.size() - 2] ^ 0x20);
    link->Feed(badCrc);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Tick(*controller, 0.03));
    EXPECT_EQ(controller->DeviceImage(), before);
}

TEST_F(DRAVxTransactions, WriteSendsTheParameterBlockAndNeedsAnExactAck)
{
    controller->SetRunningMode(RM_EXTERNAL_TRIGGER);
    controller->GetTriggerOnTime(0)->SetValue(0.000249);
    // The value is limited when it is set, so the block below carries 10.0 and not 25.0.
    controller->GetCurrentOutputParams(0)->SetValue(25.0); // clamped to the pulse maximum
    ASSERT_TRUE(Begin(*controller, TR_WRITE_PARAMS));
    EXPECT_FALSE(Tick(*controller));
    const QByteArray sent = LastMessage();
    // Nine header bytes, made of the code 0x41, the address and the length, and then the parameter
    // block.
    ASSERT_EQ(sent.size(), 9 + 240);
    EXPECT_EQ(sent.left(9).toHex(), QByteArray("4100000000f0000000"));
    const QByteArray block = sent.mid(9);
    EXPECT_EQ(Le(block, 0), uint32_t(RM_EXTERNAL_TRIGGER));
    EXPECT_EQ(Le(block, 136), 249u);
    EXPECT_EQ(LeFloat(block, 56), 10.0f);
    EXPECT_EQ(block, controller->DeviceImage().Slice(0, 240));

    // Three near misses: the right code with value 0, the right code and value with a byte too
    // many, and the value 1 under the code for a save.
    link->Feed(Ack('\xC1', 0));
    link->Feed(Frame(QByteArray(1, '\xC1') + LeWord(1) + "x"));
    link->Feed(Ack('\xC2', 1));
    EXPECT_FALSE(Tick(*controller));
    EXPECT_FALSE(Tick(*controller, 0.03));
    link->Feed(Ack('\xC1', 1));
    EXPECT_TRUE(Tick(*controller));
}

TEST_F(DRAVxTransactions, SaveTriggerActiveRawSendAndSoftwareTrigger)
{
    ASSERT_TRUE(Begin(*controller, TR_SAVE_PARAMS));
    EXPECT_FALSE(Tick(*controller));
    // Compares the raw wire here, so this also fixes the CRC and its byte order: message 0x42, CRC
    // 0x6886 sent as 86 68.
    EXPECT_EQ(link->Writes().last().toHex(), QByteArray("0142866804"));
    // An acknowledgement for a write does not finish a save; 0xC2 has to arrive.
    link->Feed(Ack('\xC1', 1));
    EXPECT_FALSE(Tick(*controller));
    link->Feed(Ack('\xC2', 1));
    EXPECT_TRUE(Tick(*controller));
    EXPECT_TRUE(Wait(*controller));

    controller->SetTriggerActive(1, TM_DISABLED);
    controller->GetTriggerOnTime(0)->SetValue(0.5); // not part of this write
    ASSERT_TRUE(Begin(*controller, TR_WRITE_TRIGGER_ACTIVE));
    EXPECT_FALSE(Tick(*controller));
    // Address 0x68 = 104 and length 0x10 = 16, which is the complete bank of four words although
    // the controller has two inputs.
    EXPECT_EQ(LastMessage().toHex(), QByteArray("416800000010000000"
                                                "01000000"
                                                "00000000"
                                                "00000000"
                                                "00000000"));
    EXPECT_EQ(controller->DeviceImage().U32(136), 0u);
    link->Feed(Ack('\xC1', 1));
    EXPECT_TRUE(Tick(*controller));
    EXPECT_TRUE(Wait(*controller));

    link->ClearWrites();
    // The filler shows whether the receive buffer was touched. For this family a raw send finishes
    // at once, writes nothing and leaves the buffer as it was.
    unsigned char rx[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    unsigned char tx[2] = {'U', '!'};
    controller->SetBuffersForRawSend(tx, 2, rx, 8, tx, 2);
    ASSERT_TRUE(Begin(*controller, TR_RAW_SEND));
    EXPECT_TRUE(Tick(*controller));
    EXPECT_TRUE(Wait(*controller));
    EXPECT_TRUE(link->Writes().isEmpty());
    EXPECT_EQ(rx[0], 0xEE);

    QElapsedTimer start;
    start.start();
    // One flag word per input, four in all. A number outside the inputs, such as 7 or -1, still
    // sends the message and reports success, but with no flag set.
    struct Case
    {
        int trigger;
        const char* flags;
    } cases[] = {{1, "00000000010000000000000000000000"},
                 {0, "01000000000000000000000000000000"},
                 {7, "00000000000000000000000000000000"},
                 {-1, "00000000000000000000000000000000"}};
    for (const Case& k : cases) {
        // No answer is fed, so the call returns true without waiting for one.
        EXPECT_TRUE(controller->ComSendSoftwareTrigger(k.trigger, &start, 1.0));
        EXPECT_EQ(LastMessage().toHex(), QByteArray("440000000010000000") + k.flags) << k.trigger;
    }
}
