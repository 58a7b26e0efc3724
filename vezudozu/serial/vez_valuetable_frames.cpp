/*
 * Checks the call frames that serialized data gives a thread, before any of them is entered.
 * vez_CheckFrameRecords walks the frames from the outermost (index 0) to the innermost. Each frame
 * is matched against its callee's function sizes, the instruction it stopped after, and its flags.
 * The next frame's saved base and callee bound where the current frame's registers and arguments
 * may lie. baseInItems turns those byte bases into item counts, and the first problem found comes
 * back as a message, or null when there is none.
 */
#include "vezudozu/serial/vez_valuetable_frames.h"

#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/bytecode/vez_opcodes.h"
#include "vezudozu/vm/vez_context.h"

namespace {

// A record with any flag bit outside these four is refused.
constexpr uint8_t KNOWN_FLAGS = VEZ_FRAME_HAS_THIS | VEZ_FRAME_THIS_INSIDE | VEZ_FRAME_INLINE | VEZ_FRAME_PAUSED;

// A frame base as stored by a frame (bytes) in items; false when it is no
// whole item or negative.
bool baseInItems(int32_t bytes, uint32_t *items)
{
    // A base that is negative or ends partway into an item fails. Past this check the division is
    // exact.
    if (bytes < 0 || bytes % static_cast<int32_t>(sizeof(vez_Variable)) != 0)
        return false;
    *items = static_cast<uint32_t>(bytes / static_cast<int32_t>(sizeof(vez_Variable)));
    return true;
}

} // namespace

const char *vez_CheckFrameRecords(const std::vector<vez_FrameRecord> &frames,
                                  const std::vector<vez_FrameCallee> &callees, uint32_t items, uint32_t frameBase)
{
    // The depth limit is checked before the loop touches any frame.
    if (frames.size() > static_cast<size_t>(VEZ_MAX_FRAME_DEPTH))
        return "too many call frames";
    if (frameBase > items)
        return "frame base above the stack top";
    for (size_t i = 0; i < frames.size(); ++i) {
        const vez_FrameRecord &r = frames[i];
        const bool innermost = i + 1 == frames.size();
        const vez_Function *fn = callees[i].function;
        if (r.callee >= items)
            return "function position outside the stack";
        if (!fn)
            return "frame of a value that is no function of the data";
        if (r.instrCount != vez_FuncInstrCount(fn) || r.constCount != vez_FuncConstCount(fn))
            return "function size differs";
        if (r.ipIndex == 0 || r.ipIndex > r.instrCount)
            return "instruction position outside the function";
        // ipIndex points just past the instruction the frame waits in. The zero case was refused
        // above, so ipIndex - 1 cannot wrap.
        const uint32_t op = vez_InstrOp(vez_FuncInstrs(const_cast<vez_Function *>(fn))[r.ipIndex - 1]);
        if (op != VEZ_OP_CALL && !(innermost && op == VEZ_OP_YLDJMP))
            return "frame does not wait in a call";
        // For example, a callee at item 4 needs argBase 5.
        if (r.argBase != static_cast<int64_t>(r.callee) + 1)
            return "argument base is not after the function";
        if (r.flags & ~KNOWN_FLAGS)
            return "unknown frame flags";
        if (((r.flags & VEZ_FRAME_PAUSED) != 0) != innermost)
            return "only the innermost frame may be paused";
        // Frame 0 must not be inline, and every later frame must be.
        if (((r.flags & VEZ_FRAME_INLINE) != 0) != (i > 0))
            return "frame entered in a way that cannot be resumed";
        // Only the outermost frame, called from native code, may have been
        // given more arguments than its function declares.
        if ((i > 0 && r.argCount > fn->argCount) || r.msgSuppress < 0 || r.msgSuppress > 255)
            return "frame counts out of range";
        // Where this frame's registers start, and the first item they may
        // not reach.
        uint32_t base = frameBase;
        uint32_t limit = items;
        // An outer frame's registers start at the next frame's saved base and end at the next
        // frame's callee.
        if (!innermost) {
            if (!baseInItems(frames[i + 1].savedFrameBase, &base))
                return "saved frame base out of range";
            limit = frames[i + 1].callee;
        }
        const uint32_t registers = uint32_t(fn->usesThis) + fn->argCount + fn->tempCount;
        // Example: callee 2, base 3, limit 10, and a function with 'this', 2 arguments and 4 temps
        // needs 7 registers, so 10 - 3 = 7 passes. Base 2 fails because it is not above the
        // callee. The subtraction runs only after base <= limit has held.
        if (base <= r.callee || base > limit || limit - base < registers)
            return "registers outside the frame";
        // The arguments (and 'this') lie between the callee and the limit.
        const uint32_t thisSlots = (r.flags & VEZ_FRAME_HAS_THIS) ? 1 : 0;
        // The sum is widened to 64 bits so it cannot wrap around the limit.
        if (uint64_t(r.argBase) + r.argCount + thisSlots > limit)
            return "arguments outside the frame";
    }
    if (!frames.empty()) {
        uint32_t outer;
        // The outermost frame's saved base belongs to its caller and may not lie above that
        // frame's own callee.
        if (!baseInItems(frames[0].savedFrameBase, &outer) || outer > frames[0].callee)
            return "saved frame base out of range";
    }
    return nullptr;
}
