// Language tests: every tests/vezudozu/scripts/*.vez runs through vezrun,
// and its standard output, standard error and exit status must be what the
// script's comments say:
//   // expect: TEXT           a line of standard output (in order)
//   // expect error: TEXT     a line of standard error (in order)
//   // expect status: WHAT    ok (default), runtime error, compile error
//   // env: NAME=VALUE        set in the script's environment (e.g. TZ, LC_ALL)
//   // vezrun: --untrusted    run with the untrusted-code setting
// Scripts run with the scripts folder as working folder and their bare file
// name, so backtraces name them as "name.vez". Each run gets an empty
// folder of its own, named by the environment variable VEZ_TEST_TMPDIR and
// removed afterwards, for scripts that write files.
#include "vezudozu/vez_script_expectations.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Beside this source file (CMake compiles it by its absolute path).
const fs::path kScripts = fs::path(__FILE__).parent_path() / "scripts";

struct Expectation {
    std::string out;
    std::string err;
    int status = 0;
    std::vector<std::string> env;
    std::vector<std::string> options;
};

Expectation readExpectation(const fs::path &script)
{
    enum Tag { kStatus, kEnv, kOption };
    const VezScriptTests::ScriptExpectation read = VezScriptTests::readScriptExpectation(
        VezScriptTests::readFile(script), {"// expect status: ", "// env: ", "// vezrun: "});
    Expectation e;
    e.out = read.out;
    for (const std::string &line : read.errors)
        e.err += line + "\n";
    e.env = read.directives[kEnv];
    e.options = read.directives[kOption];
    if (!read.directives[kStatus].empty()) {
        const std::string &what = read.directives[kStatus].back();
        e.status = what == "runtime error" ? 1 : what == "compile error" ? 2 : what == "ok" ? 0 : -1;
    }
    return e;
}

struct ScriptRun {
    std::string out;
    std::string err;
    int status = -1;
};

// vezrun sits beside this test program; the arguments follow its name.
ScriptRun runVezrun(const std::vector<std::string> &args, const std::vector<std::string> &env = {})
{
    const fs::path vezrun = fs::read_symlink("/proc/self/exe").parent_path() / "vezrun";
    const fs::path outFile = fs::temp_directory_path() / (std::string("vezrun_out_") + std::to_string(getpid()));
    const fs::path errFile = fs::temp_directory_path() / (std::string("vezrun_err_") + std::to_string(getpid()));
    const fs::path tmpDir = fs::temp_directory_path() / (std::string("vezrun_tmp_") + std::to_string(getpid()));
    fs::remove_all(tmpDir);
    fs::create_directory(tmpDir);
    ScriptRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("VEZ_TEST_TMPDIR", tmpDir.c_str(), 1);
        for (const std::string &assignment : env) {
            const size_t equals = assignment.find('=');
            if (equals != std::string::npos)
                setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
        }
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(kScripts.c_str()) != 0)
            _exit(127);
        std::vector<char *> argv{const_cast<char *>("vezrun")};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(vezrun.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    run.out = VezScriptTests::readFile(outFile);
    run.err = VezScriptTests::readFile(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    fs::remove_all(tmpDir);
    return run;
}

class ScriptTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptTest, Runs)
{
    const Expectation want = readExpectation(kScripts / GetParam());
    ASSERT_NE(want.status, -1) << "unknown '// expect status:'";
    std::vector<std::string> args = want.options;
    args.push_back(GetParam());
    const ScriptRun got = runVezrun(args, want.env);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, want.err);
    EXPECT_EQ(got.status, want.status);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptTest, ::testing::ValuesIn(VezScriptTests::scriptNames(kScripts)),
                         VezScriptTests::scriptTestName);

TEST(Vezrun, FilesThatCannotRunAndWrongUsage)
{
    const ScriptRun missing = runVezrun({"no_such_script.vez"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.out + missing.err, "");
    EXPECT_EQ(runVezrun({}).status, 64);
    EXPECT_EQ(runVezrun({"a.vez", "b.vez"}).status, 64);
}

} // namespace
