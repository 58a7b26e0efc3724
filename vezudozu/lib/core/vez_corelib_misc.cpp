// Core functions for time, random numbers, hashing and the variadic
// arguments of the calling function.
#include <chrono>
#include <cstdio>

#include "core/util/hashed_string.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib_funcs.h"
#include "vezudozu/lib/core/vez_corelib_random.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/bytecode/vez_function.h"

using namespace vez_corelib;

namespace {

// Wall time since the program started: taken when the library is loaded.
const std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();

// Where the calling function's arguments lie. A script function with more
// arguments than it declares keeps the surplus below 'this', the first
// surplus one highest; a native caller keeps them all in order.
struct CallerArgs {
    // base is indexed by callerArg, and not directly in argument order.
    vez_Variable *base;  // stack slot after the callee
    int count;
    int declared;        // arguments in place after 'this'
    int thisSlots;       // 0 or 1
};

// lastFrame is this native call, so its prev is the function whose arguments are read. Without a
// previous frame, it warns.
bool findCaller(vez_Context *C, CallerArgs *out)
{
    const vez_CallFrame *self = C->lastFrame;
    const vez_CallFrame *caller = self ? self->prev : nullptr;
    if (!caller) {
        vez_Msg(C, VEZ_WARNING, "not called from function");
        return false;
    }
    out->base = C->stackBase + caller->argBase;
    out->count = caller->argCount;
    out->thisSlots = (caller->flags & VEZ_FRAME_HAS_THIS) ? 1 : 0;
    const vez_Variable *callee = caller->callee;
    // A script function counts as declared only up to its declared arity. A native caller counts
    // all its arguments as declared.
    if (callee && callee->type == VT_FUNC)
        out->declared = out->count < callee->u.f->argCount ? out->count : callee->u.f->argCount;
    else
        out->declared = out->count;
    return true;
}

// Example: count 5, declared 2, thisSlots 1 gives surplus 3. Argument 0 is base[4], argument 1 is
// base[5], argument 2 is base[2], argument 3 is base[1] and argument 4 is base[0].
vez_Variable callerArg(const CallerArgs &a, int i)
{
    const int surplus = a.count - a.declared;
    if (i < a.declared)
        return a.base[surplus + a.thisSlots + i];
    return a.base[surplus - 1 - (i - a.declared)];
}

} // namespace

int vez_core_ftime(vez_Context *C)
{
    vez_SetFuncName(C, "ftime");
    const auto elapsed = std::chrono::steady_clock::now() - programStart;
    // Whole milliseconds: 1234 ms gives 1.234, so the resolution is a thousandth of a second.
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    pushReal(C, static_cast<double>(ticks) / 1000.0);
    return 1;
}

int vez_core_rand(vez_Context *C)
{
    vez_SetFuncName(C, "rand");
    pushInt(C, vez_Rand());
    return 1;
}

int vez_core_randf(vez_Context *C)
{
    vez_SetFuncName(C, "randf");
    // Divides by the largest draw, VEZ_RAND_MAX, so 32767 gives exactly 1.0.
    pushReal(C, vez_Rand() / 32767.0);
    return 1;
}

int vez_core_srand(vez_Context *C)
{
    vez_SetFuncName(C, "srand");
    uint32_t seed = 0;
    if (!vez_LoadArgs(C, "+l", &seed))
        return 0;
    vez_SRand(seed);
    return 0;
}

int vez_core_hash_fnv(vez_Context *C)
{
    vez_SetFuncName(C, "hash_fnv");
    char *bytes = nullptr;
    int length = 0;
    int asText = 0;
    if (!vez_LoadArgs(C, "m|b", &bytes, &length, &asText))
        return 0;
    // 32-bit FNV-1a over each byte of the argument, in order.
    uint32_t h = OrvikOnline::kFnv1aBasis;
    for (int i = 0; i < length; ++i)
        h = OrvikOnline::fnv1aStep(h, static_cast<unsigned char>(bytes[i]));
    if (asText) {
        char text[9];
        // Eight lower-case hex digits, zero-padded: a hash of 0x1a gives "0000001a".
        std::snprintf(text, sizeof text, "%08x", h);
        vez_PushCString(C, text);
    } else {
        // The hash is unsigned 32-bit, so the integer is never negative.
        pushInt(C, h);
    }
    return 1;
}

int vez_core_va_get_args(vez_Context *C)
{
    vez_SetFuncName(C, "va_get_args");
    CallerArgs args;
    if (!findCaller(C, &args))
        return 0;
    vez_Variable result;
    // The array is sized to count, so each slot is filled below without pushing.
    vez_ArrayData *data = vez_NewArray(C, &result, args.count, args.count);
    for (int i = 0; i < args.count; ++i) {
        data->items[i] = callerArg(args, i);
        // The array now holds a copy of the stack value, so it takes its own reference.
        vez_AddRef(data->items[i]);
    }
    pushOwned(C, &result);
    return 1;
}

int vez_core_va_get_arg(vez_Context *C)
{
    vez_SetFuncName(C, "va_get_arg");
    int64_t index = 0;
    if (!vez_LoadArgs(C, "i", &index))
        return 0;
    CallerArgs args;
    if (!findCaller(C, &args))
        return 0;
    // A bad index returns vez_Msg's value instead of a result.
    if (index < 0 || index >= args.count)
        return vez_Msg(C, VEZ_WARNING, "argument ID out of bounds");
    const vez_Variable v = callerArg(args, static_cast<int>(index));
    vez_PushVariable(C, &v);
    return 1;
}

int vez_core_va_arg_count(vez_Context *C)
{
    vez_SetFuncName(C, "va_arg_count");
    CallerArgs args;
    if (!findCaller(C, &args))
        return 0;
    pushInt(C, args.count);
    return 1;
}
