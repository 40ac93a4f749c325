#ifndef KXLIB_DISCOVERYMODELS_H
#define KXLIB_DISCOVERYMODELS_H

#include <QString>
#include <QStringList>

namespace kxlib {

// Which models a search asks for, and the sets of phases that follow.
class CDiscoveryModels
{
public:
    // models: comma-separated list; white space anywhere is ignored and "*"
    // stands for every supported model. Names compare case-sensitively.
    CDiscoveryModels(const QString& models, const QString& supported);

    bool IsRequested(const QString& model) const;
    bool SerialTextSet() const;  // KX1, KX6, PELKX, PELK4
    bool Dravx() const;          // DRAVX
    bool NetworkTextSet() const; // PELKX, PELK4, DRAVX
    bool BinarySet() const;      // DRAV1, DRAV2, DRAV4, ZAFT-QEM
    bool TextPhase() const { return SerialTextSet() || Dravx() || NetworkTextSet(); }

private:
    QStringList m_parts;
};

} // namespace kxlib

#endif
