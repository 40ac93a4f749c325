#ifndef KXLIB_LIBRARYENTRY_H
#define KXLIB_LIBRARYENTRY_H

#include "api/IKxLibAPI.h"

namespace kxlib {

class CKxLibAPI;

// The library's one API object; NULL before InitKxLibAPI and after ExitKxLibAPI.
extern CKxLibAPI* s_api;

// Creates the API object and starts its worker. A call while an API object
// exists does nothing.
void InitKxLibAPI();
// The API object's interface, or NULL when there is none.
IKxLibAPI* GetKxLibAPI();
// Stops the worker (up to 3 s, then terminates it and waits up to 2 s more)
// and destroys the API object. Does nothing when there is none.
void ExitKxLibAPI();

} // namespace kxlib

#endif
