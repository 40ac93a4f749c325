// Readings in a serial-family dump that are no numbers ("nan", "inf", text)
// are lines that cannot be read: the reading keeps its value.
#include <gtest/gtest.h>

#include <QString>

#include "families/serial/KXxDumpParser.h"

using namespace kxlib;

namespace {

// Sends each text through the three reading tags, IVI, IVO and T, on one image, so the three must
// agree on what counts as a number.
TEST(KXxDumpNonNumbers, ReadingsThatAreNoNumbersCannotBeRead)
{
    // Blanks around a number and an exponent are accepted, so " 1e2 " gives 100. 1e39 would fit a
    // double but exceeds the largest float, about 3.4e38, and is refused like text.
    const struct
    {
        const char* field;
        bool number;
        double expected;
    } cases[] = {{"490.5", true, 490.5}, {" 1e2 ", true, 100.0}, {"nan", false, 7.0},
                 {"inf", false, 7.0},    {"-inf", false, 7.0},   {"1e39", false, 7.0},
                 {"x", false, 7.0},      {"", false, 7.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        KXxRawData image;
        // 7.0 differs from both accepted values, so a refused line that still stored 0 or infinity
        // would show.
        image.inputVoltageRaw = image.supplyMeasureRaw = image.temperature = 7.0;
        const QString f = QString::fromLatin1(c.field);
        const CKXxDumpParser::LineKind kind =
            c.number ? CKXxDumpParser::LINE_VALUE : CKXxDumpParser::LINE_MALFORMED;
        EXPECT_EQ(CKXxDumpParser::ApplyLine("IVI#" + f, image), kind);
        EXPECT_EQ(CKXxDumpParser::ApplyLine("IVO#" + f, image), kind);
        EXPECT_EQ(CKXxDumpParser::ApplyLine("T#" + f, image), kind);
        EXPECT_DOUBLE_EQ(image.inputVoltageRaw, c.expected);
        EXPECT_DOUBLE_EQ(image.supplyMeasureRaw, c.expected);
        EXPECT_DOUBLE_EQ(image.temperature, c.expected);
    }
}

} // namespace
