// Registers the resource kinds of the core layer with a resource manager.
#pragma once

namespace OrvikOnline {

class ResourceManager;

// Images, gani animations and sounds.
void registerCoreResourceTypes(ResourceManager &manager);

} // namespace OrvikOnline
