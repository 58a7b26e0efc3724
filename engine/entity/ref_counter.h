// A count that entities carry beside their other bases. Nothing changes or
// reads it: an entity is deleted only by the engine's removal pass, never
// because a count reached zero.
#pragma once

#include <cstdint>

namespace OrvikOnline {

class RefCounter {
public:
    virtual ~RefCounter() = default;

    int32_t count = 0;
};

} // namespace OrvikOnline
