// Reading gani files: keywords, sprites, default images, the frame block
// with its direction and command lines, and reloads handed to the main
// thread.
#include "core/ani/ani.h"
#include "core/ani/ani_commands.h"

#include "core/ani_test_support.h"

#include <climits>

using namespace OrvikOnline;
using ani_test::AniFixture;

namespace {

// Returns the command at index only when it exists and is a WAIT, so a caller can check for null
// before reading it.
const AniCommandWait *waitCommand(const AniFrame &frame, size_t index)
{
    if (index >= frame.commands.size() || frame.commands[index]->kindKey() != HS_WAIT)
        return nullptr;
    return static_cast<const AniCommandWait *>(frame.commands[index].get());
}

using Placements = std::vector<AniPlacement>;

void expectPlacements(const Placements &actual, const Placements &expected)
{
    // A failed ASSERT returns only from this helper, so the loop never indexes past the shorter
    // list.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].sprite, expected[i].sprite) << "placement " << i;
        EXPECT_DOUBLE_EQ(actual[i].x, expected[i].x) << "placement " << i;
        EXPECT_DOUBLE_EQ(actual[i].y, expected[i].y) << "placement " << i;
    }
}

class AniParserTest : public AniFixture {};

TEST(AniAttributeWords, TheTwentyFiveWordsAreNotFileNames)
{
    // Five body-part words plus ATTR1 to ATTR10 and PARAM1 to PARAM10 make the twenty-five words;
    // these are samples from each group.
    for (const char *word : {"HEAD", "BODY", "SWORD", "SHIELD", "SPRITES", "ATTR1", "ATTR10", "PARAM1", "PARAM10"})
        EXPECT_TRUE(isAniAttributeWord(HashedString(word))) << word;
    // Matching is case sensitive, ATTR11 and PARAM0 fall outside the numbered ranges, and file
    // names and the empty name are not attribute words.
    for (const char *word : {"CUSTOM", "ATTR11", "PARAM0", "head", "body.png", ""})
        EXPECT_FALSE(isAniAttributeWord(HashedString(word))) << word;
}

TEST_F(AniParserTest, SpriteLinesByAttributeWord)
{
    struct Case {
        const char *line;
        int32_t index;
        const char *attribute;
        const char *imageFile;
        int32_t x, y, w, h;
        const char *description;
    };
    // A plain file name or the non-word CUSTOM gives attribute CUSTOM with that file, SPRITES
    // gives CUSTOM with sprites.png, an attribute word leaves the file empty, non-numbers read as
    // 0, an oversized index is held at INT_MAX, and only the word after the height becomes the
    // description.
    const Case cases[] = {
        {"SPRITE 0 SPRITES 0 0 32 32 shadow", 0, "CUSTOM", "sprites.png", 0, 0, 32, 32, "shadow"},
        {"SPRITE 5 head2.png 0 0 16 16", 5, "CUSTOM", "head2.png", 0, 0, 16, 16, ""},
        {"SPRITE 7 HEAD 1 2 3 4 face extra words", 7, "HEAD", "", 1, 2, 3, 4, "face"},
        {"SPRITE 8 PARAM3 10 20 30 40", 8, "PARAM3", "", 10, 20, 30, 40, ""},
        {"SPRITE 9 ATTR10 x y 5 6", 9, "ATTR10", "", 0, 0, 5, 6, ""},
        {"SPRITE 11 CUSTOM 0 0 1 1", 11, "CUSTOM", "CUSTOM", 0, 0, 1, 1, ""},
        {"SPRITE 99999999999 SHIELD 0 0 1 1", INT_MAX, "SHIELD", "", 0, 0, 1, 1, ""},
    };
    std::string text;
    for (const Case &c : cases)
        text += std::string(c.line) + "\n";
    Ani *ani = loadAni("sprites.gani", text);
    ASSERT_NE(ani, nullptr);
    // Every line here defines a sprite, one per distinct index.
    EXPECT_EQ(ani->content().sprites.size(), std::size(cases));
    // No sprite names BODY, so the animation reports that it does not use the body.
    EXPECT_FALSE(ani->usesBody());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const AniSprite *sprite = ani->findSprite(c.index);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->attribute.text(), c.attribute);
        EXPECT_EQ(sprite->imageFile.text(), c.imageFile);
        EXPECT_EQ(sprite->sourceX, c.x);
        EXPECT_EQ(sprite->sourceY, c.y);
        EXPECT_EQ(sprite->sourceWidth, c.w);
        EXPECT_EQ(sprite->sourceHeight, c.h);
        EXPECT_EQ(sprite->description.text(), c.description);
        EXPECT_FALSE(sprite->image); // fetched when first drawn
    }
    // Index 1 never appears in the lines.
    EXPECT_EQ(ani->findSprite(1), nullptr);
}

TEST_F(AniParserTest, BodySpritesShortLinesAndRedefinitions)
{
    Ani *ani = loadAni("body.gani",
                       "SPRITE 1 BODY 0 0 32 32\n"
                       "SPRITE 2 HEAD 0 0 32\n"      // six words: ignored
                       "SPRITE 3 HEAD 0 0 16 16\n"
                       "SPRITE 3 SWORD 8 8 24 24\n"); // replaces sprite 3
    ASSERT_NE(ani, nullptr);
    // Sprite 1 names BODY, which is enough to mark the animation as using the body.
    EXPECT_TRUE(ani->usesBody());
    EXPECT_EQ(ani->findSprite(1)->attribute, HS_BODY);
    EXPECT_EQ(ani->findSprite(2), nullptr);
    ASSERT_NE(ani->findSprite(3), nullptr);
    EXPECT_EQ(ani->findSprite(3)->attribute, HS_SWORD);
    EXPECT_EQ(ani->findSprite(3)->sourceWidth, 24);
}

TEST_F(AniParserTest, KeywordLines)
{
    struct Case {
        const char *text;
        bool loop, singleDirection;
        const char *setBackTo;
    };
    // LOOP ignores words after it, SETBACKTO adds the .gani suffix and with no name sets nothing,
    // and keywords are case sensitive, so "loop" and unknown words change none of these values.
    const Case cases[] = {
        {"LOOP\n", true, false, ""},
        {"LOOP anything here\n", true, false, ""},
        {"LOOP \n", true, false, ""}, // a stray blank after the keyword
        {"SINGLEDIRECTION\n", false, true, ""},
        {"SETBACKTO idle\n", false, false, "idle.gani"},
        {"SETBACKTO\n", false, false, ""},
        {"CONTINUOUS\nSTRANGEWORD 1 2 3\nloop\n", false, false, ""},
        {"\n   \n\t\n", false, false, ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets its own file name so that no case reuses an animation loaded by another.
        Ani *ani = loadAni("keywords" + std::to_string(n++) + ".gani", c.text);
        ASSERT_NE(ani, nullptr);
        EXPECT_EQ(ani->loop(), c.loop);
        EXPECT_EQ(ani->singleDirection(), c.singleDirection);
        EXPECT_EQ(ani->setBackTo().text(), c.setBackTo);
        // The speed is 0.875 in every case, as no line here changes it.
        EXPECT_DOUBLE_EQ(ani->speed(), 0.875);
        // Without an ANI block there are no frames.
        EXPECT_EQ(ani->frameCount(), 0u);
    }
}

TEST_F(AniParserTest, DefaultImagesAreRequestedAndReplaced)
{
    write("head1.png", ani_test::solidPng(4, 4, 0xFF0000FF));
    write("head2.png", ani_test::solidPng(4, 4, 0x00FF00FF));
    // DEFAULTSWORD has no file and is dropped, and the second DEFAULTHEAD replaces the first,
    // leaving two default entries.
    Ani *ani = loadAni("defaults.gani",
                       "DEFAULTHEAD head1.png\n"
                       "DEFAULTPARAM1 missing.png\n"
                       "DEFAULTSWORD\n" // no file: ignored
                       "DEFAULTHEAD head2.png\n");
    ASSERT_NE(ani, nullptr);
    EXPECT_EQ(ani->content().defaultImages.size(), 2u);

    Image *head = ani->defaultImage(HS_HEAD);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->name().text(), "head2.png");
    EXPECT_EQ(ani->defaultImage(HS_SWORD), nullptr);

    // The missing file is an empty placeholder, held all the same.
    Image *param = ani->defaultImage(HS_PARAM1);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->name().text(), "missing.png");
    EXPECT_FALSE(param->isLoaded());

    // head1.png was given back when head2.png replaced it.
    EXPECT_TRUE(ResourceTestSupport::waitForLoader(*manager));
    // The one cached entry is head1.png, given back and waiting unreferenced, while head2.png
    // keeps the single reference from the animation.
    EXPECT_EQ(manager->cachedCount(), 1u);
    EXPECT_EQ(head->referenceCount(), 1);
}

TEST_F(AniParserTest, FramesWithFourDirections)
{
    // Without SINGLEDIRECTION each frame reads four direction lines, then command lines up to a
    // blank line; a line with a single comma piece places nothing, and an entry needs all three
    // numbers to be kept.
    Ani *ani = loadAni("walk.gani",
                       "SPRITE 0 SPRITES 0 0 32 32 shadow\n"
                       "ANI\n"
                       "   0   0  16,   1  -8 -16.5\n"
                       "   0 1 2\n" // one entry, no comma: places nothing
                       "0 1 2, 3 4\n" // the second entry has two words only
                       "\n"          // an empty direction line
                       "WAIT 3\n"
                       "\n"
                       "5 6 7, 8 9 10, 11 12 13\n"
                       "x y z, 1 2 3\n"
                       "1 2 3,\n"
                       ",\n"
                       "\n"
                       "ANIEND\n"
                       "SETBACKTO idle\n");
    ASSERT_NE(ani, nullptr);
    ASSERT_EQ(ani->frameCount(), 2u);
    const AniFrame &first = *ani->frame(0);
    // Coordinates may be negative and fractional.
    expectPlacements(first.directions[0], {{0, 0, 16}, {1, -8, -16.5}});
    expectPlacements(first.directions[1], {});
    expectPlacements(first.directions[2], {{0, 1, 2}});
    expectPlacements(first.directions[3], {});
    ASSERT_EQ(first.commands.size(), 1u);
    ASSERT_NE(waitCommand(first, 0), nullptr);
    // WAIT 3 is stored as 3 × 50 = 150.
    EXPECT_EQ(waitCommand(first, 0)->wait(), 150);

    const AniFrame &second = *ani->frame(1);
    expectPlacements(second.directions[0], {{5, 6, 7}, {8, 9, 10}, {11, 12, 13}});
    // Non-numeric words read as 0, so "x y z" becomes sprite 0 at 0, 0.
    expectPlacements(second.directions[1], {{0, 0, 0}, {1, 2, 3}});
    expectPlacements(second.directions[2], {}); // "1 2 3," splits into one piece
    expectPlacements(second.directions[3], {});
    EXPECT_TRUE(second.commands.empty());

    // Keywords after ANIEND are read again.
    EXPECT_EQ(ani->setBackTo().text(), "idle.gani");
    // There are only two frames, so index 2 yields null.
    EXPECT_EQ(ani->frame(2), nullptr);
}

TEST_F(AniParserTest, SingleDirectionFramesReadOneLineEach)
{
    Ani *ani = loadAni("single.gani",
                       "SINGLEDIRECTION\n"
                       "ANI\n"
                       "1 0 0, 2 0 0\n"
                       "\n"
                       "3 0 0, 4 0 0\n"
                       "\n"
                       "5 0 0, 6 0 0\n"
                       "ANIEND\n");
    ASSERT_NE(ani, nullptr);
    ASSERT_EQ(ani->frameCount(), 3u);
    for (int k = 0; k < 3; ++k) {
        // Frame k holds sprites 2k + 1 and 2k + 2, for example frame 2 holds 5 and 6.
        expectPlacements(ani->frame(k)->directions[0], {{2 * k + 1, 0, 0}, {2 * k + 2, 0, 0}});
        for (int d = 1; d < 4; ++d)
            EXPECT_TRUE(ani->frame(k)->directions[d].empty());
    }
}

TEST_F(AniParserTest, AniEndCountsOnlyWhereAFrameWouldStart)
{
    struct Case {
        const char *block;
        size_t frames;
        bool loop; // a LOOP after the ANIEND line
    };
    // After a frame's blank line, ANIEND ends the block and the LOOP after it is read as a
    // keyword; a block of only ANIEND has no frames.
    const Case cases[] = {
        {"1 0 0, 2 0 0\n\nANIEND\nLOOP\n", 1, true},
        {"ANIEND\nLOOP\n", 0, true},
        // Right after the direction line, ANIEND is a command line and LOOP
        // another one; the block runs on to the end of the file.
        {"1 0 0, 2 0 0\nANIEND\nLOOP\n", 1, false},
        // After an empty direction line it is a command line too; the block
        // ends at the next ANIEND where a frame would start.
        {"\nANIEND\nLOOP\n\nANIEND\nLOOP\n", 1, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block);
        // A fresh name per case keeps each file separate.
        Ani *ani = loadAni("end" + std::to_string(n++) + ".gani", std::string("SINGLEDIRECTION\nANI\n") + c.block);
        ASSERT_NE(ani, nullptr);
        EXPECT_EQ(ani->frameCount(), c.frames);
        EXPECT_EQ(ani->loop(), c.loop);
    }
}

TEST_F(AniParserTest, SingleDirectionAfterTheBlockDoesNotChangeIt)
{
    // SINGLEDIRECTION comes after the block, so the four lines are still read as the four
    // directions of one frame, yet the flag is set for the animation.
    Ani *ani = loadAni("late.gani",
                       "ANI\n"
                       "1 0 0, 2 0 0\n2 0 0, 3 0 0\n3 0 0, 4 0 0\n4 0 0, 5 0 0\n"
                       "\n"
                       "ANIEND\n"
                       "SINGLEDIRECTION\n");
    ASSERT_NE(ani, nullptr);
    EXPECT_TRUE(ani->singleDirection());
    ASSERT_EQ(ani->frameCount(), 1u);
    EXPECT_EQ(ani->frame(0)->directions[3].size(), 2u);
}

TEST_F(AniParserTest, CommandLines)
{
    write("step.wav", ani_test::makeWav(0.1));
    write("broken.wav", "RIFF but nothing like a sound");
    // Of these lines only WAIT 3, the first step.wav sound, the absent.wav sound and the four
    // WAITs with a value become commands, which gives seven; the blank line after WAIT 1 ends
    // frame 0, and the second blank line is frame 1's first direction line.
    Ani *ani = loadAni("commands.gani",
                       "ANI\n"
                       "0 0 0, 1 1 1\n0 0 0, 1 1 1\n0 0 0, 1 1 1\n0 0 0, 1 1 1\n"
                       "WAIT 3\n"
                       "PLAYSOUND step.wav 0 0\n"
                       "PLAYSOUND step.wav\n"        // too few words
                       "PLAYSOUND broken.wav 0 0\n"  // does not decode: nothing
                       "PLAYSOUND absent.wav 0 0\n"  // missing: an empty sound
                       "WAIT\n"                      // too few words
                       "WAIT 99999999999\n"          // saturates
                       "WAIT -2\n"
                       "WAIT many\n"
                       "SOMETHING 1 2\n"
                       "   \n"                       // spaces do not end the frame
                       "WAIT 1\n"
                       "\n"
                       "\n"                          // next frame, empty first line
                       "1 0 0, 2 0 0\n"
                       "ANIEND\n");
    ASSERT_NE(ani, nullptr);
    ASSERT_EQ(ani->frameCount(), 2u);
    const AniFrame &frame = *ani->frame(0);
    ASSERT_EQ(frame.commands.size(), 7u);
    EXPECT_EQ(waitCommand(frame, 0)->wait(), 150);

    ASSERT_EQ(frame.commands[1]->kindKey(), HS_PLAYSOUND);
    Sound *step = static_cast<const AniCommandPlaySound *>(frame.commands[1].get())->sound();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->name().text(), "step.wav");
    EXPECT_TRUE(step->isLoaded()); // loaded at once, on the parsing thread
    EXPECT_NE(step->chunk(), nullptr);

    ASSERT_EQ(frame.commands[2]->kindKey(), HS_PLAYSOUND);
    Sound *absent = static_cast<const AniCommandPlaySound *>(frame.commands[2].get())->sound();
    EXPECT_EQ(absent->name().text(), "absent.wav");
    EXPECT_EQ(absent->chunk(), nullptr);
    // A file that fails to decode is recorded as missing and gives no command at all.
    EXPECT_TRUE(manager->isMissing(HashedString("broken.wav")));

    // The saturated value is kept as INT32_MAX rather than multiplied by 50.
    EXPECT_EQ(waitCommand(frame, 3)->wait(), INT32_MAX);
    // Negative values are kept and multiplied: -2 × 50 = -100.
    EXPECT_EQ(waitCommand(frame, 4)->wait(), -100);
    // A non-numeric value reads as 0.
    EXPECT_EQ(waitCommand(frame, 5)->wait(), 0);
    EXPECT_EQ(waitCommand(frame, 6)->wait(), 50);

    const AniFrame &next = *ani->frame(1);
    expectPlacements(next.directions[0], {});
    expectPlacements(next.directions[1], {{1, 0, 0}, {2, 0, 0}});
}

TEST_F(AniParserTest, FileEndingInsideAFrame)
{
    struct Case {
        const char *tail;
        size_t frames;
        size_t filledDirections;
    };
    // A file that ends inside a frame keeps that frame with whatever directions it read; the last
    // case ends frame 0 at the blank line and starts a second frame with one direction line,
    // giving five filled lists.
    const Case cases[] = {
        {"", 0, 0},
        {"1 0 0, 2 0 0\n", 1, 1},
        {"1 0 0, 2 0 0\n1 0 0, 2 0 0\n1 0 0, 2 0 0\n", 1, 3},
        {"1 0 0, 2 0 0\n1 0 0, 2 0 0\n1 0 0, 2 0 0\n1 0 0, 2 0 0\nWAIT 1\n", 1, 4},
        {"1 0 0, 2 0 0\n1 0 0, 2 0 0\n1 0 0, 2 0 0\n1 0 0, 2 0 0\n\n1 0 0, 2 0 0\n", 2, 5},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tail);
        Ani *ani = loadAni("short" + std::to_string(n++) + ".gani", std::string("ANI\n") + c.tail);
        ASSERT_NE(ani, nullptr);
        ASSERT_EQ(ani->frameCount(), c.frames);
        // Counts non-empty direction lists across every frame.
        size_t filled = 0;
        for (size_t k = 0; k < c.frames; ++k)
            for (const auto &list : ani->frame(k)->directions)
                filled += list.empty() ? 0 : 1;
        EXPECT_EQ(filled, c.filledDirections);
    }
}

TEST_F(AniParserTest, MissingAndUnreadableFiles)
{
    // A request for a file that does not exist yields null but is not recorded as missing, so
    // writing the file later lets the next request succeed.
    EXPECT_EQ(getAni("nowhere.gani"), nullptr);
    EXPECT_FALSE(manager->isMissing(HashedString("nowhere.gani")));
    write("nowhere.gani", "LOOP\n");
    Ani *ani = getAni("nowhere.gani");
    ASSERT_NE(ani, nullptr);
    EXPECT_TRUE(ani->loop());

    // A file that vanished before a reload leaves an empty animation.
    std::filesystem::remove(folder / "nowhere.gani");
    // Reloading after the file is gone stages empty content, and adopting it clears the loop flag
    // and the frames.
    ani->load();
    ani->adoptStaged();
    EXPECT_FALSE(ani->loop());
    EXPECT_EQ(ani->frameCount(), 0u);
}

TEST_F(AniParserTest, ReloadIsAdoptedByTheMainThreadOnly)
{
    write("old.png", ani_test::solidPng(2, 2, 0xFFFFFFFF));
    write("new.png", ani_test::solidPng(2, 2, 0xFFFFFFFF));
    write("reload.gani", "DEFAULTHEAD old.png\nANI\n1 0 0, 2 0 0\n\n");
    // Requested through the loader thread, which stages the parsed content instead of adopting it.
    Ani *ani = getAni("reload.gani", true);
    ASSERT_NE(ani, nullptr);
    ASSERT_TRUE(ResourceTestSupport::waitForLoader(*manager));
    ASSERT_TRUE(ani->isLoaded());
    EXPECT_EQ(ani->frameCount(), 0u); // staged by the loader, not yet adopted
    ani->adoptStaged();
    ASSERT_EQ(ani->frameCount(), 1u);
    Image *old = ani->defaultImage(HS_HEAD);
    ASSERT_NE(old, nullptr);
    // The current content holds the only reference to old.png.
    EXPECT_EQ(old->referenceCount(), 1);

    // A newer file arrives; the reload parses it beside the current content.
    write("reload.gani", "LOOP\nDEFAULTHEAD new.png\nSINGLEDIRECTION\nANI\n1 0 0, 2 0 0\n\n3 0 0, 4 0 0\n\n");
    // The reload parses into staged content, so loop, frames and the default image still come from
    // the old file.
    ani->load();
    EXPECT_FALSE(ani->loop());
    EXPECT_EQ(ani->frameCount(), 1u);
    EXPECT_EQ(ani->defaultImage(HS_HEAD), old);

    ani->adoptStaged();
    EXPECT_TRUE(ani->loop());
    // The new file is single-direction, so its two direction lines make two frames.
    EXPECT_EQ(ani->frameCount(), 2u);
    EXPECT_EQ(ani->defaultImage(HS_HEAD)->name().text(), "new.png");
    EXPECT_EQ(old->referenceCount(), 0); // given back with the old content
}

TEST_F(AniParserTest, ExpiredAnimationGivesItsImagesBack)
{
    write("head.png", ani_test::solidPng(2, 2, 0xFFFFFFFF));
    write("a.gani", "DEFAULTHEAD head.png\nANI\n1 0 0, 2 0 0\n\n");
    write("step.wav", ani_test::makeWav(0.1));
    // The direction line and three empty lines fill frame 0's four directions, so PLAYSOUND is its
    // first command and the blank line after it ends the frame.
    write("b.gani", "ANI\n1 0 0, 2 0 0\n\n\n\nPLAYSOUND step.wav 0 0\n\n");
    ResourceRef<Ani> a = manager->get<Ani>(HashedString("a.gani"), false);
    ResourceRef<Ani> b = manager->get<Ani>(HashedString("b.gani"), false);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    Image *head = a->defaultImage(HS_HEAD);
    ASSERT_NE(head, nullptr);
    ASSERT_TRUE(ResourceTestSupport::waitForLoader(*manager));
    // at(0) throws rather than reading past the end if the frame has no commands.
    Sound *step = static_cast<const AniCommandPlaySound *>(b->frame(0)->commands.at(0).get())->sound();
    const int soundReferences = step->referenceCount();

    a.reset();
    b.reset();
    // The fixture's clock is moved on so the released entries are old enough to expire.
    now += 20000;
    manager->expireCache(); // frees both animations
    EXPECT_EQ(manager->cachedCount(), 1u); // head.png now waits in the cache
    EXPECT_EQ(head->referenceCount(), 0);
    EXPECT_EQ(step->referenceCount(), soundReferences - 1); // sounds stay loaded
    now += 20000;
    // The next expiry removes head.png, which nothing references.
    manager->expireCache();
    EXPECT_EQ(manager->cachedCount(), 0u);
}

TEST_F(AniParserTest, ManagerDestroyedWithAnimationsHoldingImages)
{
    write("head.png", ani_test::solidPng(2, 2, 0xFFFFFFFF));
    // HEAD and BODY both name head.png, so the animation holds two default entries for the same
    // file.
    write("hold.gani", "DEFAULTHEAD head.png\nDEFAULTBODY head.png\n");
    ASSERT_NE(getAni("hold.gani"), nullptr);
    ASSERT_TRUE(ResourceTestSupport::waitForLoader(*manager));
    // Gives back the fixture's references, leaving the manager's destruction to free the animation
    // and the image.
    releaseHeld();
    // Frees the animation and its images in any order, without touching a
    // freed image (checked by the address sanitizer).
}

} // namespace
