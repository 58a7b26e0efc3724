// How much of the running thread's machine stack is left for nesting.
//
// Script runs nest on the machine stack of the thread that runs them: a
// native that calls back into scripts (a coroutine resume, an event or a
// trigger the game runs) adds a whole interpreter's frames, and a script
// can make such calls nest far. Every place that starts a nested run asks
// first. vez_MachineStackRoomLeft is true while less than three quarters of
// the thread's stack are in use, so the last quarter stays for the calls
// the innermost run may still nest natively; it is also true when the
// stack's extent cannot be told.
#pragma once

bool vez_MachineStackRoomLeft();
