// The machine stack left on the running thread.
#include "vezudozu/vm/vez_stack_room.h"

#include <pthread.h>

#include <cstdint>

namespace {

// The lowest address a nested run may start below (the stack grows down):
// a quarter of the stack above its end; 0 when unknown. Each thread reads
// its own stack once.
thread_local uintptr_t stackLimit = 0;
thread_local bool stackKnown = false;

uintptr_t stackFloor()
{
    if (!stackKnown) {
        stackKnown = true;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void *base = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &base, &size) == 0 && base && size > 0)
                stackLimit = reinterpret_cast<uintptr_t>(base) + size / 4;
            pthread_attr_destroy(&attr);
        }
    }
    return stackLimit;
}

}  // namespace

bool vez_MachineStackRoomLeft()
{
    const uintptr_t floor = stackFloor();
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return floor == 0 || here > floor;
}
