// The file-open dialog for desktops without `zenity` or `kdialog`: a small
// file browser drawn with the GUI library over the current screen. It
// shows one folder at a time: "..", its folders, then the files of the
// chosen type ("*.nw;*.lvl;*.gmap", or "*.*" for every file; extensions
// compared without regard to case), each group sorted by name; hidden
// entries (names starting with '.') are left out and at most
// kMaxBrowserEntries are listed. A click on a folder enters it; a click on
// a file selects it and Open (or a double click) chooses it; Cancel closes
// the browser.
//
// Unlike openFileDialog it does not block: the screen draws it every frame
// and takes its result when it closes. Main thread only.
#pragma once

#include "client/platform/file_dialog.h"

#include <SDL.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace OrvikOnline {

inline constexpr size_t kMaxBrowserEntries = 10000;

struct BrowserEntry {
    std::string name;  // UTF-8, as the file system has it
    bool folder = false;
};

// Whether `fileName` has one of the extensions of `pattern` ("*.a;*.b");
// "*.*" matches every name.
bool matchesFileType(const std::string &fileName, const std::string &pattern);

// What the browser lists of `folder` under `pattern`; false (with `error`)
// when the folder cannot be read.
bool listFolder(const std::filesystem::path &folder, const std::string &pattern, std::vector<BrowserEntry> &entries,
                std::string &error);

class FileBrowser {
public:
    FileBrowser();

    // Opens the browser on `folder` (the current folder when it is empty or
    // cannot be read).
    void open(const std::filesystem::path &folder);
    bool isOpen() const { return m_open; }

    // Draws the browser (inside a GUI frame) while it is open. When the user
    // chose a file or cancelled, the browser closes and the result comes
    // back (with `path` set on Chosen); otherwise nothing.
    std::optional<FileDialogResult> draw(std::string &path);

    // What the clicks do, callable without drawing.
    // A folder entry is entered; a file entry is selected.
    void click(const BrowserEntry &entry);
    // Chooses the selected file; false when none is selected.
    bool choose();
    void cancel();
    // Shows the files of type `index` of the type list.
    void setType(size_t index);

    const std::filesystem::path &folder() const { return m_folder; }
    const std::vector<BrowserEntry> &entries() const { return m_entries; }
    const std::string &selected() const { return m_selected; }
    const std::string &error() const { return m_error; }
    // Where the last frame drew each entry ("entry <name>") and button, in
    // window pixels: lets tests press them with the mouse.
    const std::map<std::string, SDL_Rect> &widgetRects() const { return m_widgetRects; }

private:
    void enter(const std::filesystem::path &folder);
    void noteItem(const std::string &label);

    std::vector<FileTypeEntry> m_types;
    size_t m_type = 0;
    std::filesystem::path m_folder;
    std::vector<BrowserEntry> m_entries;
    std::string m_selected;
    std::string m_error;
    bool m_open = false;
    std::optional<FileDialogResult> m_result;
    std::string m_chosenPath;
    std::map<std::string, SDL_Rect> m_widgetRects;
};

}  // namespace OrvikOnline
