// Code generator tests: source in, compiled function (and its listing) or
// the compile messages out.
#pragma once

#include <string>
#include <vector>

#include "test_engine.h"
#include "vezudozu/compiler/codegen/vez_bcg.h"
#include "vezudozu/vm/vez_call.h"

class CodegenTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        C->msgFunc = [](void *user, vez_Context *, int level, const char *text) {
            auto *self = static_cast<CodegenTest *>(user);
            self->messages.push_back(text);
            self->levels.push_back(level);
        };
        C->msgUser = this;
    }
    void TearDown() override
    {
        release();
        EngineTest::TearDown();
    }

    // Compiles the source; the function "<main>" or null.
    vez_Function *compile(const std::string &source)
    {
        release();
        messages.clear();
        levels.clear();
        status = vez_CompileSource(C, source.data(), source.size());
        if (status != VEZ_SUCCESS)
            return nullptr;
        main = C->top[-1];
        vez_AddRef(main);
        vez_PopOne(C);
        return main.u.f;
    }

    // The messages of a compile that must fail, one per line.
    std::string errorsOf(const std::string &source)
    {
        EXPECT_EQ(compile(source), nullptr) << source;
        EXPECT_EQ(status, VEZ_ECOMP);
        std::string out;
        for (const std::string &m : messages)
            out += m + "\n";
        return out;
    }

    // Instructions without index and line, one per line.
    static std::string listing(const vez_Function *f)
    {
        std::string out;
        vez_Function *g = const_cast<vez_Function *>(f);
        for (uint32_t i = 0; i < vez_FuncInstrCount(f); ++i)
            out += vez_DisasmInstr(vez_FuncInstrs(g)[i]) + "\n";
        return out;
    }
    std::string listing(const std::string &source)
    {
        vez_Function *f = compile(source);
        if (!f) {
            std::string out = "<compile error>\n";
            for (const std::string &m : messages)
                out += m + "\n";
            return out;
        }
        return listing(f);
    }

    // The function constant at the index of a function.
    static vez_Function *nested(vez_Function *f, uint32_t index)
    {
        vez_Variable *k = vez_FuncConstants(f);
        if (index >= vez_FuncConstCount(f) || k[index].type != VT_FUNC)
            return nullptr;
        return k[index].u.f;
    }

    static std::string name(const vez_Function *f)
    {
        return std::string(vez_StringBytes(f->name), f->name->length);
    }

    void release()
    {
        vez_ReleaseValue(C, &main);
    }

    vez_Variable main = vez_MakeNull();
    int status = 0;
    std::vector<std::string> messages;
    std::vector<int> levels;
};
