// Native modules through the include family, and the untrusted-code setting:
// every door it closes is tried closed and open.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "vezudozu/corelib_fixture.h"
#include "vezudozu/lib/core/vez_include.h"
#include "vezudozu/vm/vez_trust.h"

namespace fs = std::filesystem;

namespace {

// The test module's counters, read through its own exports.
struct TestModule {
    // The module is opened once for each fixture with RTLD_NOW, and SetUp fails the test when the
    // handle is null. The counters below look up their symbol on every call.
    void *handle = dlopen(VEZ_TEST_MODULE, RTLD_NOW);
    int calls() const { return reinterpret_cast<int (*)()>(dlsym(handle, "vez_test_module_calls"))(); }
    void setResult(int r) const { reinterpret_cast<void (*)(int)>(dlsym(handle, "vez_test_module_set_result"))(r); }
};

// Fixture with a per-process temporary folder that holds a script inside an "allowed" subfolder, a
// script outside it, and a ".so" file that is only text.
class IncludeTest : public CoreLibTest {
protected:
    void SetUp() override
    {
        CoreLibTest::SetUp();
        ASSERT_NE(module.handle, nullptr) << dlerror();
        // Resets the module's initialization result to success, because some tests set it to 1 or
        // -1.
        module.setResult(0);
        // The process id in the folder name keeps runs in separate processes from sharing files.
        folder = fs::path(::testing::TempDir()) / ("vez_include_" + std::to_string(getpid()));
        fs::create_directories(folder / "allowed");
        std::ofstream(folder / "allowed" / "inside.vez") << "global inside_ran = true;";
        std::ofstream(folder / "outside.vez") << "global outside_ran = true;";
        std::ofstream(folder / "allowed" / "text.so") << "not a library";
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        CoreLibTest::TearDown();
    }

    // Runs the statements: what they printed, with every message after it.
    std::string run(const std::string &source)
    {
        // Clears old messages so that each run reports only the messages it produced itself.
        messages.clear();
        const std::string printed = runPrinted(source);
        std::string all = printed;
        for (const std::string &m : messages)
            all += "|" + m;
        return all;
    }

    void untrusted()
    {
        // The allowed folder is registered first, and then the untrusted setting is turned on.
        ASSERT_TRUE(vez_AllowIncludeFolder(C, (folder / "allowed").c_str()));
        vez_SetUntrusted(C, true);
    }

    std::string quoted(const fs::path &p) const { return "\"" + p.string() + "\""; }

    TestModule module;
    fs::path folder;
};

// Module paths as quoted string literals, ready to paste into script source.
const std::string kModule = std::string("\"") + VEZ_TEST_MODULE + "\"";
const std::string kNoMain = std::string("\"") + VEZ_TEST_NOMAIN + "\"";

TEST_F(IncludeTest, SharedModulesLoadOnceAndReportWhatFailed)
{
    // The counter is read through the module's own export and goes up once each time the module's
    // entry point runs.
    const int before = module.calls();
    EXPECT_EQ(run("print(include_shared(" + kModule + "));"), "true");
    // A second plain include_shared loads nothing new, so the counter rises only once. Passing
    // true runs the entry point again.
    EXPECT_EQ(run("print(include_shared(" + kModule + "));"), "true");
    EXPECT_EQ(module.calls(), before + 1);
    EXPECT_EQ(run("print(include_shared(" + kModule + ", true));"), "true");
    EXPECT_EQ(module.calls(), before + 2);

    // A nonzero result from the module's entry point turns include_shared into null with a 200
    // message.
    module.setResult(1);
    EXPECT_EQ(run("print(include_shared(" + kModule + ", true));"),
              "null|200: include_shared(): module failed to initialize");
    EXPECT_EQ(run("print(include_shared(" + kNoMain + "));"),
              "null|200: include_shared(): procedure 'vezudozu_main' was not found");
    EXPECT_EQ(run("print(include_shared(\"/no/such/module.so\"));"),
              "null|200: include_shared(): file '/no/such/module.so' was not found");
    // A file that exists but is not a library fails with the generic message.
    EXPECT_EQ(run("print(include_shared(" + quoted(folder / "allowed" / "text.so") + "));"),
              "null|200: include_shared(): unknown error occured");
}

TEST_F(IncludeTest, ImportedFunctionsAreCallable)
{
    const int before = module.calls();
    // Calling the imported function is what raises the counter, and typeof reports it as cfunc.
    EXPECT_EQ(run("f = import_cfunc(" + kModule + ", \"vez_test_module_function\"); f(); print(typeof(f));"), "cfunc");
    EXPECT_EQ(module.calls(), before + 1);
    EXPECT_EQ(run("print(import_cfunc(" + kModule + ", \"no_such\"));"),
              "null|200: import_cfunc(): procedure 'no_such' was not found");
    EXPECT_EQ(run("print(import_cfunc(\"/no/such.so\", \"f\"));"),
              "null|200: import_cfunc(): file '/no/such.so' was not found");
}

TEST_F(IncludeTest, IncludeLoadsANativeModuleOnlyWhenTheFileIsOne)
{
    const int before = module.calls();
    EXPECT_EQ(run("print(include(" + kModule + "));"), "true");
    EXPECT_EQ(module.calls(), before + 1);
    // With a result of -1, include gives false with a 200 message, while a library with no entry
    // point gives null with a 300 message.
    module.setResult(-1);
    EXPECT_EQ(run("print(include(" + kModule + ", true));"),
              "false|200: include(): could not load '" + std::string(VEZ_TEST_MODULE) + "'");
    EXPECT_EQ(run("print(include(" + kNoMain + "));"),
              "null|300: include(): failed to load native module '" + std::string(VEZ_TEST_NOMAIN) +
                  "' (library was loaded but 'vezudozu_main' function was not found)");
    // A script file that returns a value is no module: false, nothing loaded.
    std::ofstream(folder / "returns.vez") << "return 1;";
    EXPECT_EQ(run("print(include(" + quoted(folder / "returns.vez") + "));"), "false");
}

TEST_F(IncludeTest, UntrustedCodeFindsNoDoorOpen)
{
    // Open while the setting is off.
    EXPECT_EQ(run("print(include(\"io\"), include(\"os\"));"), "truetrue");
    EXPECT_EQ(run("print(os_getenv(\"HOME\") != null, io_dir_exists(\"/\"));"), "truetrue");
    EXPECT_EQ(run("print(include(" + quoted(folder / "outside.vez") + "));"), "true");

    untrusted();
    const int before = module.calls();
    // Every refusal has this form. The closed lambda puts the function's name in place of %s.
    const std::string refused = "null|200: %s(): not available to untrusted code";
    const auto closed = [&](const std::string &name) {
        std::string r = refused;
        return r.replace(r.find("%s"), 2, name);
    };
    EXPECT_EQ(run("print(include_shared(" + kModule + ", true));"), closed("include_shared"));
    EXPECT_EQ(run("print(import_cfunc(" + kModule + ", \"vez_test_module_function\"));"), closed("import_cfunc"));
    EXPECT_EQ(run("print(include_file(" + quoted(folder / "allowed" / "inside.vez") + "));"), closed("include_file"));
    EXPECT_EQ(run("print(eval_file(" + quoted(folder / "allowed" / "inside.vez") + "));"), closed("eval_file"));
    EXPECT_EQ(run("print(app_exit(1));"), closed("app_exit"));
    EXPECT_EQ(run("print(app_abort());"), closed("app_abort"));
    // io and os were loaded before the setting went on: their functions refuse.
    EXPECT_EQ(run("print(os_command(\"true\"));"), closed("os_command"));
    EXPECT_EQ(run("print(os_getenv(\"HOME\"));"), closed("os_getenv"));
    EXPECT_EQ(run("print(io_file_write(" + quoted(folder / "written") + ", \"x\"));"), closed("io_file_write"));
    EXPECT_EQ(run("print(io_file(" + quoted(folder / "outside.vez") + ", FILE_READ));"), closed("io_file"));
    EXPECT_EQ(run("print(include_library(\"io\"));"),
              "null|200: include_library(): library 'io' is not available to untrusted code");
    EXPECT_EQ(run("print(include(\"os\", true));"),
              "null|200: include(): library 'os' is not available to untrusted code");
    // The refused write left no file behind.
    EXPECT_FALSE(fs::exists(folder / "written"));

    // Only script files inside the allowed folder are found.
    EXPECT_EQ(run("print(include(" + quoted(folder / "allowed" / "inside.vez") + "), inside_ran);"), "truetrue");
    // A script outside the allowed folder fails, and the message says it could not be found.
    const std::string outside = run("print(include(" + quoted(folder / "outside.vez") + ", true));");
    EXPECT_EQ(outside.substr(0, 4), "null");
    EXPECT_NE(outside.find("could not find"), std::string::npos);
    // The path names the allowed folder but leads out of it through "..".
    const std::string viaDots = "\"" + (folder / "allowed" / ".." / "outside.vez").string() + "\"";
    EXPECT_EQ(run("print(find_include_file(" + viaDots + "));"), "null");
    // A link inside the folder that points outside it leads nowhere.
    fs::create_symlink(folder / "outside.vez", folder / "allowed" / "link.vez");
    EXPECT_EQ(run("print(find_include_file(" + quoted(folder / "allowed" / "link.vez") + "));"), "null");
    // A native module inside the allowed folder is never loaded.
    fs::copy_file(VEZ_TEST_MODULE, folder / "allowed" / "mod.so");
    EXPECT_EQ(run("print(include(" + quoted(folder / "allowed" / "mod.so") + "));"), closed("include"));
    EXPECT_EQ(module.calls(), before);

    // Everything that reaches no door still works.
    EXPECT_EQ(run("print(include(\"fmt\", true), eval(\"return 2;\"));"), "true2");

    // Turning the setting off reopens os_getenv.
    vez_SetUntrusted(C, false);
    EXPECT_EQ(run("print(os_getenv(\"HOME\") != null);"), "true");
}

}  // namespace
