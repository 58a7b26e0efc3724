// The memory budget of the game's script engine.
//
// Every script the game runs comes from outside (level and class files, the
// game server), and one script could otherwise take all the memory of the
// machine. The engine is made with this budget (vez_SetMemoryBudget): what
// the script engine holds in all, class code, NPC state and every script's
// values included. A size a script asks for past what is left is refused
// with a warning before anything is allocated; a script whose many small
// allocations pass the budget is stopped with the error "memory budget
// exceeded"; the client goes on. The game's scripts hold a few megabytes.
#pragma once

#include <cstdint>

namespace OrvikOnline {

constexpr uint64_t SCRIPT_MEMORY_BUDGET = uint64_t{256} << 20;

}  // namespace OrvikOnline
