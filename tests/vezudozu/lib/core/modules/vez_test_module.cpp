// A tiny native script module for the include tests. It needs nothing of
// the engine: its entry procedure and its one script function only count
// their calls, which the tests read through dlsym.
namespace {
int calls = 0;
int mainResult = 0;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) int vezudozu_main(void *)
{
    ++calls;
    return mainResult;
}

// A native script function: returns no values.
__attribute__((visibility("default"))) int vez_test_module_function(void *)
{
    ++calls;
    return 0;
}

__attribute__((visibility("default"))) int vez_test_module_calls()
{
    return calls;
}

__attribute__((visibility("default"))) void vez_test_module_set_result(int result)
{
    mainResult = result;
}
}
