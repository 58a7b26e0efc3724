// Publishing a script library's constant and function tables, the step
// every library loader shares.
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/api/vez_native.h"

void vez_PublishConstants(vez_Context *C, const vez_ConstantDef *defs, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const vez_Variable v = vez_MakeInt(defs[i].value);
        vez_SetGlobalByName(C, defs[i].name, &v);
    }
}

void vez_PublishFunctions(vez_Context *C, const vez_FunctionDef *defs, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const vez_Variable fn = vez_MakeCFunc(defs[i].fn);
        vez_SetGlobalByName(C, defs[i].name, &fn);
        vez_RegisterSymbol(C, "", defs[i].name, &fn);
    }
}
