#include "api/KxLibAPI.h"

namespace kxlib {

// Hand-over from a search request to the discovery engine. Until discovery
// is built in, a search finds nothing and reports that it ran.
bool CKxLibAPI::PreInternalFind(int connectionType, const QString& models, QElapsedTimer* start,
                                double maxWait, unsigned int minIp, unsigned int maxIp)
{
    Q_UNUSED(connectionType);
    Q_UNUSED(models);
    Q_UNUSED(start);
    Q_UNUSED(maxWait);
    Q_UNUSED(minIp);
    Q_UNUSED(maxIp);
    return true;
}

} // namespace kxlib
