// PICTURE: the object store of a new picture file and what the picture keeps
// in its root.
#include <cstring>
#include <new>

#include "engine/foundation/core/byte_order.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/selection.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"

namespace {

// Builds a new picture file with its root object, and gives the rest of PICTURE access to the
// state that the root holds. Creation writes the header, attaches and fills the root, commits, and
// only then sets has_file_ and root_; a failure before that takes the file away again. Afterwards
// takeTreeFromRoot copies the root's main pointers into members, while selections, damage, sizes
// and flags are read through root_ on each call. Without a root the getters answer with empty
// values or spare selections, and the setters do nothing. Several setters compare first, so that
// an unchanged value does not touch the root.
constexpr const char* LOC_CREATE = "PICTURE::__create( int, int, Otype )";

constexpr int GREY_LEVELS = 256;

}  // namespace

void PICTURE::__create(int width, int height, Otype pix_type) {
    ENGINE_ROUTINE;
    // Stays FALSE until create has succeeded, so the flag tells whether there is a file to clean
    // up.
    file_made_ = FALSE;
    create(PICTURE_KIND_AREA_SIZE);
    if (statusFailed()) return;
    file_made_ = TRUE;
    // The area starts zeroed; the kind name goes to its start and the version directly behind it,
    // so unused bytes are written as zeros.
    std::uint8_t area[PICTURE_KIND_AREA_SIZE] = {};
    std::memcpy(area, PICTURE_KIND_NAME, sizeof PICTURE_KIND_NAME);
    putU32(area + sizeof PICTURE_KIND_NAME, PICTURE_KIND_VERSION);
    writeApplHeader(0, PICTURE_KIND_AREA_SIZE, area);
    PICTURE_ROOT* root = statusFailed() ? nullptr : PICTURE_ROOT::create();
    if (root) {
        addObject(root);
        // A root that addObject failed to attach still belongs to this method and is deleted here.
        // Once attached it must not be, since the file's unload deletes it.
        if (statusFailed() && !root->isAttached()) {
            delete root;
            root = nullptr;
        }
    }
    if (!statusFailed()) shapeRoot(root, width, height, LOC_CREATE);
    if (!statusFailed()) setRoot(root);
    if (!statusFailed()) pixel_type_ = pix_type;
    // A table from an earlier picture must not outlive a change of pixel type; only GRAYA8 gets a
    // new one.
    grey_table_.reset();
    if (!statusFailed() && pix_type == GRAYA8) {
        std::unique_ptr<std::uint32_t[]> table(new (std::nothrow) std::uint32_t[GREY_LEVELS]);
        if (!table) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
        RGB_COLOR* grey = table ? newDetachedObject<RGB_COLOR>(LOC_CREATE) : nullptr;
        for (int i = 0; grey && i < GREY_LEVELS && !statusFailed(); ++i) {
            // Spreads the index over 0 to 1: 0 gives 0.0, 51 gives 0.2 and 255 gives 1.0.
            const float level = static_cast<float>(i) * (1.0f / 255.0f);
            grey->setRGB(level, level, level);
            std::uint8_t* pixel = nullptr;
            grey->viewValue(RGBA8, &pixel);
            // The four RGBA8 bytes are copied in memory order, so a table entry can be stored as a
            // pixel whatever the machine's byte order.
            if (pixel) std::memcpy(&table[static_cast<std::size_t>(i)], pixel, sizeof(std::uint32_t));
        }
        delete grey;
        if (!statusFailed()) grey_table_ = std::move(table);
    }
    // The objects are written out before the commit, so that the first committed state holds the
    // complete root.
    if (!statusFailed()) flushObjects();
    if (!statusFailed()) commit();
    if (statusFailed()) {
        grey_table_.reset();
        // The file made here goes again, with every object written to it
        // (the root's objects not yet written are written first, so that
        // the file's unload deletes them).
        openLevel();
        if (file_made_ && root && root->isAttached()) flushObjects();
        clearError();
        destroy();
        return;
    }
    // Set only after the commit, so code that tests has_file_ before opening an undo level does
    // not meet a half-made file.
    has_file_ = TRUE;
    root_ = root;
    takeTreeFromRoot();
}

// Gives the root a rectangle from (0, 0) to (width, height) as its shape, with the box taken from
// that rectangle so the two agree. The rectangle is deleted here only if it fails before being
// handed to the root.
void PICTURE::shapeRoot(PICTURE_ROOT* root, int width, int height, const char* location) {
    ENGINE_ROUTINE;
    auto* frame = newDetachedObject<RECTANGLE>(location);
    if (!frame) return;
    frame->setCorners(LONG_POINT(0, 0), LONG_POINT(width, height));
    BBOX box;
    if (!statusFailed()) frame->viewBBox(box);
    if (statusFailed()) {
        delete frame;
        return;
    }
    root->setPictureShape(frame);
    root->setPictureBBox(box);
    root->setSize(width, height);
}

// These members are plain copies of the root's pointers, so this has to run again whenever root_
// is replaced. Without a root they all become null.
void PICTURE::takeTreeFromRoot() {
    layer_lists_ = root_ ? root_->viewListOfOpLayerList() : nullptr;
    current_layer_ = root_ ? root_->viewCurrentOpLayer() : nullptr;
    groups_ = root_ ? root_->viewGroupList() : nullptr;
    op_list_ = root_ ? root_->viewOpList() : nullptr;
}

namespace {

// A spare selection made on first use (a clean status level for it); null
// when memory runs out.
SELECTION* spare(std::unique_ptr<SELECTION>& held, Boolean notify) noexcept {
    if (held) return held.get();
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    held.reset(new (std::nothrow) SELECTION(notify));
    // A selection whose construction failed is not kept, so the next call tries again.
    if (held && statusFailed()) held.reset();
    return held.get();
}

}  // namespace

// The root's own selection comes first. The spare stands in when there is no root or it has none,
// and the result can still be null when memory runs out.
SELECTION* PICTURE::viewSelection() noexcept {
    SELECTION* selection = root_ ? root_->viewSelection() : nullptr;
    return selection ? selection : spare(spare_selection_, TRUE);
}

SELECTION* PICTURE::viewSecondSelection() noexcept {
    SELECTION* selection = root_ ? root_->viewSecondSelection() : nullptr;
    return selection ? selection : spare(spare_second_selection_, FALSE);
}

// ---------------------------------------------------------------------------
// The region layer's damage and the replay mark

void PICTURE::viewRegionLayerBoxes(BBOX* a, BBOX* b) const noexcept {
    if (root_) {
        root_->viewDamageBBoxes(a, b);
    } else {
        *a = BBOX();
        *b = BBOX();
    }
}

void PICTURE::setRegionLayerBoxes(const BBOX& a, const BBOX& b) noexcept {
    if (!root_) return;
    // The same boxes again leave the root unchanged: it is not written
    // again for them.
    BBOX now_a, now_b;
    root_->viewDamageBBoxes(&now_a, &now_b);
    // The boxes are compared by position, so the same two boxes swapped count as a change.
    if (now_a == a && now_b == b) return;
    root_->setDamageBBoxes(a, b);
}

// Any value other than 0 counts as pending, though the setter here writes 1.
Boolean PICTURE::isRegionLayerPending() const noexcept {
    return root_ && root_->viewDamageFlag() != 0 ? TRUE : FALSE;
}

void PICTURE::setRegionLayerPending(Boolean on) noexcept {
    if (on) setDamageFlag();
    else clearDamageFlag();
}

void PICTURE::viewDamageFlag(char* out) const noexcept { *out = isRegionLayerPending() ? 1 : 0; }

void PICTURE::setDamageFlag() noexcept {
    // Written only when the value differs, so repeated calls during editing leave the root
    // unchanged.
    if (root_ && root_->viewDamageFlag() != 1) root_->setDamageFlag(1);
}

void PICTURE::clearDamageFlag() noexcept {
    if (root_ && root_->viewDamageFlag() != 0) root_->setDamageFlag(0);
}

void PICTURE::setDamageBBoxes(const BBOX& first, const BBOX& second) noexcept { setRegionLayerBoxes(first, second); }

void PICTURE::viewDamageBBoxes(BBOX* first, BBOX* second) const noexcept { viewRegionLayerBoxes(first, second); }

// ---------------------------------------------------------------------------
// The changed box, the size, the shape and the flags

void PICTURE::addToChangedBBox(const BBOX& box) noexcept {
    // Nothing is added while accumulating_ is set. An empty box is skipped too, as it covers no
    // changed area.
    if (!root_ || accumulating_ || box.isEmpty()) return;
    BBOX changed = root_->viewChangedBBox();
    // The box only grows here: (0, 0)-(10, 10) joined with (20, 5)-(30, 15) becomes (0, 0)-(30,
    // 15), gap included.
    changed.expandToInclude(box);
    root_->setChangedBBox(changed);
}

void PICTURE::viewChangedBBox(BBOX* out) const noexcept { *out = root_ ? root_->viewChangedBBox() : BBOX(); }

void PICTURE::viewSize(std::int16_t* width, std::int16_t* height) const noexcept {
    *width = 0;
    *height = 0;
    // Both outputs are zeroed first, so a picture without a root reports 0 by 0.
    if (root_) root_->viewSize(width, height);
}

void PICTURE::viewPictureShape(GEOM_COMP** out) const noexcept { *out = root_ ? root_->viewPictureShape() : nullptr; }

void PICTURE::_viewThumbNail(PIX_STORE** out) const noexcept { *out = root_ ? root_->viewThumbNail() : nullptr; }

void PICTURE::_setThumbNail(PIX_STORE* store) noexcept {
    if (root_) root_->setThumbNail(store);
}

void PICTURE::isColorArrayUsed(char* out) const noexcept { *out = root_ && root_->isColorArrayUsed() ? 1 : 0; }

void PICTURE::noteFastModeInRoot() noexcept {
    // Factor 1 is also recorded as fast mode; only 0 means it is off.
    if (root_) root_->setSavedInFastMode(fast_mode_factor_ != 0 ? TRUE : FALSE);
}

void PICTURE::noteOverlayInRoot() noexcept {
    // Goes one way: the mark is set once and not taken back here when an overlay goes.
    if (root_ && !root_->hasOverlay()) root_->setOverlay(TRUE);
}

Boolean PICTURE::wasSavedInFastMode() const noexcept { return root_ ? root_->wasSavedInFastMode() : FALSE; }
