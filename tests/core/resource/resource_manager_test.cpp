// Reference counts, loading on the caller's and the loader thread, the
// release cache with its expiry, and failed loads.
#include "core/resource_test_support.h"

using namespace ResourceTestSupport;

namespace {

// A resource that holds another one, as an animation holds its images,
// and gives it back when it is freed.
class Holder : public Resource {
public:
    // The reference taken at load time keeps the held resource in use for as long as this Holder
    // lives.
    Holder(const HashedString &name, ResourceRef<Resource> held) : Resource(name), m_held(std::move(held)) {}
    const HashedString &typeKey() const override { return resourceTypeKey(); }
    // A function-local static, so the key is built only once.
    static const HashedString &resourceTypeKey()
    {
        static const HashedString holderKey("holder");
        return holderKey;
    }

private:
    // Released when the Holder is destroyed; that is how freeing one resource can send another to
    // the cache.
    ResourceRef<Resource> m_held;
};

void registerHolderType(ResourceManager &manager)
{
    ResourceType type;
    // Ignores the path and the file's contents; every load calls back into the manager for
    // inner.txt. The lambda captures the manager by reference, so the type must not outlive it.
    type.loadFile = [&manager](const HashedString &name, const std::string &) -> std::unique_ptr<Resource> {
        return std::make_unique<Holder>(name, manager.get("inner.txt", TEXT_KEY, false));
    };
    manager.registerType(Holder::resourceTypeKey(), std::move(type));
}

class ResourceManagerTest : public ManagerFixture {};

TEST_F(ResourceManagerTest, SynchronousGetLoadsAndCountsEveryHolder)
{
    folder.write("a.txt", "alpha");
    ResourceRef<Resource> first = manager.get("a.txt", TEXT_KEY, false);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isLoaded());
    // Only references are counted; there is no extra count for the manager's table.
    EXPECT_EQ(first->referenceCount(), 1);
    EXPECT_EQ(asText(first)->text(), "alpha");
    EXPECT_EQ(first->localPath(), std::filesystem::canonical(folder.path()).string() + "/a.txt");

    // The raw pointer remains valid after both references are gone, because the released resource
    // waits in the cache instead of being freed.
    Resource *resource = first.get(); // still in the cache after both go
    ResourceRef<Resource> second = manager.get("a.txt", TEXT_KEY, false);
    EXPECT_EQ(second.get(), resource);
    EXPECT_EQ(resource->referenceCount(), 2);

    first.reset();
    // The name stays in use as long as one reference remains; only the last release moves it to
    // the cache.
    EXPECT_EQ(manager.inUseCount(), 1u);
    second.reset();
    EXPECT_EQ(resource->referenceCount(), 0);
    EXPECT_EQ(manager.inUseCount(), 0u);
    EXPECT_EQ(manager.cachedCount(), 1u);
}

TEST_F(ResourceManagerTest, AsynchronousGetQueuesAPlaceholderForTheLoader)
{
    folder.write("b.txt", "beta");
    folder.write("k.txt", "kept");
    ResourceRef<Resource> plain, kept;
    {
        // Holding the mutex keeps the loader from starting before the checks.
        auto hold = manager.lock();
        plain = manager.get("b.txt", TEXT_KEY, true);
        kept = manager.get("k.txt", KEEP_KEY, true);
        ASSERT_TRUE(plain);
        ASSERT_TRUE(kept);
        EXPECT_FALSE(plain->isLoaded());
        // The queue holds a reference until the loader finishes.
        EXPECT_EQ(plain->referenceCount(), 2); // caller and queue
        // KEEP_KEY's type makes the manager hold one more reference for good.
        EXPECT_EQ(kept->referenceCount(), 3);  // caller, queue, kept for good
        EXPECT_EQ(manager.loadQueueLength(), 2);
    }
    // Once the loader is done, the queue's reference has been given back.
    ASSERT_TRUE(waitForLoader(manager));
    EXPECT_TRUE(plain->isLoaded());
    EXPECT_EQ(plain->referenceCount(), 1);
    EXPECT_EQ(kept->referenceCount(), 2);
    EXPECT_EQ(asText(plain)->text(), "beta");

    kept.reset();
    // The manager still holds its kept reference, so releasing the caller's one does not move it
    // to the cache.
    EXPECT_EQ(manager.cachedCount(), 0u) << "a kept resource never reaches the cache";
}

TEST_F(ResourceManagerTest, NotesAreLoadedAtOnceEvenWhenAskedAsynchronously)
{
    folder.write("n.txt", "note");
    // NOTE_KEY's type loads at once even when the call asks for asynchronous loading, so nothing
    // is queued.
    ResourceRef<Resource> note = manager.get("n.txt", NOTE_KEY, true);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isLoaded());
    EXPECT_EQ(note->referenceCount(), 1);
    EXPECT_EQ(manager.loadQueueLength(), 0);
}

TEST_F(ResourceManagerTest, ReleasedResourceRevivesUntilItsDeadlinePasses)
{
    folder.write("c.txt", "gamma");
    // The release below is at now = 1000, so the deadline is 1000 + 10000 + 345 = 11345.
    randomValue = 2345; // 2345 % 2000 = 345 ms on top of the 10 s
    ResourceRef<Resource> resource = manager.get("c.txt", TEXT_KEY, false);
    const int serial = asText(resource)->serial();
    resource.reset(); // at 1000: expires after 11345

    // A cached resource expires only when now is past its deadline, so at exactly 11345 it stays.
    now = 11345;
    manager.expireCache();
    EXPECT_EQ(manager.cachedCount(), 1u) << "the exact deadline keeps it";
    // Reviving gives back the same object (same serial) and takes it out of the cache.
    ResourceRef<Resource> again = manager.get("c.txt", TEXT_KEY, false);
    EXPECT_EQ(asText(again)->serial(), serial);
    EXPECT_EQ(again->referenceCount(), 1);
    EXPECT_EQ(manager.cachedCount(), 0u);

    // randomValue is still 2345, so the new deadline is 11345 + 10000 + 345 = 21690.
    again.reset(); // at 11345: expires after 21690
    now = 21690;
    manager.expireCache();
    EXPECT_EQ(manager.cachedCount(), 1u);
    const int live = liveTextResources.load();
    // One past the deadline: the resource is freed, which the live counter shows.
    now = 21691;
    manager.expireCache();
    EXPECT_EQ(manager.cachedCount(), 0u);
    EXPECT_EQ(liveTextResources.load(), live - 1);

    ResourceRef<Resource> fresh = manager.get("c.txt", TEXT_KEY, false);
    // A new serial shows that the resource was loaded again from disk, not revived.
    EXPECT_NE(asText(fresh)->serial(), serial);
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
        // The reference is released at once, which puts d.txt in the cache with a deadline set
        // from now = 1000.
        manager.get("d.txt", TEXT_KEY, false).reset();
        now = c.lastKept;
        manager.expireCache();
        EXPECT_EQ(manager.cachedCount(), 1u);
        now = c.lastKept + 1;
        manager.expireCache();
        EXPECT_EQ(manager.cachedCount(), 0u);
    }
}

// Each reference is given back exactly once, whichever way it ends: reset
// (twice), move-construction, move-assignment onto a holder, assignment of
// an empty reference, self-move, and destruction; a moved-from reference
// holds nothing.
TEST_F(ResourceManagerTest, AReferenceIsGivenBackExactlyOnce)
{
    folder.write("e.txt", "eps");
    folder.write("e2.txt", "eps2");
    ResourceRef<Resource> first = manager.get("e.txt", TEXT_KEY, false);
    Resource *resource = first.get();
    ASSERT_TRUE(first);
    EXPECT_EQ(resource->referenceCount(), 1);

    ResourceRef<Resource> moved(std::move(first));
    EXPECT_FALSE(first) << "moved-from";
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(moved.get(), resource);
    // Moving a reference transfers it without changing the count.
    EXPECT_EQ(resource->referenceCount(), 1) << "a move counts nothing";

    ResourceRef<Resource> &alias = moved;
    // Moves through an alias to test self-move; afterwards the reference is unchanged and the
    // count stays 1.
    moved = std::move(alias);
    EXPECT_EQ(moved.get(), resource) << "self-move keeps the reference";
    EXPECT_EQ(resource->referenceCount(), 1);

    {
        ResourceRef<Resource> second = manager.get("e.txt", TEXT_KEY, false);
        EXPECT_EQ(resource->referenceCount(), 2);
    }
    EXPECT_EQ(resource->referenceCount(), 1) << "destruction gives back one";

    ResourceRef<Resource> other = manager.get("e2.txt", TEXT_KEY, false);
    Resource *otherResource = other.get();
    // Move-assignment gives back e2's reference first, which sends e2 to the cache.
    other = std::move(moved);
    EXPECT_FALSE(moved);
    EXPECT_EQ(other.get(), resource);
    EXPECT_EQ(otherResource->referenceCount(), 0) << "the held one goes back on move-assignment";
    EXPECT_EQ(resource->referenceCount(), 1);
    EXPECT_EQ(manager.cachedCount(), 1u);

    other.reset();
    // A reset on an already empty reference does nothing.
    other.reset();
    moved.reset(); // empty: nothing to give back
    EXPECT_EQ(resource->referenceCount(), 0);
    // Both e.txt and e2.txt now wait in the cache.
    EXPECT_EQ(manager.cachedCount(), 2u);
    EXPECT_EQ(manager.inUseCount(), 0u);

    ResourceRef<Resource> again = manager.get("e.txt", TEXT_KEY, false);
    EXPECT_EQ(again.get(), resource) << "revived from the cache";
    EXPECT_EQ(resource->referenceCount(), 1);
    again = ResourceRef<Resource>();
    EXPECT_EQ(resource->referenceCount(), 0) << "assigning an empty reference gives back";
}

// get<T> asks for T's own type key, so the typed result is always of T; a
// typed reference converts to a Resource one without counting again.
TEST_F(ResourceManagerTest, TypedReferencesAskForTheirOwnKey)
{
    folder.write("t.txt", "tee");
    ResourceRef<Resource> base = manager.get("t.txt", TEXT_KEY, false);
    // get<Holder> asks under Holder's key; t.txt is held under TEXT_KEY, so the result is null and
    // base's count stays 1.
    ResourceRef<Holder> wrongType = manager.get<Holder>("t.txt", false);
    EXPECT_FALSE(wrongType) << "held under another key";
    EXPECT_EQ(base->referenceCount(), 1);

    registerHolderType(manager);
    folder.write("inner.txt", "inside");
    // An empty file is enough, because Holder's loadFile ignores the contents.
    folder.write("h.hold", "");
    ResourceRef<Holder> holder = manager.get<Holder>("h.hold", false);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->typeKey(), Holder::resourceTypeKey());
    // Widening moves the reference, so the count stays 1 and holder is left empty.
    ResourceRef<Resource> widened(std::move(holder));
    EXPECT_FALSE(holder);
    EXPECT_EQ(widened->referenceCount(), 1);
}

TEST_F(ResourceManagerTest, OtherTypeKeyUnderAHeldNameGivesNull)
{
    folder.write("f.txt", "phi");
    ResourceRef<Resource> held = manager.get("f.txt", TEXT_KEY, false);
    // A different type key under a name already held gives null, whether the name is in use or
    // cached.
    EXPECT_FALSE(manager.get("f.txt", NOTE_KEY, false)) << "from the in-use table";
    EXPECT_EQ(held->referenceCount(), 1);
    held.reset();
    EXPECT_FALSE(manager.get("f.txt", NOTE_KEY, false)) << "from the cache";
    EXPECT_EQ(manager.cachedCount(), 1u);
}

TEST_F(ResourceManagerTest, UndecodableFileIsRememberedAndNeverRetried)
{
    // The test text type fails to decode this content, so the load fails.
    folder.write("bad.txt", "BAD data");
    EXPECT_FALSE(manager.get("bad.txt", TEXT_KEY, false));
    EXPECT_TRUE(manager.isMissing("bad.txt"));
    folder.write("bad.txt", "good now");
    // The failure is remembered: even with decodable contents, neither a synchronous nor an
    // asynchronous get tries again.
    EXPECT_FALSE(manager.get("bad.txt", TEXT_KEY, false));
    EXPECT_FALSE(manager.get("bad.txt", TEXT_KEY, true));
}

TEST_F(ResourceManagerTest, KindNotRegisteredYetGivesNullAndLoadsOnceRegistered)
{
    folder.write("u.txt", "you");
    // An unregistered type gives null without marking the name missing, so the name can still be
    // loaded once the type is registered.
    EXPECT_FALSE(manager.get("u.txt", UNKNOWN_KEY, false));
    EXPECT_FALSE(manager.get("u.txt", UNKNOWN_KEY, true));
    EXPECT_FALSE(manager.isMissing("u.txt"));

    manager.registerType(UNKNOWN_KEY, textType(UNKNOWN_KEY, false, false, false));
    ResourceRef<Resource> loaded = manager.get("u.txt", UNKNOWN_KEY, false);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isLoaded());
}

TEST_F(ResourceManagerTest, MissingFileWithoutPlaceholderIsSearchedAgainLater)
{
    // NOTE_KEY gives no placeholder, and a missing file is not remembered, so a later get searches
    // again.
    EXPECT_FALSE(manager.get("late.txt", NOTE_KEY, false));
    EXPECT_FALSE(manager.isMissing("late.txt"));
    folder.write("late.txt", "here");
    ResourceRef<Resource> note = manager.get("late.txt", NOTE_KEY, false);
    ASSERT_TRUE(note);
    EXPECT_EQ(asText(note)->text(), "here");
}

TEST_F(ResourceManagerTest, MissingFileGivesAnEmptyPlaceholderOffline)
{
    ResourceRef<Resource> placeholder = manager.get("none.txt", TEXT_KEY, false);
    ASSERT_TRUE(placeholder);
    EXPECT_FALSE(placeholder->isLoaded());
    EXPECT_EQ(placeholder->referenceCount(), 1);
    // Nothing is requested, since this fixture sets no file server.
    EXPECT_FALSE(manager.wasRequested("none.txt"));

    ResourceRef<Resource> queued = manager.get("none2.txt", TEXT_KEY, true);
    ASSERT_TRUE(waitForLoader(manager));
    // The loader finds no file, so the placeholder stays unloaded and the queue's reference is
    // given back.
    EXPECT_FALSE(queued->isLoaded()) << "the loader found no file";
    EXPECT_EQ(queued->referenceCount(), 1);
}

TEST_F(ResourceManagerTest, DestroyingTheManagerFreesWhatItHolds)
{
    const int live = liveTextResources.load();
    {
        ResourceManager local;
        registerTestTypes(local);
        local.addSearchFolder(folder.path());
        folder.write("g.txt", "g");
        // Nothing outside holds a reference when a manager goes; what it
        // frees sits in its cache (g, h) or is kept for good (i).
        local.get("g.txt", TEXT_KEY, false).reset();
        // h.txt and i.txt have no file, yet their placeholders count as live text resources too.
        local.get("h.txt", TEXT_KEY, true).reset();
        local.get("i.txt", KEEP_KEY, true).reset();
        EXPECT_EQ(liveTextResources.load(), live + 3);
    }
    // Destroying the manager frees the cached and the kept resources alike.
    EXPECT_EQ(liveTextResources.load(), live);
}

TEST_F(ResourceManagerTest, FreeingAResourceMayReleaseTheOnesItHolds)
{
    registerHolderType(manager);
    folder.write("outer.hold", "");
    folder.write("inner.txt", "inside");
    folder.write("other.txt", "other");
    ResourceRef<Resource> outer = manager.get("outer.hold", Holder::resourceTypeKey(), false);
    ASSERT_TRUE(outer);
    ResourceRef<Resource> inner = manager.get("inner.txt", TEXT_KEY, false);
    // Two references: the one the Holder took at load time and this one.
    EXPECT_EQ(inner->referenceCount(), 2);
    inner.reset();
    // Released together with outer, so other.txt and the Holder reach their deadlines in the same
    // expiry pass.
    manager.get("other.txt", TEXT_KEY, false).reset(); // expires with the holder
    outer.reset();

    const int live = liveTextResources.load();
    // 12001 ms is past the largest possible delay of 10000 + 1999. The pass frees other.txt and
    // the Holder, and freeing the Holder releases inner.txt, which now waits in the cache until
    // its own deadline.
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
        // The Holder sits in the cache holding inner.txt; destroying the manager must free both
        // exactly once, leaving the live count where it started.
        local.get<Holder>("outer.hold", false).reset();
    }
    EXPECT_EQ(liveTextResources.load(), live);
}

// Many gets and releases on the main thread while the loader loads: the
// counts and tables stay consistent (run under ThreadSanitizer too).
TEST_F(ResourceManagerTest, MainThreadAndLoaderShareResourcesSafely)
{
    for (int i = 0; i < 20; ++i)
        folder.write("s" + std::to_string(i) + ".txt", "text " + std::to_string(i));
    std::vector<ResourceRef<Resource>> held;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 20; ++i) {
            ResourceRef<Resource> resource = manager.get("s" + std::to_string(i) + ".txt", TEXT_KEY, true);
            ASSERT_TRUE(resource);
            (void)resource->isLoaded();
            (void)asText(resource)->text();
            held.push_back(std::move(resource));
        }
        // Even indices are released before the expiry pass and odd ones after it, so expiry runs
        // while some resources are still in use and the loader may still be working.
        for (size_t i = 0; i < held.size(); i += 2)
            held[i].reset();
        // 20000 ms is past every possible deadline, so everything cached by then is freed.
        now += 20000;
        manager.expireCache();
        for (size_t i = 1; i < held.size(); i += 2)
            held[i].reset();
        held.clear();
    }
    // The loader must be done before the counts are checked; otherwise queued references could
    // still be held.
    ASSERT_TRUE(waitForLoader(manager));
    EXPECT_EQ(manager.inUseCount(), 0u);
    ResourceRef<Resource> last = manager.get("s7.txt", TEXT_KEY, false);
    EXPECT_EQ(asText(last)->text(), "text 7");
}

} // namespace
