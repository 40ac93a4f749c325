#ifndef KXLIB_IVIRTUAL_H
#define KXLIB_IVIRTUAL_H

namespace kxlib {

// Root of the library's public interfaces and of the connection classes:
// whatever is handed out through one of them can be destroyed through it.
class IVirtual
{
public:
    virtual ~IVirtual() {}
};

} // namespace kxlib

#endif
