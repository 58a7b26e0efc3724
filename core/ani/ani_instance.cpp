/*
 * Keeps one object's animation state. setAni splits the spec into a name and PARAMn overrides,
 * getAni requests the named Ani lazily and enters frame 0 once it has loaded, and update moves the
 * frame position by the animation's speed, holding still during pauses set by WAIT commands.
 * Attribute overrides are keyed by hash and fetch their image on first use. A BODY override with
 * body colours yields a recoloured image owned by the instance, and each replaced one is retired
 * rather than freed, so queued draws keep pointing at live images.
 */
#include "core/ani/ani_instance.h"

#include "core/render/image.h"
#include "core/util/key_constants.h"
#include "core/resource/resource_manager.h"
#include "core/util/text_utils.h"

#include <algorithm>
#include <cmath>

namespace OrvikOnline {

namespace {

// Maps index 0..9 to the PARAM1..PARAM10 key; null for any other index, so setParam ignores it.
const HashedString *paramAttribute(int32_t index)
{
    static const HashedString *const params[10] = {&HS_PARAM1, &HS_PARAM2, &HS_PARAM3, &HS_PARAM4,
                                                   &HS_PARAM5, &HS_PARAM6, &HS_PARAM7, &HS_PARAM8,
                                                   &HS_PARAM9, &HS_PARAM10};
    return index >= 0 && index < 10 ? params[index] : nullptr;
}

} // namespace

AniInstance::AniInstance(ResourceManager &manager) : m_manager(manager) {}

// Owners destroy an instance outside the draw pass, so the queue no longer
// points at its body images. The members go in reverse order: body images,
// then the attribute images, then the animation.
AniInstance::~AniInstance() = default;

bool AniInstance::setAni(const HashedString &spec)
{
    if (spec == m_spec)
        return false;
    // Setting each old parameter empty erases its override.
    for (int32_t i = 0; i < m_paramCount; ++i)
        setParam(i, HashedString());
    m_paramCount = 0;

    std::vector<std::string> pieces;
    splitString(spec.text(), ",", pieces);
    if (!pieces.empty()) {
        const HashedString name(pieces[0]);
        if (name != m_aniName) {
            // The new name is requested at the next use; the same name keeps
            // its animation and frame.
            m_ani.reset();
            m_aniFailed = false;
        }
        m_aniName = name;
        // Pieces past the tenth still raise m_paramCount, but setParam ignores them.
        for (size_t i = 1; i < pieces.size(); ++i) {
            setParam(m_paramCount, HashedString(pieces[i]));
            ++m_paramCount;
        }
    }
    m_spec = spec;
    return true;
}

Ani *AniInstance::getAni()
{
    // Nothing to ask for before an animation has been named.
    if (!m_ani && !m_aniFailed && !m_aniName.text().empty()) {
        // A null result sets m_aniFailed, so no further request is made until a new name or
        // releaseResources clears it; frame -1 marks an animation not yet entered and runs no
        // commands.
        m_ani = m_manager.get<Ani>(m_aniName, true);
        m_aniFailed = !m_ani;
        if (m_ani)
            setFrame(-1);
    }
    if (!m_ani)
        return nullptr;
    // The first call that finds the animation loaded moves from -1 to frame 0, running frame 0's
    // commands, and retires the recoloured body when the animation has no BODY sprite.
    if (m_ani->isLoaded()) {
        m_ani->adoptStaged();
        if (m_frame == -1) {
            setFrame(0);
            if (!m_ani->usesBody())
                retireBodyImage();
        }
    }
    return m_ani.get();
}

Ani *AniInstance::loadedAni()
{
    if (!m_ani || !m_ani->isLoaded())
        return nullptr;
    m_ani->adoptStaged();
    return m_ani.get();
}

void AniInstance::setFrame(double frame)
{
    m_frame = frame;
    m_wait = 0;
    // Negative (and NaN) positions name no frame.
    if (!m_ani || !(frame >= 0) || frame >= double(m_ani->frameCount()))
        return;
    if (const AniFrame *entered = m_ani->frame(static_cast<size_t>(frame)))
        for (const auto &command : entered->commands)
            command->execute(*this);
}

void AniInstance::update(double step)
{
    Ani *ani = getAni();
    if (!ani || !ani->isLoaded())
        return;
    // Example: a WAIT of 2 frames (100 ms) with steps of 1 absorbs two updates, 100 to 50, then 50
    // to 0.
    if (m_wait > 0) {
        // The step that ends a pause does not move the frame either.
        m_wait = std::max(0.0, m_wait - 50.0 * step);
        return;
    }
    // With speed 0.875 and step 1: from 0.0, next is 0.875, the same frame, so only the position
    // moves; from 0.5, next is 1.375, so frame 1 is entered and its commands run.
    double next = m_frame + step * ani->speed();
    if (std::floor(next) == std::floor(m_frame)) {
        m_frame = next;
        return;
    }
    if (next >= double(ani->frameCount())) {
        if (ani->loop()) {
            next = 0;
        } else {
            // Copied because setAni may release m_ani, and with it the content the returned
            // reference points into.
            const HashedString target = ani->setBackTo();
            if (!target.text().empty())
                setAni(target);
            return; // without a set-back the last frame stays shown
        }
    }
    // Only the commands of the frame reached run, however many were crossed.
    setFrame(next);
}

void AniInstance::setAttribute(const HashedString &attribute, const HashedString &value)
{
    if (value.text().empty()) {
        auto found = m_overrides.find(attribute.hash());
        if (found != m_overrides.end())
            m_overrides.erase(found);
        return;
    }
    auto [entry, added] = m_overrides.try_emplace(attribute.hash());
    AniAttributeOverride &current = entry->second;
    if (added)
        current.attribute = attribute;
    // Setting the same value again keeps the fetched image; a new value drops it and clears
    // imageFailed, so the new file is requested at the next use.
    if (added || current.value != value) {
        current.image.reset();
        current.value = value;
        current.imageFailed = false;
    }
    // Every non-empty BODY set retires the recoloured body, even with an unchanged value.
    if (attribute == HS_BODY)
        retireBodyImage();
}

HashedString AniInstance::getAttribute(const HashedString &attribute) const
{
    auto found = m_overrides.find(attribute.hash());
    return found == m_overrides.end() ? HashedString() : found->second.value;
}

void AniInstance::setParam(int32_t index, const HashedString &value)
{
    if (const HashedString *attribute = paramAttribute(index))
        setAttribute(*attribute, value);
}

Image *AniInstance::fetchOverrideImage(AniAttributeOverride &entry)
{
    // A null result sets imageFailed, so later calls return null without asking again.
    if (!entry.image && !entry.imageFailed) {
        entry.image = m_manager.get<Image>(entry.value, true);
        entry.imageFailed = !entry.image;
    }
    return entry.image.get();
}

Image *AniInstance::getAttributeImage(const HashedString &attribute)
{
    auto found = m_overrides.find(attribute.hash());
    if (found == m_overrides.end())
        return nullptr;
    // Without body colours, BODY uses the shared image; with them, the recoloured copy is built
    // once and reused until retired.
    if (attribute != HS_BODY || !m_bodyColoursSet)
        return fetchOverrideImage(found->second);
    if (!m_bodyImage)
        m_bodyImage = makeBodyImage(found->second);
    return m_bodyImage.get();
}

void AniInstance::setBodyColours(const uint32_t colours[6])
{
    for (int i = 0; i < 6; ++i) {
        const uint32_t c = colours[i];
        // For example, 0xFF000080 gives r 255, g 0, b 0, a 128; each Uint8 cast keeps the low byte
        // of its shift.
        m_bodyColours[i] = SDL_Color{Uint8(c >> 24), Uint8(c >> 16), Uint8(c >> 8), Uint8(c)};
    }
    m_bodyColoursSet = true;
    retireBodyImage();
}

void AniInstance::retireBodyImage()
{
    if (m_bodyImage)
        m_retiredBodyImages.push_back(std::move(m_bodyImage));
}

void AniInstance::releaseResources()
{
    retireBodyImage();
    // Entries keep their file names and drop only their images, so the next use requests them
    // again.
    for (auto &[hash, entry] : m_overrides) {
        entry.image.reset();
        entry.imageFailed = false;
    }
    m_ani.reset();
    m_aniFailed = false;
}

} // namespace OrvikOnline
