// The system's file-open dialog, restricted to the game's file types, for
// the title screen's "Browse" button: the chosen file comes back as a
// UTF-8 path the caller owns.
//
// On Linux the desktop's own dialog is used: `zenity`, else `kdialog`,
// whichever is found first on PATH. It is started with fork/exec and a fixed
// argument vector (never through a shell; the only text on its command
// line besides fixed words is the file-type filter), and the chosen path is
// read from its standard output. Its exit status says chosen (0), cancelled
// (1) or failed (anything else). Without either program the result is
// FileDialogResult::Error with a last error that says so (screens then
// draw the GUI's own file browser instead, file_browser.h).
//
// The call is modal: it returns when the dialog closes. Main thread only.
//
// Test seam: ORVIK_FILE_DIALOG_RESULT=cancel, =error or =choose:<path>
// answers at once without showing anything.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace OrvikOnline {

enum class FileDialogResult {
    Error = 0,      // nothing was shown or the dialog failed: see fileDialogLastError()
    Chosen = 1,     // a file was chosen; the path was set
    Cancelled = 2,  // the user closed the dialog without choosing
};

// The game's file types: groups separated by ';', extensions within a
// group by ','.
inline constexpr const char *kGameFileFilter = "nw,lvl,gmap";

// The last error is at most this many bytes long.
inline constexpr size_t kFileDialogErrorBytes = 255;

// One entry of the dialog's type list.
struct FileTypeEntry {
    std::string name;
    std::string pattern;  // patterns joined with ';'
};

// The type list of a filter list: one entry per non-empty group, its name
// and pattern both the group's extensions as "*.ext" joined with ';', then
// the last entry "*.*" for every file.
std::vector<FileTypeEntry> fileDialogTypes(std::string_view filterList);

// Shows the dialog for the game's file types. On Chosen, `path` is the
// chosen file's full path (UTF-8); otherwise `path` is left as it was.
FileDialogResult openFileDialog(std::string &path);

// Whether openFileDialog has a dialog to show: zenity or kdialog on PATH
// (or the test seam set). Without one, screens show the GUI's own file
// browser (file_browser.h).
bool desktopFileDialogAvailable();

// Why the last call gave Error (at most kFileDialogErrorBytes bytes).
const std::string &fileDialogLastError();

}  // namespace OrvikOnline
