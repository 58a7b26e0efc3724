// A gani animation resource: sprites cut from images, frames placing those
// sprites for each of four facing directions, commands run when a frame is
// entered (pauses, sounds), and what happens after the last frame (loop,
// switch to another animation, or hold).
//
// Most sprites name an attribute ("HEAD", "BODY", "PARAM1", ...) instead of
// an image, so one animation serves every object: each playing object
// (AniInstance) supplies its own image for the attribute.
//
// Threads: an Ani is parsed on whichever thread loads it (the loader thread,
// or the caller of a synchronous get) and is otherwise used by the main
// thread alone. A reload on the loader thread parses into a fresh
// AniContent and stages it; the main thread adopts it in adoptStaged(), so
// it never sees a half-built animation.
#pragma once

#include "core/util/hashed_string.h"
#include "core/resource/resource.h"
#include "core/resource/resource_ref.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace OrvikOnline {

class AniInstance;
class Image;
class ResourceManager;

// Frames advanced per unit of game step (one unit is 50 ms).
constexpr double ANI_SPEED = 0.875;

struct AniSprite {
    // One of the attribute words, or "CUSTOM" for a sprite cut from its own
    // image file (the word "SPRITES" stands for "sprites.png").
    HashedString attribute;
    int32_t sourceX = 0;
    int32_t sourceY = 0;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    // "shadow" marks the shadow sprite; otherwise free text.
    HashedString description;
    // CUSTOM sprites: the image file; empty otherwise.
    HashedString imageFile;
    // The manager returned null for imageFile: not asked again.
    bool imageFailed = false;
    // CUSTOM sprites: fetched on first draw (main thread).
    ResourceRef<Image> image;

    // True unless the attribute is one of the 25 attribute words ("HEAD",
    // "BODY", "SWORD", "SHIELD", "SPRITES", "ATTR1".."ATTR10",
    // "PARAM1".."PARAM10"); so true for CUSTOM sprites.
    bool attributeIsFileName() const;
};

// Whether `word` is one of the 25 attribute words of a SPRITE line.
bool isAniAttributeWord(const HashedString &word);

struct AniPlacement {
    int32_t sprite;
    double x;
    double y;
};

class Ani;

// A command run when its frame is entered.
class IAniCommand {
public:
    virtual ~IAniCommand() = default;
    virtual const HashedString &kindKey() const = 0;
    // Always false.
    virtual bool execute(AniInstance &instance) = 0;
};

struct AniFrame {
    // Placements per direction 0..3; a single-direction animation fills
    // only list 0.
    std::array<std::vector<AniPlacement>, 4> directions;
    std::vector<std::unique_ptr<IAniCommand>> commands;
};

// Everything one parse of a gani file yields. The resources it holds (sprite
// images, default images, sounds) go back when it is destroyed.
struct AniContent {
    AniContent() = default;
    AniContent(const AniContent &) = delete;
    AniContent &operator=(const AniContent &) = delete;

    HashedString setBackTo;
    bool loop = false;
    bool singleDirection = false;
    double speed = ANI_SPEED;
    std::unordered_map<int32_t, std::unique_ptr<AniSprite>> sprites;
    // Attribute -> default image (may be empty).
    HashedStringMap<ResourceRef<Image>> defaultImages;
    std::vector<std::unique_ptr<AniFrame>> frames;
    bool usesBody = false;
};

// Parses gani text lines into `content`, which must be fresh. Default
// images are requested asynchronously and sounds synchronously from
// `manager`.
void parseAniLines(const std::vector<std::string> &lines, AniContent &content, ResourceManager &manager);

class Ani : public Resource {
public:
    // Images and sounds come from (and go back to) `manager`.
    Ani(const HashedString &name, ResourceManager &manager);
    ~Ani() override;

    // Parses the file at the local path into a fresh content and stages it
    // for adoptStaged (any thread, under the manager's mutex). A file that
    // cannot be read gives an empty animation.
    void load() override;
    // As load, but installs the content at once: for an Ani no other thread
    // can see yet (a synchronous load).
    void loadNow();
    const HashedString &typeKey() const override { return resourceTypeKey(); }
    // HS_ANI: the key ResourceManager::get<Ani> asks for.
    static const HashedString &resourceTypeKey();

    // Main thread: takes over content staged by a reload, giving back what
    // the old content held. Earlier references into the content end here.
    void adoptStaged();

    // Main thread: the current content.
    const AniContent &content() const { return *m_content; }
    AniContent &content() { return *m_content; }
    AniSprite *findSprite(int32_t index) const;

    const HashedString &setBackTo() const { return m_content->setBackTo; }
    bool loop() const { return m_content->loop; }
    bool singleDirection() const { return m_content->singleDirection; }
    double speed() const { return m_content->speed; }
    bool usesBody() const { return m_content->usesBody; }
    size_t frameCount() const { return m_content->frames.size(); }
    // Null when index is past the last frame.
    const AniFrame *frame(size_t index) const;
    // The default image of an attribute, or null.
    Image *defaultImage(const HashedString &attribute) const;

    ResourceManager &manager() const { return m_manager; }

private:
    std::unique_ptr<AniContent> parseFile();

    ResourceManager &m_manager;
    std::unique_ptr<AniContent> m_content;

    std::mutex m_stageLock;
    std::unique_ptr<AniContent> m_staged;
    std::atomic<bool> m_hasStaged{false};
};

// Registers the "ani" type: asynchronous loads through the loader thread,
// synchronous loads parsed at once, no placeholder for a missing file.
void registerAniType(ResourceManager &manager);

} // namespace OrvikOnline
