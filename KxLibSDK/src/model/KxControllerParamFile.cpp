// Saving and loading a controller's parameters as a parameter file.
#include "model/KxControllerBase.h"

#include <QFile>
#include <QSaveFile>

#include "model/KxParamFileReader.h"
#include "model/KxParamFileWriter.h"

namespace kxlib {

bool CKxControllerBase::SaveParamsToFile(const std::string& fileName) const
{
    // Written beside the target and moved over it only when complete, so a
    // failed write never leaves a truncated file in place of a good one.
    // The explicit flush() matters: commit() would still replace the old
    // file when the write of its last buffered bytes failed (a full disk).
    QSaveFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    CParamsXMLWriter writer(this);
    if (!writer.Write(file) || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool CKxControllerBase::LoadParamsFromFile(const std::string& fileName)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    CParamsXMLReader reader(this);
    return reader.Read(file);
}

} // namespace kxlib
