/*
 * Registers the image, gani and sound kinds with the manager, in that order.
 */
#include "core/resource/resource_types.h"

#include "core/ani/ani.h"
#include "core/render/image.h"
#include "core/audio/sound.h"

namespace OrvikOnline {

void registerCoreResourceTypes(ResourceManager &manager)
{
    registerImageType(manager);
    registerAniType(manager);
    registerSoundType(manager);
}

} // namespace OrvikOnline
