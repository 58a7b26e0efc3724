// Reference counts, loading on the caller's and the loader thread, the
// release cache with its expiry, and failed loads.
#include "core/resource_test_support.h"

using namespace ResourceTestSupport;

namespace {

// A resource that holds another one, as an animation holds its images,
// and gives it back when it is freed.
class Holder : public Resource {
public:
    Holder(const HashedString &name, ResourceManager &manager, Resource *held)
        : Resource(name), m_manager(manager), m_held(held) {}
    ~Holder() override { m_manager.release(m_held); }
    const HashedString &typeKey() const override { return key(); }
    static const HashedString &key()
    {
        static const HashedString holderKey("holder");
        return holderKey;
    }

private:
    ResourceManager &m_manager;
    Resource *m_held;
};

void registerHolderType(ResourceManager &manager)
{
    ResourceType type;
    type.loadFile = [&manager](const HashedString &name, const std::string &) -> Resource * {
        return new Holder(name, manager, manager.get("inner.txt", TEXT_KEY, false));
    };
    manager.registerType(Holder::key(), std::move(type));
}

class ResourceManagerTest : public ManagerFixture {};

TEST_F(ResourceManagerTest, SynchronousGetLoadsAndCountsEveryHolder)
{
    folder.write("a.txt", "alpha");
    Resource *first = manager.get("a.txt", TEXT_KEY, false);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isLoaded());
    EXPECT_EQ(first->referenceCount(), 1);
    EXPECT_EQ(asText(first)->text(), "alpha");
    EXPECT_EQ(first->localPath(), std::filesystem::canonical(folder.path()).string() + "/a.txt");

    Resource *second = manager.get("a.txt", TEXT_KEY, false);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->referenceCount(), 2);

    manager.release(first);
    EXPECT_EQ(manager.inUseCount(), 1u);
    manager.release(second);
    EXPECT_EQ(first->referenceCount(), 0);
    EXPECT_EQ(manager.inUseCount(), 0u);
    EXPECT_EQ(manager.cachedCount(), 1u);
}

TEST_F(ResourceManagerTest, AsynchronousGetQueuesAPlaceholderForTheLoader)
{
    folder.write("b.txt", "beta");
    folder.write("k.txt", "kept");
    Resource *plain, *kept;
    {
        // Holding the mutex keeps the loader from starting before the checks.
        ResourceManager::Lock hold(manager);
        plain = manager.get("b.txt", TEXT_KEY, true);
        kept = manager.get("k.txt", KEEP_KEY, true);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(plain->isLoaded());
        EXPECT_EQ(plain->referenceCount(), 2); // caller and queue
        EXPECT_EQ(kept->referenceCount(), 3);  // caller, queue, kept for good
        EXPECT_EQ(manager.loadQueueLength(), 2);
    }
    ASSERT_TRUE(waitForLoader(manager));
    EXPECT_TRUE(plain->isLoaded());
    EXPECT_EQ(plain->referenceCount(), 1);
    EXPECT_EQ(kept->referenceCount(), 2);
    EXPECT_EQ(asText(plain)->text(), "beta");

    manager.release(kept);
    EXPECT_EQ(manager.cachedCount(), 0u) << "a kept resource never reaches the cache";
    manager.release(plain);
}

TEST_F(ResourceManagerTest, NotesAreLoadedAtOnceEvenWhenAskedAsynchronously)
{
    folder.write("n.txt", "note");
    Resource *note = manager.get("n.txt", NOTE_KEY, true);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isLoaded());
    EXPECT_EQ(note->referenceCount(), 1);
    EXPECT_EQ(manager.loadQueueLength(), 0);
    manager.release(note);
}

TEST_F(ResourceManagerTest, ReleasedResourceRevivesUntilItsDeadlinePasses)
{
    folder.write("c.txt", "gamma");
    randomValue = 2345; // 2345 % 2000 = 345 ms on top of the 10 s
    Resource *resource = manager.get("c.txt", TEXT_KEY, false);
    const int serial = asText(resource)->serial();
    manager.release(resource); // at 1000: expires after 11345

    now = 11345;
    manager.expireCache();
    EXPECT_EQ(manager.cachedCount(), 1u) << "the exact deadline keeps it";
    Resource *again = manager.get("c.txt", TEXT_KEY, false);
    EXPECT_EQ(asText(again)->serial(), serial);
    EXPECT_EQ(again->referenceCount(), 1);
    EXPECT_EQ(manager.cachedCount(), 0u);

    manager.release(again); // at 11345: expires after 21690
    now = 21690;
    manager.expireCache();
    EXPECT_EQ(manager.cachedCount(), 1u);
    const int live = liveTextResources.load();
    now = 21691;
    manager.expireCache();
    EXPECT_EQ(manager.cachedCount(), 0u);
    EXPECT_EQ(liveTextResources.load(), live - 1);

    Resource *fresh = manager.get("c.txt", TEXT_KEY, false);
    EXPECT_NE(asText(fresh)->serial(), serial);
    manager.release(fresh);
}

TEST_F(ResourceManagerTest, ExpiryDelayIsTenSecondsPlusUnderTwo)
{
    struct Case {
        int random;
        uint64_t lastKept;
    } cases[] = {{0, 11000}, {1999, 12999}, {2000, 11000}, {4001, 11001}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.random);
        folder.write("d.txt", "delta");
        now = 1000;
        randomValue = c.random;
        manager.release(manager.get("d.txt", TEXT_KEY, false));
        now = c.lastKept;
        manager.expireCache();
        EXPECT_EQ(manager.cachedCount(), 1u);
        now = c.lastKept + 1;
        manager.expireCache();
        EXPECT_EQ(manager.cachedCount(), 0u);
    }
}

TEST_F(ResourceManagerTest, ExtraReleasesNeverGoBelowZero)
{
    folder.write("e.txt", "eps");
    Resource *resource = manager.get("e.txt", TEXT_KEY, false);
    manager.release(resource);
    manager.release(resource);
    manager.release(nullptr);
    EXPECT_EQ(resource->referenceCount(), 0);
    EXPECT_EQ(manager.cachedCount(), 1u);
    EXPECT_EQ(manager.get("e.txt", TEXT_KEY, false), resource);
    EXPECT_EQ(resource->referenceCount(), 1);
    manager.release(resource);
}

TEST_F(ResourceManagerTest, OtherTypeKeyUnderAHeldNameGivesNull)
{
    folder.write("f.txt", "phi");
    Resource *held = manager.get("f.txt", TEXT_KEY, false);
    EXPECT_EQ(manager.get("f.txt", NOTE_KEY, false), nullptr) << "from the in-use table";
    EXPECT_EQ(held->referenceCount(), 1);
    manager.release(held);
    EXPECT_EQ(manager.get("f.txt", NOTE_KEY, false), nullptr) << "from the cache";
    EXPECT_EQ(manager.cachedCount(), 1u);
}

TEST_F(ResourceManagerTest, UndecodableFileIsRememberedAndNeverRetried)
{
    folder.write("bad.txt", "BAD data");
    EXPECT_EQ(manager.get("bad.txt", TEXT_KEY, false), nullptr);
    EXPECT_TRUE(manager.isMissing("bad.txt"));
    folder.write("bad.txt", "good now");
    EXPECT_EQ(manager.get("bad.txt", TEXT_KEY, false), nullptr);
    EXPECT_EQ(manager.get("bad.txt", TEXT_KEY, true), nullptr);
}

TEST_F(ResourceManagerTest, KindNotRegisteredYetGivesNullAndLoadsOnceRegistered)
{
    folder.write("u.txt", "you");
    EXPECT_EQ(manager.get("u.txt", UNKNOWN_KEY, false), nullptr);
    EXPECT_EQ(manager.get("u.txt", UNKNOWN_KEY, true), nullptr);
    EXPECT_FALSE(manager.isMissing("u.txt"));

    manager.registerType(UNKNOWN_KEY, textType(UNKNOWN_KEY, false, false, false));
    Resource *loaded = manager.get("u.txt", UNKNOWN_KEY, false);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->isLoaded());
    manager.release(loaded);
}

TEST_F(ResourceManagerTest, MissingFileWithoutPlaceholderIsSearchedAgainLater)
{
    EXPECT_EQ(manager.get("late.txt", NOTE_KEY, false), nullptr);
    EXPECT_FALSE(manager.isMissing("late.txt"));
    folder.write("late.txt", "here");
    Resource *note = manager.get("late.txt", NOTE_KEY, false);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(asText(note)->text(), "here");
    manager.release(note);
}

TEST_F(ResourceManagerTest, MissingFileGivesAnEmptyPlaceholderOffline)
{
    Resource *placeholder = manager.get("none.txt", TEXT_KEY, false);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_FALSE(placeholder->isLoaded());
    EXPECT_EQ(placeholder->referenceCount(), 1);
    EXPECT_FALSE(manager.wasRequested("none.txt"));

    Resource *queued = manager.get("none2.txt", TEXT_KEY, true);
    ASSERT_TRUE(waitForLoader(manager));
    EXPECT_FALSE(queued->isLoaded()) << "the loader found no file";
    EXPECT_EQ(queued->referenceCount(), 1);
    manager.release(placeholder);
    manager.release(queued);
}

TEST_F(ResourceManagerTest, DestroyingTheManagerFreesWhatItHolds)
{
    const int live = liveTextResources.load();
    {
        ResourceManager local;
        registerTestTypes(local);
        local.addSearchFolder(folder.path());
        folder.write("g.txt", "g");
        local.get("g.txt", TEXT_KEY, false);
        local.release(local.get("h.txt", TEXT_KEY, true));
        local.get("i.txt", KEEP_KEY, true);
        EXPECT_EQ(liveTextResources.load(), live + 3);
    }
    EXPECT_EQ(liveTextResources.load(), live);
}

TEST_F(ResourceManagerTest, FreeingAResourceMayReleaseTheOnesItHolds)
{
    registerHolderType(manager);
    folder.write("outer.hold", "");
    folder.write("inner.txt", "inside");
    folder.write("other.txt", "other");
    Resource *outer = manager.get("outer.hold", Holder::key(), false);
    ASSERT_NE(outer, nullptr);
    Resource *inner = manager.get("inner.txt", TEXT_KEY, false);
    EXPECT_EQ(inner->referenceCount(), 2);
    manager.release(inner);
    manager.release(manager.get("other.txt", TEXT_KEY, false)); // expires with the holder
    manager.release(outer);

    const int live = liveTextResources.load();
    now += 12001;
    manager.expireCache();
    EXPECT_EQ(manager.cachedCount(), 1u) << "the held resource waits in the cache in turn";
    EXPECT_EQ(liveTextResources.load(), live - 1);
    now += 12001;
    manager.expireCache();
    EXPECT_EQ(manager.cachedCount(), 0u);
    EXPECT_EQ(liveTextResources.load(), live - 2);
}

TEST_F(ResourceManagerTest, DestroyingTheManagerWithHoldersFreesEachOnce)
{
    const int live = liveTextResources.load();
    {
        ResourceManager local;
        registerTestTypes(local);
        registerHolderType(local);
        local.addSearchFolder(folder.path());
        folder.write("outer.hold", "");
        folder.write("inner.txt", "inside");
        local.get("outer.hold", Holder::key(), false);
    }
    EXPECT_EQ(liveTextResources.load(), live);
}

// Many gets and releases on the main thread while the loader loads: the
// counts and tables stay consistent (run under ThreadSanitizer too).
TEST_F(ResourceManagerTest, MainThreadAndLoaderShareResourcesSafely)
{
    for (int i = 0; i < 20; ++i)
        folder.write("s" + std::to_string(i) + ".txt", "text " + std::to_string(i));
    std::vector<Resource *> held;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 20; ++i) {
            Resource *resource = manager.get("s" + std::to_string(i) + ".txt", TEXT_KEY, true);
            ASSERT_NE(resource, nullptr);
            (void)resource->isLoaded();
            (void)asText(resource)->text();
            held.push_back(resource);
        }
        for (size_t i = 0; i < held.size(); i += 2)
            manager.release(held[i]);
        now += 20000;
        manager.expireCache();
        for (size_t i = 1; i < held.size(); i += 2)
            manager.release(held[i]);
        held.clear();
    }
    ASSERT_TRUE(waitForLoader(manager));
    EXPECT_EQ(manager.inUseCount(), 0u);
    Resource *last = manager.get("s7.txt", TEXT_KEY, false);
    EXPECT_EQ(asText(last)->text(), "text 7");
    manager.release(last);
}

} // namespace
