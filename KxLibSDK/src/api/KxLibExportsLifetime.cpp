// Exported lifetime functions: create, hand out and destroy the API object.

#include "api/CallbackEventHandler.h"
#include "api/LibraryEntry.h"
#include "kxlib.h"

using namespace kxlib;

extern "C" {

KXLIB_EXPORT void kxlib_InitKxLibAPI(void)
{
    InitKxLibAPI();
}

KXLIB_EXPORT void kxlib_ExitKxLibAPI(void)
{
    ExitKxLibAPI();
    // The registration belonged to the API object just destroyed and its
    // worker no longer raises events; without this a later API object could
    // never take a callback again.
    if (GetKxLibAPI() == nullptr)
        s_callbackHandler.Reset();
}

KXLIB_EXPORT void* kxlib_GetKxLibAPI(void)
{
    return GetKxLibAPI();
}

} // extern "C"
