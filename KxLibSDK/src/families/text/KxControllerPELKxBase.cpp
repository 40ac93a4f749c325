/*
 * Binds the shared text protocol to its own traits and leaves address changes to the base's
 * broadcast.
 */
#include "families/text/KxControllerPELKxBase.h"

namespace kxlib {

namespace {

const CKxTextFamilyBase::FamilyTraits& PelkxTraits()
{
    static const CKxTextFamilyBase::FamilyTraits traits = {true, true, family::DLT_FULL};
    return traits;
}

} // namespace

CKxControllerPELKxBase::CKxControllerPELKxBase(CKxLibAPI* api, IConnection* connection)
    : CKxTextFamilyBase(api, connection, PelkxTraits())
{}

CKxControllerPELKxBase::~CKxControllerPELKxBase() = default;

bool CKxControllerPELKxBase::ComChangeConnectionParams(QElapsedTimer* start, double maxWait)
{
    // The true covers only a list of fewer than four parameters; an unanswered broadcast still
    // returns false.
    return ChangeAddressOverUdp(start, maxWait, true);
}

} // namespace kxlib
