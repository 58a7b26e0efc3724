// Script values: the 16-byte tagged slot used by stacks, registers,
// constants, closure cells and containers, plus the engine's status codes
// and the callback types every other engine header shares.
#pragma once

#include <cstddef>
#include <cstdint>

struct vez_String;
struct vez_Function;
struct vez_Object;
struct vez_ObjInterface;
struct vez_Context;
struct vez_SharedState;
struct vez_CallFrame;
struct vez_MemberDef;      // a native type's member-table entry (indexing code)
struct vez_Serialization;  // a running serialization (serializer code)
struct vez_FuncState;      // the code generator's state while compiling

// Type tags.
enum vez_VarType : uint32_t {
    VT_NULL = 0,
    VT_BOOL = 1,
    VT_INT = 2,
    VT_REAL = 3,
    VT_STRING = 4,
    VT_FUNC = 5,
    VT_CFUNC = 6,
    VT_OBJECT = 7,
    VT_PTR = 8,
    VT_THREAD = 9,
    VT_DFUNC = 10,
};

// Status codes of the engine interface.
enum {
    VEZ_SUCCESS = 0,
    VEZ_ENOTFND = -1,
    VEZ_ECOMP = -2,
    VEZ_ENOTSUP = -4,
    VEZ_EBOUNDS = -5,
    VEZ_EINVAL = -6,
    VEZ_EINPROC = -7,
};

// Names of the status codes 0 .. -7, indexed by -code.
extern const char *const vez_StatusNames[8];

// A native function: works on the current stack frame and returns the
// number of results it left on the stack top (negative = failure).
typedef int (*vez_CFunc)(vez_Context *C);

// Native function with data: VT_DFUNC points at a record whose first field
// is this function; it is called with the record itself.
typedef int (*vez_DFuncProc)(vez_Context *C, void *record);
struct vez_DFuncData {
    vez_DFuncProc fn;
};

struct vez_Variable {
    uint32_t type;
    union {
        int32_t b;            // VT_BOOL (0 or 1)
        int64_t i;            // VT_INT
        double r;             // VT_REAL
        vez_String *s;        // VT_STRING (counted)
        vez_Function *f;      // VT_FUNC (counted)
        vez_CFunc cf;         // VT_CFUNC
        vez_Object *o;        // VT_OBJECT (counted)
        void *p;              // VT_PTR (never owned)
        vez_Context *t;       // VT_THREAD (counted)
        vez_DFuncData *df;    // VT_DFUNC (not owned)
        int32_t *rc;          // any counted payload: its leading count
        uint64_t bits;        // raw payload
    } u;
};
static_assert(sizeof(vez_Variable) == 16, "script values are 16 bytes");

// Exactly strings, functions, objects and threads carry a reference count.
// Every tag is below 32, so the test is one bit lookup (the most frequent
// test of the interpreter: every register write makes it).
constexpr uint32_t VEZ_COUNTED_MASK = 0x2b0;
static_assert(VT_DFUNC < 32, "type tags fit the counted-type mask");
inline bool vez_IsCountedType(uint32_t type)
{
    return ((VEZ_COUNTED_MASK >> (type & 31u)) & 1u) != 0;
}

inline vez_Variable vez_MakeNull()
{
    vez_Variable v;
    v.type = VT_NULL;
    v.u.bits = 0;
    return v;
}
inline vez_Variable vez_MakeBool(bool b)
{
    vez_Variable v;
    v.type = VT_BOOL;
    v.u.bits = 0;
    v.u.b = b ? 1 : 0;
    return v;
}
inline vez_Variable vez_MakeInt(int64_t i)
{
    vez_Variable v;
    v.type = VT_INT;
    v.u.i = i;
    return v;
}
inline vez_Variable vez_MakeReal(double r)
{
    vez_Variable v;
    v.type = VT_REAL;
    v.u.r = r;
    return v;
}
inline vez_Variable vez_MakePtr(void *p)
{
    vez_Variable v;
    v.type = VT_PTR;
    v.u.p = p;
    return v;
}
inline vez_Variable vez_MakeCFunc(vez_CFunc f)
{
    vez_Variable v;
    v.type = VT_CFUNC;
    v.u.cf = f;
    return v;
}
inline vez_Variable vez_MakeObjectVar(vez_Object *o)
{
    vez_Variable v;
    v.type = VT_OBJECT;
    v.u.o = o;
    return v;
}

// Adds one reference when the value is counted (copying into a new place).
inline void vez_AddRef(const vez_Variable &v)
{
    if (vez_IsCountedType(v.type))
        ++*v.u.rc;
}

// Destroys the payload of a counted value whose count the caller already
// brought to 0 or below (garbage collection code).
void vez_DestroyValue(vez_Context *C, vez_Variable *v);

// Drops the variable's reference, destroying the payload at the last one,
// and leaves the variable null. The slot is cleared before the payload dies,
// so destructors that look at the slot see null.
inline void vez_ReleaseValue(vez_Context *C, vez_Variable *v)
{
    if (vez_IsCountedType(v->type)) {
        vez_Variable old = *v;
        v->type = VT_NULL;
        v->u.bits = 0;
        if (--*old.u.rc <= 0)
            vez_DestroyValue(C, &old);
        return;
    }
    v->type = VT_NULL;
    v->u.bits = 0;
}

// Stores a copy of src into dst (new reference), releasing what dst held.
// The new reference is taken first, so assigning a value to itself is safe.
inline void vez_AssignValue(vez_Context *C, vez_Variable *dst, const vez_Variable &src)
{
    vez_AddRef(src);
    vez_Variable old = *dst;
    *dst = src;
    vez_ReleaseValue(C, &old);
}
