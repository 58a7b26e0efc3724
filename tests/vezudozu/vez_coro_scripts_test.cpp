// Language tests of coroutines, threads, events, metaobjects and pcall:
// every tests/vezudozu/coro_scripts/*.vez runs on an engine set up as the
// game sets one up, with the `// expect:`, `// expect error:` and
// `// expect status:` comments of the scripts folder's language tests.
// They run in-process with the coroutine functions loaded explicitly, so
// they hold whether or not the core library publishes those functions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vezudozu/lib/vez_fmtlib.h"
#include "vezudozu/lib/vez_mathlib.h"
#include "vezudozu/vez_coro.h"
#include "vezudozu/vezudozu.h"

namespace fs = std::filesystem;

namespace {

// The scripts folder is found from this source file's own path, not from the test program's
// location or the working folder.
const fs::path kScripts = fs::path(__FILE__).parent_path() / "coro_scripts";

std::vector<std::string> scriptNames()
{
    std::vector<std::string> names;
    // With the error_code overload, an unreadable or missing folder gives an empty list and no
    // test cases, rather than an exception. Sorting keeps the test order and names stable.
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(kScripts, ec))
        if (entry.path().extension() == ".vez")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Expectation {
    std::string out;
    std::string err;
    bool error = false;  // the run reports an error-level message
};

// Each line matches at most one tag, tried in this order. A bare "// expect:" ending a line (10
// characters) adds an empty output line. Only "runtime error" sets error; any other status value
// clears it, and the last status line wins.
Expectation readExpectation(const fs::path &script)
{
    Expectation e;
    std::ifstream in(script);
    std::string line;
    const std::string outTag = "// expect: ", errTag = "// expect error: ", statusTag = "// expect status: ";
    while (std::getline(in, line)) {
        size_t at;
        if ((at = line.find(outTag)) != std::string::npos)
            e.out += line.substr(at + outTag.size()) + "\n";
        else if (line.size() >= 10 && line.compare(line.size() - 10, 10, "// expect:") == 0)
            e.out += "\n";
        else if ((at = line.find(errTag)) != std::string::npos)
            e.err += line.substr(at + errTag.size()) + "\n";
        else if ((at = line.find(statusTag)) != std::string::npos)
            e.error = line.substr(at + statusTag.size()) == "runtime error";
    }
    return e;
}

struct ScriptRun {
    std::string out;
    std::string err;
    int worstLevel = 0;
    // Holds the engine's own message callback, so watch can pass every message on to it.
    vez_MsgFunc engineMsg = nullptr;
    void *engineMsgUser = nullptr;
};

void append(void *user, vez_Context *, const char *bytes, size_t n)
{
    static_cast<std::string *>(user)->append(bytes, n);
}

// Records the highest level seen, then forwards the message so the engine still prints and handles
// it as usual.
void watch(void *user, vez_Context *C, int level, const char *text)
{
    auto *run = static_cast<ScriptRun *>(user);
    run->worstLevel = std::max(run->worstLevel, level);
    run->engineMsg(run->engineMsgUser, C, level, text);
}

class CoroScript : public ::testing::TestWithParam<std::string> {};

TEST_P(CoroScript, Runs)
{
    const Expectation want = readExpectation(kScripts / GetParam());
    const fs::path previous = fs::current_path();
    // Includes and reported file names resolve against the scripts folder. Every check below is an
    // EXPECT, so the restore at the end is always reached.
    fs::current_path(kScripts);
    ScriptRun run;
    vez_Context *C = vez_NewEngine();
    vez_LoadCoroutineLibrary(C);
    vez_LoadFmtLibrary(C);
    vez_LoadMathLibrary(C);
    // Script output and error output are appended to run.out and run.err; each user pointer is the
    // string its append call writes to.
    C->shared->output = append;
    C->shared->outputUser = &run.out;
    C->shared->errOutput = append;
    C->shared->errOutputUser = &run.err;
    // The engine's callback must be saved before it is replaced, or watch would forward to itself.
    run.engineMsg = C->msgFunc;
    run.engineMsgUser = C->msgUser;
    C->msgFunc = watch;
    C->msgUser = &run;
    const int r = vez_ExecScriptFile(C, GetParam().c_str());
    // A negative result means the file did not compile or could not be run.
    EXPECT_GE(r, 0);
    // Clears whatever the run left above the frame base before the context is destroyed.
    vez_Pop(C, static_cast<int>(C->top - C->frameBase));
    ::testing::internal::CaptureStderr();
    // Teardown must write nothing to the process's standard error.
    vez_DestroyContext(C);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    fs::current_path(previous);
    EXPECT_EQ(run.out, want.out);
    EXPECT_EQ(run.err, want.err);
    EXPECT_EQ(run.worstLevel >= VEZ_ERROR, want.error);
}

std::string testName(const ::testing::TestParamInfo<std::string> &info)
{
    // Drops the last four characters, the ".vez" every listed name ends with; for example
    // "yield-loop.vez" becomes "yield_loop".
    std::string name = info.param.substr(0, info.param.size() - 4);
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, CoroScript, ::testing::ValuesIn(scriptNames()), testName);

} // namespace
