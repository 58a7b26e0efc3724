// An engine per test with captured messages, plus a small assembler that
// builds compiled functions by hand and helpers to call them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "test_engine.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/types/vez_closure.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/vm/vez_operators.h"
#include "vezudozu/vezudozu.h"

// Builds one function: constants, code and the register counts.
class Asm {
public:
    explicit Asm(vez_Context *C) : C_(C) {}
    ~Asm()
    {
        for (vez_Variable &v : consts_)
            vez_ReleaseValue(C_, &v);
    }

    uint8_t usesThis = 0, argCount = 0, tempCount = 0, closureCount = 0, inClosureCount = 0;

    // Constant operands (constant bit set).
    uint32_t k(const vez_Variable &v)
    {
        vez_AddRef(v);
        consts_.push_back(v);
        return 256u | static_cast<uint32_t>(consts_.size() - 1);
    }
    uint32_t kInt(int64_t i) { return k(vez_MakeInt(i)); }
    uint32_t kReal(double r) { return k(vez_MakeReal(r)); }
    uint32_t kStr(const char *s)
    {
        vez_Variable v;
        vez_MakeCString(C_, &v, s);
        const uint32_t r = k(v);
        vez_ReleaseValue(C_, &v);
        return r;
    }
    uint32_t kNull() { return k(vez_MakeNull()); }
    uint32_t kBool(bool b) { return k(vez_MakeBool(b)); }

    // Instruction emitters; each returns the instruction's index.
    size_t abc(uint32_t op, uint32_t a, uint32_t b, uint32_t c) { return emit(vez_InstrABC(op, a, b, c)); }
    size_t jc(uint32_t op, int32_t j, uint32_t c) { return emit(vez_InstrJC(op, j, c)); }
    size_t ce(uint32_t op, uint32_t c, uint32_t e) { return emit(vez_InstrCE(op, c, e)); }
    size_t emit(uint32_t word)
    {
        code_.push_back(word);
        return code_.size() - 1;
    }
    size_t here() const { return code_.size(); }
    // Points the jump at `at` to the instruction `target`.
    void patch(size_t at, size_t target)
    {
        const int32_t j = static_cast<int32_t>(target) - static_cast<int32_t>(at) - 1;
        code_[at] = (code_[at] & ~(0xFFFFu << 6)) | (static_cast<uint32_t>(static_cast<uint16_t>(j)) << 6);
    }

    // R(dst) = R(src) etc. shorthands.
    void set(uint32_t a, uint32_t b) { abc(VEZ_OP_SET, a, b, 0); }
    void ret1(uint32_t c) { abc(VEZ_OP_RET1, 0, 0, c); }
    void push(uint32_t b) { abc(VEZ_OP_PUSH, 0, b, 0); }
    void ret(uint32_t n) { abc(VEZ_OP_RETURN, n, 0, 0); }

    // The function (count 1), ending with `return 0`.
    vez_Variable build(const char *name = "f")
    {
        if (code_.empty() || code_.back() != vez_InstrABC(VEZ_OP_RETURN, 0, 0, 0))
            code_.push_back(vez_InstrABC(VEZ_OP_RETURN, 0, 0, 0));
        vez_Function *f = vez_AllocFunction(C_, static_cast<uint32_t>(consts_.size()),
                                            static_cast<uint32_t>(code_.size()));
        for (size_t i = 0; i < consts_.size(); ++i) {
            vez_FuncConstants(f)[i] = consts_[i];
            vez_AddRef(consts_[i]);
        }
        for (size_t i = 0; i < code_.size(); ++i) {
            vez_FuncInstrs(f)[i] = code_[i];
            f->lineTable[i] = static_cast<uint16_t>(i + 1);
        }
        f->usesThis = usesThis;
        f->argCount = argCount;
        f->tempCount = tempCount;
        f->closureCount = closureCount;
        f->inClosureCount = inClosureCount;
        vez_Variable n;
        vez_MakeCString(C_, &n, name);
        f->name = n.u.s;
        vez_Variable v;
        v.type = VT_FUNC;
        v.u.f = f;
        return v;
    }

private:
    vez_Context *C_;
    std::vector<vez_Variable> consts_;
    std::vector<uint32_t> code_;
};

// Owns one reference and releases it at scope end.
struct Held {
    vez_Context *C;
    vez_Variable v;
    Held(vez_Context *c, vez_Variable value) : C(c), v(value) {}
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    ~Held() { vez_ReleaseValue(C, &v); }
    const vez_Variable *operator&() const { return &v; }
};

// A thread value for the context T, counted (the caller releases it).
inline vez_Variable threadVar(vez_Context *T)
{
    vez_Variable t;
    t.type = VT_THREAD;
    t.u.t = T;
    T->refcount++;
    return t;
}

class VmTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        C->msgFunc = &VmTest::captureMsg;
        C->msgUser = this;
        if (!C->env) {
            vez_CreateRegistries(C);
            vez_LoadCoreLibrary(C);
        }
    }
    void TearDown() override
    {
        vez_Pop(C, static_cast<int>(C->top - C->stackBase));
        EngineTest::TearDown();
    }

    static void captureMsg(void *user, vez_Context *C, int level, const char *text)
    {
        auto *self = static_cast<VmTest *>(user);
        self->messages.push_back(std::to_string(level) + ": " + text);
        if (self->abortOnError && level >= VEZ_ERROR)
            vez_AbortContext(C);
    }

    // All captured messages joined by " | ", clearing the list.
    std::string takeMessages()
    {
        std::string all;
        for (size_t i = 0; i < messages.size(); ++i)
            all += (i ? " | " : "") + messages[i];
        messages.clear();
        return all;
    }

    int stackSize() const { return vez_StackSize(C); }
    void push(const vez_Variable &v) { vez_PushVariable(C, &v); }
    void pushInt(int64_t i) { push(vez_MakeInt(i)); }
    void pushStr(const char *s) { vez_PushCString(C, s); }

    // Calls fn with the arguments (and 'this' when given): the results,
    // popped from the stack, each holding its own reference.
    std::vector<vez_Variable> callWith(const vez_Variable &fn, std::initializer_list<vez_Variable> args,
                                       const vez_Variable *self = nullptr)
    {
        const int base = stackSize();
        push(fn);
        if (self)
            push(*self);
        for (const vez_Variable &a : args)
            push(a);
        const int n = vez_XFCall(C, static_cast<int>(args.size()), self ? 1 : 0);
        std::vector<vez_Variable> results(C->top - n, C->top);
        C->top -= n;
        EXPECT_EQ(stackSize(), base);
        return results;
    }
    void release(std::vector<vez_Variable> &values)
    {
        for (vez_Variable &v : values)
            vez_ReleaseValue(C, &v);
        values.clear();
    }

    // The string form of a value.
    std::string text(const vez_Variable &v)
    {
        vez_Variable s;
        vez_ToString(C, &s, &v);
        std::string r(vez_StringBytes(s.u.s), s.u.s->length);
        vez_ReleaseValue(C, &s);
        return r;
    }
    // Type name and string form, e.g. "int 5", "real 2.5", "null null".
    std::string show(const vez_Variable &v) { return std::string(vez_TypeName(v.type)) + " " + text(v); }

    std::vector<std::string> messages;
    bool abortOnError = false;
};
