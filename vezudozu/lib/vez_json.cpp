// Registration of the JSON functions.
#include "vezudozu/lib/vez_json.h"

#include "vezudozu/vez_native.h"

const vez_FunctionDef vez_JsonFunctions[2] = {
    {"json_decode", vez_json_decode},
    {"json_encode", vez_json_encode},
};

void vez_LoadJsonFunctions(vez_Context *C)
{
    // Each function is set as a global under its name and also registered as a symbol with an
    // empty first name.
    for (const vez_FunctionDef &def : vez_JsonFunctions) {
        const vez_Variable fn = vez_MakeCFunc(def.fn);
        vez_SetGlobalByName(C, def.name, &fn);
        vez_RegisterSymbol(C, "", def.name, &fn);
    }
}
