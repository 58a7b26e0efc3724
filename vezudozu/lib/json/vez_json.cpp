// Registration of the JSON functions.
#include "vezudozu/lib/json/vez_json.h"

#include <iterator>


// The table's size is fixed at two in the header, so a new function means changing both places.
const vez_FunctionDef vez_JsonFunctions[2] = {
    {"json_decode", vez_json_decode},
    {"json_encode", vez_json_encode},
};

void vez_LoadJsonFunctions(vez_Context *C)
{
    vez_PublishFunctions(C, vez_JsonFunctions, std::size(vez_JsonFunctions));
}
