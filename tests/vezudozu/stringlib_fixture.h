// An engine with the core, fmt and string libraries, and a table runner
// for the string functions: arguments written as script source, the
// expected results described as text, and the exact warning.
#pragma once

#include <string>

#include "vezudozu/fmt_fixture.h"
#include "vezudozu/lib/string/vez_stringlib.h"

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

    // Calls fn with the arguments; results described with quoted array
    // items.
    std::string run(vez_CFunc fn, const std::string &args) { return callFn(fn, args, true); }

    template <size_t N>
    void check(vez_CFunc fn, const Case (&cases)[N])
    {
        for (const Case &c : cases) {
            EXPECT_EQ(run(fn, c.args), c.result) << c.args;
            EXPECT_EQ(takeMessage(), c.message) << c.args;
        }
    }
};
