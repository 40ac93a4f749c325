// Readings in a serial-family dump that are no numbers ("nan", "inf") read
// as 0, like any other text that is not a number.
#include <gtest/gtest.h>

#include <QString>

#include "families/serial/KXxDumpParser.h"

using namespace kxlib;

namespace {

TEST(KXxDumpNonNumbers, ReadingsThatAreNoNumbersReadAsZero)
{
    const struct
    {
        const char* field;
        double expected;
    } cases[] = {{"490.5", 490.5}, {"nan", 0.0}, {"inf", 0.0}, {"-inf", 0.0}, {"x", 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        KXxRawData image;
        image.inputVoltageRaw = image.supplyMeasureRaw = image.temperature = 7.0;
        const QString f = QString::fromLatin1(c.field);
        EXPECT_EQ(CKXxDumpParser::ApplyLine("IVI#" + f, image), CKXxDumpParser::LINE_VALUE);
        EXPECT_EQ(CKXxDumpParser::ApplyLine("IVO#" + f, image), CKXxDumpParser::LINE_VALUE);
        EXPECT_EQ(CKXxDumpParser::ApplyLine("T#" + f, image), CKXxDumpParser::LINE_VALUE);
        EXPECT_DOUBLE_EQ(image.inputVoltageRaw, c.expected);
        EXPECT_DOUBLE_EQ(image.supplyMeasureRaw, c.expected);
        EXPECT_DOUBLE_EQ(image.temperature, c.expected);
    }
}

} // namespace
