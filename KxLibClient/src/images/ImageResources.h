#ifndef KXCLIENT_IMAGERESOURCES_H
#define KXCLIENT_IMAGERESOURCES_H

namespace kxlib {

// Makes the ":/images/..." pictures available. They are compiled into the
// program's static library, whose resource object the linker would drop
// unless something refers to it; every window that shows icons calls this
// (any number of times) before it builds its form.
void InitImageResources();

} // namespace kxlib

#endif
