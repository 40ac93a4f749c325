#ifndef KXLIB_DIDLIGHTHEADXMLWRITER_H
#define KXLIB_DIDLIGHTHEADXMLWRITER_H

#include <QIODevice>
#include <QXmlStreamWriter>

#include "signature/DIDLightheadFormat.h"

namespace kxlib {

// Writes a record as a lighthead signature file. The caller opens and
// closes the device.
class CDIDLightheadXMLWriter : public QXmlStreamWriter
{
public:
    explicit CDIDLightheadXMLWriter(const CDIDLightheadFormat* format);

    // False when the device refused the data.
    bool Write(QIODevice& device);

private:
    void WriteDid();
    void WriteCircuits();

    const CDIDLightheadFormat* m_format;
};

} // namespace kxlib

#endif
