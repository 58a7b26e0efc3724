/*
 * Ani resources hold parsed animation content: sprites, default images and frames of commands,
 * which keep references on other resources. loadNow parses and swaps the content in at once. load
 * parses into a staged content, and adoptStaged swaps it in on the main thread; m_hasStaged is an
 * atomic flag that is read without the lock. A replaced content gives its references back through
 * giveBack. A destroyed Ani instead hands its references to the AniResources shared by every Ani
 * of the manager, which queues them under its mutex until the next parseFile releases them to the
 * manager.
 */
#include "core/ani.h"

#include "core/image.h"
#include "core/key_constants.h"
#include "core/resource_manager.h"
#include "core/text_utils.h"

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

// ---- AniContent

AniContent::~AniContent()
{
    // Whoever drops a content takes its references first (takeHeld); what
    // is left here holds none.
}

void AniContent::takeHeld(std::vector<Resource *> &held)
{
    // Each pointer is cleared after it is collected, so a second call collects nothing and the
    // destructor finds no references.
    for (auto &[index, sprite] : sprites) {
        if (sprite->image)
            held.push_back(sprite->image);
        sprite->image = nullptr;
    }
    for (auto &[attribute, image] : defaultImages) {
        if (image)
            held.push_back(image);
        image = nullptr;
    }
    for (auto &frame : frames)
        for (auto &command : frame->commands)
            command->release(held);
}

// ---- AniResources

void AniResources::retire(std::vector<Resource *> &held)
{
    // Empty input takes no lock and leaves the flag as it was.
    if (held.empty())
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_retired.insert(m_retired.end(), held.begin(), held.end());
    held.clear();
    // Set under the lock after the insert, so releaseRetired's swap sees both together.
    m_hasRetired = true;
}

void AniResources::releaseRetired()
{
    // Checked without the lock; a retire that races past this check is picked up on a later call.
    if (!m_hasRetired.load())
        return;
    std::vector<Resource *> retired;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The list is taken under the lock and released after the lock is dropped, so
        // manager.release never runs with m_lock held.
        retired.swap(m_retired);
        m_hasRetired = false;
    }
    for (Resource *resource : retired)
        m_manager.release(resource);
}

size_t AniResources::retiredCount() const
{
    // Locked because destructors on other threads can retire at the same time.
    std::lock_guard<std::mutex> hold(m_lock);
    return m_retired.size();
}

// ---- Ani

Ani::Ani(const HashedString &name, std::shared_ptr<AniResources> resources)
    : Resource(name), m_resources(std::move(resources)), m_content(std::make_unique<AniContent>())
{
}

Ani::~Ani()
{
    // The manager may be walking its tables right now (cache expiry), so
    // the references are retired rather than released here.
    std::vector<Resource *> held;
    m_content->takeHeld(held);
    if (m_staged)
        m_staged->takeHeld(held);
    m_resources->retire(held);
}

const HashedString &Ani::typeKey() const { return HS_ANI; }

std::unique_ptr<AniContent> Ani::parseFile()
{
    // A safe place to give back what destroyed animations still hold: the
    // manager's mutex is held and it is not walking its tables.
    m_resources->releaseRetired();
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
        // The earlier staged content, if any, is replaced here.
        superseded = std::move(m_staged);
        m_staged = std::move(fresh);
        m_hasStaged = true;
    }
    // A content staged earlier and never adopted was never seen by the
    // main thread; its references can go back at once.
    giveBack(std::move(superseded));
}

void Ani::loadNow()
{
    std::unique_ptr<AniContent> fresh = parseFile();
    // The fresh content took its own references while parsing, so a resource used by both contents
    // stays held when the old content's references are given back.
    giveBack(std::exchange(m_content, std::move(fresh)));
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
        giveBack(std::exchange(m_content, std::move(fresh)));
}

void Ani::giveBack(std::unique_ptr<AniContent> content)
{
    if (!content)
        return;
    std::vector<Resource *> held;
    content->takeHeld(held);
    // Each collected reference goes back to the manager once.
    for (Resource *resource : held)
        manager().release(resource);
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
    return found == m_content->defaultImages.end() ? nullptr : found->second;
}

void registerAniType(ResourceManager &manager)
{
    auto resources = std::make_shared<AniResources>(manager);
    ResourceType type;
    // makeEmpty gives an unloaded Ani, and loadFile loads it at once with loadNow. Both share the
    // one AniResources.
    type.makeEmpty = [resources](const HashedString &name) -> Resource * { return new Ani(name, resources); };
    type.loadFile = [resources](const HashedString &name, const std::string &path) -> Resource * {
        Ani *ani = new Ani(name, resources);
        ani->setLocalPath(path);
        ani->loadNow();
        return ani;
    };
    type.loadsAsync = true;
    type.placeholderWhenMissing = false;
    manager.registerType(HS_ANI, std::move(type));
}

} // namespace OrvikOnline
