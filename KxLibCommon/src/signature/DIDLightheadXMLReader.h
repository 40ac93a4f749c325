#ifndef KXLIB_DIDLIGHTHEADXMLREADER_H
#define KXLIB_DIDLIGHTHEADXMLREADER_H

#include <QIODevice>
#include <QXmlStreamReader>

#include "signature/DIDLightheadFormat.h"

namespace kxlib {

// Reads a lighthead signature file (root element kxlib_did, version 1.0)
// into a record. The caller opens and closes the device.
class CDIDLightheadXMLReader : public QXmlStreamReader
{
public:
    // Files larger than this are refused: a complete signature with the
    // largest number of circuits takes well under 100 KiB.
    static const qint64 MAX_FILE_SIZE = 1024 * 1024;

    explicit CDIDLightheadXMLReader(CDIDLightheadFormat* format);

    bool Read(QIODevice& device);

    // Circuits of the last Read that were dropped for their index (negative,
    // or beyond what a lighthead's EEPROM can hold).
    int DroppedCircuits() const { return m_droppedCircuits; }

private:
    void ReadDid();
    void ReadCircuit();
    void ReadUnknownElement();

    CDIDLightheadFormat* m_format;
    int m_droppedCircuits = 0;
};

} // namespace kxlib

#endif
