// Byte-code file tests: an engine set up as the game sets one up, whose
// script output and error output are captured, with helpers that compile
// source to a byte-code file, load files, run what they hold, turn a file
// into the other byte order and build records by hand.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "test_engine.h"
#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/math/vez_mathlib.h"
#include "vezudozu/compiler/codegen/vez_bcg.h"
#include "vezudozu/bytecode/vez_bytecode.h"
#include "vezudozu/vm/vez_call.h"

class ByteCodeTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        setUpEngine();
    }

    // A fresh engine, so that one run's globals cannot reach the next; the
    // old one must go without a leak report.
    void restart()
    {
        ::testing::internal::CaptureStderr();
        vez_DestroyContext(C);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        C = vez_NewEngine();
        setUpEngine();
    }

    void setUpEngine()
    {
        vez_LoadFmtLibrary(C);
        vez_LoadMathLibrary(C);
        S()->output = [](void *user, vez_Context *, const char *bytes, size_t n) {
            static_cast<std::string *>(user)->append(bytes, n);
        };
        S()->outputUser = &output;
        captureErrors();
    }

    // The byte-code file of the source ("" when it does not compile).
    std::string compileToFile(const std::string &source)
    {
        char *bytes = nullptr;
        uint64_t size = 0;
        status = vez_CompileToByteCode(C, source.data(), source.size(), &bytes, &size);
        if (status != VEZ_SUCCESS)
            return "";
        std::string file(bytes, size);
        vez_Free(C, bytes);
        return file;
    }

    // Loads a file: the status, the function pushed on success.
    int load(const std::string &file) { return vez_LoadByteCode(C, file.data(), file.size()); }

    // Calls the function on the stack top and pops its results: what the
    // run wrote to the output and the error output.
    std::string runTop()
    {
        output.clear();
        errors.clear();
        const int results = vez_XFCall(C, 0, 0);
        if (results > 0)
            vez_Pop(C, results);
        return output + "\n--- errors ---\n" + errors;
    }
    std::string runSource(const std::string &source)
    {
        if (vez_CompileOrLoad(C, source.data(), source.size()) != VEZ_SUCCESS)
            return "<compile error>";
        return runTop();
    }
    std::string runFile(const std::string &file)
    {
        errors.clear();
        if (load(file) != VEZ_SUCCESS)
            return "<load error> " + errors;
        return runTop();
    }

    // The reason vez_ReadByteCode gives, or "" when the file reads.
    std::string refusal(const std::string &file)
    {
        vez_Variable f;
        const char *error = vez_ReadByteCode(C, file.data(), file.size(), "", 0, &f);
        EXPECT_EQ(f.type, error ? static_cast<uint32_t>(VT_NULL) : static_cast<uint32_t>(VT_FUNC));
        vez_ReleaseValue(C, &f);
        return error ? error : "";
    }

    std::string output;
    int status = 0;
};

// ---- byte-level helpers -------------------------------------------------

namespace bytecode {

inline uint32_t get32(const std::string &s, size_t at)
{
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
inline void set32(std::string &s, size_t at, uint32_t v) { std::memcpy(s.data() + at, &v, 4); }

// Stores the file's length into its header.
inline std::string fixLength(std::string file)
{
    set32(file, 10, static_cast<uint32_t>(file.size()));
    return file;
}

// Rewrites a file of this (little-endian) machine in big-endian order,
// walking the format itself: counts, lengths, lines, instructions and
// debug fields turn around, the 8-byte constant payloads stay as they are.
class Swapper {
public:
    explicit Swapper(std::string file) : s(std::move(file)) {}

    std::string run()
    {
        s[9] = static_cast<char>(s[9] ^ 1);
        flip(10, 4);
        at = 14;
        record();
        return s;
    }

private:
    void flip(size_t pos, size_t n)
    {
        for (size_t i = 0; i < n / 2; ++i)
            std::swap(s[pos + i], s[pos + n - 1 - i]);
    }
    uint32_t take(size_t n)
    {
        uint32_t v = 0;
        std::memcpy(&v, s.data() + at, n);
        flip(at, n);
        at += n;
        return v;
    }
    void record()
    {
        const uint32_t constants = take(2), instrs = take(2);
        at += 5;
        take(2);
        for (uint32_t i = 0; i < instrs; ++i)
            take(2);
        at += take(4);
        for (uint32_t i = 0; i < constants; ++i) {
            const uint8_t type = static_cast<uint8_t>(s[at++]);
            if (type == VEZ_BC_BOOL)
                at += 1;
            else if (type == VEZ_BC_INT || type == VEZ_BC_REAL || type == VEZ_BC_POINTER)
                at += 8;
            else if (type == VEZ_BC_STRING)
                at += take(4);
            else if (type == VEZ_BC_FUNCTION)
                record();
        }
        for (uint32_t i = 0; i < instrs; ++i)
            take(4);
        const size_t block = at;
        const uint32_t size = take(4);
        for (size_t e = block + 4; size && e < block + size;) {
            at = e;
            take(4);
            take(4);
            take(2);
            e += 11 + static_cast<uint8_t>(s[e + 10]);
        }
        at = block + (size ? size : 4);
    }

    std::string s;
    size_t at = 0;
};

inline std::string toOtherOrder(const std::string &file) { return Swapper(file).run(); }

// Builds records and files by hand, in this machine's order.
struct Record {
    std::vector<uint16_t> lines;   // defaults to one line per instruction
    std::vector<uint32_t> code{4}; // `return` with no results
    std::string name = "f";
    std::string constants;         // encoded constants, back to back
    uint16_t constantCount = 0;
    std::string debug = std::string(4, '\0');
    uint8_t counts[5] = {0, 0, 0, 0, 0};
    int16_t line = 0;

    Record &constant(uint8_t type, const std::string &payload)
    {
        constants += static_cast<char>(type);
        constants += payload;
        ++constantCount;
        return *this;
    }
    Record &function(const Record &nested) { return constant(VEZ_BC_FUNCTION, nested.bytes()); }

    // The record is head() + constants + tail(), so chains of nested
    // records can be built without copying them over and over.
    std::string head() const
    {
        std::string out;
        auto put = [&out](const void *p, size_t n) { out.append(static_cast<const char *>(p), n); };
        const uint16_t instrs = static_cast<uint16_t>(code.size());
        put(&constantCount, 2);
        put(&instrs, 2);
        put(counts, 5);
        put(&line, 2);
        for (size_t i = 0; i < code.size(); ++i) {
            const uint16_t l = i < lines.size() ? lines[i] : static_cast<uint16_t>(i + 1);
            put(&l, 2);
        }
        const uint32_t nameLength = static_cast<uint32_t>(name.size());
        put(&nameLength, 4);
        return out + name;
    }
    std::string tail() const
    {
        return std::string(reinterpret_cast<const char *>(code.data()), 4 * code.size()) + debug;
    }
    std::string bytes() const { return head() + constants + tail(); }
};

inline std::string header()
{
    return std::string("VEZ\0\x01\x04\x01\x08\x08\x01\0\0\0\0", 14);
}
inline std::string file(const Record &r) { return fixLength(header() + r.bytes()); }

inline std::string u32(uint32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }
inline std::string u64(uint64_t v) { return std::string(reinterpret_cast<const char *>(&v), 8); }
inline std::string sized(const std::string &text) { return u32(static_cast<uint32_t>(text.size())) + text; }

} // namespace bytecode
