// The file-open dialog: the type list it offers, the test seam's answers,
// and the desktop's dialog program run for real: stand-in `zenity` and
// `kdialog` scripts on PATH record the argument vector they were given and
// answer as the real ones do (the path on standard output, the exit status).
#include "client/platform/file_dialog.h"

#include "core/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace OrvikOnline;

namespace {

TEST(FileDialogTypes, OneEntryPerGroupThenAllFiles)
{
    struct Case {
        const char *filter;
        std::vector<std::string> patterns;
    };
    const Case cases[] = {
        {"nw,lvl,gmap", {"*.nw;*.lvl;*.gmap", "*.*"}},
        {"png;jpg,jpeg", {"*.png", "*.jpg;*.jpeg", "*.*"}},
        {"", {"*.*"}},
        {",;,", {"*.*"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        std::vector<std::string> patterns;
        for (const FileTypeEntry &entry : fileDialogTypes(c.filter)) {
            EXPECT_EQ(entry.name, entry.pattern);
            patterns.push_back(entry.pattern);
        }
        EXPECT_EQ(patterns, c.patterns);
    }
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value) : m_name(name)
    {
        if (const char *old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had = false;
    std::string m_old;
};

TEST(FileDialogSeam, AnswersWithoutShowingAnything)
{
    // No dialog program can be found: only the seam answers.
    ScopedEnv path("PATH", "/nonexistent");
    {
        ScopedEnv seam("ORVIK_FILE_DIALOG_RESULT", "cancel");
        std::string chosen = "unchanged";
        EXPECT_EQ(openFileDialog(chosen), FileDialogResult::Cancelled);
        EXPECT_EQ(chosen, "unchanged");
    }
    {
        ScopedEnv seam("ORVIK_FILE_DIALOG_RESULT", "error");
        std::string chosen = "unchanged";
        EXPECT_EQ(openFileDialog(chosen), FileDialogResult::Error);
        EXPECT_EQ(chosen, "unchanged");
        EXPECT_EQ(fileDialogLastError(), "File dialog box show failed.");
    }
    {
        ScopedEnv seam("ORVIK_FILE_DIALOG_RESULT", "choose:/home/åsa/världar/öst.gmap");
        std::string chosen;
        EXPECT_EQ(openFileDialog(chosen), FileDialogResult::Chosen);
        EXPECT_EQ(chosen, "/home/åsa/världar/öst.gmap");
    }
    {
        ScopedEnv seam("ORVIK_FILE_DIALOG_RESULT", "choose:");
        std::string chosen = "unchanged";
        EXPECT_EQ(openFileDialog(chosen), FileDialogResult::Error) << "no path is no choice";
        EXPECT_EQ(chosen, "unchanged");
    }
}

class DesktopDialog : public testing::Test {
protected:
    // A stand-in dialog program `name` in the test's PATH folder: it writes
    // each argument it got on a line of args.txt, prints `output` and exits
    // with `status`.
    void makeProgram(const std::string &name, const std::string &output, int status)
    {
        std::filesystem::create_directories(folder.file("bin"));
        const std::string script = "#!/bin/sh\n"
                                   "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                   folder.file("args.txt") + "'\nprintf '%s' '" + output + "'\nexit " +
                                   std::to_string(status) + "\n";
        const std::string file = folder.write("bin/" + name, script);
        ASSERT_EQ(chmod(file.c_str(), 0755), 0);
    }
    std::vector<std::string> args() const
    {
        std::vector<std::string> lines;
        std::string text = TempFolder::read(folder.file("args.txt"));
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    TempFolder folder;
    // Only the stand-ins: a real dialog program of the machine is never started.
    ScopedEnv path{"PATH", folder.file("bin")};
    ScopedEnv noSeam{"ORVIK_FILE_DIALOG_RESULT", ""};
};

TEST_F(DesktopDialog, ZenityGivesTheChosenPathInUtf8)
{
    makeProgram("zenity", "/home/åsa/världar/öst.gmap\n", 0);
    std::string chosen;
    ASSERT_EQ(openFileDialog(chosen), FileDialogResult::Chosen) << fileDialogLastError();
    EXPECT_EQ(chosen, "/home/åsa/världar/öst.gmap");
    // An argument vector, no shell: the filter is the only text besides
    // fixed words.
    const std::vector<std::string> expected = {
        folder.file("bin/zenity"),
        "--file-selection",
        "--title=Open",
        "--file-filter=*.nw;*.lvl;*.gmap | *.nw *.lvl *.gmap",
        "--file-filter=*.* | *",
    };
    EXPECT_EQ(args(), expected);
}

TEST_F(DesktopDialog, ExitStatusTellsCancelledFromFailed)
{
    struct Case {
        const char *output;
        int status;
        FileDialogResult result;
        const char *error;
    };
    const Case cases[] = {
        {"", 1, FileDialogResult::Cancelled, ""},
        {"", 5, FileDialogResult::Error, "File dialog box show failed."},
        {"", 0, FileDialogResult::Error, "Could not get file path for selected."},
        {"\n", 0, FileDialogResult::Error, "Could not get file path for selected."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        makeProgram("zenity", c.output, c.status);
        std::string chosen = "unchanged";
        EXPECT_EQ(openFileDialog(chosen), c.result);
        EXPECT_EQ(chosen, "unchanged");
        if (c.result == FileDialogResult::Error) {
            EXPECT_EQ(fileDialogLastError(), c.error);
        }
    }
}

TEST_F(DesktopDialog, KdialogWhenThereIsNoZenity)
{
    makeProgram("kdialog", "/tmp/a level.nw\n", 0);
    std::string chosen;
    ASSERT_EQ(openFileDialog(chosen), FileDialogResult::Chosen) << fileDialogLastError();
    EXPECT_EQ(chosen, "/tmp/a level.nw");
    const std::vector<std::string> expected = {
        folder.file("bin/kdialog"),
        "--title",
        "Open",
        "--getopenfilename",
        ".",
        "*.nw *.lvl *.gmap|*.nw;*.lvl;*.gmap",
        "*|*.*",  // the filter's second line
    };
    EXPECT_EQ(args(), expected);
}

TEST(FileDialogNoProgram, IsAnErrorThatSaysWhy)
{
    ScopedEnv path("PATH", "/nonexistent");
    ScopedEnv noSeam("ORVIK_FILE_DIALOG_RESULT", "");
    std::string chosen = "unchanged";
    EXPECT_EQ(openFileDialog(chosen), FileDialogResult::Error);
    EXPECT_EQ(chosen, "unchanged");
    EXPECT_NE(fileDialogLastError().find("zenity"), std::string::npos) << fileDialogLastError();
    EXPECT_LE(fileDialogLastError().size(), kFileDialogErrorBytes);
}

}  // namespace
