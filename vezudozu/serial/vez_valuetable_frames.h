// The call frames of a thread rebuilt from serialized data, and the check
// they pass before they are entered: nothing from the data may run until
// every frame is known to fit its function and the stack the data gave.
#pragma once

#include <cstdint>
#include <vector>

#include "vezudozu/runtime/vez_value.h"

// One frame as the data describes it (a 30-byte frame record).
struct vez_FrameRecord {
    uint32_t callee;   // stack position of the function (or closure)
    uint32_t ipIndex;  // next instruction, counted in instructions
    uint32_t instrCount;
    uint32_t constCount;
    int32_t argBase;
    int32_t savedFrameBase;  // bytes from the stack bottom
    int32_t msgSuppress;
    uint8_t argCount;
    uint8_t flags;
};
constexpr uint32_t VEZ_FRAME_RECORD_SIZE = 30;

// The running function of a frame: the script function at the callee
// position, and the closure around it (or null).
struct vez_FrameCallee {
    vez_Function *function;
    vez_Object *closure;
};

// Checks the frames of a paused thread whose stack has `items` items and
// whose frame base lies `frameBase` items above the bottom. callees[i] is
// frame i's running function (null when the item is no script function the
// data carried). Every frame must stop just after a call instruction of its
// function (the innermost may stop after a yield jump), keep its registers
// between its callee and the next frame's callee (the stack top for the
// innermost), and only the innermost may be paused. Null when all is
// well, else what is wrong.
const char *vez_CheckFrameRecords(const std::vector<vez_FrameRecord> &frames,
                                  const std::vector<vez_FrameCallee> &callees, uint32_t items, uint32_t frameBase);
