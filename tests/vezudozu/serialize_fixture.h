// An engine with the serializer loaded, a small native type that writes
// itself ("point"), and helpers to serialize, unserialize, run scripts and
// describe values structurally.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "corelib_fixture.h"
#include "vezudozu/serial/vez_serialize.h"
#include "vezudozu/serial/vez_serialize_library.h"
#include "vezudozu/serial/vez_valuetable.h"

// "point": inline data of two ints, written as point(x, y). The callback's
// behaviour can be switched to exercise the protocol's misuse paths.
struct PointData {
    int64_t x, y;
};

enum class PointMode { Normal, IndexFirst, Fail, LongName, NoCreation };
inline PointMode pointMode = PointMode::Normal;

inline int pointSerialize(vez_Context *C, vez_Object *obj)
{
    const PointData *p = static_cast<PointData *>(obj->data);
    const vez_Variable x = vez_MakeInt(p->x), y = vez_MakeInt(p->y);
    switch (pointMode) {
    case PointMode::IndexFirst:
        vez_SerializeObjIndex(C, &x, &y);
        return 0;
    case PointMode::Fail:
        return -1;
    case PointMode::LongName:
        vez_SerializeObject(C, 0, std::string(255, 'n').c_str());
        return 0;
    case PointMode::NoCreation:
        return 0;
    case PointMode::Normal:
        break;
    }
    vez_SerializeExt(C, &x, 0);
    vez_SerializeExt(C, &y, 0);
    vez_SerializeObject(C, 2, "point");
    return 0;
}

inline const vez_ObjInterface PointInterface = {
    "point", nullptr, nullptr, nullptr, nullptr, nullptr, pointSerialize, nullptr, nullptr, nullptr, nullptr, nullptr,
};

inline int makePoint(vez_Context *C)
{
    vez_Variable out;
    vez_Object *o = vez_NewObject(C, &out, nullptr, &PointInterface, sizeof(PointData));
    auto *p = static_cast<PointData *>(o->data);
    p->x = vez_GetInt(C, 0);
    p->y = vez_GetInt(C, 1);
    vez_PushVariable(C, &out);
    vez_ReleaseValue(C, &out);
    return 1;
}

// Bad data for a reader and the message it must report ("" for a silent
// null).
struct HostileCase {
    const char *name;
    std::string bytes;
    const char *message;
};

class SerializeTest : public CoreLibTest {
protected:
    void SetUp() override
    {
        CoreLibTest::SetUp();
        pointMode = PointMode::Normal;
        vez_LoadSerializeLibrary(C);
        vez_RegisterSerialCreator(C, "point", makePoint);
        const vez_Variable fn = vez_MakeCFunc(makePoint);
        vez_SetGlobalByName(C, "point", &fn);
    }

    // The serialized bytes, or nothing when the result was null.
    std::optional<std::string> ser(const vez_Variable &v, int mode)
    {
        const int before = stackSize();
        vez_SerializeExt(C, &v, mode);
        EXPECT_EQ(stackSize(), before + 1);
        vez_Variable r;
        vez_PopVariable(C, &r);
        std::optional<std::string> bytes;
        if (r.type == VT_STRING)
            bytes = std::string(vez_StringBytes(r.u.s), r.u.s->length);
        else
            EXPECT_EQ(r.type, uint32_t(VT_NULL));
        vez_ReleaseValue(C, &r);
        return bytes;
    }

    // The rebuilt value (owned by the caller); *ok gets the reader's result.
    vez_Variable unser(const std::string &bytes, int mode, int *ok = nullptr)
    {
        vez_Variable data;
        vez_MakeString(C, &data, bytes.data(), static_cast<uint32_t>(bytes.size()));
        const int before = stackSize();
        const int r = vez_UnserializeExt(C, &data, mode);
        EXPECT_EQ(stackSize(), before + 1);
        vez_ReleaseValue(C, &data);
        if (ok)
            *ok = r;
        vez_Variable out;
        vez_PopVariable(C, &out);
        if (!r) {
            EXPECT_EQ(out.type, uint32_t(VT_NULL));
        }
        return out;
    }

    // The value a script expression gives (owned by the caller).
    vez_Variable eval(const std::string &expr)
    {
        const std::string source = "return " + expr + ";";
        EXPECT_EQ(vez_CompileOrLoad(C, source.data(), source.size()), VEZ_SUCCESS) << takeMessage();
        const int n = vez_XFCall(C, 0, 0);
        EXPECT_EQ(n, 1) << expr << ": " << takeMessage();
        vez_Variable out = vez_MakeNull();
        if (n >= 1)
            vez_PopVariable(C, &out);
        return out;
    }

    // Structure of a value: plain values by value, containers by content,
    // functions by name, other objects by type.
    std::string describe(const vez_Variable &v, int depth = 0)
    {
        char num[64];
        if (depth > 20)
            return "...";
        switch (v.type) {
        case VT_NULL:
            return "null";
        case VT_BOOL:
            return v.u.b ? "true" : "false";
        case VT_INT:
            std::snprintf(num, sizeof num, "%lld", static_cast<long long>(v.u.i));
            return num;
        case VT_REAL:
            std::snprintf(num, sizeof num, "%.17gr", v.u.r);
            return num;
        case VT_STRING:
            return "'" + std::string(vez_StringBytes(v.u.s), v.u.s->length) + "'";
        case VT_FUNC:
            return "func";
        case VT_CFUNC:
            return "cfunc";
        case VT_OBJECT:
            break;
        default:
            return "type" + std::to_string(v.type);
        }
        if (vez_IsArrayVar(v)) {
            std::string s = "[";
            const vez_ArrayData *a = vez_GetArrayData(v.u.o);
            for (int32_t i = 0; i < a->size; ++i)
                s += (i ? "," : "") + describe(a->items[i], depth + 1);
            return s + "]";
        }
        if (vez_IsDictVar(v) || vez_IsMapVar(v)) {
            std::string s = vez_IsDictVar(v) ? "{" : "map{";
            const vez_VarTable *t = vez_GetTable(v.u.o);
            for (int32_t i = 0; i < t->count; ++i)
                s += (i ? "," : "") + describe(t->entries[i].key, depth + 1) + "=" +
                     describe(t->entries[i].value, depth + 1);
            return s + "}";
        }
        if (v.u.o->iface == &PointInterface) {
            const PointData *p = static_cast<PointData *>(v.u.o->data);
            return "point(" + std::to_string(p->x) + "," + std::to_string(p->y) + ")";
        }
        return std::string("obj:") + v.u.o->iface->name;
    }

    // Serializes in the mode and reads back: the description of the copy.
    std::string roundTrip(const vez_Variable &v, int mode)
    {
        const auto bytes = ser(v, mode);
        if (!bytes)
            return "<null: " + takeMessage() + ">";
        int ok = 0;
        vez_Variable back = unser(*bytes, mode, &ok);
        std::string d = ok ? describe(back) : "<failed: " + takeMessage() + ">";
        vez_ReleaseValue(C, &back);
        return d;
    }

    // Every proper prefix of the serialized value's bytes fails cleanly.
    void expectEveryPrefixRefused(const vez_Variable &v, int mode)
    {
        const auto bytes = ser(v, mode);
        ASSERT_TRUE(bytes) << takeMessage();
        for (size_t n = 1; n < bytes->size(); ++n) {
            int ok = 1;
            vez_Variable back = unser(bytes->substr(0, n), mode, &ok);
            EXPECT_EQ(ok, 0) << n;
            vez_ReleaseValue(C, &back);
        }
        messages.clear();
        EXPECT_EQ(stackSize(), 0);
    }

    // Reads every case in the mode: each is refused with its message (or
    // silently, for ""), leaving the stack as it was; afterwards the globals
    // are untouched and no script ran.
    template <size_t N>
    void expectAllRefused(const HostileCase (&cases)[N], int mode)
    {
        for (const HostileCase &c : cases) {
            int ok = 1;
            vez_Variable back = unser(c.bytes, mode, &ok);
            EXPECT_EQ(ok, 0) << c.name;
            const std::string message = takeMessage();
            if (*c.message)
                EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
            else
                EXPECT_EQ(message, "") << c.name;
            vez_ReleaseValue(C, &back);
            EXPECT_EQ(stackSize(), 0) << c.name;
        }
        vez_Variable print;
        ASSERT_TRUE(vez_GetGlobalByName(C, "print", &print));
        EXPECT_EQ(print.type, uint32_t(VT_CFUNC));
        EXPECT_EQ(out, "");
    }
};

// Little-endian building blocks for hand-made data.
inline std::string u32le(uint32_t n)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = char(n >> (8 * i));
    return s;
}
inline std::string i64le(int64_t n)
{
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i)
        s[i] = char(uint64_t(n) >> (8 * i));
    return s;
}
inline std::string plainInt(int64_t n)
{
    return std::string("P\x02", 2) + i64le(n);
}
inline std::string plainString(const std::string &text)
{
    return std::string("P\x04", 2) + u32le(uint32_t(text.size())) + text;
}
