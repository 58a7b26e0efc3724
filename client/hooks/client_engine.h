// The client half of the engine: the hooks through which the world reaches
// the presentation (the camera, a level that became ready, a sign's text,
// sprite-sheet parts and shadows, chat and label text, the local player),
// and the client-side state those hooks and the client script functions
// share. The application object derives from it
// (OrvikClient : ClientEngine, AbstractGuiWindowControl) and fills the state
// during start-up; the client script functions (client/script/) reach it
// through ClientEngine::current().
//
// State, all main thread:
//   renderer        the window's renderer, not owned (null: no window yet);
//                   fontLoad makes the GUI font texture on it
//   drawQueue       the frame's draw queue; its colour and clip state persist
//                   from frame to frame
//   camera          the view in world pixels (x, y the top-left corner);
//                   getViewRect returns it
//   chatFont        the GUI font of chat and label text ("Fonts/arial.ttf"
//                   at 26 px; the atlas owns it); null: no chat text
//   spriteSheet     "sprites.png", requested by the game screen on entry;
//                   parts and shadows draw nothing before that
//   keyboardState   SDL's key-state array (SDL_GetKeyboardState) and its
//   keyboardKeys    length; null/0: every key reads as up
//   systemCursors   the 12 SDL system cursors (systemCursors.create())
//   gameSessionID   1 at start, +1 each time the game screen is left
//   localPlayer     the local player, not owned (registered entities belong
//                   to the engine); null before a game starts
//   tileAnimations  what scripts registered with addTileAnimation;
//                   onLevelLoaded binds a level's cells to them
//   fonts           the fonts scripts loaded (fontLoad), by file and size
// and, private, one kept reference on each image a script named with
// imageLoad (keepScriptImage).
#pragma once

#include "client/hooks/tile_animations.h"
#include "client/script/font_cache.h"
#include "core/render/draw_queue.h"
#include "core/render/image.h"
#include "core/resource/resource_ref.h"
#include "core/util/rectangle.h"
#include "engine/core/orvik_engine.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

struct ImFont;

namespace OrvikOnline {

class Player;

// SDL's system cursors, index 0 (arrow) to 11 (hand), made once.
class SystemCursors {
public:
    static constexpr int kCount = 12;
    SystemCursors() = default;
    ~SystemCursors();
    SystemCursors(const SystemCursors &) = delete;
    SystemCursors &operator=(const SystemCursors &) = delete;

    // Makes the cursors in index order (an index SDL cannot make stays null).
    void create();
    // The cursor of that index, or null (out of range or not made).
    SDL_Cursor *get(int64_t index) const;

private:
    std::array<SDL_Cursor *, kCount> m_cursors{};
};

class ClientEngine : public OrvikEngine {
public:
    // The shadow pieces of the sprite sheet.
    static constexpr const char *kSpriteSheetName = "sprites.png";
    // Chat text wraps this many pixels inside the view's width.
    static constexpr int32_t kChatMargin = 100;
    // Colours of outlined and shadowed text (0xRRGGBBAA).
    static constexpr uint32_t kOutlineColour = 0x0000007D;
    static constexpr uint32_t kShadowColour = 0x000000FF;
    static constexpr uint32_t kTextColour = 0xFFFFFFFF;

    explicit ClientEngine(Clock clock = nullptr);
    ~ClientEngine() override;

    // The client engine of the process (the most recently constructed one
    // that still exists), or null.
    static ClientEngine *current();

    // --- Engine hooks ---
    const IRectangle &getViewRect() override { return camera; }
    // The NPC script methods draw and drawDefault queue into the frame's queue.
    DrawQueue *scriptDrawQueue() override { return &drawQueue; }
    // Binds the level's animated tiles.
    void onLevelLoaded(Level *level) override;
    // Fires GAME_EVENT_SHOW_SIGN with the text, when a script handles it;
    // the client shows no sign window of its own.
    void showSignText(AbstractLevelEntity *player, int32_t signIndex, const std::string &text) override;
    // The sprite-sheet part at (x, y), once the sheet has been requested.
    void drawSpritePart(DrawQueue &queue, const IRectangle &view, double x, double y, int32_t sourceX, int32_t sourceY,
                        int32_t sourceWidth, int32_t sourceHeight, double depth) override;
    // Size 0: the large shadow centred 12 px left and up; size 1: the small
    // one 8 px left and 4 px up; other sizes draw nothing.
    void drawShadow(DrawQueue &queue, const IRectangle &view, double x, double y, int32_t size, double depth) override;
    // Outlined chat-font lines, wrapped to the view's width less 100 px,
    // ending at y and kept inside the view.
    void drawWrappedText(DrawQueue &queue, const IRectangle &view, const std::string &text, double x, double y,
                         double depth) override;
    // The text in the chat font: with outline, four copies at the diagonal
    // neighbours in translucent black; else with shadow, one copy one pixel
    // down-right in black; then the text in white, which stays the queue's
    // colour.
    void drawOutlinedText(DrawQueue &queue, const std::string &text, double x, double y, double depth, bool shadow,
                          bool outline) override;
    AbstractLevelEntity *getLocalPlayer() override;
    // The client does nothing with the server table's writes.
    void onServerTableChanged(const vez_Variable &, const vez_Variable &) override {}

    // Width of a text in the chat font at its own size (0 without it).
    double chatTextWidth(const std::string &text) const;

    // Keeps an image a script named with imageLoad loaded for the rest of
    // the run: one reference per image (a repeated name adds none), for at
    // most kMaxScriptImages images; past that the reference goes back.
    static constexpr size_t kMaxScriptImages = 4096;
    void keepScriptImage(ResourceRef<Image> image);
    size_t scriptImageCount() const { return m_scriptImages.size(); }

    // --- Client state (see the header comment) ---
    SDL_Renderer *renderer = nullptr;
    DrawQueue drawQueue;
    Rectangle camera;
    ImFont *chatFont = nullptr;
    ResourceRef<Image> spriteSheet;
    const Uint8 *keyboardState = nullptr;
    int keyboardKeys = 0;
    SystemCursors systemCursors;
    int32_t gameSessionID = 1;
    Player *localPlayer = nullptr;
    TileAnimationStore tileAnimations;
    FontCache fonts;

private:
    std::unordered_map<Image *, ResourceRef<Image>> m_scriptImages;
};

}  // namespace OrvikOnline
