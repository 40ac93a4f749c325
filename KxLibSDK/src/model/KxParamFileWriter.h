#ifndef KXLIB_KXPARAMFILEWRITER_H
#define KXLIB_KXPARAMFILEWRITER_H

#include <QIODevice>
#include <QXmlStreamWriter>

#include "api/IKxController.h"

namespace kxlib {

// Writes a controller's settable parameters as a parameter file, reading
// them only through the controller's public interfaces.
class CParamsXMLWriter
{
public:
    explicit CParamsXMLWriter(const IKxController* controller);

    // Writes the whole document to `device`. False when the device reported
    // a write error (a full disk, a closed device).
    bool Write(QIODevice& device);

private:
    void WriteTiming();
    void WritePhysOutput();
    void WriteCtrlSettings();
    void WriteNumber(const char* name, double value);
    void WriteInteger(const char* name, int value);

    QXmlStreamWriter m_writer;
    const IKxController* m_controller;
};

} // namespace kxlib

#endif
