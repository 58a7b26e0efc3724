// Feeds arbitrary bytes to the operation-stream reader (mode 1).
#include "serial_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return serial_fuzz::run(data, size, 1);
}
