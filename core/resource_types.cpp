#include "core/resource_types.h"

#include "core/sound.h"

namespace OrvikOnline {

void registerCoreResourceTypes(ResourceManager &manager)
{
    registerSoundType(manager);
}

} // namespace OrvikOnline
