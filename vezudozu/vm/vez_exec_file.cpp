// Running a script file: read it, compile or load it under its file name,
// call the result.
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/runtime/vez_string.h"

int vez_ExecScriptFile(vez_Context *C, const char *path)
{
    char *buffer = nullptr;
    uint64_t size = 0;
    int r = vez_ReadScriptFile(C, path, &buffer, &size);
    if (r != VEZ_SUCCESS)
        return r;

    // The name is this run's; the previous one comes back afterwards.
    vez_String *previous = C->fileName;
    C->fileName = nullptr;
    vez_SetFileName(C, path);
    r = vez_CompileOrLoad(C, buffer, size);
    if (r == VEZ_SUCCESS)
        r = vez_XFCall(C, 0, 0);
    vez_SetFileName(C, nullptr);
    C->fileName = previous;
    vez_Free(C, buffer);
    return r;
}
