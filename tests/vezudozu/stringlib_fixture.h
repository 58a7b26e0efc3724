// An engine with the core, fmt and string libraries, and a table runner
// for the string functions: arguments written as script source, the
// expected results described as text, and the exact warning.
#pragma once

#include <string>

#include "vezudozu/fmt_fixture.h"
#include "vezudozu/lib/vez_stringlib.h"

class StringLibFixture : public FmtTest {
protected:
    void SetUp() override
    {
        FmtTest::SetUp();
        vez_LoadStringLibrary(C);
    }

    struct Case {
        const char *args;     // script source of the argument list
        std::string result;   // results joined by " | ", "none" without one
        std::string message;  // "level: text" of the one message, "" for none
    };

    // A counted string (released by the caller).
    vez_Variable str(const char *text)
    {
        vez_Variable v;
        vez_MakeCString(C, &v, text);
        return v;
    }

    // Strings inside arrays are quoted, so [""] and [] differ.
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

    // Calls fn with the arguments; results described with quoted array
    // items.
    std::string run(vez_CFunc fn, const std::string &args)
    {
        if (runScript("return [" + args + "];") != 1)
            return "bad arguments";
        const vez_Variable array = C->top[-1];
        const vez_ArrayData *d = vez_GetArrayData(array.u.o);
        const int32_t count = d->size;
        for (int32_t i = 0; i < count; ++i)
            push(d->items[i]);
        vez_RemoveStackRange(C, -count - 1, -count - 1);
        const int n = call(fn, count);
        if (n <= 0)
            return "none";
        std::string all;
        for (int i = n; i >= 1; --i)
            all += (i != n ? " | " : "") + (vez_IsArrayVar(C->top[-i]) ? quoted(C->top[-i]) : describe(C->top[-i]));
        vez_Pop(C, n);
        return all;
    }

    template <size_t N>
    void check(vez_CFunc fn, const Case (&cases)[N])
    {
        for (const Case &c : cases) {
            EXPECT_EQ(run(fn, c.args), c.result) << c.args;
            EXPECT_EQ(takeMessage(), c.message) << c.args;
        }
    }
};
