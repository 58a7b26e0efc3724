// Drawing an animation's frame into the draw queue, the recoloured body,
// and the head placement.
#include "core/ani/ani_instance.h"

#include "core/render/draw_queue.h"
#include "core/render/image.h"
#include "core/util/key_constants.h"
#include "core/util/rectangle.h"
#include "core/resource/resource_manager.h"

#include <algorithm>
#include <limits>

namespace OrvikOnline {

namespace {

const HashedString SHADOW("shadow");

// Wider than this, a shield image holds its sprites at double size.
constexpr int32_t SINGLE_SIZE_SHIELD_WIDTH = 38;

int32_t doubled(int32_t value)
{
    const int64_t twice = int64_t(value) * 2;
    return int32_t(std::clamp<int64_t>(twice, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

bool queueUses(const DrawQueue &queue, const Image *image)
{
    for (size_t i = 0; i < queue.count(); ++i) {
        const DrawCommand &command = queue.command(i);
        if ((command.kind == DRAW_IMAGE && command.image.image == image) ||
            (command.kind == DRAW_IMAGE_PART && command.imagePart.image == image) ||
            (command.kind == DRAW_TILE_LAYER && command.tileLayer.image == image))
            return true;
    }
    return false;
}

// The current frame of a loaded animation, or null.
const AniFrame *currentFrame(const Ani &ani, double position)
{
    if (!(position >= 0) || position >= double(ani.frameCount()))
        return nullptr;
    return ani.frame(static_cast<size_t>(position));
}

} // namespace

void AniInstance::draw(DrawQueue &queue, double x, double y, double depth)
{
    drawDirection(queue, x, y, 0, depth, true, false);
}

void AniInstance::freeRetiredBodyImages(const DrawQueue &queue)
{
    std::erase_if(m_retiredBodyImages,
                  [&queue](const std::unique_ptr<Image> &image) { return !queueUses(queue, image.get()); });
}

Image *AniInstance::spriteImage(AniSprite &sprite)
{
    // The reference belongs to the animation and goes back with it.
    if (!sprite.image && !sprite.imageFailed) {
        sprite.image = m_manager.get<Image>(sprite.imageFile, true);
        sprite.imageFailed = !sprite.image;
    }
    return sprite.image.get();
}

// The body in this object's colours: a copy of the body image's surface
// whose palette entries 0..5 are the body colours. The shared body image
// itself is left as it is, so other objects (and plain draws of it) keep
// their own colours. Null until the body image has loaded, or when the
// texture cannot be made; tried again at the next draw.
std::unique_ptr<Image> AniInstance::makeBodyImage(AniAttributeOverride &entry)
{
    Image *source = fetchOverrideImage(entry);
    SDL_Surface *surface = source ? source->getSurface() : nullptr;
    if (!surface)
        return nullptr;
    SDL_Surface *copy = SDL_DuplicateSurface(surface);
    if (!copy)
        return nullptr;
    if (SDL_Palette *palette = copy->format->palette)
        SDL_SetPaletteColors(palette, m_bodyColours, 0, std::min(6, palette->ncolors));
    auto body = std::make_unique<Image>(HashedString(), copy, false, std::string());
    if (!body->getTexture())
        return nullptr; // never queued
    return body;
}

bool AniInstance::drawDirection(DrawQueue &queue, double x, double y, int32_t direction, double depth,
                                bool skipShadow, bool shadowOnly)
{
    freeRetiredBodyImages(queue);
    // Directions come from scripts and the network: only 0..3 have lists.
    if (direction < 0 || direction > 3)
        return false;
    Ani *ani = getAni();
    if (!ani || !ani->isLoaded())
        return false;
    const AniFrame *frame = currentFrame(*ani, m_frame);
    if (!frame)
        return false;

    const int d = ani->singleDirection() ? 0 : direction;
    for (const AniPlacement &p : frame->directions[d]) {
        AniSprite *sprite = ani->findSprite(p.sprite);
        if (!sprite)
            continue;
        if (skipShadow && p.sprite == 0 && sprite->description == SHADOW)
            continue;
        if (shadowOnly && p.sprite != 0)
            continue;

        Image *image = nullptr;
        if (sprite->attribute == HS_CUSTOM) {
            image = spriteImage(*sprite);
        } else {
            image = getAttributeImage(sprite->attribute);
            if (!image)
                image = ani->defaultImage(sprite->attribute);
        }
        if (image) {
            if (sprite->attribute == HS_SHIELD && image->width() > SINGLE_SIZE_SHIELD_WIDTH) {
                queue.pushImagePart(image, x + p.x - 8 - sprite->sourceWidth / 2,
                                    y + p.y - 16 - sprite->sourceHeight / 2, doubled(sprite->sourceX),
                                    doubled(sprite->sourceY), doubled(sprite->sourceWidth),
                                    doubled(sprite->sourceHeight), depth);
            } else {
                queue.pushImagePart(image, x + p.x - 8, y + p.y - 16, sprite->sourceX, sprite->sourceY,
                                    sprite->sourceWidth, sprite->sourceHeight, depth);
            }
        }
        if (shadowOnly)
            break;
    }
    return true;
}

bool AniInstance::getHeadPlacement(int32_t direction, IRectangle &out)
{
    if (direction < 0 || direction > 3)
        return false;
    Ani *ani = loadedAni();
    const AniFrame *frame = ani ? currentFrame(*ani, m_frame) : nullptr;
    if (!frame)
        return false;
    for (const AniPlacement &p : frame->directions[direction]) {
        const AniSprite *sprite = ani->findSprite(p.sprite);
        if (sprite && sprite->attribute == HS_HEAD) {
            out.set(p.x, p.y, sprite->sourceWidth, sprite->sourceHeight);
            return true;
        }
    }
    return false;
}

} // namespace OrvikOnline
