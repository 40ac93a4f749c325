// The units of the parameter views without a window: microseconds,
// milliamperes and volts to and from the model, the frequency column, the
// range texts, the voltage spin box range, and the controller settings rows.
#include <QtTest>

#include <cmath>
#include <limits>

#include "views/ParameterUnits.h"

using namespace kxlib::units;

// Table-driven checks of the conversions between the SI values a model holds and the whole counts,
// tenths and texts a view shows. Qt Test runs the slot whose name ends in _data first, then calls
// its partner once per row, so expected values live in the tables and the partner slots only fetch
// and compare. The slots share no member state and can run in any order. The conversions round
// differently (to nearest, down, or inward, some with a clamp), and many rows sit on the
// boundaries where those rules would give different answers.
class TestParameterUnits : public QObject
{
    Q_OBJECT
private slots:
    void microsecondsShown_data();
    void microsecondsShown();
    void timesReadAndWritten_data();
    void timesReadAndWritten();
    void truncatedAndFloor_data();
    void truncatedAndFloor();
    void frequency_data();
    void frequency();
    void currents();
    void rangeTexts();
    void voltageRange_data();
    void voltageRange();
    void voltageDecimals();
    void settingsRows_data();
    void settingsRows();
    void powerRow_data();
    void powerRow();
};

void TestParameterUnits::microsecondsShown_data()
{
    // QFETCH finds a column by its name and needs the same type, so a column renamed or retyped
    // here must change in the test slot as well.
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("shown");
    QTest::newRow("0.0000123 s") << 0.0000123 << 12;
    QTest::newRow("100 us") << 0.0001 << 100;
    // The double lies slightly under 249 us, so a plain cast after scaling could drop it to 248.
    // Rounding to the nearest count restores 249.
    QTest::newRow("binary error below a whole count") << 0.000249 << 249;
    QTest::newRow("493 us") << 0.000493 << 493;
    QTest::newRow("just under half") << 0.0000454 << 45;
    QTest::newRow("just over half") << 0.0000456 << 46;
    // 12.5 must give 13 and 2.5 in the next row must give 3. Rounding halves to the even neighbour
    // would give 12 and 2, so these two rows pin the rule.
    QTest::newRow("half rounds up") << 0.0000125 << 13;
    QTest::newRow("half of an even count rounds up") << 0.0000025 << 3;
    QTest::newRow("60 s") << 60.0 << 60000000;
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("negative") << -0.0000123 << -12;
    // Casting a NaN to int is undefined in C++, so the conversion has to choose a result before
    // the cast: 0.
    QTest::newRow("not a number") << std::nan("") << 0;
    // Values outside the int range saturate at the nearest end instead of being cast, which would
    // be undefined. The next two rows expect the same for infinity and for the negative side.
    QTest::newRow("beyond int") << 1e300 << std::numeric_limits<int>::max();
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity()
                              << std::numeric_limits<int>::max();
    QTest::newRow("below int") << -1e300 << std::numeric_limits<int>::min();
}

void TestParameterUnits::microsecondsShown()
{
    QFETCH(double, seconds);
    QFETCH(int, shown);
    QCOMPARE(MicrosecondsShown(seconds), shown);
}

// A time the view got from a family and the time it writes back for it.
// The text and serial families hold a count of n microseconds as n * 1e-6 s,
// the binary family as n / 1e6 s; for some counts these differ in their last
// bit, on either side of n us. The view shows n for each, and writes exactly
// n / 1e6 s, which every family sends as n again (the trigger view's device
// sweeps check the wire); the half step the views once added (n + 0.5 us)
// a rounding family sends as n + 1.
void TestParameterUnits::timesReadAndWritten_data()
{
    QTest::addColumn<double>("held");
    QTest::addColumn<int>("shown");
    QTest::addColumn<double>("written");
    // The value written back is not the value held: the count 999 is turned into seconds afresh,
    // which gives the double 0.000999 and drops the last-bit difference.
    QTest::newRow("text 999 us, held below") << 0.0009989999999999999 << 999 << 0.000999;
    QTest::newRow("binary 999 us, held above") << 0.000999 << 999 << 0.000999;
    QTest::newRow("binary 249 us, held below") << 0.000249 << 249 << 0.000249;
    QTest::newRow("text 250001 us, held below") << 0.250001 << 250001 << 0.250001;
    QTest::newRow("text 1 us") << 0.000001 << 1 << 0.000001;
    QTest::newRow("zero") << 0.0 << 0 << 0.0;
    QTest::newRow("serial 65000 us, its maximum") << 0.065 << 65000 << 0.065;
    QTest::newRow("binary 60 s") << 60.0 << 60000000 << 60.0;
}

void TestParameterUnits::timesReadAndWritten()
{
    QFETCH(double, held);
    QFETCH(int, shown);
    QFETCH(double, written);
    QCOMPARE(MicrosecondsShown(held), shown);
    // Exactly: a fuzzy comparison would let through an error that a
    // truncating family sends as one microsecond less.
    QVERIFY2(SecondsWritten(shown) == written,
             qPrintable(QString::number(SecondsWritten(shown), 'g', 17)));
    // Showing what was written must give the same count, otherwise a time would drift by a
    // microsecond with repeated reads and sends.
    QCOMPARE(MicrosecondsShown(SecondsWritten(shown)), shown);
}

void TestParameterUnits::truncatedAndFloor_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<int>("truncated");
    QTest::addColumn<int>("fsblFloor");
    // The floor is the minimum plus 10 us: 20 + 10 = 30.
    QTest::newRow("off-time range from 0.00002 s") << 0.00002 << 20 << 30;
    QTest::newRow("from 0") << 0.0 << 0 << 10;
    QTest::newRow("0.0000123 s") << 0.0000123 << 12 << 22;
    // Truncation has to tolerate binary error: this value sits just under 3 us yet must give 3,
    // while the 2.9 us of the next row really is below 3 and gives 2.
    QTest::newRow("3 us, just below in binary") << 0.000003 << 3 << 13;
    // The floor is not the truncated count plus 10, which would be 12. The sum 2.9 + 10 = 12.9 is
    // rounded to the nearest count, 13; likewise 12.3 us above gives 22.3 and then 22.
    QTest::newRow("2.9 us") << 0.0000029 << 2 << 13;
    QTest::newRow("249 us, just below in binary") << 0.000249 << 249 << 259;
    QTest::newRow("999 us held by the text family, just below")
        << 0.0009989999999999999 << 999 << 1009;
    // A NaN gives 0 for the floor too, without the 10 us added.
    QTest::newRow("not a number") << std::nan("") << 0 << 0;
}

void TestParameterUnits::truncatedAndFloor()
{
    QFETCH(double, minimum);
    QFETCH(int, truncated);
    QFETCH(int, fsblFloor);
    QCOMPARE(MicrosecondsTruncated(minimum), truncated);
    QCOMPARE(FsblOffTimeFloorUs(minimum), fsblFloor);
}

void TestParameterUnits::frequency_data()
{
    QTest::addColumn<double>("delay");
    QTest::addColumn<double>("on");
    QTest::addColumn<double>("off");
    QTest::addColumn<QString>("text");
    // The period is the sum of the three times, here 0.001 s, and its inverse is printed with six
    // significant digits. Trailing zeros stay, hence 1000.00 and not 1000.
    QTest::newRow("1 ms in three parts") << 0.0001 << 0.0005 << 0.0004 << "1000.00";
    QTest::newRow("2.5 ms") << 0.0 << 0.0025 << 0.0 << "400.000";
    QTest::newRow("0.15 s") << 0.05 << 0.05 << 0.05 << "6.66667";
    QTest::newRow("10 us, single precision") << 0.0 << 0.00001 << 0.0 << "100000";
    QTest::newRow("50 us") << 0.00002 << 0.00002 << 0.00001 << "20000.0";
    QTest::newRow("20 ms") << 0.0 << 0.01 << 0.01 << "50.0000";
    // A period of zero is no error: the division yields infinity and the text says so.
    QTest::newRow("all zero, infinite") << 0.0 << 0.0 << 0.0 << "inf";
    QTest::newRow("not a number") << std::nan("") << 0.001 << 0.0 << "nan";
}

void TestParameterUnits::frequency()
{
    QFETCH(double, delay);
    QFETCH(double, on);
    QFETCH(double, off);
    QFETCH(QString, text);
    QCOMPARE(FrequencyText(TriggerFrequency(delay, on, off)), text);
}

// Amperes become the nearest whole milliampere, so 0.0123 A or 12.3 mA shows 12, and NaN shows 0
// as for times. The loop stops at the first count that does not survive the trip through float.
void TestParameterUnits::currents()
{
    QCOMPARE(MilliamperesShown(1.5), 1500);
    QCOMPARE(MilliamperesShown(0.0123), 12);
    QCOMPARE(MilliamperesShown(std::nan("")), 0);
    QCOMPARE(AmperesWritten(250), 0.25);
    // A binary device keeps a float: n mA read back from it shows n again.
    for (int n = 0; n <= 20000; ++n)
        if (MilliamperesShown(static_cast<float>(AmperesWritten(n))) != n)
            QFAIL(qPrintable(QStringLiteral("%1 mA").arg(n)));
}

void TestParameterUnits::rangeTexts()
{
    QCOMPARE(RangeText(5.0, 48.0), QStringLiteral("5 - 48"));
    QCOMPARE(RangeText(0.0, 8000.0), QStringLiteral("0 - 8000"));
    // Default six-digit formatting would print this maximum as 6e+07, so large limits need plain
    // digits.
    QCOMPARE(RangeText(30, 60000000), QStringLiteral("30 - 60000000"));
}

void TestParameterUnits::voltageRange_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // The minimum rounds up and the maximum down to the given decimals, so the box offers nothing
    // outside the limits. 48.5 survives with one decimal but becomes 48 with none.
    QTest::newRow("one decimal keeps 48.5") << 5.0 << 48.5 << 1 << 5.0 << 48.5;
    QTest::newRow("whole volts drop 48.5 to 48") << 5.0 << 48.5 << 0 << 5.0 << 48.0;
    QTest::newRow("whole volts raise 23.9 to 24") << 23.9 << 200.0 << 0 << 24.0 << 200.0;
    // Float noise is not a real excess: strict rounding up to a tenth would turn 48.0000019 into
    // 48.1 and shut out 48.0.
    QTest::newRow("float limit 48.0000019") << double(48.0000019f) << 200.0 << 1 << 48.0 << 200.0;
    // No tenth lies between the limits, and rounding inward would cross them over as 5.1 to 5.0.
    // The expected range keeps its order and reaches just past both limits.
    QTest::newRow("one decimal inside 5.04 - 5.06") << 5.04 << 5.06 << 1 << 5.0 << 5.1;
    QTest::newRow("no whole volt inside") << 24.2 << 24.8 << 0 << 24.0 << 25.0;
}

void TestParameterUnits::voltageRange()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, decimals);
    QFETCH(double, low);
    QFETCH(double, high);
    const DoubleRange range = InwardRange(minimum, maximum, decimals);
    // QCOMPARE on doubles is fuzzy, with a relative tolerance near 1e-12, yet still tight enough
    // to tell 48.0 from 48.0000019.
    QCOMPARE(range.minimum, low);
    QCOMPARE(range.maximum, high);
}

void TestParameterUnits::voltageDecimals()
{
    // The binary family keeps tenths of a volt, the others whole volts.
    QCOMPARE(VoltageDecimals(true), 1);
    QCOMPARE(VoltageDecimals(false), 0);
}

void TestParameterUnits::settingsRows_data()
{
    QTest::addColumn<double>("powerLimit");
    QTest::addColumn<double>("power");
    QTest::addColumn<bool>("powerUsable");
    QTest::addColumn<double>("tempLimit");
    QTest::addColumn<double>("temp");
    QTest::addColumn<bool>("tempUsable");
    QTest::addColumn<int>("tempLimitShown");
    QTest::addColumn<int>("tempShown");
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Temperatures are cut to whole numbers, not rounded: 85.9 shows 85 and 60.6 shows 60. The
    // value is then held between 0 and the shown limit, as the next rows check.
    QTest::newRow("worked limits") << 150.7 << 12.34 << true << 85.9 << 60.6 << true << 85 << 60;
    QTest::newRow("value above the limit")
        << 150.7 << 400.0 << true << 85.9 << 99.0 << true << 85 << 85;
    QTest::newRow("negative value") << 150.7 << -1.0 << true << 85.9 << -5.0 << true << 85 << 0;
    QTest::newRow("huge value") << 150.7 << 1e300 << true << 85.9 << 1e300 << true << 85 << 85;
    QTest::newRow("limits not reported") << 0.0 << 100.0 << false << 0.0 << 50.0 << false << 0 << 0;
    // Power steps by 0.1 and temperature by 1, so these limits round down to 0 and leave no range
    // to edit.
    QTest::newRow("limits below one step") << 0.04 << 0.0 << false << 0.9 << 0.0 << false << 0 << 0;
    QTest::newRow("limits not finite") << nan << 1.0 << false << inf << 1.0 << false << 0 << 0;
    // The two rows part here: the temperature limit is shown as an int and cannot hold 1e300,
    // while the power limit stays a double.
    QTest::newRow("limit beyond int") << 1e300 << 1.0 << true << 1e300 << 1.0 << false << 0 << 0;
    QTest::newRow("values not finite") << 150.7 << nan << false << 85.9 << inf << false << 85 << 0;
}

void TestParameterUnits::settingsRows()
{
    QFETCH(double, powerLimit);
    QFETCH(double, power);
    QFETCH(bool, powerUsable);
    QFETCH(double, tempLimit);
    QFETCH(double, temp);
    QFETCH(bool, tempUsable);
    QFETCH(int, tempLimitShown);
    QFETCH(int, tempShown);
    QCOMPARE(PowerRowUsable(powerLimit, power), powerUsable);
    QCOMPARE(TemperatureRowUsable(tempLimit, temp), tempUsable);
    // For an unusable row the shown columns are only fillers, such as the 85 and 0 of the last
    // row, and are not compared.
    if (tempUsable) {
        QCOMPARE(TemperatureLimitShown(tempLimit), tempLimitShown);
        QCOMPARE(TemperatureShown(temp, tempLimitShown), tempShown);
    }
}

void TestParameterUnits::powerRow_data()
{
    QTest::addColumn<double>("limit");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<double>("limitShown");
    QTest::addColumn<double>("shown");
    const double nan = std::nan("");
    // The maximum is the limit rounded down to a tenth, never up.
    QTest::newRow("worked limit") << 150.7 << 12.34 << true << 150.7 << 12.3;
    // The value goes to the nearest tenth, unlike the limit, and is then capped at the rounded
    // limit.
    QTest::newRow("nearest tenth") << 150.7 << 12.36 << true << 150.7 << 12.4;
    QTest::newRow("value above the limit") << 150.7 << 400.0 << true << 150.7 << 150.7;
    QTest::newRow("limit between tenths") << 150.75 << 150.75 << true << 150.7 << 150.7;
    QTest::newRow("value between the tenths of the limit")
        << 150.75 << 150.72 << true << 150.7 << 150.7;
    // 150.7f is about 150.699997, so rounding down strictly would give 150.6. The rounding must
    // recognise the float nearest to a tenth as that tenth.
    QTest::newRow("limit kept as a float")
        << double(150.7f) << double(150.7f) << true << 150.7 << 150.7;
    QTest::newRow("limit a float just below a tenth")
        << double(150.699f) << 150.69 << true << 150.6 << 150.6;
    // One float step lower, about 150.69998, is a real shortfall: a maximum of 150.7 would become
    // a float above this limit, so 150.6 is expected. Any tolerance must stay narrower than one
    // float step.
    QTest::newRow("limit one float below a tenth")
        << double(std::nextafter(150.7f, 0.0f)) << 150.7 << true << 150.6 << 150.6;
    QTest::newRow("one step") << double(0.1f) << 0.1 << true << 0.1 << 0.1;
    QTest::newRow("negative value") << 150.7 << -1.0 << true << 150.7 << 0.0;
    QTest::newRow("huge limit") << 1e300 << 1.0 << true << 1e300 << 1.0;
    // A range that would collapse to [0, 0] leaves the row alone.
    QTest::newRow("limit below one step") << 0.07 << 0.05 << false << 0.0 << 0.0;
    QTest::newRow("limit not reported") << 0.0 << 100.0 << false << 0.0 << 0.0;
    QTest::newRow("limit not a number") << nan << 1.0 << false << 0.0 << 0.0;
    QTest::newRow("value not a number") << 150.7 << nan << false << 0.0 << 0.0;
}

void TestParameterUnits::powerRow()
{
    QFETCH(double, limit);
    QFETCH(double, value);
    QFETCH(bool, usable);
    QFETCH(double, limitShown);
    QFETCH(double, shown);
    QCOMPARE(PowerRowUsable(limit, value), usable);
    if (!usable)
        return;
    const double maximum = PowerLimitShown(limit);
    QCOMPARE(maximum, limitShown);
    // What the box accepts reaches the device as a float: never above the
    // limit the device holds.
    QVERIFY(static_cast<float>(maximum) <= static_cast<float>(limit));
    QCOMPARE(PowerShown(value, maximum), shown);
    // Checked exactly, because the fuzzy comparison above would accept a value a hair over the
    // maximum.
    QVERIFY(PowerShown(value, maximum) <= maximum);
}

// No window is needed, so this main creates only a core application. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestParameterUnits)
#include "test_parameter_units.moc"
