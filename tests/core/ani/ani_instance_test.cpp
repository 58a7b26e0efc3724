// Playing gani animations: specs and parameters, frame timing by
// fractional steps, pauses, loops and set-backs, sounds, attribute
// overrides, body colours and reloads while playing.
#include "core/ani/ani_instance.h"

#include "core/ani_test_support.h"

#include <climits>

using namespace OrvikOnline;
using ani_test::AniFixture;

namespace {

// Frames of one direction line each, with the given command lines.
std::string singleDirectionGani(const std::vector<std::string> &frameCommands, const std::string &head = "")
{
    // The optional head goes before SINGLEDIRECTION, so callers can put keyword lines such as LOOP
    // or SETBACKTO ahead of the block; each frame is then one direction line, its command lines if
    // any, and a blank line that ends the frame.
    std::string text = head + "SINGLEDIRECTION\nANI\n";
    for (const std::string &commands : frameCommands)
        text += "1 0 0, 2 0 0\n" + (commands.empty() ? "" : commands + "\n") + "\n";
    // ANIEND sits where the next frame would start, so it closes the block instead of being read
    // as a command line.
    return text + "ANIEND\n";
}

// Fixture whose instances are owned here so that each test can create several and the fixture can
// drop them all at once.
class AniInstanceTest : public AniFixture {
protected:
    // The derived destructor body runs before the base fixture is torn down, so every instance
    // gives back its references while the manager still exists.
    ~AniInstanceTest() override
    {
        instances.clear(); // before the manager goes
    }

    AniInstance &instance()
    {
        // Each instance lives on the heap, so the reference returned stays valid when later calls
        // grow the vector.
        instances.push_back(std::make_unique<AniInstance>(*manager));
        return *instances.back();
    }

    // An instance playing `name` (loaded at once, so it starts at frame 0).
    AniInstance &playing(const std::string &name, const std::string &text)
    {
        EXPECT_NE(loadAni(name, text), nullptr);
        AniInstance &ani = instance();
        // setAni returns true here because the spec differs from the empty one a new instance
        // starts with.
        EXPECT_TRUE(ani.setAni(HashedString(name)));
        EXPECT_NE(ani.getAni(), nullptr);
        return ani;
    }

    std::vector<std::unique_ptr<AniInstance>> instances;
};

TEST_F(AniInstanceTest, SpecSetsAndClearsParameters)
{
    AniInstance &ani = playing("walk.gani", singleDirectionGani({"", "", ""}));
    // Each update of 1.0 moves the frame by the default speed of 0.875: 0.875, then 1.75.
    ani.update(1.0);
    ani.update(1.0);
    ASSERT_DOUBLE_EQ(ani.frame(), 1.75);
    Ani *held = ani.getAni();

    // The spec is split at commas: the first piece is the animation name and the rest become
    // PARAM1, PARAM2 and so on.
    EXPECT_TRUE(ani.setAni(HashedString("walk.gani,a,b")));
    EXPECT_EQ(ani.aniName().text(), "walk.gani");
    EXPECT_EQ(ani.paramCount(), 2);
    EXPECT_EQ(ani.getAttribute(HS_PARAM1).text(), "a");
    EXPECT_EQ(ani.getAttribute(HS_PARAM2).text(), "b");

    // Same name: parameters go, animation and frame stay.
    EXPECT_TRUE(ani.setAni(HashedString("walk.gani")));
    EXPECT_EQ(ani.paramCount(), 0);
    EXPECT_EQ(ani.getAttribute(HS_PARAM1).text(), "");
    EXPECT_EQ(ani.getAttribute(HS_PARAM2).text(), "");
    EXPECT_EQ(ani.getAni(), held);
    EXPECT_DOUBLE_EQ(ani.frame(), 1.75);
    // A spec equal to the current one is reported as no change.
    EXPECT_FALSE(ani.setAni(HashedString("walk.gani")));
    EXPECT_EQ(ani.spec().text(), "walk.gani");
}

TEST_F(AniInstanceTest, ParametersBeyondTheTenthCountButSetNothing)
{
    AniInstance &ani = instance();
    // Eleven numbered pieces plus "12" give twelve parameters, but only the first ten have PARAM
    // attributes to hold them.
    EXPECT_TRUE(ani.setAni(HashedString("x.gani,1,2,3,4,5,6,7,8,9,10,11,,12")));
    EXPECT_EQ(ani.paramCount(), 12); // the empty piece is dropped by the split
    EXPECT_EQ(ani.getAttribute(HS_PARAM10).text(), "10");
    EXPECT_EQ(ani.getAttribute(HS_PARAM1).text(), "1");

    // Index 10 and index -1 both lie outside what setParam accepts, so neither PARAM1 nor PARAM10
    // takes the value.
    ani.setParam(10, HashedString("v"));
    ani.setParam(-1, HashedString("v"));
    for (const HashedString *param : {&HS_PARAM1, &HS_PARAM10})
        EXPECT_NE(ani.getAttribute(*param).text(), "v");

    // Dropping the parameters changes the spec, so this call reports a change and empties PARAM10.
    EXPECT_TRUE(ani.setAni(HashedString("x.gani")));
    EXPECT_EQ(ani.getAttribute(HS_PARAM10).text(), "");
}

TEST_F(AniInstanceTest, FramesAdvanceByFractionalSteps)
{
    // Frame 1 has WAIT 1, which this code turns into a pause of 50; each update unit takes 50 off
    // the pause.
    AniInstance &ani = playing("steps.gani", singleDirectionGani({"", "WAIT 1", "", ""}));
    EXPECT_DOUBLE_EQ(ani.frame(), 0.0);
    // 1.0 × 0.875 = 0.875 stays inside whole frame 0, so no new frame commands run.
    ani.update(1.0);
    EXPECT_DOUBLE_EQ(ani.frame(), 0.875);
    EXPECT_DOUBLE_EQ(ani.wait(), 0.0);
    ani.update(1.0);
    EXPECT_DOUBLE_EQ(ani.frame(), 1.75); // frame 1 entered: its WAIT ran
    EXPECT_DOUBLE_EQ(ani.wait(), 50.0);
    // Half an update unit takes 25 off the pause of 50.
    ani.update(0.5);
    EXPECT_DOUBLE_EQ(ani.wait(), 25.0);
    ani.update(0.5);
    EXPECT_DOUBLE_EQ(ani.wait(), 0.0);
    EXPECT_DOUBLE_EQ(ani.frame(), 1.75); // the step ending a pause does not move
    // 0.25 × 0.875 = 0.21875, so 1.75 + 0.21875 = 1.96875; the next quarter reaches 2.1875 and
    // enters frame 2.
    ani.update(0.25);
    EXPECT_DOUBLE_EQ(ani.frame(), 1.96875);
    ani.update(0.25);
    EXPECT_DOUBLE_EQ(ani.frame(), 2.1875);
}

TEST_F(AniInstanceTest, WaitHoldsTheFrame)
{
    // WAIT 3 gives a pause of 150, which three updates of 1.0 use up at 50 each while the frame
    // stays at 1.75.
    AniInstance &ani = playing("pause.gani", singleDirectionGani({"", "WAIT 3", ""}));
    ani.update(1.0);
    ani.update(1.0);
    ASSERT_DOUBLE_EQ(ani.frame(), 1.75);
    for (double expected : {100.0, 50.0, 0.0}) {
        ASSERT_DOUBLE_EQ(ani.wait(), expected + 50.0);
        ani.update(1.0);
        EXPECT_DOUBLE_EQ(ani.wait(), expected);
        EXPECT_DOUBLE_EQ(ani.frame(), 1.75);
    }
    // Only once the pause is gone does the frame move on again: 1.75 + 0.875 = 2.625.
    ani.update(1.0);
    EXPECT_DOUBLE_EQ(ani.frame(), 2.625);
}

TEST_F(AniInstanceTest, HugeWaitHoldsWithoutOverflow)
{
    // Frame 0 is entered at once because the animation is loaded, so its huge WAIT starts right
    // away and is held at INT_MAX instead of overflowing.
    AniInstance &ani = playing("long.gani", singleDirectionGani({"WAIT 99999999999", ""}));
    EXPECT_DOUBLE_EQ(ani.wait(), double(INT_MAX));
    ani.update(3.0);
    // Three update units take 3 × 50 = 150 off the held pause, and the frame stays at 0.
    EXPECT_DOUBLE_EQ(ani.wait(), double(INT_MAX) - 150.0);
    EXPECT_DOUBLE_EQ(ani.frame(), 0.0);
}

TEST_F(AniInstanceTest, EndOfAnimation)
{
    struct Case {
        const char *head;
        double frameAfter;
        const char *aniAfter;
    };
    // LOOP goes back to frame 0, SETBACKTO switches the name to idle.gani, and with neither the
    // frame stays on the last frame at 1.75.
    const Case cases[] = {
        {"LOOP\n", 0.0, "end.gani"},
        {"SETBACKTO idle\n", 1.75, "idle.gani"},
        {"", 1.75, "end.gani"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.head);
        // Frame 0 has WAIT 1, so the first update only ends its pause of 50.
        write("end.gani", singleDirectionGani({"WAIT 1", ""}, c.head));
        AniInstance &ani = instance();
        ani.setAni(HashedString("end.gani"));
        ResourceRef<Ani> played = manager->get<Ani>(HashedString("end.gani"), false);
        ASSERT_TRUE(played);
        played->loadNow(); // each case rewrites the file
        ASSERT_EQ(ani.getAni(), played.get());
        // Only the instance keeps a reference after this.
        played.reset();
        ani.update(1.0); // frame 0's pause ends
        // These two updates move 0 → 0.875 → 1.75, into the last of the two frames.
        ani.update(1.0);
        ani.update(1.0);
        ASSERT_DOUBLE_EQ(ani.frame(), 1.75);
        // 1.75 + 0.875 = 2.625 reaches whole frame 2, past the end of a two-frame animation.
        ani.update(1.0); // past the last frame
        EXPECT_DOUBLE_EQ(ani.frame(), c.frameAfter);
        EXPECT_EQ(ani.aniName().text(), c.aniAfter);
        if (c.frameAfter == 0.0) {
            EXPECT_DOUBLE_EQ(ani.wait(), 50.0); // frame 0's commands ran again
        }
        // Frees this case's instance so that its reference to end.gani is gone before the next
        // case rewrites the file.
        instances.clear();
    }
}

TEST_F(AniInstanceTest, SetBackSwitchesToTheNamedAnimation)
{
    // WAIT 2 gives idle.gani a pause of 100 on its only frame.
    loadAni("idle.gani", singleDirectionGani({"WAIT 2"}));
    AniInstance &ani = playing("sword.gani", singleDirectionGani({""}, "SETBACKTO idle\n"));
    // A parameter is added so the test can see that the set-back drops it.
    EXPECT_TRUE(ani.setAni(HashedString("sword.gani,p")));
    ani.update(1.0);
    // 0.875 then 1.75: the second update passes the single frame, so the SETBACKTO target takes
    // over.
    ani.update(1.0);
    EXPECT_EQ(ani.spec().text(), "idle.gani");
    EXPECT_EQ(ani.paramCount(), 0);
    EXPECT_EQ(ani.getAttribute(HS_PARAM1).text(), "");
    ASSERT_NE(ani.getAni(), nullptr);
    EXPECT_EQ(ani.getAni()->name().text(), "idle.gani");
    EXPECT_DOUBLE_EQ(ani.wait(), 100.0); // entered at frame 0
}

TEST_F(AniInstanceTest, OneStepAcrossSeveralFramesRunsOnlyTheFrameReached)
{
    // Frame 1 has a pause of 250 and frame 3 one of 50.
    AniInstance &ani = playing("fast.gani", singleDirectionGani({"", "WAIT 5", "", "WAIT 1", ""}));
    // 4.0 × 0.875 = 3.5, so whole frame 3 is the only frame whose commands run, giving a pause of
    // 50.
    ani.update(4.0); // 0 -> 3.5: frame 1's pause is skipped
    EXPECT_DOUBLE_EQ(ani.frame(), 3.5);
    EXPECT_DOUBLE_EQ(ani.wait(), 50.0);
}

TEST_F(AniInstanceTest, FrameCommandsStartSounds)
{
    // Five seconds is long enough for every copy to still be playing when the test counts
    // channels.
    write("hit.wav", ani_test::makeWav(5.0));
    AniInstance &ani = playing("hit.gani", singleDirectionGani({"", "PLAYSOUND hit.wav 0 0", ""}));
    ResourceRef<Sound> sound = manager->get<Sound>(HashedString("hit.wav"), false);
    ASSERT_TRUE(sound);
    ASSERT_NE(sound->chunk(), nullptr);
    EXPECT_EQ(channelsPlaying(sound->chunk()), 0);

    // 0.875 stays in frame 0, so the sound has not started.
    ani.update(1.0);
    EXPECT_EQ(channelsPlaying(sound->chunk()), 0);
    ani.update(1.0); // frame 1 entered
    EXPECT_EQ(channelsPlaying(sound->chunk()), 1);
    int channel = -1;
    // Mix_AllocateChannels(-1) returns the number of mixer channels without changing it, so this
    // scans every channel for one playing this chunk.
    for (int c = 0; c < Mix_AllocateChannels(-1); ++c)
        if (Mix_Playing(c) && Mix_GetChunk(c) == sound->chunk())
            channel = c;
    ASSERT_GE(channel, 0);
    // Mix_Volume with -1 only reads the channel's volume.
    EXPECT_EQ(Mix_Volume(channel, -1), MIX_MAX_VOLUME);

    // Entering the frame again starts another copy, up to the limit of four.
    for (int i = 0; i < 6; ++i)
        ani.setFrame(1.0);
    EXPECT_EQ(channelsPlaying(sound->chunk()), MAX_CHANNELS_PER_SOUND);
}

TEST_F(AniInstanceTest, NothingMovesBeforeTheAnimationHasLoaded)
{
    write("late.gani", singleDirectionGani({"WAIT 1", ""}));
    AniInstance &ani = instance();
    // The request is made, but loading has not finished yet.
    ani.setAni(HashedString("late.gani"));
    {
        // Hold the manager so the loader cannot load it yet.
        auto lock = manager->lock();
        Ani *requested = ani.getAni();
        ASSERT_NE(requested, nullptr);
        EXPECT_FALSE(requested->isLoaded());
        ani.update(1.0);
        // Frame -1 marks that the animation has not started, and update leaves it there while the
        // animation is not loaded.
        EXPECT_DOUBLE_EQ(ani.frame(), -1.0);
    }
    ASSERT_TRUE(ResourceTestSupport::waitForLoader(*manager));
    ani.update(1.0); // enters frame 0 (its pause starts), then waits
    EXPECT_DOUBLE_EQ(ani.frame(), 0.0);
    // The pause of 50 from frame 0 starts and the same update of 1.0 takes 50 off it, leaving 0
    // with the frame still at 0.
    EXPECT_DOUBLE_EQ(ani.wait(), 0.0);
}

TEST_F(AniInstanceTest, AnAnimationThatCannotBeHadIsNotAskedForAgain)
{
    // The file is not an image, but the request below succeeds, so the name stays held as an
    // Image.
    write("clash.gani", "not an image");
    // The name is held under another type, so the request returns null.
    ResourceRef<Image> image = manager->get<Image>(HashedString("clash.gani"), true);
    ASSERT_TRUE(image);
    // The fixture keeps the reference so the name stays held as an image for the whole test.
    held.push_back(std::move(image));

    AniInstance &ani = instance();
    // The request fails, so the instance records aniFailed and keeps a null animation.
    ani.setAni(HashedString("clash.gani"));
    EXPECT_EQ(ani.getAni(), nullptr);
    EXPECT_TRUE(ani.aniFailed());
    // update does not retry a failed request.
    ani.update(1.0);
    EXPECT_EQ(ani.getAni(), nullptr);

    loadAni("good.gani", singleDirectionGani({"WAIT 1"}));
    // A new spec clears the failure; good.gani is loaded, so frame 0's WAIT 1 gives a pause of 50.
    ani.setAni(HashedString("good.gani"));
    EXPECT_FALSE(ani.aniFailed());
    ASSERT_NE(ani.getAni(), nullptr);
    EXPECT_DOUBLE_EQ(ani.wait(), 50.0);
}

TEST_F(AniInstanceTest, AttributeOverrides)
{
    write("head1.png", ani_test::solidPng(2, 2, 0xFFFFFFFF));
    write("head2.png", ani_test::solidPng(2, 2, 0xFFFFFFFF));
    AniInstance &ani = instance();
    // No HEAD attribute has been set yet, so no image is fetched.
    EXPECT_EQ(ani.getAttributeImage(HS_HEAD), nullptr);

    ani.setAttribute(HS_HEAD, HashedString("head1.png"));
    EXPECT_EQ(ani.getAttribute(HS_HEAD).text(), "head1.png");
    // The image is fetched on the first call and held until the attribute changes.
    Image *first = ani.getAttributeImage(HS_HEAD);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name().text(), "head1.png");
    EXPECT_EQ(ani.getAttributeImage(HS_HEAD), first); // fetched once
    ASSERT_TRUE(ResourceTestSupport::waitForLoader(*manager));
    // After the loader finishes, the instance holds the only reference.
    EXPECT_EQ(first->referenceCount(), 1);

    ani.setAttribute(HS_HEAD, HashedString("head1.png")); // unchanged: kept
    EXPECT_EQ(first->referenceCount(), 1);

    // A different name gives back the old image at once.
    ani.setAttribute(HS_HEAD, HashedString("head2.png"));
    EXPECT_EQ(first->referenceCount(), 0);
    Image *second = ani.getAttributeImage(HS_HEAD);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name().text(), "head2.png");

    // An empty name clears the attribute and gives back the image held for it.
    ani.setAttribute(HS_HEAD, HashedString());
    EXPECT_EQ(ani.getAttribute(HS_HEAD).text(), "");
    EXPECT_EQ(ani.getAttributeImage(HS_HEAD), nullptr);
    ASSERT_TRUE(ResourceTestSupport::waitForLoader(*manager));
    EXPECT_EQ(second->referenceCount(), 0);
}

TEST_F(AniInstanceTest, BodyColoursAreConvertedToPaletteEntries)
{
    AniInstance &ani = instance();
    EXPECT_FALSE(ani.bodyColoursSet());
    // Before any colours are set, a colour reads as fully opaque.
    EXPECT_EQ(ani.bodyColour(0).a, 255);
    // Each value is packed as 0xRRGGBBAA.
    const uint32_t colours[6] = {0x11223344, 0xFF000080, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF, 0x00000000};
    ani.setBodyColours(colours);
    EXPECT_TRUE(ani.bodyColoursSet());
    for (int i = 0; i < 6; ++i) {
        const SDL_Color &c = ani.bodyColour(i);
        // Rebuilds the packed value from the four channels, for example r 255, g 0, b 0, a 128
        // gives 0xFF000080.
        EXPECT_EQ(uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a, colours[i]) << i;
    }
}

TEST_F(AniInstanceTest, ReleaseResourcesAndRequestAgain)
{
    write("head.png", ani_test::solidPng(2, 2, 0xFFFFFFFF));
    AniInstance &ani = playing("rel.gani", singleDirectionGani({"WAIT 1", ""}));
    ani.setAttribute(HS_HEAD, HashedString("head.png"));
    Image *head = ani.getAttributeImage(HS_HEAD);
    ASSERT_NE(head, nullptr);
    Ani *played = ani.getAni();
    ASSERT_TRUE(ResourceTestSupport::waitForLoader(*manager));
    // The count is read once the loader is done, so the comparison below sees only what
    // releaseResources gives back.
    const int aniReferences = played->referenceCount();

    // Drops the instance's references but keeps the attribute names, so the resources can be
    // requested again.
    ani.releaseResources();
    EXPECT_EQ(head->referenceCount(), 0);
    EXPECT_EQ(played->referenceCount(), aniReferences - 1);
    EXPECT_EQ(ani.getAttribute(HS_HEAD).text(), "head.png");

    // Asking again yields the same animation and image objects, which the manager still has.
    EXPECT_EQ(ani.getAni(), played);
    EXPECT_EQ(ani.getAttributeImage(HS_HEAD), head);
    EXPECT_DOUBLE_EQ(ani.wait(), 50.0); // restarted at frame 0
}

TEST_F(AniInstanceTest, ReloadWhilePlayingIsTakenOverAtTheNextUse)
{
    AniInstance &ani = playing("grow.gani", singleDirectionGani({"", "", "", ""}));
    // Jumps to whole frame 3 of four.
    ani.setFrame(3.0);
    Ani *played = ani.getAni();

    write("grow.gani", singleDirectionGani({"", ""}, "LOOP\n"));
    played->load(); // as the loader thread does for a newer file
    // load only parses into a staged copy, so the current content still has four frames and no
    // LOOP.
    EXPECT_EQ(played->frameCount(), 4u);
    EXPECT_FALSE(played->loop());

    // 3.0 + 0.875 = 3.875; whole frame 3 is unchanged, so no end-of-animation check runs yet.
    ani.update(1.0); // adopts; still inside whole frame 3, past the new end
    EXPECT_EQ(played->frameCount(), 2u);
    EXPECT_TRUE(played->loop());
    EXPECT_DOUBLE_EQ(ani.frame(), 3.875);
    // 3.875 + 0.875 = 4.75 reaches whole frame 4, past the two new frames, and LOOP sends it back
    // to 0.
    ani.update(1.0); // the next whole frame is past the end: loops
    EXPECT_DOUBLE_EQ(ani.frame(), 0.0);
}

TEST_F(AniInstanceTest, SetFrameOutsideTheFramesRunsNothing)
{
    AniInstance &ani = playing("edge.gani", singleDirectionGani({"WAIT 1", "WAIT 2"}));
    // Values outside frames 0 and 1 are stored as given, and no frame's commands run.
    for (double frame : {-1.0, -0.5, 2.0, 1e300, -1e300}) {
        ani.setFrame(frame);
        EXPECT_DOUBLE_EQ(ani.wait(), 0.0) << frame;
        EXPECT_DOUBLE_EQ(ani.frame(), frame);
    }
    // 1.9 lies in whole frame 1, so its WAIT 2 gives a pause of 100.
    ani.setFrame(1.9);
    EXPECT_DOUBLE_EQ(ani.wait(), 100.0);
}

} // namespace
