/*
 * Implements the client engine's hooks and helpers: a process-wide pointer to the live engine, the
 * owned SDL system cursors, and drawing hooks that push sprite parts, shadows and chat text into a
 * DrawQueue. Chat text goes from drawWrappedText through wrapChatText and chatLineLeft, measured
 * by chatTextWidth, into drawOutlinedText, which leaves the queue's colour at the text colour.
 * Sprite parts and shadows push nothing until spriteSheet is set, and text needs chatFont. Script
 * images are kept in a map keyed by their raw pointer.
 */
#include "client/hooks/client_engine.h"

#include "client/hooks/chat_text.h"
#include "engine/level/level.h"
#include "engine/player/player.h"
#include "engine/script/game_events.h"

#include <imgui.h>

#include <cfloat>

namespace OrvikOnline {

namespace {

// Set by the constructor. The destructor clears it only when it still names that engine, so
// destroying an older engine does not clear a newer one.
ClientEngine *g_current = nullptr;

}  // namespace

SystemCursors::~SystemCursors()
{
    for (SDL_Cursor *&cursor : m_cursors) {
        if (cursor)
            SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
}

void SystemCursors::create()
{
    for (int i = 0; i < kCount; ++i) {
        if (!m_cursors[i])
            m_cursors[i] = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(i));
    }
}

SDL_Cursor *SystemCursors::get(int64_t index) const
{
    // The unsigned cast turns a negative index into a huge value, so one comparison rejects both
    // negative and too-large indexes.
    if (static_cast<uint64_t>(index) >= static_cast<uint64_t>(kCount))
        return nullptr;
    return m_cursors[static_cast<size_t>(index)];
}

ClientEngine::ClientEngine(Clock clock) : OrvikEngine(std::move(clock))
{
    g_current = this;
}

ClientEngine::~ClientEngine()
{
    if (g_current == this)
        g_current = nullptr;
}

ClientEngine *ClientEngine::current()
{
    return g_current;
}

void ClientEngine::onLevelLoaded(Level *level)
{
    if (level)
        tileAnimations.bindLevel(*level);
}

void ClientEngine::showSignText(AbstractLevelEntity *, int32_t, const std::string &text)
{
    // Without a script handler, no script string is made at all.
    if (!hasGameEventHandler(GAME_EVENT_SHOW_SIGN))
        return;
    vez_Context *C = scriptEngine();
    vez_Variable string = vez_MakeNull();
    vez_MakeStringBuf(C, &string, text.data(), static_cast<int>(text.size()));
    // The string is wrapped in a ScriptValue and passed as the event's single argument.
    const ScriptValue held = ScriptValue::adopt(C, string);
    fireGameEvent(GAME_EVENT_SHOW_SIGN, 1, &held.get());
}

void ClientEngine::drawSpritePart(DrawQueue &queue, const IRectangle &, double x, double y, int32_t sourceX,
                                  int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, double depth)
{
    if (spriteSheet)
        queue.pushImagePart(spriteSheet.get(), x, y, sourceX, sourceY, sourceWidth, sourceHeight, depth);
}

void ClientEngine::drawShadow(DrawQueue &queue, const IRectangle &view, double x, double y, int32_t size, double depth)
{
    if (!spriteSheet)
        return;
    // Source rectangles on the sheet: the large shadow is 24x12 at (0, 0), the small one 16x8 at
    // (24, 0).
    if (size == 0)
        drawSpritePart(queue, view, x - 12, y - 12, 0, 0, 24, 12, depth);
    else if (size == 1)
        drawSpritePart(queue, view, x - 8, y - 4, 24, 0, 16, 8, depth);
}

double ClientEngine::chatTextWidth(const std::string &text) const
{
    if (!chatFont || !chatFont->ContainerAtlas)
        return 0;
    const char *begin = text.data();
    return chatFont->CalcTextSizeA(chatFont->FontSize, FLT_MAX, 0.0f, begin, begin + text.size()).x;
}

void ClientEngine::drawWrappedText(DrawQueue &queue, const IRectangle &view, const std::string &text, double x,
                                   double y, double depth)
{
    if (!chatFont)
        return;
    // A 640 px wide view gives a wrap limit of 540 px.
    const double limit = static_cast<double>(view.getWidth()) - kChatMargin;
    const std::vector<std::string> lines =
        wrapChatText(text, limit, [this](const std::string &line) { return chatTextWidth(line); });
    if (lines.empty())
        return;
    const char *first = lines[0].data();
    // Every line uses the height measured for the first line.
    const double lineHeight =
        chatFont->CalcTextSizeA(chatFont->FontSize, FLT_MAX, 0.0f, first, first + lines[0].size()).y;
    const size_t count = lines.size();
    for (size_t i = 0; i < count; ++i) {
        const double left = chatLineLeft(x, chatTextWidth(lines[i]), view);
        const double top = y - static_cast<double>(count - i) * lineHeight;
        drawOutlinedText(queue, lines[i], left, top, depth, false, true);
    }
}

void ClientEngine::drawOutlinedText(DrawQueue &queue, const std::string &text, double x, double y, double depth,
                                    bool shadow, bool outline)
{
    const char *bytes = text.c_str();
    if (outline) {
        // Outline and shadow exclude each other: when both are asked for, only the outline is
        // drawn.
        queue.colour = kOutlineColour;
        queue.pushFontText(chatFont, bytes, x - 1, y - 1, depth);
        queue.pushFontText(chatFont, bytes, x + 1, y - 1, depth);
        queue.pushFontText(chatFont, bytes, x + 1, y + 1, depth);
        queue.pushFontText(chatFont, bytes, x - 1, y + 1, depth);
    } else if (shadow) {
        queue.colour = kShadowColour;
        queue.pushFontText(chatFont, bytes, x + 1, y + 1, depth);
    }
    queue.colour = kTextColour;
    queue.pushFontText(chatFont, bytes, x, y, depth);
}

void ClientEngine::keepScriptImage(ResourceRef<Image> image)
{
    Image *key = image.get();
    // Keying by the raw pointer gives one entry per loaded image object. When an image is refused,
    // the reference held by the argument ends when this returns.
    if (!key || m_scriptImages.count(key) || m_scriptImages.size() >= kMaxScriptImages)
        return;
    m_scriptImages.emplace(key, std::move(image));
}

AbstractLevelEntity *ClientEngine::getLocalPlayer()
{
    return localPlayer;
}

}  // namespace OrvikOnline
