// Status values of a text-family reply are decimal numbers; "nan", "inf" and
// numbers beyond single precision are not, and read as 0 like any other
// text that is not a number, so they never reach the model.
#include <gtest/gtest.h>

#include <QString>

#include <cmath>

#include "families/text/TextProtocol.h"

using namespace kxlib::textproto;

namespace {

TEST(TextReplyNonNumbers, StatusValuesThatAreNoNumbersReadAsZero)
{
    const struct
    {
        const char* field;
        double expected;
    } cases[] = {
        {"31.5", 31.5}, {"nan", 0.0},  {"NaN", 0.0}, {"inf", 0.0},
        {"-inf", 0.0},  {"1e39", 0.0}, {"abc", 0.0}, {"-2.25", -2.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        RawControllerData raw;
        raw.channels.resize(1);
        raw.supplies.resize(1);
        raw.temperature = raw.inputVoltage = raw.maxInputPower = 7.0;
        const QString f = QString::fromLatin1(c.field);
        for (const QString& line :
             {"TH#" + f, "TI#" + f, "TL#" + f, "TC#0#" + f, "TV#0#" + f, "TO#0#" + f + "#" + f})
            EXPECT_EQ(ParseReplyLine(line, &raw).kind, RK_APPLIED) << line.toStdString();
        EXPECT_DOUBLE_EQ(raw.temperature, c.expected);
        EXPECT_DOUBLE_EQ(raw.inputVoltage, c.expected);
        EXPECT_DOUBLE_EQ(raw.supplies[0].optimalVoltage, c.expected);
        EXPECT_DOUBLE_EQ(raw.supplies[0].voltageMeasure, c.expected);
        EXPECT_TRUE(std::isfinite(raw.maxInputPower));
        EXPECT_TRUE(std::isfinite(raw.channels[0].currentMeasure));
        EXPECT_TRUE(std::isfinite(raw.channels[0].voltageMeasure));
    }
}

} // namespace
