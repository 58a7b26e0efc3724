// Leaks LeakSanitizer is told to ignore, linked into every test program.
//
// The D-Bus library that SDL's video and audio start-up load keeps an
// allocation for the life of the process (SDL 2.26 cannot shut it down);
// it is not ours to free.
extern "C" __attribute__((used)) const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
