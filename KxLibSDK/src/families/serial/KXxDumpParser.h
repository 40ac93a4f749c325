#ifndef KXLIB_KXXDUMPPARSER_H
#define KXLIB_KXXDUMPPARSER_H

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace kxlib {

// The raw device state of a serial-family controller, in device units.
struct KXxRawData
{
    int runMode = 1;     // a _RunMode value
    int triggerEdge = 1; // a _TrgEdge value
    uint32_t delayUs = 0;
    uint32_t onUs = 0;
    uint32_t offUs = 0;
    uint8_t supplyStep = 0; // volts + 50
    uint8_t rangeBits = 0;  // bit i: output i in the high current range
    std::vector<uint8_t> channelSteps;
    double inputVoltageRaw = 0.0;
    double supplyMeasureRaw = 0.0;
    std::string versionText;
    uint8_t faultCode = 0;
    double temperature = 0.0;
};

// Reads the lines of a "GA" dump into a raw image. Pure: no I/O.
class CKXxDumpParser
{
public:
    enum LineKind
    {
        LINE_IGNORED,
        LINE_VALUE,
        LINE_END_OF_DUMP // a "Y#KX1" or "Y#KX6" line
    };

    static LineKind ApplyLine(const QString& line, KXxRawData& image);

    // The device mode code of a running mode, and back.
    static unsigned int ModeCode(int runMode);
    static int RunModeFromCode(unsigned int code);
};

} // namespace kxlib

#endif
