#ifndef KXLIB_KXCONTROLLERDRAVX_H
#define KXLIB_KXCONTROLLERDRAVX_H

#include "families/binary/KxControllerDRAVxBase.h"

namespace kxlib {

// The one model class of the binary family (DRAV1, DRAV2, DRAV4, ZAFT-QEM):
// the image counts come from the discovery record, and every controller of
// the class offers the trigger-active states once its versions are known.
class CKxControllerDRAVx : public CKxControllerDRAVxBase
{
    Q_OBJECT
public:
    CKxControllerDRAVx(CKxLibAPI* api, IConnection* connection, unsigned int supplyCount,
                       unsigned int channelCount, unsigned int triggerCount);

    void SetVersion(const std::string& firmware, const std::string& hardware) override;
    std::string GetDescriptionFileName() const override;
};

} // namespace kxlib

#endif
