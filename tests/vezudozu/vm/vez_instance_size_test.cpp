// Instances start with the room their class's last instance had when its
// constructor returned: the fields a constructor sets then go in without
// the table growing, and a small instance keeps them in its own block.
#include "vezudozu/corelib_fixture.h"
#include "vezudozu/runtime/vez_vartable.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/types/vez_dict.h"

namespace {

class InstanceSizeTest : public CoreLibTest {};

TEST_F(InstanceSizeTest, AClassesNextInstanceIsMadeForItsFields)
{
    const struct {
        const char *name;
        const char *constructor;
        int32_t fields;
        int32_t secondRoom;  // the second instance's room after its constructor
        bool inBlock;        // whether the second keeps its table in its own block
    } cases[] = {
        {"three fields", "this.a = a; this.b = 2; this.c = 3;", 3, 3, true},
        {"no fields", "", 0, 0, false},
        // More than the most that is kept: the rest grow as usual.
        {"many fields", "for i : (20) this[\"f\" $ i] = i;", 20, vez_VarTableGrownCapacity(16), false},
    };
    for (const auto &c : cases) {
        const std::string source = std::string("class P { function __construct(a) { ") + c.constructor +
                                   " } } return [new P(1), new P(4)];";
        ASSERT_EQ(runScript(source), 1) << c.name;
        vez_Variable pair;
        vez_PopVariable(C, &pair);
        const vez_ArrayData *items = vez_GetArrayData(pair.u.o);
        const vez_VarTable *first = vez_GetTable(items->items[0].u.o);
        const vez_VarTable *second = vez_GetTable(items->items[1].u.o);
        EXPECT_EQ(first->count, c.fields) << c.name;
        EXPECT_EQ(second->count, c.fields) << c.name;
        EXPECT_EQ(second->capacity, c.secondRoom) << c.name;
        EXPECT_EQ(vez_VarTableBlockIsInline(second), c.inBlock) << c.name;
        vez_ReleaseValue(C, &pair);
    }
    // The fields read back as they were set.
    EXPECT_EQ(runPrinted("class Q { function __construct(a) { this.a = a; this.b = a * 2; } }"
                         "x = new Q(1); y = new Q(5); println(x.a, x.b, y.a, y.b);"),
              "12510\n");
}

} // namespace
