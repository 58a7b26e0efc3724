// Script tests of the game's script interface: every
// tests/bindings/scripts/*.vez runs as the NPC of a small world
// (bindings_fixture.h), and what it prints must be what its comments say:
//   // expect: TEXT          a line of standard output (in order)
//   // expect error: TEXT    a script message containing TEXT (in order);
//                            a script without these may report nothing
//   // side: server          runs as server-side code (default: client)
//   // class NAME client: CODE
//   // class NAME server: CODE  one line of a class NAME's client or server
//                            code (lines in order), registered before the run
#include "bindings_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace BindingsTestSupport;

const fs::path kScripts = fs::path(__FILE__).parent_path() / "scripts";

std::vector<std::string> scriptNames()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(kScripts, ec))
        if (entry.path().extension() == ".vez")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Expectation {
    std::string out;
    std::vector<std::string> errors;
    bool clientSide = true;
    // Class name to its lines of client and server code.
    std::map<std::string, std::pair<std::string, std::string>> classes;
};

// "// class NAME client: CODE" or "... server: CODE"; false for other lines.
bool readClassLine(const std::string &line, Expectation &e)
{
    const std::string tag = "// class ";
    const size_t at = line.find(tag);
    if (at != 0)
        return false;
    const size_t nameEnd = line.find(' ', tag.size());
    if (nameEnd == std::string::npos)
        return false;
    const std::string name = line.substr(tag.size(), nameEnd - tag.size());
    const std::string rest = line.substr(nameEnd + 1);
    for (const bool client : {true, false}) {
        const std::string side = client ? "client: " : "server: ";
        if (rest.rfind(side, 0) == 0) {
            std::string &code = client ? e.classes[name].first : e.classes[name].second;
            code += rest.substr(side.size()) + "\n";
            return true;
        }
    }
    return false;
}

Expectation readExpectation(const std::string &source)
{
    Expectation e;
    std::istringstream in(source);
    std::string line;
    const std::string outTag = "// expect: ", errTag = "// expect error: ", sideTag = "// side: server";
    while (std::getline(in, line)) {
        size_t at;
        if (readClassLine(line, e))
            continue;
        if ((at = line.find(outTag)) != std::string::npos)
            e.out += line.substr(at + outTag.size()) + "\n";
        else if (line.size() >= 10 && line.compare(line.size() - 10, 10, "// expect:") == 0)
            e.out += "\n";
        else if ((at = line.find(errTag)) != std::string::npos)
            e.errors.push_back(line.substr(at + errTag.size()));
        else if (line.find(sideTag) != std::string::npos)
            e.clientSide = false;
    }
    return e;
}

class BindingScript : public BindingsTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(BindingScript, PrintsWhatItExpects)
{
    std::ifstream file(kScripts / GetParam());
    std::stringstream source;
    source << file.rdbuf();
    const Expectation expected = readExpectation(source.str());
    for (const auto &[name, code] : expected.classes) {
        auto npcClass = std::make_unique<NpcClass>(HashedString(name));
        ASSERT_TRUE(npcClass->loadLines(engine, {"NPC001", "SHAPE 16 16", "CLIENTCODE", code.first, "CLIENTCODEEND",
                                                 "SERVERCODE", code.second, "SERVERCODEEND"}))
            << name;
        engine.registerNpcClass(std::move(npcClass));
    }
    ASSERT_TRUE(runSnippet(source.str(), expected.clientSide)) << err;
    EXPECT_EQ(out, expected.out) << "messages:\n" << err;
    size_t from = 0;
    for (const std::string &message : expected.errors) {
        const size_t at = err.find(message, from);
        EXPECT_NE(at, std::string::npos) << "missing message: " << message << "\nmessages:\n" << err;
        if (at != std::string::npos)
            from = at + message.size();
    }
    if (expected.errors.empty()) {
        EXPECT_EQ(err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, BindingScript, ::testing::ValuesIn(scriptNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

}  // namespace
