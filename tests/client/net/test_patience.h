// How long the network tests wait for what must happen (a reply, a record,
// the game screen). Long, because a sanitizer build under a fully loaded
// machine runs the client, its drawing and the tests' server many times
// slower than a release build; a passing test never waits it out, so only
// a failing one takes this long.
#pragma once

namespace TestPatience {

inline constexpr int kWaitMs = 60000;

}  // namespace TestPatience
