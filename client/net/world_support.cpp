/*
 * Shared checks and decoding for the world message handlers. Two bounds limit how many entities
 * and levels one server's messages can create, and a level lookup makes a new level only within
 * its bound. A helper rebuilds a script value from message bytes, and another warns about partial
 * property lists. Refusals print one Warning line and return false or null so the caller stops.
 */
#include "client/net/world_support.h"

#include "core/resource/safe_file_name.h"
#include "vezudozu/serial/vez_serialize.h"

#include <cstdio>

namespace OrvikOnline {

bool roomForEntities(OrvikEngine &engine, size_t count, const char *message)
{
    // Counts the objects to be added, e.g. with 10 held, a limit of 10 and count 1, 11 <= 10 fails
    // and the message is refused.
    if (engine.entityCount() + count <= kMaxServerEntities)
        return true;
    std::fprintf(stderr, "Warning: %s message: the world holds %zu objects already (at most %zu); refused\n", message,
                 engine.entityCount(), kMaxServerEntities);
    return false;
}

Level *levelForMessage(OrvikEngine &engine, const std::string &name, const char *message)
{
    const HashedString key(name);
    if (Level *known = engine.findLevel(key))
        return known;
    // Only an unknown name counts against the limit; a known level is returned even when the limit
    // is reached.
    if (engine.levelCount() >= kMaxServerLevels) {
        std::fprintf(stderr, "Warning: %s message: level %s would be level %zu (at most %zu); refused\n", message,
                     printableName(name).c_str(), engine.levelCount() + 1, kMaxServerLevels);
        return nullptr;
    }
    return engine.getLevel(key, std::string(), false);
}

bool unserializeValue(OrvikEngine &engine, const uint8_t *bytes, uint32_t length, ScriptValue &out)
{
    out.reset();
    vez_Context *root = engine.scriptEngine();
    vez_Variable data = vez_MakeNull();
    vez_MakeStringBuf(root, &data, reinterpret_cast<const char *>(bytes), int(length));
    ScriptValue heldData = ScriptValue::adopt(root, data);
    // The result is popped from the script stack whatever made reports, then kept only when made
    // is nonzero.
    const int made = vez_UnserializeExt(root, &heldData.get(), 0);
    vez_Variable value = vez_MakeNull();
    vez_PopVariable(root, &value);
    out = ScriptValue::adopt(root, value);
    if (made)
        return true;
    out.reset();
    return false;
}

void warnPropertyList(const char *message, int32_t objectId, PropertyListResult result, int32_t stoppedAt)
{
    // Only the two incomplete outcomes print; stoppedAt names the property where reading ended.
    switch (result) {
    case PropertyListResult::COMPLETE:
        return;
    case PropertyListResult::UNKNOWN_ID:
        std::fprintf(stderr,
                     "Warning: %s message for object %d: property %d is not one this object has; the rest of the "
                     "list is dropped\n",
                     message, objectId, stoppedAt);
        return;
    case PropertyListResult::TRUNCATED:
        std::fprintf(stderr, "Warning: %s message for object %d: the value of property %d is cut short; dropped\n",
                     message, objectId, stoppedAt);
        return;
    }
}

}  // namespace OrvikOnline
