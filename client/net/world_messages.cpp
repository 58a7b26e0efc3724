/*
 * Turns the server's world messages into engine objects. Each public handler wraps the reader in
 * MessageFields and reads every field before it checks anything. Only when complete() confirms the
 * fields were whole does it check the id, the entity and level limits and the level. Then it
 * releases the id's current holder and hands the new object to the client. Every refusal happens
 * before releaseId, so a refused message leaves the old holder of the id in place. Player, NPC and
 * weapon objects read the rest of the buffer as a property list. A partial list is reported, but
 * the object is still added.
 */
#include "client/net/world_messages.h"

#include "client/app/orvik_client.h"
#include "client/net/message_fields.h"
#include "client/net/world_support.h"
#include "core/resource/safe_file_name.h"
#include "engine/classes/npc_class_registry.h"
#include "engine/explosion/kelvo_explosion.h"
#include "engine/explosion/kelvo_sprite_explosion.h"
#include "engine/level/level.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace OrvikOnline {

namespace {

// The kind byte handleAddObjectMessage switches on; any other value makes nothing.
enum AddObjectKind : uint8_t {
    ADD_OBJECT_PLAYER = 1,
    ADD_OBJECT_NPC = 2,
};
// The weapon message's kind that carries a weapon object.
constexpr uint8_t kWeaponObjectKind = 2;

// The animation every player made by addPlayer starts with.
const HashedString kIdleGani("idle.gani");

// Returns void so that callers can write return warnCut(...) and refuse in one statement.
void warnCut(const char *message)
{
    std::fprintf(stderr, "Warning: %s message: cut short (a field runs past its end); ignored\n", message);
}

// Whether a message may make an object with network id `id`. Not for an
// id no object can be found by (0), nor for the local player's, which no
// message replaces (a warning line says so).
bool idMayBeTaken(OrvikClient &client, int32_t id, const char *message)
{
    // Ids read as 24-bit unsigned fields lie in 0 to 16777215, so from messages only 0 takes this
    // branch.
    if (id <= 0) {
        std::fprintf(stderr, "Warning: %s message: object id 0 cannot be found again; ignored\n", message);
        return false;
    }
    // Checked only while a local player exists; without one, every positive id may be taken.
    if (client.localPlayer && client.findEntityByNetworkId(id) == client.localPlayer) {
        std::fprintf(stderr, "Warning: %s message: object %d is the local player, which it may not replace; ignored\n",
                     message, id);
        return false;
    }
    return true;
}

// The object holding `id` (which idMayBeTaken allowed) leaves the world:
// one object per id, none left registered out of reach.
void releaseId(OrvikClient &client, int32_t id)
{
    // Finding no holder is the common case and does nothing.
    if (AbstractLevelEntity *holder = client.findEntityByNetworkId(id))
        client.removeEntity(holder);
}

// A serialized value's bytes, still in the message.
struct SerializedBytes {
    // Points into the message buffer, so it is only usable while the handler still holds the
    // reader.
    const uint8_t *bytes;
    uint32_t length;
};

// Rebuilds the values in order; false (with a warning) when one does not
// make a value.
bool unserializeAll(OrvikClient &client, const std::vector<SerializedBytes> &serialized,
                    std::vector<ScriptValue> &values, const char *message)
{
    // Stops at the first value that fails, and the caller then drops the whole message. The
    // warning's argument number is one-based: if the third argument fails after two were made,
    // values.size() is 2 and it prints 3.
    for (const SerializedBytes &item : serialized) {
        ScriptValue value;
        if (!unserializeValue(client, item.bytes, item.length, value)) {
            std::fprintf(stderr, "Warning: %s message: argument %zu is not a serialized value; ignored\n", message,
                         values.size() + 1);
            return false;
        }
        values.push_back(std::move(value));
    }
    return true;
}

// One variable per value, in the same order, for setConstructorArgs.
std::vector<vez_Variable> variablesOf(const std::vector<ScriptValue> &values)
{
    std::vector<vez_Variable> variables;
    variables.reserve(values.size());
    for (const ScriptValue &value : values)
        variables.push_back(value.get());
    return variables;
}

// After the kind byte: a 24-bit id, a level name with an 8-bit length, and signed 24-bit x and y.
// The property list runs to the end of the buffer.
void addPlayer(OrvikClient &client, MessageFields &in)
{
    const int32_t id = int32_t(in.u24());
    const std::string levelName = in.str8();
    const int32_t x = in.s24();
    const int32_t y = in.s24();
    if (!in.complete())
        return warnCut("ADD_OBJECT");
    if (!idMayBeTaken(client, id, "ADD_OBJECT") || !roomForEntities(client, 1, "ADD_OBJECT"))
        return;
    Level *level = levelForMessage(client, levelName, "ADD_OBJECT");
    if (!level)
        return;
    // Reached only after every check that could refuse the message has passed.
    releaseId(client, id);

    auto player = std::make_unique<Player>(level, x, y);
    player->setNetworkId(id);
    player->getAniInstance()->setAni(kIdleGani);
    int32_t stoppedAt = 0;
    // stoppedAt names the property where a short or unknown entry ended the read; the player is
    // still added with what came before it.
    const PropertyListResult read = readPropertyList(*player, in.buffer(), &stoppedAt);
    warnPropertyList("ADD_OBJECT", id, read, stoppedAt);
    client.addEntity(std::move(player), true);
}

// Like a player's layout, then 16-bit width and height, a class name with an 8-bit length, and up
// to 255 arguments, each a 16-bit length followed by that many bytes.
void addNpc(OrvikClient &client, MessageFields &in)
{
    const int32_t id = int32_t(in.u24());
    const std::string levelName = in.str8();
    const int32_t x = in.s24();
    const int32_t y = in.s24();
    const int32_t width = int32_t(in.u16());
    const int32_t height = int32_t(in.u16());
    const std::string className = in.str8();
    const uint32_t argumentCount = in.u8();
    std::vector<SerializedBytes> arguments;
    // Ends once the reader has run past its end, so a large count in a short message is cut off.
    // If the buffer ends right after three arguments of a claimed 200, a fourth, failed entry is
    // pushed and the loop stops.
    for (uint32_t i = 0; i < argumentCount && in.complete(); ++i) {
        const uint32_t length = in.u16();
        arguments.push_back({in.bytes(length), length});
    }
    if (!in.complete())
        return warnCut("ADD_OBJECT");
    if (!idMayBeTaken(client, id, "ADD_OBJECT") || !roomForEntities(client, 1, "ADD_OBJECT"))
        return;
    Level *level = levelForMessage(client, levelName, "ADD_OBJECT");
    if (!level)
        return;
    // Arguments are rebuilt before releaseId, so an argument that does not unserialize leaves the
    // old holder of the id.
    std::vector<ScriptValue> values;
    if (!unserializeAll(client, arguments, values, "ADD_OBJECT"))
        return;
    releaseId(client, id);
    // Objects may come before their level; they wait in it until it does.
    if (level->loadState() != LEVEL_ACTIVE)
        std::printf("FAIL LEVEL: %s\n", printableName(levelName).c_str());

    // Online a class the server has not sent is none: the NPC is made
    // without one.
    NpcClass *npcClass = client.getNpcClass(HashedString(className));
    // npcClass is null when no class of that name is registered.
    auto npc = std::make_unique<ScriptableLevelObject>(level, x, y, width, height, npcClass);
    npc->setNetworkId(id);
    // Constructor arguments are set only when the message carried some.
    if (!values.empty())
        npc->setConstructorArgs(variablesOf(values));
    int32_t stoppedAt = 0;
    const PropertyListResult read = readPropertyList(*npc, in.buffer(), &stoppedAt);
    warnPropertyList("ADD_OBJECT", id, read, stoppedAt);
    npc->getImage();  // loaded, or asked for, now
    client.addEntity(std::move(npc), true);
}

}  // namespace

// Layout: a name with an 8-bit length and a flag byte. Four 16-bit shape values follow only when
// the flag is nonzero, then a 24-bit length and that many bytes of code.
void handleNpcClassMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const std::string name = in.str8();
    const bool hasShape = in.u8() != 0;
    int32_t shape[4] = {};
    if (hasShape)
        for (int32_t &value : shape)
            value = int32_t(in.u16());
    const uint32_t length = in.u24();
    const uint8_t *code = in.bytes(length);
    if (!in.complete())
        return warnCut("NPC_CLASS");
    // A class that replaces the one of its name leaves the count as it is.
    const HashedString className(name);
    const NpcClassRegistry &registry = client.npcClassRegistry();
    // A name already held passes even at the limit, because registering it replaces rather than
    // adds. At the limit, new code for an existing class is accepted and a new name is refused.
    if (registry.size() >= kMaxServerClasses && !registry.findNamed(className.hash())) {
        std::fprintf(stderr, "Warning: NPC_CLASS message: %zu classes are held already (at most %zu); %s refused\n",
                     registry.size(), kMaxServerClasses, printableName(name).c_str());
        return;
    }

    auto npcClass = std::make_unique<NpcClass>(className);
    if (hasShape)
        npcClass->setImageShape(shape[0], shape[1], shape[2], shape[3]);
    // Verified and run as untrusted code (NpcClass::runByteCode).
    if (length > 0 && !npcClass->runByteCode(ClassSide::Client, client, reinterpret_cast<const char *>(code), length))
        std::fprintf(stderr,
                     "Warning: NPC_CLASS message: the code of class %s does not load or makes no class of that name; "
                     "its objects have no client side\n",
                     printableName(name).c_str());
    // Registered even when its code is empty or fails, so NPCs naming the class still find one.
    client.registerNpcClass(std::move(npcClass));
}

void handleAddObjectMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    // The first byte picks the kind; the helper reads the rest from the same fields object.
    switch (in.u8()) {
    case ADD_OBJECT_PLAYER:
        addPlayer(client, in);
        break;
    case ADD_OBJECT_NPC:
        addNpc(client, in);
        break;
    default:
        break;  // no other kind is made
    }
}

// After two skipped bytes come the weapon name and a kind byte. Only kind 2 goes on with the id,
// the skipped level name, position, size, class name and parameter count.
void handleWeaponMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    in.skip(2);  // not used by the client
    const std::string weaponName = in.str8();
    const uint8_t kind = in.u8();
    std::printf("WEAPON NAME: %s\n", printableName(weaponName).c_str());
    if (kind != kWeaponObjectKind)
        return;
    const int32_t id = int32_t(in.u24());
    std::printf("WEPAON NETWORK ID: %u\n", unsigned(id));
    in.skip(in.u8());  // where an NPC's object message has its level name
    const int32_t x = in.s24();
    const int32_t y = in.s24();
    const int32_t width = int32_t(in.u16());
    const int32_t height = int32_t(in.u16());
    const std::string className = in.str8();
    std::printf("CLASS NAME: %s\n", printableName(className).c_str());
    const uint32_t parameterCount = in.u8();
    std::printf("PARAM COUNT: %u\n", parameterCount);
    if (!in.complete())
        return warnCut("WEAPON");
    // Checked before the id checks: a weapon needs an owner.
    Player *owner = client.localPlayer;
    if (!owner) {
        std::fprintf(stderr, "Warning: WEAPON message: there is no local player to hold weapon %d; ignored\n", id);
        return;
    }
    if (!idMayBeTaken(client, id, "WEAPON") || !roomForEntities(client, 1, "WEAPON"))
        return;
    releaseId(client, id);

    NpcClass *npcClass = client.getNpcClass(HashedString(className));
    // Made without a level and flagged to live outside levels; its owner holds it.
    auto weapon = std::make_unique<ScriptableLevelObject>(nullptr, x, y, width, height, npcClass);
    weapon->setFlags(ENTITY_OUTSIDE_LEVELS);
    weapon->setNetworkId(id);
    weapon->setWeaponName(weaponName);
    weapon->setOwner(owner);
    int32_t stoppedAt = 0;
    const PropertyListResult read = readPropertyList(*weapon, in.buffer(), &stoppedAt);
    warnPropertyList("WEAPON", id, read, stoppedAt);
    // Kept because addEntity takes the unique_ptr; used only after addEntity reports success.
    ScriptableLevelObject *held = weapon.get();
    // A failed registration has deleted the weapon (and taken it off its
    // owner).
    if (!client.addEntity(std::move(weapon), true))
        return;
    // A negative index leaves the weapon registered in the world but not selected.
    const int32_t index = owner->addWeapon(held);
    if (index >= 0)
        owner->setSelectedWeapon(index);
}

void handleRemoveObjectMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const int32_t id = int32_t(in.u24());
    if (!in.complete())
        return warnCut("REMOVE_OBJECT");
    // An unknown id is silently ignored.
    AbstractLevelEntity *entity = client.findEntityByNetworkId(id);
    if (!entity)
        return;
    if (entity == client.localPlayer) {
        // Everything of the game refers to it while the game lasts; the
        // server ends the game with its disconnect message instead.
        std::fprintf(stderr, "Warning: REMOVE_OBJECT message: object %d is the local player; ignored\n", id);
        return;
    }
    client.removeEntity(entity);
}

// Layout: level name, power byte, x, y and piece count. The sprite explosion below puts power
// after the position and has no pieces.
void handleExplosionMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const std::string levelName = in.str8();
    const uint8_t power = in.u8();
    const int32_t x = in.s24();
    const int32_t y = in.s24();
    const uint8_t pieces = in.u8();
    if (!in.complete())
        return warnCut("EXPLOSION");
    if (!roomForEntities(client, 1, "EXPLOSION"))
        return;
    if (Level *level = levelForMessage(client, levelName, "EXPLOSION"))
        client.addEntity(makeKelvoExplosion(level, x, y, power, pieces), true);
}

void handleSpriteExplosionMessage(OrvikClient &client, ByteBuffer &reader)
{
    MessageFields in(reader);
    const std::string levelName = in.str8();
    const int32_t x = in.s24();
    const int32_t y = in.s24();
    const uint8_t power = in.u8();
    if (!in.complete())
        return warnCut("SPRITE_EXPLOSION");
    if (!roomForEntities(client, 1, "SPRITE_EXPLOSION"))
        return;
    if (Level *level = levelForMessage(client, levelName, "SPRITE_EXPLOSION"))
        client.addEntity(std::make_unique<KelvoSpriteExplosion>(level, x, y, power), true);
}

}  // namespace OrvikOnline
