// Registers the resource kinds of the core layer with a resource manager.
#pragma once

namespace OrvikOnline {

class ResourceManager;

// Sounds (and, as they are added to the core, images and ganis).
void registerCoreResourceTypes(ResourceManager &manager);

} // namespace OrvikOnline
