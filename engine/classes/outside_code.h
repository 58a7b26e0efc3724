// Where the engine turns the script engine's untrusted-code setting on.
//
// Code from outside this program (class files and inline NPC code of level
// files, object markers, classes and byte code a server sends) may not
// reach files, the shell or native modules. The setting is engine-wide and,
// once on, stays on: the functions such code defines are called at any
// later time (events, timers, drawing), so there is no moment at which it
// could be switched off again. Every path that compiles or runs outside
// code calls this first.
#pragma once

#include "vezudozu/vezudozu.h"

namespace OrvikOnline {

void distrustOutsideCode(vez_Context *C);

} // namespace OrvikOnline
