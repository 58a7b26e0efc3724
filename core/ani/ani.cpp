/*
 * Ani resources hold parsed animation content whose sprites, default images and frame commands own
 * their references. Dropping a content, by reset or by assignment, is what gives its references
 * back. loadNow parses and assigns the content at once. load parses into a staged content under
 * m_stageLock, and adoptStaged moves that content in on the main thread after checking the atomic
 * m_hasStaged flag without the lock. registerAniType's factories capture the manager by reference.
 */
#include "core/ani/ani.h"

#include "core/render/image.h"
#include "core/util/key_constants.h"
#include "core/resource/resource_manager.h"
#include "core/util/text_utils.h"

#include <utility>

namespace OrvikOnline {

bool isAniAttributeWord(const HashedString &word)
{
    // Built once on first use. It holds HEAD, BODY, SWORD, SHIELD, SPRITES, ATTR1 to ATTR10 and
    // PARAM1 to PARAM10.
    static const HashedStringSet words = [] {
        HashedStringSet set{HS_HEAD, HS_BODY, HS_SWORD, HS_SHIELD, HS_SPRITES};
        for (int i = 1; i <= 10; ++i) {
            set.insert(HashedString("ATTR" + std::to_string(i)));
            set.insert(HashedString("PARAM" + std::to_string(i)));
        }
        return set;
    }();
    return words.count(word) != 0;
}

// Any attribute outside that set is taken as a file name.
bool AniSprite::attributeIsFileName() const { return !isAniAttributeWord(attribute); }

// ---- Ani

Ani::Ani(const HashedString &name, ResourceManager &manager)
    : Resource(name), m_manager(manager), m_content(std::make_unique<AniContent>())
{
}

Ani::~Ani()
{
    // The current content's resources go back before the staged one's.
    m_content.reset();
    m_staged.reset();
}

const HashedString &Ani::resourceTypeKey() { return HS_ANI; }

std::unique_ptr<AniContent> Ani::parseFile()
{
    auto content = std::make_unique<AniContent>();
    std::vector<std::string> lines;
    // A missing or unreadable file leaves the content empty.
    if (readTextLines(localPath(), lines))
        parseAniLines(lines, *content, manager());
    return content;
}

void Ani::load()
{
    std::unique_ptr<AniContent> fresh = parseFile();
    std::unique_ptr<AniContent> superseded;
    {
        std::lock_guard<std::mutex> hold(m_stageLock);
        // The content this replaces is destroyed when load returns, outside the lock.
        superseded = std::move(m_staged);
        m_staged = std::move(fresh);
        m_hasStaged = true;
    }
    // A content staged earlier and never adopted was never seen by the
    // main thread; its references go back at once, with `superseded`.
}

void Ani::loadNow()
{
    // The old content goes (with its references) only after the new one
    // took its own, so resources both use stay held.
    m_content = parseFile();
}

void Ani::adoptStaged()
{
    // Checked without the lock; the staged content is only taken under it.
    if (!m_hasStaged.load())
        return;
    std::unique_ptr<AniContent> fresh;
    {
        std::lock_guard<std::mutex> hold(m_stageLock);
        fresh = std::move(m_staged);
        m_hasStaged = false;
    }
    if (fresh)
        m_content = std::move(fresh);
}

AniSprite *Ani::findSprite(int32_t index) const
{
    auto found = m_content->sprites.find(index);
    return found == m_content->sprites.end() ? nullptr : found->second.get();
}

const AniFrame *Ani::frame(size_t index) const
{
    return index < m_content->frames.size() ? m_content->frames[index].get() : nullptr;
}

Image *Ani::defaultImage(const HashedString &attribute) const
{
    auto found = m_content->defaultImages.find(attribute);
    // The map holds owning handles, and the caller gets a non-owning pointer.
    return found == m_content->defaultImages.end() ? nullptr : found->second.get();
}

void registerAniType(ResourceManager &manager)
{
    ResourceType type;
    // Every Ani made here keeps a reference to this manager.
    type.makeEmpty = [&manager](const HashedString &name) -> std::unique_ptr<Resource> {
        return std::make_unique<Ani>(name, manager);
    };
    type.loadFile = [&manager](const HashedString &name, const std::string &path) -> std::unique_ptr<Resource> {
        auto ani = std::make_unique<Ani>(name, manager);
        ani->setLocalPath(path);
        ani->loadNow();
        return ani;
    };
    type.loadsAsync = true;
    type.placeholderWhenMissing = false;
    manager.registerType(HS_ANI, std::move(type));
}

} // namespace OrvikOnline
