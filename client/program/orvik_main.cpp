// The program's entry: seeds the random generators (the C library's and
// the script engine's), runs the one
// application object and returns its result.
#include "client/app/orvik_client.h"
#include "vezudozu/lib/core/vez_corelib_random.h"

#include <SDL.h>
#include <SDL_main.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

int main(int argc, char *argv[])
{
    // A peer that closes its socket must not end the program: writes to it
    // fail with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    const auto seed = static_cast<unsigned>(std::time(nullptr));
    std::srand(seed);
    vez_SRand(seed);  // this (the main) thread's script generator: scripts run here
    return OrvikOnline::OrvikClient::instance()->run(argc, argv);
}
