// A shared library without the module entry procedure "vezudozu_main".
extern "C" __attribute__((visibility("default"))) int vez_test_nomain_function(void *)
{
    return 0;
}
