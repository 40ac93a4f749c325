/*
 * Supplies what the binary-family base class leaves to the concrete model: capped item counts, the
 * trigger-active switch and the name of the description page.
 */
#include "families/binary/KxControllerDRAVx.h"

#include <algorithm>

namespace kxlib {

CKxControllerDRAVx::CKxControllerDRAVx(CKxLibAPI* api, IConnection* connection,
                                       unsigned int supplyCount, unsigned int channelCount,
                                       unsigned int triggerCount)
    : CKxControllerDRAVxBase(api, connection)
{
    // The device memory has room for four of each.
    m_supplyCount = std::min(supplyCount, CDRAVxImage::kMaxItems);
    m_channelCount = std::min(channelCount, CDRAVxImage::kMaxItems);
    m_triggerCount = std::min(triggerCount, CDRAVxImage::kMaxItems);
}

void CKxControllerDRAVx::SetVersion(const std::string& firmware, const std::string& hardware)
{
    CKxControllerDRAVxBase::SetVersion(firmware, hardware);
    m_triggerActiveAvailable = true;
}

std::string CKxControllerDRAVx::GetDescriptionFileName() const
{
    const std::string& model = GetControllerModel();
    // DRAV1 alone maps to another page name, DRAV1V2.htm; other models use their own, so DRAV2
    // gives DRAV2.htm.
    return "tolvane/" + (model == "DRAV1" ? std::string("DRAV1V2") : model) + ".htm";
}

} // namespace kxlib

#include "moc_KxControllerDRAVx.cpp"
