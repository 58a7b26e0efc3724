/*
 * Keeps a script dict behind a native UserTable and shows it to scripts as a UserTable object
 * whose data points back at the table. Both sides read and write through get and setByValueKey,
 * which run the dict access quietly; writes stamp the game cycle and, unless silent, reach the
 * owner's callback. The mark hook keeps the dict reachable from the object, and the destructor
 * detaches the object from the table.
 */
#include "engine/tables/user_table.h"

#include "engine/core/orvik_engine.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_quiet.h"

namespace OrvikOnline {

namespace {

double currentGameCycles()
{
    const OrvikEngine *engine = OrvikEngine::current();
    // With no current engine the stamp is 0.
    return engine ? engine->gameCycles() : 0.0;
}

UserTable *tableOf(vez_Object *obj)
{
    return static_cast<UserTable *>(obj->data);
}

// Script access: reads push dict[key] (null when missing); writes go
// through setByValueKey, not silent. A table that is gone reads as nothing
// and takes no writes.
int userTableGetIndex(vez_Context *C, vez_Object *obj)
{
    UserTable *table = tableOf(obj);
    if (!table || vez_StackSize(C) < 1)
        return 0;
    vez_Variable value = table->get(C, vez_PeekStackItem(C, 0));
    vez_ReserveStack(C, 1);
    *C->top++ = value; // the stack takes the reference
    return 1;
}

int userTableSetIndex(vez_Context *C, vez_Object *obj)
{
    UserTable *table = tableOf(obj);
    if (!table || vez_StackSize(C) < 1)
        return 0;
    const vez_Variable key = vez_PeekStackItem(C, 0);
    // A key without a value stores null; script writes are never silent.
    const vez_Variable value = vez_StackSize(C) > 1 ? vez_PeekStackItem(C, 1) : vez_MakeNull();
    table->setByValueKey(C, key, value, false);
    return 0;
}

int userTableGCMark(vez_Context *C, vez_Object *obj)
{
    if (UserTable *table = tableOf(obj)) {
        const vez_Variable &dict = table->dict();
        // The dict is held natively, so it is marked as the object's child for the collector to
        // keep it.
        if (dict.type == VT_OBJECT)
            vez_GCMarkChild(C, dict.u.o);
    }
    return 0;
}

} // namespace

const vez_ObjInterface UserTableInterface = {
    "UserTable", nullptr, userTableGCMark, userTableGetIndex, userTableSetIndex,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

UserTable::UserTable(vez_Context *scriptEngine, std::unique_ptr<IUserTableCallBack> callback)
    : m_callback(std::move(callback))
{
    vez_Variable dict = vez_MakeNull();
    vez_CreateDict(scriptEngine, &dict, 0);
    // adopt takes over the reference just made rather than adding one.
    m_dict = ScriptValue::adopt(scriptEngine, dict);

    vez_Variable object = vez_MakeNull();
    vez_NewObject(scriptEngine, &object, this, &UserTableInterface, 0);
    m_scriptObject = ScriptValue::adopt(scriptEngine, object);
}

UserTable::~UserTable()
{
    // Scripts may still hold the object: it stays as an empty shell.
    if (m_scriptObject.get().type == VT_OBJECT)
        m_scriptObject.get().u.o->data = nullptr;
}

void UserTable::setByValueKey(vez_Context *C, const vez_Variable &key, const vez_Variable &value, bool silent)
{
    // The status of the quiet write is not checked: the stamp and callback follow either way.
    vez_Quietly(C, [&] { return vez_SetIndex(C, &m_dict.get(), &key, &value, VEZ_ACCESS_INDEX); });
    m_lastWrite = currentGameCycles();
    if (!silent && m_callback)
        m_callback->onTableChanged(C, key, value);
}

void UserTable::setByName(vez_Context *C, const std::string &key, const vez_Variable &value, bool silent)
{
    vez_Variable name = vez_MakeNull();
    vez_MakeStringBuf(C, &name, key.data(), static_cast<int>(key.size()));
    setByValueKey(C, name, value, silent);
    vez_ReleaseValue(C, &name);
}

vez_Variable UserTable::get(vez_Context *C, const vez_Variable &key)
{
    vez_Variable out = vez_MakeNull();
    const int status = vez_Quietly(C, [&] { return vez_GetIndex(C, &out, &m_dict.get(), &key, VEZ_ACCESS_INDEX); });
    // Status 1 means the value was left on the stack and is popped into out; a negative status
    // gives null.
    if (status == 1) {
        vez_PopVariable(C, &out);
    } else if (status < 0) {
        out = vez_MakeNull();
    }
    return out;
}

bool UserTable::replaceDict(vez_Context *C, const vez_Variable &dict)
{
    if (!vez_IsDictVar(dict))
        return false;
    // The move assignment releases the old dict; this counts as a write for the stamp but tells no
    // callback.
    m_dict = ScriptValue(C, dict);
    m_lastWrite = currentGameCycles();
    return true;
}

std::string UserTable::serialize(vez_Context *C)
{
    // Inside a running serialization the dict joins that record and
    // nothing is pushed; otherwise one string (or null) is.
    const int before = vez_AbsTop(C);
    vez_SerializeExt(C, &m_dict.get(), C->serialization ? 0 : VEZ_SERIALIZE_VALUETABLE);
    if (vez_AbsTop(C) == before)
        return {};
    vez_Variable result = vez_MakeNull();
    vez_PopVariable(C, &result);
    std::string bytes;
    // A result that is not a string gives an empty string.
    if (result.type == VT_STRING)
        bytes.assign(vez_StringBytes(result.u.s), result.u.s->length);
    vez_ReleaseValue(C, &result);
    return bytes;
}

} // namespace OrvikOnline
