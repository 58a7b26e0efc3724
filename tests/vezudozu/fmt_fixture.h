// An engine with the core and fmt libraries, its messages captured, and
// helpers that run script source in-process and describe its results.
#pragma once

#include <cstdio>
#include <string>

#include "vezudozu/corelib_fixture.h"
#include "vezudozu/lib/fmt/vez_fmtlib.h"

class FmtTest : public CoreLibTest {
protected:
    void SetUp() override
    {
        CoreLibTest::SetUp();
        vez_LoadFmtLibrary(C);
    }

    // Text of a value: strings as their bytes, arrays as [a, b], "none"
    // when the script returned nothing.
    std::string describe(const vez_Variable &v)
    {
        char num[64];
        switch (v.type) {
        case VT_NULL:
            return "null";
        case VT_BOOL:
            return v.u.b ? "true" : "false";
        case VT_INT:
            std::snprintf(num, sizeof num, "%lld", static_cast<long long>(v.u.i));
            return num;
        case VT_REAL:
            std::snprintf(num, sizeof num, "%g r", v.u.r);
            return num;
        case VT_STRING:
            return std::string(vez_StringBytes(v.u.s), v.u.s->length);
        case VT_OBJECT:
            if (vez_IsArrayVar(v)) {
                std::string s = "[";
                const vez_ArrayData *d = vez_GetArrayData(v.u.o);
                for (int32_t i = 0; i < d->size; ++i)
                    s += (i ? ", " : "") + describe(d->items[i]);
                return s + "]";
            }
            return std::string("object ") + (v.u.o->iface->name ? v.u.o->iface->name : "?");
        default:
            return "other";
        }
    }

    // Pushes the arguments of a script argument list (made by a script
    // returning them as an array): their number, or -1 when the list did
    // not run.
    int pushScriptArgs(const std::string &args)
    {
        if (runScript("return [" + args + "];") != 1)
            return -1;
        const vez_Variable array = C->top[-1];
        const vez_ArrayData *d = vez_GetArrayData(array.u.o);
        const int32_t count = d->size;
        for (int32_t i = 0; i < count; ++i)
            push(d->items[i]);
        vez_RemoveStackRange(C, -count - 1, -count - 1);
        return count;
    }

    // Like describe, with strings inside arrays quoted, so [""] and []
    // differ.
    std::string quoted(const vez_Variable &v)
    {
        if (vez_IsArrayVar(v)) {
            std::string s = "[";
            const vez_ArrayData *d = vez_GetArrayData(v.u.o);
            for (int32_t i = 0; i < d->size; ++i)
                s += (i ? ", " : "") + quoted(d->items[i]);
            return s + "]";
        }
        if (v.type == VT_STRING)
            return "\"" + describe(v) + "\"";
        return describe(v);
    }

    // Calls the native with the arguments of a script argument list and
    // describes its results, "none" when it returned nothing; with
    // quoteInArrays, array results show their strings quoted.
    std::string callFn(vez_CFunc fn, const std::string &args, bool quoteInArrays = false)
    {
        const int count = pushScriptArgs(args);
        if (count < 0)
            return "bad arguments";
        return describeResults(call(fn, count), quoteInArrays);
    }

    // Describes the top n items (joined by " | ") and pops them.
    std::string describeResults(int n, bool quoteInArrays = false)
    {
        if (n <= 0)
            return "none";
        std::string all;
        for (int i = n; i >= 1; --i) {
            const vez_Variable &v = C->top[-i];
            all += (i != n ? " | " : "") + (quoteInArrays && vez_IsArrayVar(v) ? quoted(v) : describe(v));
        }
        vez_Pop(C, n);
        return all;
    }

    // Runs the source and describes its results (joined by " | ").
    std::string eval(const std::string &source)
    {
        const int n = runScript(source);
        if (n < 0)
            return "compile error";
        return describeResults(n);
    }
};
