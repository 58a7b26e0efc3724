/*
 * Makes SDL input readable by scripts. registerInputScriptApi sets the integer constants as
 * globals and hashes the member names into g_memberHashes, which eventGetIndex compares against a
 * key string's hash on every member read. It must therefore run before any Event is read. A
 * ScriptEvent wraps a pointer to the caller's SDL_Event in an object with EventScriptInterface;
 * its destructor nulls that pointer, so later reads give no value. fireSystemEvent makes one for a
 * single GAME_EVENT_SYSTEM_EVENT call.
 */
#include "client/script/event_type.h"

#include "core/util/hashed_string.h"
#include "engine/core/orvik_engine.h"
#include "engine/script/game_events.h"

#include <cstring>

namespace OrvikOnline {

namespace {

struct IntConstant {
    const char *name;
    int64_t value;
};

// Event types, then mouse buttons, then keys (SDL2 scancodes).
// clang-format off
const IntConstant kInputConstants[] = {
    {"EVENT_MOUSE_PRESS", SDL_MOUSEBUTTONDOWN},
    {"EVENT_MOUSE_RELEASE", SDL_MOUSEBUTTONUP},
    {"EVENT_MOUSE_MOVE", SDL_MOUSEMOTION},
    {"EVENT_KEY_PRESS", SDL_KEYDOWN},
    {"EVENT_KEY_RELEASE", SDL_KEYUP},
    {"EVENT_TEXT_INPUT", SDL_TEXTINPUT},
    {"EVENT_MOUSE_REPEAT", EVENT_MOUSE_REPEAT},
    {"MOUSE_BUTTON_LEFT", SDL_BUTTON_LEFT},
    {"MOUSE_BUTTON_MIDDLE", SDL_BUTTON_MIDDLE},
    {"MOUSE_BUTTON_RIGHT", SDL_BUTTON_RIGHT},
    {"KEY_A", SDL_SCANCODE_A}, {"KEY_B", SDL_SCANCODE_B}, {"KEY_C", SDL_SCANCODE_C}, {"KEY_D", SDL_SCANCODE_D},
    {"KEY_E", SDL_SCANCODE_E}, {"KEY_F", SDL_SCANCODE_F}, {"KEY_G", SDL_SCANCODE_G}, {"KEY_H", SDL_SCANCODE_H},
    {"KEY_I", SDL_SCANCODE_I}, {"KEY_J", SDL_SCANCODE_J}, {"KEY_K", SDL_SCANCODE_K}, {"KEY_L", SDL_SCANCODE_L},
    {"KEY_M", SDL_SCANCODE_M}, {"KEY_N", SDL_SCANCODE_N}, {"KEY_O", SDL_SCANCODE_O}, {"KEY_P", SDL_SCANCODE_P},
    {"KEY_Q", SDL_SCANCODE_Q}, {"KEY_R", SDL_SCANCODE_R}, {"KEY_S", SDL_SCANCODE_S}, {"KEY_T", SDL_SCANCODE_T},
    {"KEY_U", SDL_SCANCODE_U}, {"KEY_V", SDL_SCANCODE_V}, {"KEY_W", SDL_SCANCODE_W}, {"KEY_X", SDL_SCANCODE_X},
    {"KEY_Y", SDL_SCANCODE_Y}, {"KEY_Z", SDL_SCANCODE_Z},
    {"KEY_1", SDL_SCANCODE_1}, {"KEY_2", SDL_SCANCODE_2}, {"KEY_3", SDL_SCANCODE_3}, {"KEY_4", SDL_SCANCODE_4},
    {"KEY_5", SDL_SCANCODE_5}, {"KEY_6", SDL_SCANCODE_6}, {"KEY_7", SDL_SCANCODE_7}, {"KEY_8", SDL_SCANCODE_8},
    {"KEY_9", SDL_SCANCODE_9},
    {"KEY_F1", SDL_SCANCODE_F1}, {"KEY_F2", SDL_SCANCODE_F2}, {"KEY_F3", SDL_SCANCODE_F3},
    {"KEY_F4", SDL_SCANCODE_F4}, {"KEY_F5", SDL_SCANCODE_F5}, {"KEY_F6", SDL_SCANCODE_F6},
    {"KEY_F7", SDL_SCANCODE_F7}, {"KEY_F8", SDL_SCANCODE_F8}, {"KEY_F9", SDL_SCANCODE_F9},
    {"KEY_F10", SDL_SCANCODE_F10}, {"KEY_F11", SDL_SCANCODE_F11}, {"KEY_F12", SDL_SCANCODE_F12},
    {"KEY_RETURN", SDL_SCANCODE_RETURN}, {"KEY_ESCAPE", SDL_SCANCODE_ESCAPE},
    {"KEY_BACKSPACE", SDL_SCANCODE_BACKSPACE}, {"KEY_TAB", SDL_SCANCODE_TAB}, {"KEY_SPACE", SDL_SCANCODE_SPACE},
    {"KEY_HOME", SDL_SCANCODE_HOME}, {"KEY_PAGEUP", SDL_SCANCODE_PAGEUP}, {"KEY_DELETE", SDL_SCANCODE_DELETE},
    {"KEY_END", SDL_SCANCODE_END}, {"KEY_PAGE_DOWN", SDL_SCANCODE_PAGEDOWN},
    {"KEY_RIGHT", SDL_SCANCODE_RIGHT}, {"KEY_LEFT", SDL_SCANCODE_LEFT}, {"KEY_DOWN", SDL_SCANCODE_DOWN},
    {"KEY_UP", SDL_SCANCODE_UP},
    {"KEY_LSHIFT", SDL_SCANCODE_LSHIFT}, {"KEY_RSHIFT", SDL_SCANCODE_RSHIFT},
};
// clang-format on

enum class EventMember { Type, CursorX, CursorY, MouseButton, Clicks, KeyCode, KeyRepeat, Text };

struct MemberName {
    const char *name;
    EventMember member;
};

const MemberName kMemberNames[] = {
    {"type", EventMember::Type},           {"cursorX", EventMember::CursorX},
    {"cursorY", EventMember::CursorY},     {"mouseButton", EventMember::MouseButton},
    {"clicks", EventMember::Clicks},       {"keyCode", EventMember::KeyCode},
    {"keyRepeat", EventMember::KeyRepeat}, {"text", EventMember::Text},
};
// Derived from the table, so a name added there also gets its slot in g_memberHashes.
constexpr size_t kMemberCount = sizeof kMemberNames / sizeof kMemberNames[0];

// Hashed at registration (hashString of each name).
uint32_t g_memberHashes[kMemberCount];

bool isMouseEvent(uint32_t type)
{
    // The repeat counts as a mouse event because makeMouseRepeatEvent lays it out as a button
    // event.
    return type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP ||
           type == EVENT_MOUSE_REPEAT;
}

// The member's integer value; false for no value (text is pushed by the
// caller).
bool integerMember(const SDL_Event &event, EventMember member, int64_t &value)
{
    const uint32_t type = event.type;
    switch (member) {
    case EventMember::Type:
        value = type;
        return true;
    case EventMember::CursorX:
    case EventMember::CursorY:
        if (!isMouseEvent(type))
            return false;
        // Motion events keep the cursor in `motion`; press, release and repeat keep it in
        // `button`.
        if (type == SDL_MOUSEMOTION)
            value = member == EventMember::CursorX ? event.motion.x : event.motion.y;
        else
            value = member == EventMember::CursorX ? event.button.x : event.button.y;
        return true;
    case EventMember::MouseButton:
        value = event.button.button;
        return true;
    case EventMember::Clicks:
        value = event.button.clicks;
        return true;
    case EventMember::KeyCode:
        // Read as the scancode, so it compares equal to the KEY_* constants, which are scancodes.
        value = static_cast<int32_t>(event.key.keysym.scancode);
        return true;
    case EventMember::KeyRepeat:
        value = event.key.repeat;
        return true;
    case EventMember::Text:
        return false;
    }
    // An enum value outside the listed ones gives no value.
    return false;
}

// Pushes the member's value; false (nothing pushed) for no value.
bool pushMember(vez_Context *C, const SDL_Event &event, EventMember member)
{
    if (member == EventMember::Text) {
        // Text exists only for text-input events; any other event gives no value.
        if (event.type != SDL_TEXTINPUT)
            return false;
        // Bounded by the record's buffer even when it lacks its zero byte.
        const size_t length = strnlen(event.text.text, sizeof event.text.text);
        // The length is at most the buffer's size, so the int cast cannot overflow.
        vez_PushBytes(C, event.text.text, static_cast<int>(length));
        return true;
    }
    int64_t number = 0;
    if (!integerMember(event, member, number))
        return false;
    const vez_Variable value = vez_MakeInt(number);
    vez_PushVariable(C, &value);
    return true;
}

int eventGetIndex(vez_Context *C, vez_Object *obj)
{
    // Data is null once the ScriptEvent has gone, so reads of a kept object return no value.
    const auto *event = static_cast<const SDL_Event *>(obj->data);
    if (!event || vez_StackSize(C) < 1)
        return 0;
    // The key must be a string; any other key type gives no value.
    const vez_Variable key = vez_PeekStackItem(C, 0);
    if (key.type != VT_STRING)
        return 0;
    // The first entry whose hash matches decides the member; a name that matches none gives no
    // value.
    for (size_t i = 0; i < kMemberCount; ++i) {
        if (g_memberHashes[i] == key.u.s->hash)
            return pushMember(C, *event, kMemberNames[i].member) ? 1 : 0;
    }
    return 0;
}

}  // namespace

// The type's name, then its callbacks; eventGetIndex is the only one supplied and every other slot
// is null.
const vez_ObjInterface EventScriptInterface = {
    "Event", nullptr, nullptr, eventGetIndex, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

void registerInputScriptApi(vez_Context *C)
{
    for (const IntConstant &constant : kInputConstants) {
        const vez_Variable value = vez_MakeInt(constant.value);
        vez_SetGlobalByName(C, constant.name, &value);
    }
    // Lookups depend on hashString giving the same value the engine stores in a script string's
    // hash.
    for (size_t i = 0; i < kMemberCount; ++i)
        g_memberHashes[i] = hashString(kMemberNames[i].name);
}

ScriptEvent::ScriptEvent(vez_Context *C, const SDL_Event *event) : m_context(C), m_object(vez_MakeNull())
{
    // m_object starts as null so the destructor's type check holds even if no object is made; the
    // cast drops const only to store the pointer as object data.
    vez_NewObject(C, &m_object, const_cast<SDL_Event *>(event), &EventScriptInterface, 0);
}

ScriptEvent::~ScriptEvent()
{
    // The data is detached before the release because the script may still hold the object, which
    // must not keep pointing at the caller's event record.
    if (m_object.type == VT_OBJECT)
        m_object.u.o->data = nullptr;
    vez_ReleaseValue(m_context, &m_object);
}

bool fireSystemEvent(OrvikEngine &engine, const SDL_Event &event)
{
    // With no handler, no object is made.
    if (!engine.hasGameEventHandler(GAME_EVENT_SYSTEM_EVENT))
        return false;
    const ScriptEvent object(engine.scriptEngine(), &event);
    // The object is the handler's only argument and is detached when `object` goes out of scope,
    // after the handler returns.
    engine.fireGameEvent(GAME_EVENT_SYSTEM_EVENT, 1, &object.value());
    return true;
}

SDL_Event makeMouseRepeatEvent(int32_t x, int32_t y)
{
    SDL_Event event;
    // Zeroing the whole record makes every field the button layout does not set read 0, for
    // example clicks.
    std::memset(&event, 0, sizeof event);
    event.type = EVENT_MOUSE_REPEAT;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    return event;
}

}  // namespace OrvikOnline
