#include "client/script/image_type.h"

#include "core/render/image.h"
#include "core/util/hashed_string.h"

namespace OrvikOnline {

namespace {

uint32_t g_widthHash = hashString("width");
uint32_t g_heightHash = hashString("height");
uint32_t g_loadedHash = hashString("loaded");

int imageGetIndex(vez_Context *C, vez_Object *obj)
{
    const auto *image = static_cast<const Image *>(obj->data);
    if (!image || vez_StackSize(C) < 1)
        return 0;
    const vez_Variable key = vez_PeekStackItem(C, 0);
    if (key.type != VT_STRING)
        return 0;
    vez_Variable value;
    if (key.u.s->hash == g_widthHash)
        value = vez_MakeInt(image->width());
    else if (key.u.s->hash == g_heightHash)
        value = vez_MakeInt(image->height());
    else if (key.u.s->hash == g_loadedHash)
        value = vez_MakeBool(image->isLoaded());
    else
        return 0;
    vez_PushVariable(C, &value);
    return 1;
}

}  // namespace

const vez_ObjInterface ImageScriptInterface = {
    "Image", nullptr, nullptr, imageGetIndex, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

Image *scriptImage(const vez_Variable &value)
{
    if (value.type != VT_OBJECT || value.u.o->iface != &ImageScriptInterface)
        return nullptr;
    return static_cast<Image *>(value.u.o->data);
}

}  // namespace OrvikOnline
