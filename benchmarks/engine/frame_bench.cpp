// Whole-frame benchmark of the program: the demo world played offline in a
// 640 x 480 window with SDL's software renderer, one game-screen frame
// after another (input, tick, camera, tile layers and entities through the
// draw queue, the scripts' drawing, the replay, the GUI frame, present),
// without frame pacing. Run in a copy of the demo folder (the current
// folder). Prints "frame_ms_demo: X", the mean of 300 frames after 60
// frames of warm-up.
#include "client/app/orvik_client.h"
#include "client/screens/game_screen.h"

#include <chrono>
#include <cstdio>

using namespace OrvikOnline;

namespace {

class BenchClient : public OrvikClient {
public:
    BenchClient() = default;
};

} // namespace

int main()
{
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    static BenchClient client; // lives to the end, as the program's does
    if (client.startUp({"world/demo.gmap"}) != StartUpResult::Ready)
        return 1;
    GameScreen screen(client);
    screen.enter();
    for (int i = 0; i < 60; ++i)
        screen.frame();
    const int frames = 300;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        screen.frame();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("frame_ms_demo: %.3f\n", elapsed.count() / frames);
    std::fflush(stdout);
    // The program never tears itself down; neither does the benchmark.
    std::_Exit(0);
}
