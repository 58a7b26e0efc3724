// The one script object of an image: made on first use, shared, holding a
// resource reference on its image, and detached when either side goes.
#include "bindings/bindings_fixture.h"

#include "bindings/framework/image_script_object.h"
#include "core/render/image.h"

#include <gtest/gtest.h>

namespace {

using namespace BindingsTestSupport;

class ImageScriptObject : public BindingsTest {
protected:
    // Pushes the image's object and takes it off the stack (one reference).
    vez_Variable objectOf(Image *image)
    {
        vez_Context *C = engine.scriptEngine();
        EXPECT_EQ(pushImageScriptObject(image, C), 1);
        vez_Variable value = vez_MakeNull();
        vez_PopVariable(C, &value);
        return value;
    }
};

TEST_F(ImageScriptObject, AnImageHasOneObjectThatHoldsItsImage)
{
    // Asked for at once: no loader thread holds it meanwhile.
    ResourceRef<Image> image = engine.resources().get<Image>(HashedString("pic.png"), false);
    ASSERT_TRUE(image);
    const int before = image->referenceCount();
    vez_Variable first = objectOf(image.get());
    ASSERT_EQ(first.type, VT_OBJECT);
    EXPECT_EQ(first.u.o->data, image.get());
    EXPECT_EQ(image->scriptObject, first.u.o);
    EXPECT_STREQ(first.u.o->iface->name, "Image");
    EXPECT_EQ(image->referenceCount(), before + 1) << "the object holds the image";

    vez_Variable second = objectOf(image.get());
    EXPECT_EQ(second.u.o, first.u.o);
    EXPECT_EQ(image->referenceCount(), before + 1);

    // The last script reference frees the object, which gives its
    // reference back and leaves the image free for a new object.
    vez_Context *C = engine.scriptEngine();
    vez_ReleaseValue(C, &first);
    vez_ReleaseValue(C, &second);
    EXPECT_EQ(image->scriptObject, nullptr);
    EXPECT_EQ(image->referenceCount(), before);
}

TEST_F(ImageScriptObject, NoImageGivesNull)
{
    EXPECT_EQ(objectOf(nullptr).type, VT_NULL);
}

TEST_F(ImageScriptObject, AnImageThatGoesLeavesAnEmptyObject)
{
    // An image outside the resource manager: the object holds no
    // reference on it, and its destruction detaches the object.
    auto image = std::make_unique<Image>(HashedString("standalone.png"), nullptr, false, "");
    vez_Variable object = objectOf(image.get());
    ASSERT_EQ(object.type, VT_OBJECT);
    image.reset();
    EXPECT_EQ(object.u.o->data, nullptr);
    vez_ReleaseValue(engine.scriptEngine(), &object);
}

int g_destroyed = 0;
int countingDestroy(vez_Context *, vez_Object *object)
{
    ++g_destroyed;
    imageScriptObjectDestroyed(object);
    return 0;
}

TEST_F(ImageScriptObject, TheClientsImageTypeIsUsedOnceRegistered)
{
    static const vez_ObjInterface clientImage = {"Image", countingDestroy, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr,         nullptr, nullptr, nullptr, nullptr};
    setImageScriptType(&clientImage);
    ResourceRef<Image> image = engine.resources().get<Image>(HashedString("pic2.png"), false);
    vez_Variable object = objectOf(image.get());
    EXPECT_EQ(object.u.o->iface, &clientImage);
    g_destroyed = 0;
    vez_ReleaseValue(engine.scriptEngine(), &object);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(image->scriptObject, nullptr);
    setImageScriptType(nullptr);
    EXPECT_EQ(imageScriptType(), &BareImageScriptInterface);
}

}  // namespace
