// Drawing gani frames through the draw queue: positions, source
// rectangles, the shadow passes, attribute and default images, shields,
// directions, and recoloured bodies read back from a real (software)
// renderer.
#include "core/ani/ani_instance.h"
#include "core/render/draw_queue.h"
#include "core/util/rectangle.h"

#include "core/ani_test_support.h"
#include "core/render_fixture.h"

#include <climits>

using namespace OrvikOnline;

namespace {

// One expected image-part command: the image's file name, the destination point and the source
// rectangle.
struct Expected {
    const char *image;
    double x, y;
    int32_t sx, sy, sw, sh;
};

// Each test gets its own resource manager reading a temporary folder, with the image, sound and
// ani types registered; gani text is written to that folder and played through AniInstance.
class AniDrawTest : public render_fixture::RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        manager = std::make_unique<ResourceManager>([] { return uint64_t(1000); }, [] { return 0; });
        registerImageType(*manager);
        registerSoundType(*manager);
        registerAniType(*manager);
        manager->addSearchFolder(folder.path());
    }

    void TearDown() override
    {
        // Instances and resources hold textures of the renderer: they go first.
        queue.clear();
        // Instances go before the references in held and before the manager they load through.
        instances.clear();
        held.clear();
        manager.reset();
        RenderTest::TearDown();
    }

    void write(const std::string &name, const std::string &bytes) { folder.write(name, bytes); }

    // Writes the gani, loads it, keeps the reference in held for the test's life and sets the ani
    // on a new instance; instances are held by unique_ptr, so the returned reference stays valid
    // when later calls grow the vector.
    AniInstance &playing(const std::string &name, const std::string &text)
    {
        write(name, text);
        ResourceRef<Ani> ani = manager->get<Ani>(HashedString(name), false);
        EXPECT_TRUE(ani);
        held.push_back(std::move(ani));
        instances.push_back(std::make_unique<AniInstance>(*manager));
        AniInstance &instance = *instances.back();
        instance.setAni(HashedString(name));
        EXPECT_NE(instance.getAni(), nullptr);
        return instance;
    }

    bool waitForImages() { return ResourceTestSupport::waitForLoader(*manager); }

    // Checks that exactly the commands from index `from` onward match the list: each an image part
    // with the named image, position and source rectangle, and a depth within 1e-4.
    void expectCommands(size_t from, const std::vector<Expected> &expected, double depth)
    {
        ASSERT_EQ(queue.count() - from, expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("command " + std::to_string(i));
            const DrawCommand &command = queue.command(from + i);
            ASSERT_EQ(command.kind, DRAW_IMAGE_PART);
            const DrawImagePartRecord &part = command.imagePart;
            ASSERT_NE(part.image, nullptr);
            EXPECT_EQ(part.image->name().text(), expected[i].image);
            EXPECT_DOUBLE_EQ(part.x, expected[i].x);
            EXPECT_DOUBLE_EQ(part.y, expected[i].y);
            EXPECT_EQ(part.sourceX, expected[i].sx);
            EXPECT_EQ(part.sourceY, expected[i].sy);
            EXPECT_EQ(part.sourceWidth, expected[i].sw);
            EXPECT_EQ(part.sourceHeight, expected[i].sh);
            EXPECT_NEAR(command.depth, depth, 1e-4);
        }
    }

    ResourceTestSupport::TemporaryFolder folder;
    std::unique_ptr<ResourceManager> manager;
    std::vector<ResourceRef<Resource>> held;
    std::vector<std::unique_ptr<AniInstance>> instances;
    DrawQueue queue;
};

// Sprite 0 is the shadow, 1 and 2 the HEAD and BODY attributes, 3 a plain file and 4 an attribute
// with no image; the ANI block holds one list for each of the four directions.
const char FIGURE[] = "SPRITE 0 SPRITES 0 0 32 32 shadow\n"
                      "SPRITE 1 HEAD 0 0 32 32\n"
                      "SPRITE 2 BODY 0 32 32 32\n"
                      "SPRITE 3 sword.png 4 5 6 7\n"
                      "SPRITE 4 ATTR1 1 1 2 2\n" // no image of any kind
                      "DEFAULTBODY body.png\n"
                      "ANI\n"
                      "0 0 16, 1 0 -4, 2 0 8, 3 10 -20, 4 0 0, 9 0 0\n"
                      "0 1 16, 1 1 -4\n"
                      "0 2 16, 2 2 8\n"
                      "3 3 3, 0 3 16\n"
                      "\n"
                      "ANIEND\n";

TEST_F(AniDrawTest, FigurePassAndShadowPass)
{
    AniInstance &ani = playing("figure.gani", FIGURE);
    ani.setAttribute(HS_HEAD, HashedString("head.png"));

    // Each placement lands at the point plus its offset minus (8, 16): the head at offset (0, -4)
    // goes to 100 - 8 = 92, 50 - 4 - 16 = 30; skipShadow leaves out sprite 0, sprites 4 and 9
    // queue nothing, and BODY uses the DEFAULTBODY file.
    EXPECT_TRUE(ani.drawDirection(queue, 100, 50, 0, 5.0, true, false));
    expectCommands(0,
                   {{"head.png", 92, 30, 0, 0, 32, 32},
                    {"body.png", 92, 42, 0, 32, 32, 32},
                    {"sword.png", 102, 14, 4, 5, 6, 7}},
                   5.0);

    const size_t figure = queue.count();
    // shadowOnly queues sprite 0 alone, at 92 and 50 + 16 - 16 = 50, from sprites.png and at this
    // call's depth.
    EXPECT_TRUE(ani.drawDirection(queue, 100, 50, 0, 5.01, false, true));
    expectCommands(figure, {{"sprites.png", 92, 50, 0, 0, 32, 32}}, 5.01);

    // Without skipShadow the shadow is part of the figure.
    const size_t whole = queue.count();
    // Direction 1 reads its own list: sprite 0 at offset (1, 16) lands at -7, 0.
    EXPECT_TRUE(ani.drawDirection(queue, 0, 0, 1, 1.0, false, false));
    expectCommands(whole, {{"sprites.png", -7, 0, 0, 0, 32, 32}, {"head.png", -7, -20, 0, 0, 32, 32}}, 1.0);

    // draw() is direction 0 without the shadow.
    const size_t plain = queue.count();
    ani.draw(queue, 100, 50, 2.0);
    EXPECT_EQ(queue.count() - plain, 3u);
}

TEST_F(AniDrawTest, ShadowRules)
{
    struct Case {
        const char *text;
        bool skipShadow, shadowOnly;
        std::vector<Expected> expected;
    };
    const std::string sprites = "SPRITE 0 a.png 0 0 1 1 dark\n"
                                "SPRITE 1 b.png 0 0 2 2\n"
                                "SPRITE 7 c.png 0 0 3 3 shadow\n"
                                "SINGLEDIRECTION\nANI\n";
    // Here sprite 0 is described dark and sprite 7 shadow.
    const Case cases[] = {
        // Sprite 0 is skipped by skipShadow only when it is described "shadow".
        {"0 0 0, 1 0 0\n\n", true, false, {{"a.png", -8, -16, 0, 0, 1, 1}, {"b.png", -8, -16, 0, 0, 2, 2}}},
        // The shadow pass draws the first placement of sprite 0, whatever
        // its description, and nothing after it.
        {"1 0 0, 0 0 0, 0 5 5\n\n", false, true, {{"a.png", -8, -16, 0, 0, 1, 1}}},
        // Another sprite described "shadow" is no shadow.
        {"7 0 0, 1 0 0\n\n", true, false, {{"c.png", -8, -16, 0, 0, 3, 3}, {"b.png", -8, -16, 0, 0, 2, 2}}},
        {"7 0 0, 1 0 0\n\n", false, true, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets its own file name.
        AniInstance &ani = playing("shadow" + std::to_string(n++) + ".gani", sprites + c.text);
        const size_t from = queue.count();
        // Every case draws direction 0 at the origin, so each placement at offset (0, 0) lands at
        // -8, -16.
        EXPECT_TRUE(ani.drawDirection(queue, 0, 0, 0, 0.0, c.skipShadow, c.shadowOnly));
        expectCommands(from, c.expected, 0.0);
    }
}

// Only directions 0 to 3 have lists; any other, the int extremes included, makes both drawing and
// head placement fail without queuing anything.
TEST_F(AniDrawTest, DirectionsOutsideTheFourListsDrawNothing)
{
    AniInstance &ani = playing("figure.gani", FIGURE);
    ani.setAttribute(HS_HEAD, HashedString("head.png"));
    Rectangle head;
    for (int32_t direction : {-1, 4, 5, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(direction);
        EXPECT_FALSE(ani.drawDirection(queue, 0, 0, direction, 0.0, false, false));
        EXPECT_FALSE(ani.getHeadPlacement(direction, head));
        EXPECT_EQ(queue.count(), 0u);
    }
    for (int32_t direction = 0; direction < 4; ++direction)
        EXPECT_TRUE(ani.drawDirection(queue, 0, 0, direction, 0.0, false, false));
}

TEST_F(AniDrawTest, SingleDirectionUsesListZeroForEveryDirection)
{
    // One list with two head placements, at offsets (2, 3) and (4, 5).
    AniInstance &ani = playing("one.gani", "SPRITE 1 HEAD 0 0 8 8\nSINGLEDIRECTION\nANI\n1 2 3, 1 4 5\n\n");
    ani.setAttribute(HS_HEAD, HashedString("head.png"));
    // Direction 3 draws list 0: 0 + 2 - 8 = -6, 0 + 3 - 16 = -13.
    EXPECT_TRUE(ani.drawDirection(queue, 0, 0, 3, 0.0, false, false));
    expectCommands(0, {{"head.png", -6, -13, 0, 0, 8, 8}, {"head.png", -4, -11, 0, 0, 8, 8}}, 0.0);

    // The head placement reads the direction's own list.
    Rectangle head;
    // The head placement gives the raw offset, without the (-8, -16) shift, and the sprite's 8 x 8
    // size.
    EXPECT_TRUE(ani.getHeadPlacement(0, head));
    EXPECT_DOUBLE_EQ(head.getX(), 2);
    EXPECT_DOUBLE_EQ(head.getY(), 3);
    EXPECT_EQ(head.getWidth(), 8);
    EXPECT_EQ(head.getHeight(), 8);
    EXPECT_FALSE(ani.getHeadPlacement(3, head));
}

// In FIGURE the head in direction 1's list is "1 1 -4": offset (1, -4), with width 32 from sprite
// 1.
TEST_F(AniDrawTest, HeadPlacementPerDirection)
{
    AniInstance &ani = playing("figure.gani", FIGURE);
    Rectangle head;
    EXPECT_TRUE(ani.getHeadPlacement(1, head));
    EXPECT_DOUBLE_EQ(head.getX(), 1);
    EXPECT_DOUBLE_EQ(head.getY(), -4);
    EXPECT_EQ(head.getWidth(), 32);
    EXPECT_FALSE(ani.getHeadPlacement(2, head)); // no head in that list
}

// Drawing fails with no ani set, with a gani that has no ANI section and with a frame outside its
// one frame; head placement fails too at frame -1.
TEST_F(AniDrawTest, NothingToDrawWithoutALoadedFrame)
{
    AniInstance none(*manager);
    EXPECT_FALSE(none.drawDirection(queue, 0, 0, 0, 0.0, false, false));

    AniInstance &empty = playing("empty.gani", "SPRITE 1 HEAD 0 0 8 8\n");
    EXPECT_FALSE(empty.drawDirection(queue, 0, 0, 0, 0.0, false, false));

    // This gani has a single frame, so frame 1 is past its end.
    AniInstance &past = playing("one.gani", "SPRITE 1 a.png 0 0 8 8\nSINGLEDIRECTION\nANI\n1 0 0, 1 0 0\n\n");
    past.setFrame(1.0);
    EXPECT_FALSE(past.drawDirection(queue, 0, 0, 0, 0.0, false, false));
    past.setFrame(-1.0);
    Rectangle head;
    EXPECT_FALSE(past.getHeadPlacement(0, head));
    EXPECT_EQ(queue.count(), 0u);
}

// A 48 px shield image is drawn at double size, while a 32 px one is drawn as the sprite gives it.
TEST_F(AniDrawTest, DoubleSizeShields)
{
    write("shield48.png", ani_test::solidPng(48, 48, 0xFFFFFFFF));
    write("shield32.png", ani_test::solidPng(32, 32, 0xFFFFFFFF));
    AniInstance &ani = playing("shield.gani", "SPRITE 4 SHIELD 10 20 13 14\nSINGLEDIRECTION\nANI\n4 3 4, 9 0 0\n\n");
    // Setting and requesting each file, then waiting, leaves both shield images loaded before any
    // drawing.
    for (const char *file : {"shield48.png", "shield32.png"}) {
        ani.setAttribute(HS_SHIELD, HashedString(file));
        ASSERT_NE(ani.getAttributeImage(HS_SHIELD), nullptr);
        ASSERT_TRUE(waitForImages());
    }
    ani.setAttribute(HS_SHIELD, HashedString("shield48.png"));
    // With the 13 x 14 sprite this gives 100 + 3 - 8 - 6 = 89, 100 + 4 - 16 - 7 = 81 and the
    // source 20 40 26 28.
    EXPECT_TRUE(ani.drawDirection(queue, 100, 100, 0, 0.0, false, false));
    // Shifted up and left by half the sprite (truncated), rectangle doubled.
    expectCommands(0, {{"shield48.png", 100 + 3 - 8 - 6, 100 + 4 - 16 - 7, 20, 40, 26, 28}}, 0.0);

    ani.setAttribute(HS_SHIELD, HashedString("shield32.png"));
    EXPECT_TRUE(ani.drawDirection(queue, 100, 100, 0, 0.0, false, false));
    // The 32 px image takes the plain shift: 100 + 3 - 8 = 95, 100 + 4 - 16 = 88.
    expectCommands(1, {{"shield32.png", 95, 88, 10, 20, 13, 14}}, 0.0);
}

// An indexed 2 x 1 body: pixel 0 uses palette entry 0, pixel 1 entry 1.
std::string indexedBody()
{
    // Entries 0 and 1 hold the greys 10 and 20, which the recolour test reads back at its end.
    const std::vector<png_fixture::Rgb> palette = {{10, 10, 10}, {20, 20, 20}, {30, 30, 30},
                                                   {40, 40, 40}, {50, 50, 50}, {60, 60, 60}};
    return ani_test::bytesText(png_fixture::indexedPng(2, 1, 8, palette, {}, {0, 1}));
}

// Two placements of the 2 x 1 BODY sprite at offset (0, 0) in a single direction list.
const char BODY_GANI[] = "SPRITE 2 BODY 0 0 2 1\nSINGLEDIRECTION\nANI\n2 0 0, 2 0 0\n\n";

// Two instances share body.png, but each gets its own recoloured copy; the colour arrays replace
// palette entries 0 and 1, while the file's image keeps 10 and 20.
TEST_F(AniDrawTest, RecolouredBodiesKeepTheirOwnColours)
{
    write("body.png", indexedBody());
    const uint32_t red[6] = {0xFF0000FF, 0x00FF00FF, 0, 0, 0, 0};
    const uint32_t blue[6] = {0x0000FFFF, 0xFFFF00FF, 0, 0, 0, 0};
    AniInstance &first = playing("body.gani", BODY_GANI);
    AniInstance &second = playing("body.gani", BODY_GANI);
    first.setBodyColours(red);
    second.setBodyColours(blue);
    first.setAttribute(HS_BODY, HashedString("body.png"));
    second.setAttribute(HS_BODY, HashedString("body.png"));

    {
        // Not loaded yet (the loader waits for the manager): no body this
        // frame, and no default either.
        auto hold = manager->lock();
        EXPECT_EQ(first.getAttributeImage(HS_BODY), nullptr);
        // Drawing still succeeds even though the body queues nothing.
        EXPECT_TRUE(first.drawDirection(queue, 18, 26, 0, 0.0, false, false));
        EXPECT_EQ(queue.count(), 0u);
    }
    ASSERT_TRUE(waitForImages());

    EXPECT_TRUE(first.drawDirection(queue, 18, 26, 0, 0.0, false, false));
    EXPECT_TRUE(second.drawDirection(queue, 18, 36, 0, 0.0, false, false));
    // Two placements for each of the two instances.
    ASSERT_EQ(queue.count(), 4u);
    Image *firstBody = first.bodyImage();
    ASSERT_NE(firstBody, nullptr);
    EXPECT_NE(firstBody, second.bodyImage());
    EXPECT_EQ(queue.command(0).imagePart.image, firstBody);
    EXPECT_EQ(firstBody->width(), 2);

    queue.flush(*renderer);
    // Drawn at 18 - 8 = 10, 26 - 16 = 10, the first body's two pixels show red[0] and red[1]; the
    // second body, at 36 - 16 = 20, shows blue's.
    EXPECT_EQ(pixel(10, 10), 0xFF0000FFu);
    EXPECT_EQ(pixel(11, 10), 0x00FF00FFu);
    EXPECT_EQ(pixel(10, 20), 0x0000FFFFu);
    EXPECT_EQ(pixel(11, 20), 0xFFFF00FFu);

    // The shared body image keeps the file's colours.
    ResourceRef<Image> shared = manager->get<Image>(HashedString("body.png"), false);
    ASSERT_TRUE(shared);
    SDL_Surface *surface = shared->getSurface();
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->format->palette, nullptr);
    EXPECT_EQ(surface->format->palette->colors[0].r, 10);
    EXPECT_EQ(surface->format->palette->colors[1].r, 20);
}

// Recoloured bodies replaced while commands may still point at them go into a retired list and
// stay valid through the flush; the next draw after the queue is cleared empties that list.
TEST_F(AniDrawTest, ReplacedBodiesLiveUntilTheQueueIsCleared)
{
    write("body.png", indexedBody());
    write("body2.png", indexedBody());
    const uint32_t red[6] = {0xFF0000FF, 0xFF0000FF, 0, 0, 0, 0};
    const uint32_t green[6] = {0x00FF00FF, 0x00FF00FF, 0, 0, 0, 0};
    AniInstance &ani = playing("body.gani", BODY_GANI);
    ani.setAttribute(HS_BODY, HashedString("body.png"));
    ani.setBodyColours(red);
    ani.getAttributeImage(HS_BODY); // requests the file
    ASSERT_TRUE(waitForImages());

    EXPECT_TRUE(ani.drawDirection(queue, 18, 26, 0, 0.0, false, false));
    Image *redBody = ani.bodyImage();
    ASSERT_NE(redBody, nullptr);

    // New colours while the red body is queued: it is retired, not freed.
    ani.setBodyColours(green);
    EXPECT_EQ(ani.bodyImage(), nullptr);
    EXPECT_EQ(ani.retiredBodyImageCount(), 1u);
    // This draw makes the green body without retiring anything more.
    EXPECT_TRUE(ani.drawDirection(queue, 18, 36, 0, 0.0, false, false));
    EXPECT_EQ(ani.retiredBodyImageCount(), 1u);
    // A new body file does the same.
    ani.setAttribute(HS_BODY, HashedString("body2.png"));
    EXPECT_EQ(ani.retiredBodyImageCount(), 2u);

    queue.flush(*renderer); // uses both retired bodies
    EXPECT_EQ(pixel(10, 10), 0xFF0000FFu);
    // The retired red body from the first draw and the retired green one from the second both
    // reach the screen.
    EXPECT_EQ(pixel(10, 20), 0x00FF00FFu);
    queue.clear();

    // With the queue cleared, the next draw empties the retired list.
    ani.drawDirection(queue, 18, 26, 0, 0.0, false, false);
    EXPECT_EQ(ani.retiredBodyImageCount(), 0u);
}

// Switching to an animation with no BODY sprite leaves no body image and retires the recoloured
// one.
TEST_F(AniDrawTest, AnimationWithoutBodyDropsTheRecolouredBody)
{
    write("body.png", indexedBody());
    const uint32_t red[6] = {0xFF0000FF, 0xFF0000FF, 0, 0, 0, 0};
    AniInstance &ani = playing("body.gani", BODY_GANI);
    ani.setAttribute(HS_BODY, HashedString("body.png"));
    ani.setBodyColours(red);
    ani.getAttributeImage(HS_BODY);
    ASSERT_TRUE(waitForImages());
    ASSERT_NE(ani.getAttributeImage(HS_BODY), nullptr);

    // Loads nobody.gani through a second instance, so the manager already has it before ani
    // switches to it.
    playing("nobody.gani", "SPRITE 1 a.png 0 0 1 1\nSINGLEDIRECTION\nANI\n1 0 0, 1 0 0\n\n");
    ani.setAni(HashedString("nobody.gani"));
    ASSERT_NE(ani.getAni(), nullptr);
    EXPECT_EQ(ani.bodyImage(), nullptr);
    EXPECT_EQ(ani.retiredBodyImageCount(), 1u);
}

} // namespace
