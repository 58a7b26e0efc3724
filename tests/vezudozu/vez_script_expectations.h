// What a test script says it should do, read from its comments, for the
// script-test runners (language, client and bindings scripts):
//   // expect: TEXT          a line of standard output (in order); a bare
//                            "// expect:" at the end of a line is an empty one
//   // expect error: TEXT    an error line or message (in order)
//   // NAME: VALUE           any other directive a runner asks for by its tag
// plus the list of scripts in a folder and their test names.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace VezScriptTests {

// The "*.vez" file names in `folder`, sorted; none when it cannot be read.
inline std::vector<std::string> scriptNames(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".vez")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A test name for a script file: its name without ".vez", every character
// that is not a letter or digit made '_'.
inline std::string scriptTestName(const ::testing::TestParamInfo<std::string> &info)
{
    std::string name = info.param.substr(0, info.param.size() - 4);
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// The whole file, as bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ScriptExpectation {
    std::string out;                  // the expected standard output
    std::vector<std::string> errors;  // the "// expect error:" texts, in order
    // The values of the runner's own directives, in order, one list a tag.
    std::vector<std::vector<std::string>> directives;
};

// Reads the expectations of a script's source. `tags` are the runner's own
// directives (e.g. "// env: "); their values land in `directives` in the
// same order as the tags. A line holds one directive at the most.
inline ScriptExpectation readScriptExpectation(const std::string &source, const std::vector<std::string> &tags = {})
{
    ScriptExpectation e;
    e.directives.resize(tags.size());
    std::istringstream in(source);
    std::string line;
    const std::string outTag = "// expect: ", emptyOutTag = "// expect:", errTag = "// expect error: ";
    while (std::getline(in, line)) {
        size_t at;
        if ((at = line.find(outTag)) != std::string::npos) {
            e.out += line.substr(at + outTag.size()) + "\n";
        } else if (line.size() >= emptyOutTag.size() &&
                   line.compare(line.size() - emptyOutTag.size(), emptyOutTag.size(), emptyOutTag) == 0) {
            e.out += "\n";
        } else if ((at = line.find(errTag)) != std::string::npos) {
            e.errors.push_back(line.substr(at + errTag.size()));
        } else {
            for (size_t t = 0; t < tags.size(); ++t)
                if ((at = line.find(tags[t])) != std::string::npos) {
                    e.directives[t].push_back(line.substr(at + tags[t].size()));
                    break;
                }
        }
    }
    return e;
}

// Whether `messages` holds each of `expected` in order (each after the one
// before it); names every one missing.
inline ::testing::AssertionResult messagesInOrder(const std::string &messages, const std::vector<std::string> &expected)
{
    std::string missing;
    size_t from = 0;
    for (const std::string &message : expected) {
        const size_t at = messages.find(message, from);
        if (at == std::string::npos)
            missing += "missing message: " + message + "\n";
        else
            from = at + message.size();
    }
    if (missing.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << missing << "messages:\n" << messages;
}

}  // namespace VezScriptTests
