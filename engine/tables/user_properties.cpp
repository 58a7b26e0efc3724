/*
 * Connects script indexing on UserProperties objects to the IUserProperties behind each object,
 * and registers both table types with the script engine.
 */
#include "engine/tables/user_properties.h"

#include "engine/core/orvik_engine.h"
#include "engine/tables/user_table.h"

namespace OrvikOnline {

namespace {

int propertiesGetIndex(vez_Context *C, vez_Object *obj)
{
    auto *properties = static_cast<IUserProperties *>(obj->data);
    // An object whose accessor is gone, or a call with no key on the stack, pushes nothing and
    // returns 0 results.
    if (!properties || vez_StackSize(C) < 1)
        return 0;
    vez_Variable value = vez_MakeNull();
    properties->get(&value, C, vez_PeekStackItem(C, 0));
    vez_ReserveStack(C, 1);
    *C->top++ = value; // the stack takes the reference
    return 1;
}

int propertiesSetIndex(vez_Context *C, vez_Object *obj)
{
    auto *properties = static_cast<IUserProperties *>(obj->data);
    if (!properties || vez_StackSize(C) < 1)
        return 0;
    const OrvikEngine *engine = OrvikEngine::current();
    properties->lastWrite = engine ? engine->gameCycles() : 0.0;
    // The key is stack item 0 and the value item 1; when no value was given, null is set under the
    // key.
    const vez_Variable value = vez_StackSize(C) > 1 ? vez_PeekStackItem(C, 1) : vez_MakeNull();
    properties->set(C, vez_PeekStackItem(C, 0), value);
    return 0;
}

} // namespace

const vez_ObjInterface UserPropertiesInterface = {
    "UserProperties", nullptr, nullptr, propertiesGetIndex, propertiesSetIndex,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

void registerTableScriptTypes(vez_Context *C)
{
    vez_RegisterType(C, UserTableInterface.name, &UserTableInterface);
    vez_RegisterType(C, UserPropertiesInterface.name, &UserPropertiesInterface);
}

} // namespace OrvikOnline
