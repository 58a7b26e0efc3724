// An engine with the JSON functions registered, and helpers that call them
// and describe the values they make in a compact text of their own:
// i5, r2.5, s"text" (bytes outside 32..126 as \xHH), true, false, null,
// [a,b] for arrays and {key:value} for dicts and maps, in entry order.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "corelib_fixture.h"
#include "vezudozu/lib/json/vez_json.h"

// A native type with two real members, x and y, set through its index
// handler (other keys are refused with a warning) and cloned by its convert
// callback. It offers no iterator.
struct Vec2 {
    double x, y;
};

inline int vec2SetIndex(vez_Context *C, vez_Object *obj)
{
    auto *v = static_cast<Vec2 *>(obj->data);
    const char *key = vez_GetStringPtr(C, 0);
    if (key && std::string(key) == "x")
        v->x = vez_GetReal(C, 1);
    else if (key && std::string(key) == "y")
        v->y = vez_GetReal(C, 1);
    else
        return vez_Msg(C, VEZ_WARNING, "vec2 has no member '%s'", key ? key : "?"), VEZ_ENOTFND;
    return VEZ_SUCCESS;
}

int vec2Convert(vez_Context *C, vez_Object *obj, int code);

inline const vez_ObjInterface vec2Interface = {
    "vec2", nullptr, nullptr, nullptr, vec2SetIndex, vec2Convert, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr};

inline void pushVec2(vez_Context *C, double x, double y)
{
    vez_Variable v;
    vez_Object *o = vez_NewObject(C, &v, nullptr, &vec2Interface, sizeof(Vec2));
    *static_cast<Vec2 *>(o->data) = Vec2{x, y};
    vez_PushVariable(C, &v);
    vez_ReleaseValue(C, &v);
}

inline int vec2Convert(vez_Context *C, vez_Object *obj, int code)
{
    if (code != VEZ_CONVERT_CLONE)
        return VEZ_ENOTSUP;
    const Vec2 *v = static_cast<Vec2 *>(obj->data);
    pushVec2(C, v->x, v->y);
    return VEZ_SUCCESS;
}

class JsonTest : public CoreLibTest {
protected:
    void SetUp() override
    {
        CoreLibTest::SetUp();
        vez_LoadJsonFunctions(C);
    }

    static std::string describe(const vez_Variable &v)
    {
        char buf[64];
        switch (v.type) {
        case VT_NULL: return "null";
        case VT_BOOL: return v.u.b ? "true" : "false";
        case VT_INT: return "i" + std::to_string(v.u.i);
        case VT_REAL:
            std::snprintf(buf, sizeof buf, "r%.17g", v.u.r);
            return buf;
        case VT_STRING: return "s\"" + bytes(vez_StringBytes(v.u.s), v.u.s->length) + "\"";
        case VT_OBJECT: break;
        default: return "<type " + std::to_string(v.type) + ">";
        }
        if (vez_IsArrayVar(v)) {
            const vez_ArrayData *a = vez_GetArrayData(v.u.o);
            std::string s = "[";
            for (int32_t i = 0; i < a->size; ++i)
                s += (i ? "," : "") + describe(a->items[i]);
            return s + "]";
        }
        if (vez_IsDictVar(v) || vez_IsMapVar(v)) {
            const vez_VarTable *t = vez_GetTable(v.u.o);
            std::string s = "{";
            for (int32_t i = 0; i < t->count; ++i) {
                const vez_Variable &key = t->entries[i].key;
                s += (i ? "," : "") +
                     (key.type == VT_STRING ? bytes(vez_StringBytes(key.u.s), key.u.s->length) : describe(key)) +
                     ":" + describe(t->entries[i].value);
            }
            return s + "}";
        }
        if (v.u.o->iface == &vec2Interface) {
            const Vec2 *p = static_cast<Vec2 *>(v.u.o->data);
            std::snprintf(buf, sizeof buf, "vec2(%g,%g)", p->x, p->y);
            return buf;
        }
        return "<object>";
    }

    static std::string bytes(const char *b, size_t n)
    {
        std::string s;
        for (size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(b[i]);
            if (c >= 32 && c <= 126) {
                s += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                s += hex;
            }
        }
        return s;
    }

    // Calls fn with the top argCount items: the result's description, or
    // "<none>" when it returned nothing. The stack is back as it was.
    std::string callDescribe(vez_CFunc fn, int argCount)
    {
        const int before = stackSize() - argCount;
        const int n = call(fn, argCount);
        std::string s = n == 0 ? "<none>" : describe(C->top[-1]);
        EXPECT_LE(n, 1);
        vez_Pop(C, n);
        EXPECT_EQ(stackSize(), before);
        return s;
    }

    std::string decode(const std::string &text)
    {
        vez_PushBytes(C, text.data(), static_cast<int>(text.size()));
        return callDescribe(vez_json_decode, 1);
    }

    // json_encode of v: the text, or "<none>".
    std::string encode(const vez_Variable &v)
    {
        push(v);
        const int n = call(vez_json_encode, 1);
        std::string s = "<none>";
        if (n == 1 && C->top[-1].type == VT_STRING)
            s.assign(vez_StringBytes(C->top[-1].u.s), C->top[-1].u.s->length);
        EXPECT_LE(n, 1);
        vez_Pop(C, n);
        return s;
    }

    // Runs "return <expression>;" and pushes its value.
    void pushEval(const std::string &expression)
    {
        ASSERT_EQ(runScript("return " + expression + ";"), 1) << expression;
    }
};
