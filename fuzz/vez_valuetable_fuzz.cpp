// Feeds arbitrary bytes to the value-table reader (mode 2), the form that
// game servers send.
#include "serial_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return serial_fuzz::run(data, size, 2);
}
