// Feeds arbitrary text to the VEZON reader (mode 3); what it reads must be
// written again and read back.
#include "serial_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return serial_fuzz::run(data, size, 3);
}
