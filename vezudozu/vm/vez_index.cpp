// Reading and writing container[key] and container.name: the fast paths
// for dicts, maps and arrays, the built-in properties of non-objects,
// interface callbacks, member tables and the metaobject chain.
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/vm/vez_index_class.h"

#include <cstring>

#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_call_util.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_number.h"
#include "vezudozu/vm/vez_quiet.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/runtime/vez_vartable.h"

namespace {

// Reads and writes container[key] and container.name for every value type. vez_GetIndex counts
// each read through metaobjects in the shared state (indexSteps, indexNesting) and hands it to
// getIndex, which tries in turn the built-in properties of non-objects, a class instance's chain,
// the direct dict, map and array reads, the interface's getindex with the member table, then
// __getindex and a read of the metaobject itself. vez_SetIndex tries __setindex, guarded per
// object against re-entry, then a direct dict write, the interface's setindex, then the member
// table, and turns the final failing status into one message. Around every callback the quiet flag
// is cleared, callbackArg holds the access kind and depth is one higher, all restored afterwards.
// vez_FreshIndexCount saves both counters, zeroes them for an independent read and puts them back
// when it goes out of scope.
const char *accessWord(int isProperty, bool capital)
{
    if (isProperty)
        return capital ? "Property" : "property";
    return capital ? "Index" : "index";
}

// Compares length first, then bytes, so only an exact match counts; it reads key.u.s, so it is
// called only once builtinProperty has seen that the key is a string.
bool keyIs(const vez_Variable &key, const char *name)
{
    const size_t n = std::strlen(name);
    return key.u.s->length == n && std::memcmp(vez_StringBytes(key.u.s), name, n) == 0;
}

vez_Variable threadFlag(bool b)
{
    return vez_MakeBool(b);
}

int coreFunction(vez_Context *C, vez_Variable *out, const char *name)
{
    // The thread methods are core functions, found by the names they are
    // registered under (a script may have replaced the global of that name).
    *out = vez_MakeNull();
    // Without a `_SYM` object the answer stays null, and success is still reported.
    const vez_Variable symbols = C->shared->symbols;
    if (symbols.type != VT_OBJECT)
        return 0;
    vez_Variable key;
    vez_MakeCString(C, &key, name);
    // The read's own status is not passed on: the caller gets 0 whatever was found.
    vez_GetIndexQuiet(C, &symbols, &key, out, VEZ_ACCESS_INDEX);
    vez_ReleaseValue(C, &key);
    return 0;
}

// Built-in properties of strings, functions and threads.
int builtinProperty(vez_Context *C, vez_Variable *out, const vez_Variable &container, const vez_Variable &key)
{
    // A key that is not a string is reported by its type name, since the shared not-found message
    // below prints key.u.s as text.
    if (key.type != VT_STRING) {
        vez_Msg(C, VEZ_WARNING, "Property of type '%s' not found on object of type '%s'", vez_TypeName(key.type),
                vez_TypeName(container.type));
        return VEZ_ENOTFND;
    }
    switch (container.type) {
    case VT_STRING: {
        const vez_String *s = container.u.s;
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(vez_StringBytes(s));
        // The byte is read as unsigned, so the result is 0 to 255, never negative; for "abc",
        // first gives 97 and last gives bytes[2], 99.
        if (keyIs(key, "first") || keyIs(key, "last")) {
            const bool first = keyIs(key, "first");
            if (s->length == 0) {
                vez_Msg(C, VEZ_WARNING, first ? "cannot get first character of empty string"
                                              : "cannot get last character of empty string");
                return VEZ_EINPROC;
            }
            *out = vez_MakeInt(bytes[first ? 0 : s->length - 1]);
            return 0;
        }
        if (keyIs(key, "length")) {
            *out = vez_MakeInt(s->length);
            return 0;
        }
        break;
    }
    case VT_FUNC:
    case VT_CFUNC:
    case VT_DFUNC:
        if (keyIs(key, "apply")) {
            *out = vez_MakeCFunc(sys_apply);
            return 0;
        }
        break;
    case VT_THREAD: {
        const vez_Context *T = container.u.t;
        // Aborted either as a whole context or through its last frame; either flag makes this
        // true.
        if (keyIs(key, "was_aborted")) {
            *out = threadFlag((T->flags & VEZ_CTX_ABORTED) ||
                              (T->lastFrame && (T->lastFrame->flags & VEZ_FRAME_ABORTED)));
            return 0;
        }
        if (keyIs(key, "not_started")) {
            *out = threadFlag(T->flags & VEZ_CTX_NOT_STARTED);
            return 0;
        }
        // A thread counts as running while it has any frame; can_resume below is also true before
        // it has started.
        if (keyIs(key, "running")) {
            *out = threadFlag(T->lastFrame != nullptr);
            return 0;
        }
        if (keyIs(key, "can_resume")) {
            *out = threadFlag((T->flags & VEZ_CTX_NOT_STARTED) || T->lastFrame != nullptr);
            return 0;
        }
        if (keyIs(key, "end_on"))
            return coreFunction(C, out, "end_on");
        // The property name and the core function name differ here: `resume` looks up "co_resume".
        if (keyIs(key, "resume"))
            return coreFunction(C, out, "co_resume");
        if (keyIs(key, "abort"))
            return coreFunction(C, out, "abort");
        break;
    }
    default:
        break;
    }
    vez_Msg(C, VEZ_WARNING, "Property '%s' not found on object of type '%s'", vez_StringBytes(key.u.s),
            vez_TypeName(container.type));
    return VEZ_ENOTFND;
}

int indexString(vez_Context *C, vez_Variable *out, const vez_String *s, const vez_Variable &key)
{
    int64_t i;
    // Numbers, booleans and objects go through vez_ToInt; a string key must parse as a number
    // (kind 1 an integer, otherwise a real) and is then converted the same way.
    switch (key.type) {
    case VT_BOOL:
    case VT_INT:
    case VT_REAL:
    case VT_OBJECT:
        i = vez_ToInt(C, &key);
        break;
    case VT_STRING: {
        int64_t iv;
        double rv;
        const char *p = vez_StringBytes(key.u.s);
        const int kind = vez_ParseNumber(&p, p + key.u.s->length, &iv, &rv);
        if (!kind) {
            vez_Msg(C, VEZ_WARNING, "Expected integer as string index");
            return VEZ_EINVAL;
        }
        const vez_Variable n = kind == 1 ? vez_MakeInt(iv) : vez_MakeReal(rv);
        i = vez_ToInt(C, &n);
        break;
    }
    default:
        vez_Msg(C, VEZ_WARNING, "Expected integer as string index");
        return VEZ_EINVAL;
    }
    const int64_t length = s->length;
    // The valid range is -length to length-1, negatives counting from the end: with length 5, i =
    // -2 reads (5 - 2) % 5 = 3 and i = 2 reads 7 % 5 = 2. A length of 0 rejects every index, so
    // the modulo never divides by zero.
    if (i < -length || i >= length) {
        vez_Msg(C, VEZ_WARNING, "String index out of bounds");
        return VEZ_EBOUNDS;
    }
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(vez_StringBytes(s));
    *out = vez_MakeInt(bytes[(length + i) % length]);
    return 0;
}

// Dict, map and array entries read without a callback: 0 found (*out
// counted), -1 not found, -5 out of bounds (reported), 1 not a container.
int readContainer(vez_Context *C, vez_Variable *out, vez_Object *obj, const vez_Variable &key, int isProperty)
{
    const vez_ObjInterface *iface = obj->iface;
    if (iface == &vez_DictInterface) {
        const vez_VarTableEntry *e;
        // Dict entries are keyed by strings: any other key is converted to its string form for the
        // lookup and that temporary is released. Map keys are used as they are.
        if (key.type == VT_STRING) {
            e = vez_VarTableGet(vez_GetTable(obj), key);
        } else {
            vez_Variable s;
            vez_ToString(C, &s, &key);
            e = vez_VarTableGet(vez_GetTable(obj), s);
            vez_ReleaseValue(C, &s);
        }
        if (!e)
            return VEZ_ENOTFND;
        *out = e->value;
        vez_AddRef(*out);
        return 0;
    }
    if (iface == &vez_MapInterface) {
        const vez_VarTableEntry *e = vez_VarTableGet(vez_GetTable(obj), key);
        if (!e)
            return VEZ_ENOTFND;
        *out = e->value;
        vez_AddRef(*out);
        return 0;
    }
    // Only index access reads array items here; array properties go to readObject. Unlike string
    // indexes, negatives are not wrapped: with size 3, both -1 and 3 are out of bounds.
    if (iface == &vez_ArrayInterface && !isProperty) {
        const vez_ArrayData *d = vez_GetArrayData(obj);
        const int64_t i = vez_PlainIntValue(&key);
        if (i < 0 || i >= d->size) {
            vez_Msg(C, VEZ_WARNING, "array index out of bounds");
            vez_Msg(C, VEZ_WARNING, "Index out of bounds");
            return VEZ_EBOUNDS;
        }
        *out = d->items[i];
        vez_AddRef(*out);
        return 0;
    }
    return 1;
}

// The interface's getindex, then the member table.
int readObject(vez_Context *C, vez_Variable *out, vez_Object *obj, const vez_Variable &key, int isProperty)
{
    const vez_ObjInterface *iface = obj->iface;
    // Array properties skip the interface callback and go straight to the member table, under the
    // same depth limit.
    if (iface == &vez_ArrayInterface && isProperty) {
        // The array's callback declines every property without a trace.
        if (C->depth >= VEZ_MAX_FRAME_DEPTH)
            return VEZ_EINPROC;
        C->callbackArg = isProperty;
        return vez_ReadMember(C, out, obj, &key);
    }
    if (iface && iface->getindex) {
        if (C->depth >= VEZ_MAX_FRAME_DEPTH)
            return VEZ_EINPROC;
        // The quiet flag is cleared so the callback's own messages show, and is OR-ed back, so it
        // returns only if it had been set.
        const uint32_t quiet = C->flags & VEZ_CTX_QUIET;
        C->flags &= ~VEZ_CTX_QUIET;
        C->callbackArg = isProperty;
        C->depth++;
        const vez_FrameCallResult r = vez_RunInFrame(C, &key, 1, true, [&] { return iface->getindex(C, obj); });
        C->depth--;
        C->flags |= quiet;
        // A kept result means the callback left its value on the stack instead of in *out; the 1
        // tells callers to take it from there.
        if (r.kept)
            return 1;
    }
    return vez_ReadMember(C, out, obj, &key);
}

} // namespace

bool vez_MsgDropped(const vez_Context *C, int level)
{
    // A message is dropped below the context's minimum level, below quietLevel while the context
    // is quiet, or while the current frame suppresses messages.
    if (level < C->minLevel)
        return true;
    if ((C->flags & VEZ_CTX_QUIET) && level < C->quietLevel)
        return true;
    return C->lastFrame && C->lastFrame->msgSuppress > 0;
}

int vez_PushMetaMember(vez_Context *C, vez_Object *meta, const char *name, uint32_t length)
{
    vez_Variable key;
    // Only a name already in the string table can be a key, so one that is not found cannot be a
    // member and the lookup stops with 0.
    if (!meta || !vez_FindString(C, &key, name, length))
        return 0;
    vez_Variable metaVar = vez_MakeObjectVar(meta);
    vez_Variable value;
    // Read quietly so that a missing member gives no warning. A result of 0 is pushed here; a
    // result of 1 is already on the stack.
    const int r = vez_Quietly(C, [&] { return vez_GetIndex(C, &value, &metaVar, &key, VEZ_ACCESS_INDEX); });
    vez_ReleaseValue(C, &key);
    if (r < 0)
        return 0;
    if (r == 0) {
        vez_PushVariable(C, &value);
        vez_ReleaseValue(C, &value);
    }
    return 1;
}

vez_MetaCall vez_CallMetamethod(vez_Context *C, const vez_Variable *obj, const char *name,
                                const vez_Variable *args, int argCount, int *resultCount)
{
    *resultCount = 0;
    // Absent unless the value is an object with a metaobject and metamethods switched on.
    if (obj->type != VT_OBJECT || !obj->u.o->metaEnabled || !obj->u.o->metaobject)
        return VEZ_META_ABSENT;
    const vez_Variable self = *obj;
    if (!vez_PushMetaMember(C, self.u.o->metaobject, name, static_cast<uint32_t>(std::strlen(name))))
        return VEZ_META_ABSENT;
    vez_PushVariable(C, &self);
    for (int i = 0; i < argCount; ++i)
        vez_PushVariable(C, &args[i]);
    // The object was pushed after the function, so the call passes it as `this`; a call that
    // failed or left the last frame aborted counts as failed.
    const vez_CallResult call = vez_CallValue(C, argCount, true, resultCount, false);
    const bool aborted = C->lastFrame && (C->lastFrame->flags & VEZ_FRAME_ABORTED);
    return call == VEZ_CALL_FAILED || aborted ? VEZ_META_FAILED : VEZ_META_CALLED;
}

vez_FreshIndexCount::vez_FreshIndexCount(vez_SharedState *S)
    : S_(S), steps_(S->indexSteps), nesting_(S->indexNesting)
{
    S->indexSteps = S->indexNesting = 0;
}

vez_FreshIndexCount::~vez_FreshIndexCount()
{
    S_->indexSteps = steps_;
    S_->indexNesting = nesting_;
}

namespace {

int getIndex(vez_Context *C, vez_Variable *out, const vez_Variable *containerIn, const vez_Variable *keyIn,
             int isProperty);

} // namespace

int vez_GetIndex(vez_Context *C, vez_Variable *out, const vez_Variable *container, const vez_Variable *key,
                 int isProperty)
{
    vez_SharedState *S = C->shared;
    // Inside a read already running, each nested read adds a step and the whole chain stops once
    // the total passes VEZ_MAX_INDEX_STEPS.
    if (S->indexNesting > 0) {
        if (++S->indexSteps > VEZ_MAX_INDEX_STEPS)
            return VEZ_EINPROC;
        S->indexNesting++;
        const int r = getIndex(C, out, container, key, isProperty);
        S->indexNesting--;
        return r;
    }
    S->indexSteps = 1;
    S->indexNesting = 1;
    const int r = getIndex(C, out, container, key, isProperty);
    S->indexNesting = 0;
    // Only the outermost read reports the step limit, and only when it failed, so the message
    // appears once per chain.
    if (S->indexSteps > VEZ_MAX_INDEX_STEPS && r < 0)
        vez_Msg(C, VEZ_ERROR, "reading a member took more than %u reads through metaobjects", VEZ_MAX_INDEX_STEPS);
    S->indexSteps = 0;
    return r;
}

namespace {

int getIndex(vez_Context *C, vez_Variable *out, const vez_Variable *containerIn, const vez_Variable *keyIn,
             int isProperty)
{
    const vez_Variable container = *containerIn;
    const vez_Variable key = *keyIn;
    if (container.type != VT_OBJECT) {
        if (isProperty)
            return builtinProperty(C, out, container, key);
        if (container.type == VT_STRING)
            return indexString(C, out, container.u.s, key);
        vez_Msg(C, VEZ_WARNING, "Cannot index variable of type '%s'", vez_TypeName(container.type));
        return VEZ_ENOTFND;
    }
    vez_Object *obj = container.u.o;
    // A dict with a metaobject is treated as a class instance. MISSING with warnings dropped ends
    // the read early; otherwise the fallbacks below run and may report the miss.
    if (obj->metaobject && obj->iface == &vez_DictInterface) {
        // An instance of a class: its own fields, then its classes' members.
        const vez_Variable *found = nullptr;
        const vez_ClassRead read = vez_ReadClassChain(C, obj, key, &found);
        if (read == vez_ClassRead::FOUND) {
            *out = *found;
            vez_AddRef(*out);
            return 0;
        }
        if (read == vez_ClassRead::MISSING && vez_MsgDropped(C, VEZ_WARNING))
            return VEZ_ENOTFND;
    }
    // The stack top is remembered so that anything a metamethod pushes can be cut back to it.
    const int base = vez_AbsTop(C);
    int r = readContainer(C, out, obj, key, isProperty);
    // A value found or an out-of-bounds index ends the read; not found (-1) moves on to the
    // object's callback, then the metaobject.
    if (r == VEZ_EBOUNDS || r == 0)
        return r;
    if (r == 1) {
        r = readObject(C, out, obj, key, isProperty);
        if (r >= 0)
            return r;
    }

    if (vez_Object *meta = obj->metaobject) {
        if (obj->metaEnabled) {
            int n = 0;
            if (vez_CallMetamethod(C, &container, "__getindex", &key, 1, &n) && n > 0) {
                // The last result is moved to the old top and the rest popped: with base 4 and
                // three results, slot 4 receives the last one and the stack is cut to 5; the 1
                // means the value is on the stack.
                std::swap(C->stackBase[base], C->top[-1]);
                vez_PopToAbs(C, base + 1);
                return 1;
            }
            vez_PopToAbs(C, base);
        }
        // The metaobject holds the object's methods and defaults; keep the
        // metaobject alive while it is read. Each step down the chain
        // counts as a call level, so a chain that loops ends.
        if (C->depth >= VEZ_MAX_FRAME_DEPTH)
            return VEZ_EINPROC;
        vez_Variable metaVar = vez_MakeObjectVar(meta);
        vez_AddRef(metaVar);
        C->depth++;
        r = vez_GetIndex(C, out, &metaVar, &key, isProperty);
        C->depth--;
        vez_ReleaseValue(C, &metaVar);
        return r;
    }
    if (!vez_MsgDropped(C, VEZ_WARNING)) {
        vez_Variable text;
        vez_ToString(C, &text, &key);
        vez_Msg(C, VEZ_WARNING, "%s: \"%s\"", isProperty ? "Readable property not found" : "Cannot find readable value by index",
                vez_StringBytes(text.u.s));
        vez_ReleaseValue(C, &text);
    }
    vez_PopToAbs(C, base);
    return VEZ_ENOTFND;
}

} // namespace

// Sets the entry directly and always reports success.
int vez_WriteDictEntry(vez_Context *C, vez_Object *dict, const vez_Variable &key, const vez_Variable &value,
                       int isProperty)
{
    // What the dict's write callback does, with the same call level, message
    // mode and callback argument around it, without a frame for its items.
    const uint32_t quiet = C->flags & VEZ_CTX_QUIET;
    C->flags &= ~VEZ_CTX_QUIET;
    C->callbackArg = isProperty;
    C->depth++;
    vez_VarTableSet(vez_GetTable(dict), C, key, &value);
    C->depth--;
    C->flags |= quiet;
    return 0;
}

int vez_SetIndex(vez_Context *C, const vez_Variable *containerIn, const vez_Variable *keyIn,
                 const vez_Variable *valueIn, int isProperty)
{
    const vez_Variable container = *containerIn;
    const vez_Variable key = *keyIn;
    const vez_Variable value = *valueIn;
    int status;
    // A property write needs an integer or string key; any other key fails before the container is
    // looked at.
    if (isProperty && key.type != VT_INT && key.type != VT_STRING) {
        status = VEZ_EINVAL;
    } else if (container.type != VT_OBJECT) {
        status = VEZ_ENOTSUP;
    } else {
        vez_Object *obj = container.u.o;
        const int base = vez_AbsTop(C);
        // setIndexGuard stops a __setindex that writes to its own object from calling itself
        // again. Only a truthy first result counts as handled; otherwise the ordinary writes below
        // still run.
        if (obj->metaobject && obj->metaEnabled && !obj->setIndexGuard && !vez_SetRouterDeclines(C, obj, key)) {
            const vez_Variable args[2] = {key, value};
            obj->setIndexGuard = 1;
            int n = 0;
            const int called = vez_CallMetamethod(C, &container, "__setindex", args, 2, &n);
            obj->setIndexGuard = 0;
            const bool handled = called && n > 0 && vez_ToBool(C, &C->stackBase[base]);
            vez_PopToAbs(C, base);
            if (handled)
                return 1;
        }
        const vez_ObjInterface *iface = obj->iface;
        // Only string keys below the depth limit take the direct dict write; other dict keys go
        // through the interface's setindex.
        if (iface == &vez_DictInterface && key.type == VT_STRING && C->depth < VEZ_MAX_FRAME_DEPTH)
            return vez_WriteDictEntry(C, obj, key, value, isProperty);
        status = VEZ_ENOTSUP;
        if (iface && iface->setindex) {
            if (C->depth >= VEZ_MAX_FRAME_DEPTH)
                return VEZ_EINPROC;
            const vez_Variable items[2] = {key, value};
            const uint32_t quiet = C->flags & VEZ_CTX_QUIET;
            C->flags &= ~VEZ_CTX_QUIET;
            C->callbackArg = isProperty;
            C->depth++;
            const vez_FrameCallResult r =
                vez_RunInFrame(C, items, 2, false, [&] { return iface->setindex(C, obj); });
            C->depth--;
            C->flags |= quiet;
            if (r.result >= 0)
                return r.result;
            status = r.result;
        }
        if (isProperty) {
            const int m = vez_WriteMember(C, obj, &key, &value);
            if (m >= 0)
                return m;
            // The member table's failure replaces the status, except a plain not-found, which
            // keeps a more specific failure from the callback.
            if (status == VEZ_ENOTSUP || m != VEZ_ENOTFND)
                status = m;
        }
    }

    switch (status) {
    case VEZ_ENOTFND:
        if (!vez_MsgDropped(C, VEZ_WARNING)) {
            vez_Variable text;
            vez_ToString(C, &text, &key);
            vez_Msg(C, VEZ_WARNING, "%s: \"%s\"",
                    isProperty ? "Writable property not found" : "Cannot find writable value by index",
                    vez_StringBytes(text.u.s));
            vez_ReleaseValue(C, &text);
        }
        break;
    case VEZ_EBOUNDS:
        vez_Msg(C, VEZ_WARNING, "Index out of bounds");
        break;
    case VEZ_EINVAL:
        vez_Msg(C, VEZ_WARNING, "Invalid value type used for %s write", accessWord(isProperty, false));
        break;
    case VEZ_EINPROC:
        // The recursion error clears the frame's suppression so that this message is not dropped.
        if (C->lastFrame)
            C->lastFrame->msgSuppress = 0;
        vez_Msg(C, VEZ_ERROR, "%s write process interrupted, possibly by infinite recursion",
                accessWord(isProperty, true));
        break;
    case VEZ_ENOTSUP:
        vez_Msg(C, VEZ_WARNING, "%s write operation not supported on the given variable type",
                accessWord(isProperty, true));
        break;
    default:
        vez_Msg(C, VEZ_WARNING, "Unknown error on %s write", accessWord(isProperty, false));
        break;
    }
    return status;
}
