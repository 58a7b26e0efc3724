// Interface objects: made once per engine by their generator and kept in
// the interface cache, which does not count its hold on them (the object's
// cachedInterface flag makes vez_FreeObject take it out again).
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_msg.h"

// Stack routines of the call machinery.
void vez_PushVariable(vez_Context *C, const vez_Variable *v);
void vez_PushNulls(vez_Context *C, int n);
void vez_Pop(vez_Context *C, int n);

int vez_PushInterface(vez_Context *C, vez_CFunc generator)
{
    vez_VarTable *cache = &C->shared->interfaceCache;
    const vez_Variable key = vez_MakeCFunc(generator);
    if (vez_VarTableEntry *e = vez_VarTableGet(cache, key)) {
        vez_PushVariable(C, &e->value);
        return 1;
    }
    const ptrdiff_t before = C->top - C->stackBase;
    vez_PushVariable(C, &key);
    const int results = vez_XFCall(C, 0, 0);
    if (results >= 1 && C->top[-results].type == VT_OBJECT) {
        if (results > 1)
            vez_Pop(C, results - 1);  // the first result is the interface
        vez_Object *obj = C->top[-1].u.o;
        vez_VarTableSet(cache, C, key, &C->top[-1]);
        obj->refcount--;
        obj->cachedInterface = 1;
        return 1;
    }
    vez_Msg(C, VEZ_APIERR, "vez_PushInterface: failed to create the interface");
    vez_Pop(C, static_cast<int>(C->top - C->stackBase - before));
    vez_PushNulls(C, 1);
    return 1;
}
