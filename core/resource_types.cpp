/*
 * Registers the image, gani and sound kinds with the manager, in that order.
 */
#include "core/resource_types.h"

#include "core/ani.h"
#include "core/image.h"
#include "core/sound.h"

namespace OrvikOnline {

void registerCoreResourceTypes(ResourceManager &manager)
{
    registerImageType(manager);
    registerAniType(manager);
    registerSoundType(manager);
}

} // namespace OrvikOnline
