#ifndef KXLIB_TEXTDISCOVERYANSWER_H
#define KXLIB_TEXTDISCOVERYANSWER_H

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kxlib {

// What a text-family controller tells about itself, either in one UDP
// discovery answer or line by line on a serial port ("VV", "VI", "VN", "VA",
// "VT", "VL" records).
struct TextControllerDetails
{
    // Counts and limits come from the network or a serial line; values outside
    // these bounds make the candidate unusable instead of resizing the model.
    static const int kMaxCount = 64;
    static constexpr double kMaxCurrent = 1000.0;  // A
    static constexpr double kMaxVoltage = 10000.0; // V

    QString vendor;
    QString model;
    QString hardwareVersion;
    QString firmwareVersion;
    QString macText;
    quint64 macValue = 0;
    bool dhcp = false;
    quint32 ipAddress = 0;
    quint32 ipMask = 0;
    QString userDefinedName;
    QString idCheckMode;
    QString modelType;
    int channels = 0;
    int supplies = 0;
    int triggers = 0;
    double continuousMaxCurrent = 0.0;
    double pulseMaxCurrent = 0.0;
    double minVoltage = 0.0;
    double maxVoltage = 0.0;
    bool hasCounts = false;
    bool hasLimits = false;
    // Set when a "VT" or "VL" record held a value that cannot be right.
    bool malformed = false;

    // Takes one record already split at '#'. Returns the tag it used ("VV",
    // "VI", ...) or an empty text when the record gives nothing.
    QString ApplyRecord(const QStringList& fields);
};

// Parses one datagram answering the text discovery request: parts separated
// by carriage returns, at least four of them, the first holding "VV#Tolvane".
// Returns false for anything else.
bool ParseTextDiscoveryDatagram(const QByteArray& datagram, TextControllerDetails& details);

} // namespace kxlib

#endif
