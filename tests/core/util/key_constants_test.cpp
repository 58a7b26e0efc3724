/*
 * Checks that the predefined HS_ keys and STAT_HASH_ values carry the text and hash that
 * hashString gives for their names. It also checks that the keys are already set when another
 * file's static initialisers read them.
 */
#include "core/util/key_constants.h"

#include <gtest/gtest.h>

using namespace OrvikOnline;

namespace {
// An ordinary static initialiser in another file reads the constants.
const uint32_t imageHashAtStartUp = HS_IMAGE.hash();
const std::string headTextAtStartUp = HS_HEAD.text();
} // namespace

TEST(KeyConstants, ReadyForOtherStaticInitialisers)
{
    EXPECT_EQ(imageHashAtStartUp, hashString("image"));
    EXPECT_EQ(headTextAtStartUp, "HEAD");
}

TEST(KeyConstants, TextsAndHashes)
{
    struct Case { const HashedString *key; const char *text; };
    // Texts are case-sensitive: the resource kinds are lower case and the rest upper case, and
    // each hash must match its exact text.
    const Case cases[] = {
        {&HS_HEAD, "HEAD"}, {&HS_BODY, "BODY"}, {&HS_SWORD, "SWORD"}, {&HS_SHIELD, "SHIELD"},
        {&HS_SPRITES, "SPRITES"}, {&HS_CUSTOM, "CUSTOM"},
        {&HS_ATTR1, "ATTR1"}, {&HS_ATTR2, "ATTR2"}, {&HS_ATTR3, "ATTR3"}, {&HS_ATTR4, "ATTR4"},
        {&HS_ATTR5, "ATTR5"}, {&HS_ATTR6, "ATTR6"}, {&HS_ATTR7, "ATTR7"}, {&HS_ATTR8, "ATTR8"},
        {&HS_ATTR9, "ATTR9"}, {&HS_ATTR10, "ATTR10"},
        {&HS_PARAM1, "PARAM1"}, {&HS_PARAM2, "PARAM2"}, {&HS_PARAM3, "PARAM3"}, {&HS_PARAM4, "PARAM4"},
        {&HS_PARAM5, "PARAM5"}, {&HS_PARAM6, "PARAM6"}, {&HS_PARAM7, "PARAM7"}, {&HS_PARAM8, "PARAM8"},
        {&HS_PARAM9, "PARAM9"}, {&HS_PARAM10, "PARAM10"},
        {&HS_WAIT, "WAIT"}, {&HS_PLAYSOUND, "PLAYSOUND"},
        {&HS_IMAGE, "image"}, {&HS_ANI, "ani"}, {&HS_SOUND, "sound"}, {&HS_TILESET, "tileset"},
        {&HS_OVERWORLD, "overworld"},
        {&HS_FROZEN, "FROZEN"}, {&HS_AI, "AI"}, {&HS_HIDE_NICK, "HIDE_NICK"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.key->text(), c.text);
        EXPECT_EQ(c.key->hash(), hashString(c.text)) << c.text;
    }
}

TEST(KeyConstants, StatisticHashesMatchTheirNames)
{
    struct Case { uint32_t hash; const char *name; };
    const Case cases[] = {
        {STAT_HASH_RUPEES, "rupees"}, {STAT_HASH_BOMBS, "bombs"}, {STAT_HASH_ARROWS, "arrows"},
        {STAT_HASH_HEARTS, "hearts"}, {STAT_HASH_FULLHEARTS, "fullHearts"},
        {STAT_HASH_GLOVEPOWER, "glovePower"}, {STAT_HASH_SWORDPOWER, "swordPower"},
        {STAT_HASH_SHIELDPOWER, "shieldPower"}, {STAT_HASH_CARRYPOWER, "carryPower"},
        {STAT_HASH_PULLPOWER, "pullPower"}, {STAT_HASH_PUSHPOWER, "pushPower"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.hash, hashString(c.name)) << c.name;
    // Script strings carry hashBytes over their stored length; same value.
    EXPECT_EQ(STAT_HASH_FULLHEARTS, hashBytes("fullHearts", 10));
}
