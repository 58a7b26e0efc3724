/*
 * Implements the non-blocking file browser. listFolder reads one directory into sorted entries
 * filtered by matchesFileType. FileBrowser keeps the shown folder, its entries, the selection and
 * a pending result. open and click go through enter, which replaces the view only when the listing
 * succeeds, while choose and cancel set the result and close. draw renders each frame, applies a
 * click only after the list is drawn, and hands a pending result out once.
 */
#include "client/platform/file_browser.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cfloat>

namespace OrvikOnline {

namespace {

// Compares the last end.size() characters of text with end, lowering each through unsigned char so
// bytes above 127 stay valid for tolower.
bool endsWithNoCase(const std::string &text, const std::string &end)
{
    if (end.size() > text.size())
        return false;
    return std::equal(end.begin(), end.end(), text.end() - std::ptrdiff_t(end.size()), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

bool matchesFileType(const std::string &fileName, const std::string &pattern)
{
    size_t start = 0;
    // Looping while start <= size also tests the last piece, even an empty one after a trailing
    // ';', and then start = size + 1 ends it. For "*.nw;*.lvl" and "a.LVL", the second piece
    // matches without regard to case; the length test rejects a bare ".lvl".
    while (start <= pattern.size()) {
        size_t end = pattern.find(';', start);
        if (end == std::string::npos)
            end = pattern.size();
        const std::string one = pattern.substr(start, end - start);
        if (one == "*.*" || one == "*")
            return true;
        // "*.ext": the name ends in ".ext" and has something before it.
        if (one.size() > 2 && one[0] == '*' && one[1] == '.' && fileName.size() > one.size() - 1 &&
            endsWithNoCase(fileName, one.substr(1)))
            return true;
        start = end + 1;
    }
    return false;
}

bool listFolder(const std::filesystem::path &folder, const std::string &pattern, std::vector<BrowserEntry> &entries,
                std::string &error)
{
    std::error_code failure;
    // The error_code overloads report failures instead of throwing; with skip_permission_denied, a
    // folder the user may not read lists as empty rather than failing.
    std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, failure);
    if (failure) {
        error = "cannot read the folder " + folder.string() + ": " + failure.message();
        return false;
    }
    std::vector<BrowserEntry> folders, files;
    // The cap counts folders and files together; an increment error ends the listing but keeps
    // what was read.
    for (; it != std::filesystem::directory_iterator() && folders.size() + files.size() < kMaxBrowserEntries;
         it.increment(failure)) {
        if (failure)
            break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code kind;
        if (it->is_directory(kind))
            folders.push_back({name, true});
        else if (it->is_regular_file(kind) && matchesFileType(name, pattern))
            files.push_back({name, false});
    }
    // Plain string comparison sorts by byte, so upper-case names come before lower-case ones.
    auto byName = [](const BrowserEntry &a, const BrowserEntry &b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    entries.clear();
    // The root's parent path is itself, so no ".." is offered there.
    if (folder.has_parent_path() && folder.parent_path() != folder)
        entries.push_back({"..", true});
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), files.begin(), files.end());
    error.clear();
    return true;
}

// fileDialogTypes always appends "*.*", so m_types is never empty and type 0 is valid.
FileBrowser::FileBrowser() : m_types(fileDialogTypes(kGameFileFilter))
{
}

void FileBrowser::open(const std::filesystem::path &folder)
{
    m_open = true;
    m_result.reset();
    m_selected.clear();
    std::error_code failure;
    const std::filesystem::path current = std::filesystem::current_path(failure);
    // A start that is not a folder, including one whose absolute form failed, falls back to the
    // current folder.
    std::filesystem::path start = folder.empty() ? current : std::filesystem::absolute(folder, failure);
    if (!std::filesystem::is_directory(start, failure))
        start = current;
    enter(start);
}

void FileBrowser::enter(const std::filesystem::path &folder)
{
    std::error_code failure;
    // Resolving the path makes a ".." step land on the real parent; if resolution fails, the path
    // is used as given.
    std::filesystem::path target = std::filesystem::weakly_canonical(folder, failure);
    if (failure)
        target = folder;
    std::vector<BrowserEntry> entries;
    if (!listFolder(target, m_types[m_type].pattern, entries, m_error))
        return;  // the folder shown stays; the error says why
    m_folder = target;
    m_entries = std::move(entries);
    m_selected.clear();
}

void FileBrowser::click(const BrowserEntry &entry)
{
    if (entry.folder)
        enter(entry.name == ".." ? m_folder.parent_path() : m_folder / entry.name);
    else
        m_selected = entry.name;
}

bool FileBrowser::choose()
{
    if (m_selected.empty())
        return false;
    m_chosenPath = (m_folder / m_selected).string();
    m_result = FileDialogResult::Chosen;
    m_open = false;
    return true;
}

void FileBrowser::cancel()
{
    m_result = FileDialogResult::Cancelled;
    m_open = false;
}

void FileBrowser::setType(size_t index)
{
    // An unknown index or the type already shown is ignored; otherwise the current folder is
    // listed again under the new pattern.
    if (index >= m_types.size() || index == m_type)
        return;
    m_type = index;
    enter(m_folder);
}

void FileBrowser::noteItem(const std::string &label)
{
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    m_widgetRects[label] = SDL_Rect{int(min.x), int(min.y), int(max.x - min.x), int(max.y - min.y)};
}

std::optional<FileDialogResult> FileBrowser::draw(std::string &path)
{
    // Rectangles are cleared each frame, so only widgets drawn in this frame are reported, and
    // none while the browser is closed.
    m_widgetRects.clear();
    if (m_open) {
        // Size is set once, but position and focus are set every frame, keeping the browser
        // centred and in front of the screen below.
        ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowFocus();
        if (ImGui::Begin("Open##fileBrowser", nullptr,
                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
            ImGui::TextUnformatted(m_folder.string().c_str());
            ImGui::SetNextItemWidth(-FLT_MIN);
            if (ImGui::BeginCombo("##type", m_types[m_type].name.c_str())) {
                for (size_t i = 0; i < m_types.size(); ++i)
                    if (ImGui::Selectable(m_types[i].name.c_str(), i == m_type))
                        setType(i);
                ImGui::EndCombo();
            }
            if (!m_error.empty()) {
                ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.4f, 0.4f, 1));
                ImGui::TextWrapped("%s", m_error.c_str());
                ImGui::PopStyleColor();
            }
            // Clicks are taken after the list is drawn: entering a folder
            // replaces the list.
            std::optional<BrowserEntry> clicked;
            bool doubleClicked = false;
            const float buttons = ImGui::GetFrameHeightWithSpacing() * 2;
            if (ImGui::BeginChild("entries", ImVec2(0, -buttons), true)) {
                for (size_t i = 0; i < m_entries.size(); ++i) {
                    const BrowserEntry &entry = m_entries[i];
                    ImGui::PushID(static_cast<int>(i));
                    if (ImGui::Selectable("##entry", !entry.folder && entry.name == m_selected,
                                          ImGuiSelectableFlags_AllowDoubleClick)) {
                        clicked = entry;
                        doubleClicked = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
                    }
                    noteItem("entry " + entry.name);
                    // The empty-labelled selectable spans the row, and the name is drawn over it
                    // on the same line.
                    ImGui::SameLine(0, 0);
                    ImGui::TextUnformatted(entry.name.c_str());
                    if (entry.folder) {
                        ImGui::SameLine(0, 0);
                        ImGui::TextUnformatted("/");
                    }
                    ImGui::PopID();
                }
            }
            ImGui::EndChild();
            ImGui::TextUnformatted("File:");
            ImGui::SameLine();
            ImGui::TextUnformatted(m_selected.c_str());
            if (ImGui::Button("Open##open"))
                choose();
            noteItem("Open");
            ImGui::SameLine();
            if (ImGui::Button("Cancel##cancel"))
                cancel();
            noteItem("Cancel");
            if (clicked) {
                click(*clicked);
                if (doubleClicked && !clicked->folder)
                    choose();
            }
        }
        // End is called whatever Begin returned, as the GUI library requires.
        ImGui::End();
    }
    // The result is handed out once: it is reset here, so later frames return nothing until choose
    // or cancel sets it again.
    if (!m_result)
        return std::nullopt;
    const FileDialogResult result = *m_result;
    m_result.reset();
    if (result == FileDialogResult::Chosen)
        path = m_chosenPath;
    return result;
}

}  // namespace OrvikOnline
