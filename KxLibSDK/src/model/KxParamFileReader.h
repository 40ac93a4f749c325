#ifndef KXLIB_KXPARAMFILEREADER_H
#define KXLIB_KXPARAMFILEREADER_H

#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>

#include <vector>

#include "api/IKxController.h"

namespace kxlib {

// Reads a parameter file into a controller through its public interfaces, so
// every value is range-checked like a value a host sets.
//
// The whole document is parsed into pending values first; the controller is
// reset to defaults and given those values only when the document was read
// without an error. A wrong, malformed or truncated file leaves the
// controller exactly as it was.
class CParamsXMLReader
{
public:
    explicit CParamsXMLReader(IKxController* controller);

    // True when the document was read without an XML error and applied.
    bool Read(QIODevice& device);
    // The reader's error text after a failed Read.
    QString ErrorString() const { return m_reader.errorString(); }

private:
    struct TriggerEntry
    {
        bool present = false;
        _TriggerMode mode = TM_DISABLED;
        double delayTime = 0.0;
        double onTime = 0.0;
        double offTime = 0.0;
        double delayOutTime = 0.0;
        double onOutTime = 0.0;
    };
    struct CurrentEntry
    {
        bool present = false;
        double current = 0.0;
        int triggerIndex = 0;
    };
    struct VoltageEntry
    {
        bool present = false;
        double voltage = 0.0;
        bool autosense = false;
    };
    // What the file sets. Every target is overwritten as a whole by a later
    // element for it, so keeping the last one per target gives the same
    // result as applying each element as it comes.
    struct Pending
    {
        bool hasRunMode = false;
        _RunMode runMode = RM_OFF;
        bool hasEdge = false;
        _TrgEdge edge = TE_POSITIVE;
        std::vector<TriggerEntry> triggers;
        std::vector<CurrentEntry> currents;
        std::vector<VoltageEntry> voltages;
        bool hasSettings = false;
        double maxInputPower = 0.0;
        double maxTemp = 0.0;
    };

    void ReadParams();
    void ReadTiming();
    void ReadTriggerInput();
    void ReadPhysOutput();
    void ReadCurrentOutput();
    void ReadVoltageOutput();
    void ReadCtrlSettings();
    QString ReadText();
    double ReadNumber();
    void Apply();

    QXmlStreamReader m_reader;
    IKxController* m_controller;
    Pending m_pending;
};

} // namespace kxlib

#endif
