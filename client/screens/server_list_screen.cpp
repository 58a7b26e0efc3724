/*
 * Shows the server list and a manual-connect form over the title background. The constructor fills
 * the host and port fields from the configuration and keeps the reason a closed connection gave.
 * enter() signs in and takes the returned list. Each frame draws the window, whose buttons (or the
 * first frame's automatic join) call join(): join stores the server, switches to the connecting
 * screen and sets m_done, which ends the loop that serverListScreen() runs. noteItem records each
 * widget's on-screen rectangle by label, rebuilt in every GUI frame.
 */
#include "client/screens/server_list_screen.h"

#include "client/app/orvik_client.h"
#include "client/gui/gui_frame.h"
#include "client/gui/gui_text.h"
#include "client/net/connection.h"
#include "client/screens/title_background.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <limits>

namespace OrvikOnline {

namespace {

const ImVec4 kErrorColour(1, 0.4f, 0.4f, 1);

// The port field takes digits only.
int digitsOnly(ImGuiInputTextCallbackData *data)
{
    // Returning 1 drops the typed character, so anything outside '0' to '9' is refused.
    return data->EventChar < '0' || data->EventChar > '9' ? 1 : 0;
}

}  // namespace

// Parses like atoi, but saturates: leading spaces, one optional sign, then digits up to the first
// non-digit. Accumulation stops once past INT32_MAX + 1, so the int64 never overflows, and the
// result is clamped. Examples: "  -12x" gives -12, "99999999999" gives 2147483647, "-2147483648"
// gives exactly INT32_MIN, and "" gives 0.
int32_t portFromText(const char *text)
{
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            break;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

ServerListScreen::ServerListScreen(OrvikClient &client) : m_client(client)
{
    copyToTextBuffer(m_host.data(), m_host.size(), client.config().host);
    std::snprintf(m_port.data(), m_port.size(), "%d", client.config().port);
    m_frameTime = client.config().frameTime();
    // The background is loaded for each run of the screen and released in leave().
    m_background = loadTitleBackground(client.gameRenderer());
    // A game the server ended: why stays in view here.
    if (const Connection *connection = client.mainConnection(); connection && connection->isClosed())
        m_disconnectNotice =
            std::string(kDisconnected) +
            (client.disconnectText().empty() ? std::string("the connection closed") : client.disconnectText());
}

ServerListScreen::~ServerListScreen() = default;

void ServerListScreen::enter()
{
    const ClientConfig &config = m_client.config();
    takeReply(webLogin(loginServiceUrl(), config.username, config.password));
}

void ServerListScreen::takeReply(WebLoginReply reply)
{
    // A failed sign-in keeps the token of an earlier one.
    if (reply.signedIn)
        m_client.loginToken = reply.token;
    m_servers = std::move(reply.servers);
    m_loginError = std::move(reply.error);
    // The new list invalidates the old row index, so the selection and description are cleared.
    select(-1);
}

bool ServerListScreen::frame()
{
    const uint64_t t0 = m_client.beginFrame();
    handleEvents();
    draw();
    // ORVIK_CONNECT goes the player's way: its server is joined by hand.
    if (m_firstFrame && m_client.autoJoinPending && !m_done) {
        m_client.autoJoinPending = false;
        copyToTextBuffer(m_host.data(), m_host.size(), m_client.headless().connectHost);
        std::snprintf(m_port.data(), m_port.size(), "%d", m_client.headless().connectPort);
        joinManual();
    }
    m_firstFrame = false;
    m_client.endFrame(t0, m_frameTime);
    return m_client.running() && !m_done;
}

void ServerListScreen::leave()
{
    m_background.reset();
}

void ServerListScreen::select(int row)
{
    if (row < 0 || size_t(row) >= m_servers.size()) {
        m_selected = -1;
        m_description.clear();
        return;
    }
    m_selected = row;
    m_description = m_servers[size_t(row)].description;
}

bool ServerListScreen::joinListed()
{
    if (m_selected < 0)
        return false;
    const ListedServer &server = m_servers[size_t(m_selected)];
    join(server.host, server.port);
    return true;
}

void ServerListScreen::joinManual()
{
    ClientConfig &config = m_client.config();
    // strnlen keeps the copy inside the buffer even if it lacks a terminator. The port text is
    // clamped by portFromText, and the configuration is saved before joining.
    config.host = std::string(m_host.data(), strnlen(m_host.data(), m_host.size()));
    config.port = portFromText(m_port.data());
    m_client.saveConfig(CLIENT_CONFIG_FILE);
    join(config.host, config.port);
}

void ServerListScreen::join(const std::string &host, int32_t port)
{
    // Nothing connects here: the connecting screen connects on its first frame to joinHost and
    // joinPort.
    m_client.setJoinServer(host, port);
    m_client.setCurrentScreen(&OrvikClient::connectingScreen);
    m_done = true;
}

void ServerListScreen::handleEvents()
{
    if (pollGuiScreenEvents(m_client.guiPointer()))
        m_client.stopRunning();
}

void ServerListScreen::draw()
{
    Renderer *renderer = m_client.gameRenderer();
    m_client.clearTarget();
    drawTitleBackground(renderer, m_background.get());
    if (renderer && beginGuiFrame(m_client.renderer, m_client.guiPointer())) {
        m_widgetRects.clear();
        drawWindow();
        endGuiFrame();
    }
    m_client.beforePresent();
    if (renderer)
        SDL_RenderPresent(renderer->sdlRenderer);
}

void ServerListScreen::noteItem(const std::string &label)
{
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // A label used twice keeps only its last rectangle.
    m_widgetRects[label] = SDL_Rect{int(min.x), int(min.y), int(max.x - min.x), int(max.y - min.y)};
}

void ServerListScreen::drawWindow()
{
    // ImGuiCond_Once applies the size and the centred position (pivot 0.5, 0.5) only the first
    // time, so later moves by the player stay.
    ImGui::SetNextWindowSize(ImVec2(450, 450), ImGuiCond_Once);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Once, ImVec2(0.5f, 0.5f));
    // When Begin returns false, End must still be called before returning.
    if (!ImGui::Begin("Server List", nullptr, ImGuiWindowFlags_NoCollapse)) {
        ImGui::End();
        return;
    }
    // Both notices are drawn in the error colour; only the login error's rectangle is recorded.
    ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
    if (!m_disconnectNotice.empty())
        ImGui::TextWrapped("%s", m_disconnectNotice.c_str());
    if (!m_loginError.empty()) {
        ImGui::TextWrapped("%s", m_loginError.c_str());
        noteItem("loginError");
    }
    ImGui::PopStyleColor();

    const ImGuiTableFlags flags =
        ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit;
    const float contentBottom = ImGui::GetWindowContentRegionMax().y;
    // The table leaves 125 pixels below it for the manual form, and is never less than 1 pixel
    // high: a content bottom of 430 with the cursor at 60 gives 245.
    const ImVec2 tableSize(200, std::max(contentBottom - 125 - ImGui::GetCursorPosY(), 1.0f));
    if (ImGui::BeginTable("table_advanced", 2, flags, tableSize)) {
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_WidthFixed);
        // The header row stays in place while the rows scroll.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableHeadersRow();
        for (size_t i = 0; i < m_servers.size(); ++i) {
            const ListedServer &server = m_servers[i];
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            // PushID gives each row's "##row" selectable its own id.
            ImGui::PushID(static_cast<int>(i));
            // The name is shown as text: what the service sends is never a
            // widget id or a format.
            if (ImGui::Selectable("##row", m_selected == int(i), ImGuiSelectableFlags_SpanAllColumns))
                select(int(i));
            noteItem("row " + std::to_string(i));
            // The name is drawn over the full-width selectable, which has no label of its own.
            ImGui::SameLine(0, 0);
            ImGui::TextUnformatted(server.name.c_str());
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(server.players.c_str());
            ImGui::PopID();
        }
        ImGui::EndTable();
    }

    ImGui::SameLine();
    ImGui::BeginGroup();
    // The description and its Join button appear only while a row is selected.
    if (m_selected >= 0) {
        ImGui::TextUnformatted("Description:");
        // The description box leaves 155 pixels below it, for the button and the manual form.
        const float childHeight = std::max(contentBottom - 155 - ImGui::GetCursorPosY(), 1.0f);
        if (ImGui::BeginChild("serverDescription", ImVec2(-FLT_MIN, childHeight), true)) {
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(m_description.c_str());
            ImGui::PopTextWrapPos();
        }
        ImGui::EndChild();
        ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 100);
        // Once a join is stored (m_done), further clicks in the same frame are ignored, so only
        // one server is joined.
        if (ImGui::Button(" Join Server ##joinServer") && !m_done)
            joinListed();
        noteItem("joinServer");
    }
    ImGui::EndGroup();

    ImGui::Separator();
    ImGui::TextUnformatted("Manually connect:");
    ImGui::TextUnformatted("Host:");
    ImGui::SameLine(150);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##inputHost", m_host.data(), m_host.size());
    noteItem("inputHost");
    ImGui::TextUnformatted("Port:");
    ImGui::SameLine(150);
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The digit filter applies to typed characters; the field's text is parsed by portFromText
    // only when joining.
    ImGui::InputText("##inputPort", m_port.data(), m_port.size(), ImGuiInputTextFlags_CallbackCharFilter, digitsOnly);
    noteItem("inputPort");
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 90);
    if (ImGui::Button(" Join Server ##joinManualServer") && !m_done)
        joinManual();
    noteItem("joinManualServer");
    ImGui::End();
}

}  // namespace OrvikOnline

namespace OrvikOnline {

void OrvikClient::serverListScreen()
{
    ServerListScreen screen(*this);
    screen.enter();
    while (screen.frame()) {
    }
    screen.leave();
}

}  // namespace OrvikOnline
