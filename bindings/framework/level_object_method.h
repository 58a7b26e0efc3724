// The common prologue of every native method of a level-object type:
//   1. the method-call fix-up: in object.method(...), `this` becomes
//      argument 0 (once per call);
//   2. the arguments load with vez_LoadArgs and a format that starts with
//      "@v" (this as any value), followed by the method's own letters;
//      optional arguments keep the defaults the caller set;
//   3. `this` must pass the kind test and still have its native part.
// When any step fails the native returns 0: no result, nothing changed.
// Only step 2 reports (the argument loader's own message).
//
//   int hurtNative(vez_Context *C)
//   {
//       double dx = 0, dy = 0, power = 0;
//       AdvancedLevelObject *self = beginLevelObjectMethod(C, "@vrr|r", &dx, &dy, &power);
//       if (!self)
//           return 0;
//       ...
//   }
#pragma once

#include "bindings/framework/script_type_links.h"
#include "vezudozu/vezudozu.h"

namespace OrvikOnline {

// Steps 1 and 2; `self` receives argument 0. False when loading failed.
template <typename... Out>
bool loadMethodArgs(vez_Context *C, const char *format, vez_Variable *self, Out... outs)
{
    vez_UnlockThis(C);
    *self = vez_MakeNull();
    return vez_LoadArgs(C, format, self, outs...) != 0;
}

// The whole prologue for a common method: the level object, or null.
template <typename... Out>
AdvancedLevelObject *beginLevelObjectMethod(vez_Context *C, const char *format, Out... outs)
{
    vez_Variable self;
    if (!loadMethodArgs(C, format, &self, outs...))
        return nullptr;
    return levelObjectOf(self);
}

// The prologue for a method of one type: `this` must have exactly that
// interface. The native data, or null.
template <typename... Out>
void *beginTypeMethod(vez_Context *C, const vez_ObjInterface *type, const char *format, Out... outs)
{
    vez_Variable self;
    if (!loadMethodArgs(C, format, &self, outs...))
        return nullptr;
    return nativeOfExactType(self, type);
}

}  // namespace OrvikOnline
