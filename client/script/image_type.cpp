/*
 * Gives scripts the Image object type over image resources. imageLoad gets an Image from the
 * client's resource manager by name, gives the reference to the client to keep, and returns the
 * image's script object from pushImageScriptObject. Member reads compare the key string's hash
 * with hashes computed at compile time. Freeing an object goes through imageDestroy to
 * imageScriptObjectDestroyed. registerImageScriptType makes this interface the image object type
 * and installs the seam, so it must run before image objects are pushed.
 */
#include "client/script/image_type.h"

#include "bindings/framework/image_script_object.h"
#include "client/hooks/client_engine.h"
#include "core/render/image.h"
#include "core/util/hashed_string.h"

namespace OrvikOnline {

namespace {

constexpr uint32_t g_widthHash = hashString("width");
constexpr uint32_t g_heightHash = hashString("height");
constexpr uint32_t g_loadedHash = hashString("loaded");

// The engine frees an Image object: the image forgets it and its resource
// reference goes back.
int imageDestroy(vez_Context *, vez_Object *obj)
{
    // Data is null for an object whose image is gone; only an object still tied to an image
    // notifies it.
    if (obj->data)
        imageScriptObjectDestroyed(obj);
    return 0;
}

// imageLoad(name): the image's script object, or no value when the
// resource manager refuses the name. The image stays loaded for the run.
int imageLoad(vez_Context *C)
{
    const char *name = nullptr;
    ClientEngine *client = ClientEngine::current();
    if (!vez_LoadArgs(C, "s", &name) || !client)
        return 0;
    ResourceRef<Image> image = client->resources().get<Image>(HashedString(name), true);
    // A refused name gives an empty reference and no value.
    if (!image)
        return 0;
    // The raw pointer is taken before the reference is moved into keepScriptImage.
    Image *raw = image.get();
    client->keepScriptImage(std::move(image));
    return pushImageScriptObject(raw, C);
}

int imageGetIndex(vez_Context *C, vez_Object *obj)
{
    const auto *image = static_cast<const Image *>(obj->data);
    // A detached object or an empty stack reads as no value.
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

// Only the destroy and index slots are set.
const vez_ObjInterface ImageScriptInterface = {
    "Image", imageDestroy, nullptr, imageGetIndex, nullptr, nullptr,
    nullptr, nullptr,      nullptr, nullptr,       nullptr, nullptr,
};

void registerImageScriptType(vez_Context *C)
{
    const vez_Variable function = vez_MakeCFunc(imageLoad);
    vez_SetGlobalByName(C, "imageLoad", &function);
    setImageScriptType(&ImageScriptInterface);
    installImageScriptSeam();
}

Image *scriptImage(const vez_Variable &value)
{
    if (value.type != VT_OBJECT || value.u.o->iface != &ImageScriptInterface)
        return nullptr;
    return static_cast<Image *>(value.u.o->data);
}

}  // namespace OrvikOnline
