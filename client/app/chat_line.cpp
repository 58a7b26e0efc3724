// The root control's drawing (the chat window) and what a line sent from
// it does.
#include "client/app/orvik_client.h"

#include "engine/player/player.h"
#include "engine/script/game_events.h"
#include "engine/script/script_value.h"

namespace OrvikOnline {

void OrvikClient::draw()
{
    drawChatBox(m_chat, [this](const std::string &line) { sendChatLine(line); });
}

void OrvikClient::sendChatLine(const std::string &line)
{
    // The line reaches other players as the player's chat property, sent
    // with its changed properties; there is no chat message of its own.
    if (localPlayer) {
        localPlayer->setChat(line);
        localPlayer->stand();
    }
    if (!hasGameEventHandler(GAME_EVENT_PLAYER_CHATS) || !localPlayer)
        return;
    vez_Context *C = scriptEngine();
    vez_Variable string = vez_MakeNull();
    vez_MakeStringBuf(C, &string, line.data(), static_cast<int>(line.size()));
    const ScriptValue text = ScriptValue::adopt(C, string);
    const vez_Variable args[2] = {localPlayer->scriptObject(), text.get()};
    fireGameEvent(GAME_EVENT_PLAYER_CHATS, 2, args);
}

}  // namespace OrvikOnline
