// IMAGE_CLIP (class id 219, body 84, links 8): a rectangle of pixels kept as
// a persistent object in its own store. Image-clip libraries keep clips in
// an IMAGE_CLIP_LIST (engine/libraries/files/list_roots.h).
//
// Body (offsets from the start of the body): 4 the store box (top, left,
// right, bottom, int32 each; (0, 0, -1, -1) for a new clip); the rest zero.
// Link 1: the clip's store, a RASTER_FILE of a manager's object file or a
// temporary store of the session's scratch manager; null until created.
// The clip owns it: replacing or deleting the clip lets the store go (its
// release) and deletes it.
//
// create (box as floats, pixel type, manager or null): a new store into link
// 1 (a RASTER_FILE on the manager's object file, or the scratch manager's
// temporary store); width = right - left and height = bottom - top, each
// rounded up, 0 for an empty box (top > bottom or left > right): the store
// is then left 0 by 0 (unset, nothing reported); otherwise it is made in
// the type with no fill colour, default tiles, scale 1, alpha 0. The store
// box is read back. No store could be had: 1 "The process has run out of
// virtual memory" at "IMAGE_CLIP::create( const BBOX& store_bbox, Otype
// pix_type,\t\t\t\t\tOP_RASTER_MGR* op_raster_mgr_ptr )", link 1 empty.
//
// createFromStore (open source, manager, copy mode, channel): the source's
// effective box (its whole box when empty) is copied into a new clip store
// of the whole box's size at (-left, -top) of the whole box, at opacity 1,
// with the channel (0 or more: byte channel of each source pixel into the
// clip's alpha byte for 0, its grey byte otherwise); the type is the source's for a negative
// channel, else 13 (alpha and grey). Progress 0.4, 0.95 and 1.0 inside one
// range; the clip store is committed and closed at the end.
// createFromObject: the same from the store in the object's link 1, opened
// for reading and closed again.
// makePicture: a new picture of the scratch folder from the clip's store
// (null without a store).
#pragma once

#include <cstdint>

#include "engine/foundation/objects/pers_object.h"

struct BBOX;
class OP_RASTER_MGR;
class PICTURE;
class PIX_STORE;

class IMAGE_CLIP : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 219;
    static constexpr std::uint32_t BODY_SIZE = 84;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t BOX_OFFSET = 4;
    static constexpr int STORE_LINK = 1;

    explicit IMAGE_CLIP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~IMAGE_CLIP() override;

    void create(float top, float left, float right, float bottom, Otype type, OP_RASTER_MGR* mgr);
    void createFromStore(PIX_STORE* source, OP_RASTER_MGR* mgr, std::int16_t copy_mode, std::int32_t channel);
    void createFromObject(PERS_OBJECT* object, OP_RASTER_MGR* mgr, std::int16_t copy_mode, std::int32_t channel);
    void makePicture(PICTURE** picture);

    PIX_STORE* viewPixStore() const noexcept;
    BBOX viewStoreBBox() const noexcept;

private:
    // The store of link 1 let go and deleted.
    void dropStore() noexcept;
};

// Registers IMAGE_CLIP's load constructor.
void registerImageClipClasses();
