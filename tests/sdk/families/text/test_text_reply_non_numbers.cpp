// Status values of a text-family reply are decimal numbers; "nan", "inf" and
// numbers beyond single precision are not. Like any other text that is not a
// number they make the line malformed: it changes nothing, so they never
// reach the model.
#include <gtest/gtest.h>

#include <QString>

#include "families/text/TextProtocol.h"

using namespace kxlib::textproto;

namespace {

TEST(TextReplyNonNumbers, StatusValuesThatAreNoNumbersAreMalformed)
{
    const struct
    {
        const char* field;
        bool number;
    } cases[] = {
        {"31.5", true},  {"nan", false}, {"NaN", false}, {"inf", false},  {"-inf", false},
        {"1e39", false}, {"abc", false}, {"", false},    {"-2.25", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        RawControllerData raw;
        raw.channels.resize(1);
        raw.supplies.resize(1);
        raw.temperature = raw.inputVoltage = raw.maxInputPower = 7.0;
        raw.channels[0].currentMeasure = raw.channels[0].voltageMeasure = 7.0;
        raw.supplies[0].optimalVoltage = raw.supplies[0].voltageMeasure = 7.0;
        const QString f = QString::fromLatin1(c.field);
        for (const QString& line :
             {"TH#" + f, "TI#" + f, "TL#" + f, "TC#0#" + f, "TV#0#" + f, "TO#0#" + f + "#" + f})
            EXPECT_EQ(ParseReplyLine(line, &raw).kind, c.number ? RK_APPLIED : RK_MALFORMED)
                << line.toStdString();
        const double expected = c.number ? QString::fromLatin1(c.field).toDouble() : 7.0;
        EXPECT_DOUBLE_EQ(raw.temperature, expected);
        EXPECT_DOUBLE_EQ(raw.inputVoltage, expected);
        EXPECT_DOUBLE_EQ(raw.maxInputPower, expected);
        EXPECT_DOUBLE_EQ(raw.channels[0].currentMeasure, c.number ? expected * 0.001 : 7.0);
        EXPECT_DOUBLE_EQ(raw.channels[0].voltageMeasure, expected);
        EXPECT_DOUBLE_EQ(raw.supplies[0].optimalVoltage, expected);
        EXPECT_DOUBLE_EQ(raw.supplies[0].voltageMeasure, expected);
    }
}

} // namespace
