// The text family's read engine against a scripted device: a read completes
// only on its own end line, with every line its answer must carry, none of
// them damaged; lines of other groups and tails of earlier answers are no
// part of it. A read that does not complete, or ends damaged, leaves the
// model as it was.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>

#include <cmath>
#include <functional>
#include <string>

#include "families/text/KxTextModels.h"
#include "support/FakeConnection.h"

using namespace kxlib;

namespace {

// Acknowledges the bracket and answers each read request with its script.
class CScriptedDevice : public kxtest::CFakeConnection
{
public:
    qint64 Write(const QByteArray& data) override
    {
        CFakeConnection::Write(data);
        if (data == "+\r" || data == "-\r")
            Feed(data);
        else if (m_answers.contains(data))
            Feed(m_answers.value(data));
        return data.size();
    }

    QMap<QByteArray, QByteArray> m_answers;
};

// Two triggers, two channels, one supply.
const QByteArray kParams = "PE#1\rPT#0#21#151#2501\rPN#0#1\rPT#1#33#44#5000\rPN#1#0\r"
                           "PO#0#48#0\rPC#0#700\rPI#0#0\rPC#1#350\rPI#1#1\rPM#0#3\r";
const QByteArray kStatus = "TE#0\rTH#40.5\rTI#23.5\rTL#120\rTC#0#1.5\rTV#0#2.5\rTC#1#1\r"
                           "TV#1#2\rTO#0#30#29\rTR#0#5\rTR#1#6\r";
const QByteArray kNoLighthead = "LS#0000000000000000\r";
const QByteArray kActive = "NN#0#3\rNN#1#0\r";
const QByteArray kReadAll = kParams + kStatus + kNoLighthead + "A!\r";

QByteArray Without(QByteArray answer, const QByteArray& line)
{
    return answer.replace(line, QByteArray());
}

enum Result
{
    Completes,     // complete, and the wait brings the answer into the model
    FailsAtItsEnd, // complete on its end line, the wait reports failure
    NeverCompletes // still waiting for its answer when the budget is spent
};

struct Case
{
    const char* name;
    Transaction transaction;
    QByteArray answer;    // to the read request
    QByteArray lighthead; // to a read-all's own "RL", if any
    Result result;
    std::function<bool(const CKxControllerBase&)> model; // after a completed read
};

bool ParamsRead(const CKxControllerBase& c)
{
    return c.GetRunningMode() == RM_SOFTWARE_TRIGGER && c.GetTriggerEdge() == TE_NEGATIVE
           && std::abs(c.GetCurrentOutputParams(1)->GetValue() - 0.35) < 1e-9;
}

bool StatusRead(const CKxControllerBase& c)
{
    return c.GetTemperature() == 40.5 && c.GetInputVoltage() == 23.5;
}

std::string AnalogId(const CKxControllerBase& c)
{
    for (int i = 0; i < c.GetStatusInfoCount(); ++i) {
        if (c.GetStatusInfoName(i) == "Analog ID")
            return c.GetStatusInfoValue(i);
    }
    return std::string();
}

// The model as Init left it.
bool Untouched(const CKxControllerBase& c)
{
    return c.GetRunningMode() == RM_OFF && c.GetTriggerEdge() == TE_POSITIVE
           && c.GetTemperature() == 0.0 && c.GetCurrentOutputParams(1)->GetValue() == 0.0
           && c.GetTriggerActive(1) == TM_ENABLED;
}

TEST(TextReadAnswer, CompletesOnlyOnItsOwnWholeAnswer)
{
    const Case cases[] = {
        {"read-all",
         TR_READ_ALL,
         kReadAll,
         {},
         Completes,
         [](auto& c) { return ParamsRead(c) && StatusRead(c); }},
        {"parameters", TR_READ_PARAMS, kParams + "P!\r", {}, Completes, ParamsRead},
        {"status", TR_READ_STATUS, kStatus + "T!\r", {}, Completes, StatusRead},
        {"trigger-active",
         TR_READ_TRIGGER_ACTIVE,
         kActive + "N!\r",
         {},
         Completes,
         [](auto& c) { return c.GetTriggerActive(1) == TM_DISABLED; }},
        {"lighthead",
         TR_READ_LIGHTHEAD,
         "LA#3\r" + kNoLighthead + "L!\r",
         {},
         Completes,
         [](auto& c) { return AnalogId(c) == "3"; }},
        // Lines the library does not read and extra fields are skipped.
        {"read-all with unknown tags and extra fields",
         TR_READ_ALL,
         "ZZ#1#2\rVV#Tolvane\rP#1\r" + Without(Without(kReadAll, "PM#0#3\r"), "A!\r")
             + "PM#0#3#9\rA!\r",
         {},
         Completes,
         [](auto& c) { return ParamsRead(c) && StatusRead(c); }},
        // The tail of a parameter answer ahead of the status answer: neither
        // its lines nor its end line are the status read's.
        {"status after a parameter answer's tail",
         TR_READ_STATUS,
         "PM#0#2\rPE#1\rP!\r" + kStatus + "T!\r",
         {},
         Completes,
         [](auto& c) { return StatusRead(c) && c.GetRunningMode() == RM_OFF; }},
        {"trigger-active after a status answer's tail",
         TR_READ_TRIGGER_ACTIVE,
         "TH#99\rT!\r" + kActive + "N!\r",
         {},
         Completes,
         [](auto& c) { return c.GetTriggerActive(1) == TM_DISABLED && c.GetTemperature() == 0.0; }},
        // A damaged line of another group carries nothing this read takes.
        {"status with a damaged parameter line",
         TR_READ_STATUS,
         "PC#x\r" + kStatus + "T!\r",
         {},
         Completes,
         StatusRead},
        // An end line right behind the read's own does not undo it.
        {"parameters followed by a stray end line",
         TR_READ_PARAMS,
         kParams + "P!\rT!\r",
         {},
         Completes,
         ParamsRead},
        // Damaged lines of the read's own answer.
        {"read-all with a damaged current",
         TR_READ_ALL,
         QByteArray(kReadAll).replace("PC#1#350", "PC#1#35x"),
         {},
         FailsAtItsEnd,
         Untouched},
        {"read-all with a damaged status value",
         TR_READ_ALL,
         QByteArray(kReadAll).replace("TH#40.5", "TH#40.5.5"),
         {},
         FailsAtItsEnd,
         Untouched},
        {"read-all with line noise",
         TR_READ_ALL,
         "\x01\x02\x7f\r" + kReadAll,
         {},
         FailsAtItsEnd,
         Untouched},
        {"trigger-active with a trigger beyond the count",
         TR_READ_TRIGGER_ACTIVE,
         kActive + "NN#2#2\rN!\r",
         {},
         FailsAtItsEnd,
         Untouched},
        // Missing lines: the read waits for an answer that is whole.
        {"read-all without its run mode",
         TR_READ_ALL,
         Without(kReadAll, "PM#0#3\r"),
         {},
         NeverCompletes,
         Untouched},
        {"read-all without a supply's status",
         TR_READ_ALL,
         Without(kReadAll, "TO#0#30#29\r"),
         {},
         NeverCompletes,
         Untouched},
        {"read-all without the lighthead id",
         TR_READ_ALL,
         Without(kReadAll, kNoLighthead),
         {},
         NeverCompletes,
         Untouched},
        {"trigger-active without trigger 2",
         TR_READ_TRIGGER_ACTIVE,
         "NN#0#3\rN!\r",
         {},
         NeverCompletes,
         Untouched},
        {"lighthead without its id",
         TR_READ_LIGHTHEAD,
         "LA#3\rL!\r",
         {},
         NeverCompletes,
         Untouched},
        {"read-all on another end line",
         TR_READ_ALL,
         Without(kReadAll, "A!\r") + "T!\r",
         {},
         NeverCompletes,
         Untouched},
        // A read-all that finds another lighthead asks for it and completes
        // on "L!" once the lighthead part carries the id again.
        {"read-all with another lighthead", TR_READ_ALL,
         kParams + kStatus + "LS#2301020304050607\rA!\r", "LS#2301020304050607\rL!\r", Completes,
         [](auto& c) { return ParamsRead(c) && c.GetSignatureCount() == 0; }},
        {"read-all whose lighthead part lacks the id", TR_READ_ALL,
         kParams + kStatus + "LS#2301020304050607\rA!\r", "L!\r", NeverCompletes, Untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* device = new CScriptedDevice;
        CKxControllerPELKX ctrl(nullptr, device);
        ctrl.SetModelType("PELKX");
        ctrl.SetTrgChVolCounts(2, 1, 2);
        ctrl.SetControllerLimits(0.57, 8.0, 24.0, 200.0);
        ctrl.SetVersion("1.3", "1.0");
        ctrl.Init();
        ASSERT_TRUE(Untouched(ctrl));
        static const QMap<int, QByteArray> requests = {
            {TR_READ_ALL, "RA\r"},       {TR_READ_PARAMS, "RP\r"},         {TR_READ_STATUS, "RT\r"},
            {TR_READ_LIGHTHEAD, "RL\r"}, {TR_READ_TRIGGER_ACTIVE, "RN\r"},
        };
        device->m_answers[requests.value(c.transaction)] = c.answer;
        if (!c.lighthead.isEmpty())
            device->m_answers["RL\r"] = c.lighthead;

        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(ctrl.ComBeginTransaction(c.transaction, &timer, 1.0));
        bool complete = false;
        for (int call = 0; call < 4 && !complete; ++call) {
            QElapsedTimer tick;
            tick.start();
            complete = ctrl.ComProcessTransaction(&tick, 0.06);
        }
        EXPECT_EQ(complete, c.result != NeverCompletes);
        EXPECT_EQ(device->Writes().contains("RL\r"),
                  c.transaction == TR_READ_LIGHTHEAD || !c.lighthead.isEmpty());
        if (complete) {
            EXPECT_EQ(device->Writes().last(), QByteArray("-\r")) << "the bracket is closed";
            EXPECT_EQ(ctrl.ComWaitForTransaction(&timer, 1.0), c.result == Completes);
        } else {
            ctrl.ComAbortTransaction();
        }
        EXPECT_TRUE(c.model(ctrl));
    }
}

} // namespace
