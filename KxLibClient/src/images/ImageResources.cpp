#include "images/ImageResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitImagesQrc()
{
    Q_INIT_RESOURCE(images);
}

namespace kxlib {

void InitImageResources()
{
    InitImagesQrc();
}

} // namespace kxlib
