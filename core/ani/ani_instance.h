// Plays a gani animation (Ani) on one object: the object's choice of
// animation and its parameters, its images for the animation's attributes,
// the current frame and pause, and six body colours.
//
// The owner advances it once per frame with the frame's step (update) and
// draws it into the draw queue at the object's position and facing
// direction (drawDirection), usually twice: the figure without its shadow,
// and the shadow sprite alone at a depth of its own.
//
// A spec given to setAni is the animation's file name followed by up to
// ten parameters, separated by commas ("walk.gani,a,b"); parameter n
// becomes the attribute PARAMn.
//
// Main thread only.
#pragma once

#include "core/ani/ani.h"
#include "core/util/hashed_string.h"

#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace OrvikOnline {

class DrawQueue;
class IRectangle;
class Image;
class ResourceManager;

struct AniAttributeOverride {
    HashedString attribute;
    HashedString value; // the image file name
    ResourceRef<Image> image; // fetched on first use
    bool imageFailed = false;
};

class AniInstance {
public:
    // Images and animations come from (and go back to) `manager`.
    explicit AniInstance(ResourceManager &manager);
    virtual ~AniInstance();
    AniInstance(const AniInstance &) = delete;
    AniInstance &operator=(const AniInstance &) = delete;

    // drawDirection with direction 0, without the shadow.
    virtual void draw(DrawQueue &queue, double x, double y, double depth);

    // True when the animation text ("name,param1,...") changed. Its previous
    // parameters are removed; an animation of the same name stays held with
    // its frame.
    bool setAni(const HashedString &spec);
    // The animation, requested on first use (asynchronously); null when it
    // could not be had. Entering a loaded animation starts frame 0.
    Ani *getAni();
    // Moves to `frame` and runs the commands of that frame.
    void setFrame(double frame);
    // Advances by `step` (units of 50 ms of game time).
    void update(double step);

    // An empty value removes the override.
    void setAttribute(const HashedString &attribute, const HashedString &value);
    HashedString getAttribute(const HashedString &attribute) const;
    // Index 0..9 sets PARAM1..PARAM10; other indices are ignored.
    void setParam(int32_t index, const HashedString &value);
    // The object's image for the attribute (requested on first use); for
    // BODY with body colours, the recoloured body. Null when there is none.
    Image *getAttributeImage(const HashedString &attribute);

    // Queues the current frame's sprites for `direction` (0..3). The
    // object's position (x, y) lies 8 px right of and 16 px below the
    // animation's origin. skipShadow leaves out the shadow sprite;
    // shadowOnly draws the first placement of sprite 0 and nothing else.
    // False, queuing nothing, for a direction outside 0..3 or when there is
    // no loaded frame to draw.
    bool drawDirection(DrawQueue &queue, double x, double y, int32_t direction, double depth, bool skipShadow,
                       bool shadowOnly);
    // Where the head sprite sits in the current frame for `direction`.
    bool getHeadPlacement(int32_t direction, IRectangle &out);

    // Gives back the animation and the attribute images; the next use
    // requests them again.
    void releaseResources();

    // The owner's six body colours (0xRRGGBBAA): palette entries 0..5 of
    // the recoloured body, made again at the next draw.
    void setBodyColours(const uint32_t colours[6]);

    // Frees the recoloured body images that were replaced and that the
    // queue no longer points at. drawDirection calls it; the owner may too.
    void freeRetiredBodyImages(const DrawQueue &queue);

    // Set by a WAIT command of the frame entered.
    void setWait(double milliseconds) { m_wait = milliseconds; }

    const HashedString &aniName() const { return m_aniName; }
    const HashedString &spec() const { return m_spec; }
    double frame() const { return m_frame; }
    double wait() const { return m_wait; }
    bool aniFailed() const { return m_aniFailed; }
    int32_t paramCount() const { return m_paramCount; }
    bool bodyColoursSet() const { return m_bodyColoursSet; }
    const SDL_Color &bodyColour(int index) const { return m_bodyColours[index]; }
    Image *bodyImage() const { return m_bodyImage.get(); }
    size_t retiredBodyImageCount() const { return m_retiredBodyImages.size(); }

private:
    // The animation when it is held and loaded, with any staged reload
    // adopted; null otherwise.
    Ani *loadedAni();
    // The recoloured body stays alive until the draw queue no longer
    // points at it.
    void retireBodyImage();
    Image *fetchOverrideImage(AniAttributeOverride &entry);
    std::unique_ptr<Image> makeBodyImage(AniAttributeOverride &entry);
    Image *spriteImage(AniSprite &sprite);

    ResourceManager &m_manager;
    HashedString m_aniName;
    HashedString m_spec;
    ResourceRef<Ani> m_ani;
    double m_frame = 0;
    double m_wait = 0;
    bool m_aniFailed = false;
    int32_t m_paramCount = 0;
    std::map<uint32_t, AniAttributeOverride> m_overrides;
    bool m_bodyColoursSet = false;
    std::unique_ptr<Image> m_bodyImage; // this object's own, not a resource
    SDL_Color m_bodyColours[6] = {{0, 0, 0, 255}, {}, {}, {}, {}, {}};
    std::vector<std::unique_ptr<Image>> m_retiredBodyImages;
};

} // namespace OrvikOnline
