// The 21 native methods of the "Npc" script type. Each takes `this` as
// argument 0 (the method-call fix-up) and works only on an object whose
// interface is exactly "Npc" and whose NPC still exists; otherwise, or when
// its arguments do not load, it returns no value and changes nothing.
//
// trigger and triggerPlayer call a class function of the other side:
// offline (local authority) the NPC's own class object of that side is
// called at once; online the call travels to the server as the trigger
// message (bindings/messages/script_messages.h) through the local player's
// send operation. What a script passes there is untrusted and bounded by
// the message's length fields: a message they cannot say is not sent, and
// a line "TRIGGER NOT SENT: <reason>" is printed.
#pragma once

#include "vezudozu/vezudozu.h"

namespace OrvikOnline {

// Look, blocking and life (npc_script_methods.cpp).
int npcHide(vez_Context *C);
int npcShow(vez_Context *C);
int npcDrawOverPlayer(vez_Context *C);
int npcDrawUnderPlayer(vez_Context *C);
int npcDrawAsLight(vez_Context *C);
int npcDontBlock(vez_Context *C);
int npcSetImage(vez_Context *C);
int npcSetImagePart(vez_Context *C);
int npcDestroy(vez_Context *C);
int npcPutLeaps(vez_Context *C);
int npcSetShadowSize(vez_Context *C);
int npcSetShape(vez_Context *C);
int npcPlaySound(vez_Context *C);
int npcTestForPlayer(vez_Context *C);
int npcEnableCharacter(vez_Context *C);
int npcDestroyLocal(vez_Context *C);
int npcDraw(vez_Context *C);
int npcDrawDefault(vez_Context *C);

// Calls to the other side and per-player tables (npc_trigger.cpp).
int npcTrigger(vez_Context *C);
int npcTriggerPlayer(vez_Context *C);
int npcPlayerVars(vez_Context *C);

} // namespace OrvikOnline
