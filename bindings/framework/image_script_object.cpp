/*
 * Gives each Image at most one script object, made on first push and linked both ways through
 * image->scriptObject and the object's data pointer. While the manager's image for that name is
 * this very image, the object also holds a resource reference, kept in the engine's
 * ScriptBindingState. The link can be cut from three sides: the type's destroy callback, the
 * image's destructor through the installed seam, or the binding state's destructor. Each of them
 * nulls the object's data, so later reads find an empty object.
 */
#include "bindings/framework/image_script_object.h"

#include "bindings/framework/script_added_methods.h"
#include "core/render/image.h"
#include "engine/core/orvik_engine.h"

namespace OrvikOnline {

namespace {

// Destroy callback of the bare type; it only forwards, so the bare type cleans up exactly like the
// client's own type.
int bareImageDestroy(vez_Context *, vez_Object *object)
{
    imageScriptObjectDestroyed(object);
    return 0;
}

// The type new objects get; the bare one until setImageScriptType installs another.
const vez_ObjInterface *g_imageType = &BareImageScriptInterface;

// ~Image: the object stays, empty.
void detachImageObject(Image &image)
{
    // Both ends are cleared, so neither the image nor the surviving object points at the other.
    auto *object = static_cast<vez_Object *>(image.scriptObject);
    image.scriptObject = nullptr;
    if (object)
        object->data = nullptr;
}

}  // namespace

const vez_ObjInterface BareImageScriptInterface = {
    "Image", bareImageDestroy, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

void setImageScriptType(const vez_ObjInterface *type)
{
    // Null falls back to the bare type rather than leaving no type.
    g_imageType = type ? type : &BareImageScriptInterface;
}

const vez_ObjInterface *imageScriptType()
{
    return g_imageType;
}

void installImageScriptSeam()
{
    Image::detachScriptObject = detachImageObject;
}

int pushImageScriptObject(Image *image, vez_Context *C)
{
    OrvikEngine *engine = OrvikEngine::current();
    if (!image || !engine) {
        vez_PushNulls(C, 1);
        return 1;
    }
    // An existing object is pushed again, so repeated pushes of one image yield the same script
    // object.
    if (auto *existing = static_cast<vez_Object *>(image->scriptObject)) {
        const vez_Variable object = vez_MakeObjectVar(existing);
        vez_PushVariable(C, &object);
        return 1;
    }
    // Installed here as well, so the destructor seam is in place even when initScripting has not
    // run.
    installImageScriptSeam();
    ScriptBindingState &state = engine->scriptBindings();
    // The object's reference on the image: only one the manager hands out
    // for this very image counts (a standalone image is not the manager's).
    ResourceRef<Image> reference = engine->resources().get<Image>(image->name(), true);
    vez_Variable object = vez_MakeNull();
    vez_NewObject(engine->scriptEngine(), &object, image, g_imageType, 0);
    // The slot holds the object without a script reference; only the pushed copy keeps it alive.
    image->scriptObject = object.u.o;
    if (reference.get() == image)
        state.imageReferences[object.u.o] = std::move(reference);
    vez_PushVariable(C, &object);
    // The pushed stack value now owns the reference, so the one from vez_NewObject is released.
    vez_ReleaseValue(C, &object);
    return 1;
}

void imageScriptObjectDestroyed(vez_Object *object)
{
    // Data is cleared first; the image's slot is cleared only if it still names this object.
    auto *image = static_cast<Image *>(object->data);
    object->data = nullptr;
    if (image && image->scriptObject == object)
        image->scriptObject = nullptr;
    if (OrvikEngine *engine = OrvikEngine::current())
        engine->scriptBindings().imageReferences.erase(object);
}

ScriptBindingState::~ScriptBindingState()
{
    // The script engine still holds the objects: they become empty shells
    // before their images may go.
    for (auto &[object, reference] : imageReferences) {
        // The image's slot is cleared only when it still names this object; the data is cleared
        // for every object.
        if (Image *image = reference.get(); image && image->scriptObject == object)
            image->scriptObject = nullptr;
        object->data = nullptr;
    }
}

}  // namespace OrvikOnline
