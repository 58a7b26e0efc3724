/*
 * Checks the parent links between script types and the kind tests built on them. linkScriptType
 * sets or replaces a type's parent and refuses any link that would close a cycle.
 * scriptTypeDescendsFrom walks the parent chain and counts a type as descending from itself.
 * levelObjectOf and nativeOfExactType return an object's native pointer only when its type
 * qualifies and its data is non-null.
 */
#include "bindings/framework/script_type_links.h"

#include <gtest/gtest.h>

namespace {

using namespace OrvikOnline;

// A type with only its name set and every other field zero, which is enough for links that compare
// types by address.
vez_ObjInterface makeType(const char *name)
{
    vez_ObjInterface type{};
    type.name = name;
    return type;
}

TEST(ScriptTypeLinks, ATypeDescendsAlongItsParentLinks)
{
    // Static so the addresses stay valid for any link still held after the test returns.
    static const vez_ObjInterface base = makeType("Base"), middle = makeType("Middle"), leaf = makeType("Leaf"),
                                  stranger = makeType("Stranger");
    ASSERT_TRUE(linkScriptType(&middle, &base));
    ASSERT_TRUE(linkScriptType(&leaf, &middle));
    EXPECT_TRUE(scriptTypeDescendsFrom(&leaf, &base));
    EXPECT_TRUE(scriptTypeDescendsFrom(&leaf, &leaf));
    EXPECT_FALSE(scriptTypeDescendsFrom(&base, &leaf));
    EXPECT_FALSE(scriptTypeDescendsFrom(&stranger, &base));
    EXPECT_EQ(scriptTypeParent(&leaf), &middle);
    EXPECT_EQ(scriptTypeParent(&stranger), nullptr);

    // A link that would close a cycle is refused and changes nothing.
    EXPECT_FALSE(linkScriptType(&base, &leaf));
    // A type as its own parent is a cycle of one, and it is refused as well.
    EXPECT_FALSE(linkScriptType(&base, &base));
    EXPECT_EQ(scriptTypeParent(&base), nullptr);

    // Relinking replaces the parent; null makes a root.
    ASSERT_TRUE(linkScriptType(&leaf, nullptr));
    EXPECT_FALSE(scriptTypeDescendsFrom(&leaf, &base));
}

TEST(ScriptTypeLinks, KindTestsLookAtObjectsWithANativePartOnly)
{
    static const vez_ObjInterface player = makeType("TestPlayer"), other = makeType("TestOther");
    // Linking under AdvancedLevelObjectInterface is what lets levelObjectOf accept this type;
    // nativeOfExactType ignores the link.
    ASSERT_TRUE(linkScriptType(&player, &AdvancedLevelObjectInterface));
    int native = 0;
    vez_Object object{};
    object.iface = &player;
    object.data = &native;
    const vez_Variable value = vez_MakeObjectVar(&object);
    EXPECT_EQ(static_cast<void *>(levelObjectOf(value)), &native);
    EXPECT_EQ(nativeOfExactType(value, &player), &native);
    EXPECT_EQ(nativeOfExactType(value, &AdvancedLevelObjectInterface), nullptr) << "exact, not by ancestry";

    object.iface = &other;
    EXPECT_EQ(levelObjectOf(value), nullptr);
    object.iface = &player;
    // With data null the native part is gone, so both kind tests answer null even for a qualifying
    // type.
    object.data = nullptr;
    EXPECT_EQ(levelObjectOf(value), nullptr) << "native part gone";
    EXPECT_EQ(nativeOfExactType(value, &player), nullptr);
    // Values that are not objects give null too.
    EXPECT_EQ(levelObjectOf(vez_MakeInt(5)), nullptr);
    EXPECT_EQ(levelObjectOf(vez_MakeNull()), nullptr);
}

}  // namespace
