// Registers the resource kinds of the core layer with a resource manager.
#pragma once

namespace OrvikOnline {

class ResourceManager;

// Images and sounds (and, once they are added to the core, ganis).
void registerCoreResourceTypes(ResourceManager &manager);

} // namespace OrvikOnline
