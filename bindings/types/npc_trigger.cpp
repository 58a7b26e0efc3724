// The Npc natives that reach the other side of an NPC's class (trigger,
// triggerPlayer) and hand out per-player tables (playerVars).
#include "bindings/messages/script_messages.h"
#include "bindings/types/member_values.h"
#include "bindings/types/npc_method_prologue.h"
#include "bindings/types/npc_script_methods.h"
#include "bindings/types/script_args.h"
#include "engine/core/orvik_engine.h"
#include "engine/player/player.h"
#include "engine/tables/user_table.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace OrvikOnline {

namespace {

OrvikEngine &engine()
{
    return *OrvikEngine::current();
}

// The side a call from this context goes to: the other one.
ClassSide otherSide(vez_Context *C)
{
    return C->scriptSide ? ClassSide::Server : ClassSide::Client;
}

// The value in the running serialization's form (else the value-table
// form); none when it gives no serialized string.
std::optional<std::string> serializeValue(vez_Context *C, const vez_Variable &value)
{
    const int before = vez_AbsTop(C);
    vez_SerializeExt(C, &value, 0);
    if (vez_AbsTop(C) == before)
        return std::nullopt;
    vez_Variable result = vez_MakeNull();
    vez_PopVariable(C, &result);
    std::optional<std::string> bytes;
    if (result.type == VT_STRING)
        bytes.emplace(vez_StringBytes(result.u.s), result.u.s->length);
    vez_ReleaseValue(C, &result);
    return bytes;
}

// The trigger message through the local player's send operation; nothing
// without a local player.
void sendTrigger(vez_Context *C, ScriptableLevelObject &npc, const std::string &name,
                 const std::vector<vez_Variable> &values)
{
    auto *local = dynamic_cast<Player *>(engine().getLocalPlayer());
    if (!local)
        return;
    std::vector<std::optional<std::string>> serialized;
    serialized.reserve(values.size());
    for (const vez_Variable &value : values)
        serialized.push_back(serializeValue(C, value));
    const TriggerTarget target{npc.isOwnedByPlayer(),
                               npc.isOwnedByPlayer() ? int64_t(npc.weaponIndex()) : int64_t(npc.getNetworkId())};
    std::unique_ptr<ByteBuffer> message;
    const ScriptMessageResult result = buildTriggerMessage(target, name, serialized, message);
    if (result != ScriptMessageResult::Built) {
        std::printf("TRIGGER NOT SENT: %s\n", describeScriptMessageResult(result));
        return;
    }
    local->sendPacket(*message, false);
}

} // namespace

int npcTrigger(vez_Context *C)
{
    const char *loadedName = nullptr;
    ScriptableLevelObject *npc = beginNpcMethod(C, "@vs", &loadedName);
    if (!npc)
        return 0;
    const std::string name = textArgument(C, 1, loadedName);
    std::vector<vez_Variable> values = stackItemsFrom(C, 2);
    if (!engine().hasLocalAuthority() || engine().isServer()) {
        sendTrigger(C, *npc, name, values);
        return 0;
    }
    // Offline: the other side's class function runs now; a call from the
    // client side gets the local player in front.
    if (C->scriptSide)
        values.insert(values.begin(), ScriptableLevelObject::scriptObjectOf(engine().getLocalPlayer()));
    std::printf("CLIENT CALL: %i\n", C->scriptSide);
    npc->callFunction(otherSide(C), name, values);
    return 0;
}

int npcTriggerPlayer(vez_Context *C)
{
    vez_Variable player = vez_MakeNull();
    const char *loadedName = nullptr;
    ScriptableLevelObject *npc = beginNpcMethod(C, "@vvs", &player, &loadedName);
    if (!npc)
        return 0;
    const std::string name = textArgument(C, 2, loadedName);
    std::vector<vez_Variable> values = stackItemsFrom(C, 3);
    if (!engine().hasLocalAuthority()) {
        sendTrigger(C, *npc, name, values);
        return 0;
    }
    // Locally only a call for the local player goes through.
    AbstractLevelEntity *local = engine().getLocalPlayer();
    if (!local || ScriptableLevelObject::scriptObjectOf(local).type != VT_OBJECT || player.type != VT_OBJECT ||
        ScriptableLevelObject::scriptObjectOf(local).u.o != player.u.o)
        return 0;
    if (C->scriptSide)
        values.insert(values.begin(), player);
    npc->callFunction(otherSide(C), name, values);
    return 0;
}

int npcPlayerVars(vez_Context *C)
{
    vez_Variable playerValue = vez_MakeNull();
    ScriptableLevelObject *npc = beginNpcMethod(C, "@vv", &playerValue);
    void *native = npc ? nativeOfExactType(playerValue, &PlayerScriptInterface) : nullptr;
    if (!native)
        return 0;
    auto *player = static_cast<AdvancedLevelObject *>(native);
    if (player == engine().getLocalPlayer() && C->scriptSide && npc->clientVars().type != VT_NULL)
        return pushValue(C, npc->clientVars());
    UserTable *table = npc->getPlayerTableOf(player);
    return table ? pushValue(C, table->scriptObject()) : 0;
}

} // namespace OrvikOnline
