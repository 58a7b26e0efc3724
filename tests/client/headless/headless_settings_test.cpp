/*
 * Checks how HeadlessSettings::read turns environment variables into a run's settings. The
 * variables are ORVIK_FRAMES, ORVIK_INPUT, ORVIK_SCREENSHOT and ORVIK_CONNECT. Lookups go through
 * a function passed to read, and the tests answer them from a map. Each failing read returns false
 * and leaves exactly one line in the error string. parseHostAndPort is also checked on its own
 * against a table of address forms.
 */
#include "client/headless/headless_settings.h"

#include "core/temp_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace OrvikOnline;

namespace {

// Answers a lookup the way getenv does: a name absent from the map gives nullptr, and a name
// present gives its stored text.
struct Environment {
    std::map<std::string, std::string> values;
    const char *operator()(const char *name) const
    {
        auto it = values.find(name);
        // The returned pointer belongs to the map entry, so the Environment must outlive every use
        // of it inside read.
        return it == values.end() ? nullptr : it->second.c_str();
    }
};

bool readWith(const Environment &env, HeadlessSettings &settings, std::string &error)
{
    // The lambda captures env by reference, so read sees only the names placed in the map.
    return HeadlessSettings::read(settings, error, [&env](const char *name) { return env(name); });
}

TEST(HeadlessSettings, NoSettingsMeansAnOrdinaryRun)
{
    HeadlessSettings settings;
    std::string error;
    // An empty environment is a success rather than an error: settings stay inactive and frames
    // stay 0.
    ASSERT_TRUE(readWith({}, settings, error));
    EXPECT_FALSE(settings.active);
    EXPECT_EQ(settings.frames, 0u);
    // An empty value counts as unset.
    ASSERT_TRUE(readWith({{{"ORVIK_FRAMES", ""}}}, settings, error));
    EXPECT_FALSE(settings.active);
}

TEST(HeadlessSettings, GoodSettingsAreTaken)
{
    TempFolder folder;
    // write returns the full path of the file it created; its two script lines become the two
    // events checked below.
    const std::string input = folder.write("input.txt", "3 keydown Up\n4 keyup Up\n");
    HeadlessSettings settings;
    std::string error;
    // With frames, an input script and a screenshot path all given, the run becomes headless.
    ASSERT_TRUE(
        readWith({{{"ORVIK_FRAMES", "25"}, {"ORVIK_INPUT", input}, {"ORVIK_SCREENSHOT", folder.file("shot.PNG")}}},
                 settings, error))
        << error;
    EXPECT_TRUE(settings.active);
    EXPECT_EQ(settings.frames, 25u);
    EXPECT_EQ(settings.input.events.size(), 2u);
    // The path is kept exactly as given, and the upper-case .PNG passes the extension check that
    // refuses .bmp below.
    EXPECT_EQ(settings.screenshotPath, folder.file("shot.PNG"));
}

// Each case sets only the variables it lists and expects the whole error line. Bad frame counts
// (words, 0, negatives, trailing letters, too many digits) all quote the raw text. A missing file
// and a folder give the same read error. A broken script's error carries the path and the script's
// own line number.
TEST(HeadlessSettings, BadSettingsGiveOneClearLine)
{
    TempFolder folder;
    const std::string broken = folder.write("broken.txt", "1 keydown Up\n2 fly away\n");
    const std::string shot = folder.file("shot.png");
    const struct {
        Environment env;
        std::string error;
    } cases[] = {
        {{{{"ORVIK_FRAMES", "ten"}}}, "ORVIK_FRAMES must be a whole number of frames, at least 1 (got 'ten')"},
        {{{{"ORVIK_FRAMES", "0"}}}, "ORVIK_FRAMES must be a whole number of frames, at least 1 (got '0')"},
        {{{{"ORVIK_FRAMES", "-2"}}}, "ORVIK_FRAMES must be a whole number of frames, at least 1 (got '-2')"},
        {{{{"ORVIK_FRAMES", "12abc"}}}, "ORVIK_FRAMES must be a whole number of frames, at least 1 (got '12abc')"},
        {{{{"ORVIK_FRAMES", "99999999999999999999999"}}},
         "ORVIK_FRAMES must be a whole number of frames, at least 1 (got '99999999999999999999999')"},
        {{{{"ORVIK_INPUT", folder.file("missing.txt")}}},
         "ORVIK_INPUT: cannot read the input file '" + folder.file("missing.txt") + "'"},
        {{{{"ORVIK_INPUT", folder.path().string()}}},
         "ORVIK_INPUT: cannot read the input file '" + folder.path().string() + "'"},
        {{{{"ORVIK_INPUT", broken}}},
         "ORVIK_INPUT: " + broken +
             ": line 2: unknown event 'fly' (keydown, keyup, text, mousedown, mouseup, "
             "mousemove)"},
        {{{{"ORVIK_SCREENSHOT", folder.file("shot.bmp")}}},
         "ORVIK_SCREENSHOT must name a .png file (got '" + folder.file("shot.bmp") + "')"},
        {{{{"ORVIK_SCREENSHOT", folder.file("no/such/folder/shot.png")}}},
         "ORVIK_SCREENSHOT: cannot write '" + folder.file("no/such/folder/shot.png") + "'"},
        {{{{"ORVIK_FRAMES", "5"}, {"ORVIK_SCREENSHOT", shot + "/x.png"}}},
         "ORVIK_SCREENSHOT: cannot write '" + shot + "/x.png'"},
    };
    // A fresh HeadlessSettings for every case keeps one case's partial result from leaking into
    // the next; SCOPED_TRACE names the failing case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        HeadlessSettings settings;
        std::string error;
        EXPECT_FALSE(readWith(c.env, settings, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace

namespace {

// ORVIK_CONNECT alone fills host and port but leaves active false; a value without a port fails
// and the error names the variable.
TEST(HeadlessSettings, ConnectNamesAServerWithoutMakingTheRunHeadless)
{
    HeadlessSettings settings;
    std::string error;
    ASSERT_TRUE(readWith({{{"ORVIK_CONNECT", "127.0.0.1:14900"}}}, settings, error)) << error;
    EXPECT_EQ(settings.connectHost, "127.0.0.1");
    EXPECT_EQ(settings.connectPort, 14900);
    EXPECT_FALSE(settings.active) << "a person may still play the game it joins";

    HeadlessSettings bad;
    EXPECT_FALSE(readWith({{{"ORVIK_CONNECT", "localhost"}}}, bad, error));
    EXPECT_NE(error.find("ORVIK_CONNECT"), std::string::npos) << error;
}

// Ports must be 1 to 65535 and all digits, and the host must be non-empty. An IPv6 host goes in
// brackets, which the parse strips off.
TEST(HeadlessSettings, HostAndPortForms)
{
    struct Case {
        const char *text;
        bool ok;
        const char *host;
        int32_t port;
    };
    const Case cases[] = {
        {"example.org:1", true, "example.org", 1},
        {"localhost:65535", true, "localhost", 65535},
        {"[::1]:14804", true, "::1", 14804},
        {"localhost:65536", false, "", 0},
        {"localhost:0", false, "", 0},
        {"localhost:", false, "", 0},
        {":14804", false, "", 0},
        {"::1:14804", false, "", 0},  // an IPv6 address needs brackets
        {"[]:14804", false, "", 0},
        {"host:14x", false, "", 0},
        {"host:-1", false, "", 0},
    };
    for (const Case &c : cases) {
        std::string host;
        int32_t port = 0;
        // Host and port are compared only for forms that parse; after a failure their contents are
        // not checked.
        EXPECT_EQ(parseHostAndPort(c.text, host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

}  // namespace
