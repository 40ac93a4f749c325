#include "api/KxLibAPI.h"
#include "discovery/KxDiscovery.h"

namespace kxlib {

// A search is not bounded by the request's budget: its length is fixed by
// the rounds of its phases.
bool CKxLibAPI::PreInternalFind(int connectionType, const QString& models, QElapsedTimer* start,
                                double maxWait, unsigned int minIp, unsigned int maxIp)
{
    Q_UNUSED(start);
    Q_UNUSED(maxWait);
    CKxDiscovery discovery(this);
    return discovery.PreInternalFind(connectionType, models, minIp, maxIp);
}

} // namespace kxlib
