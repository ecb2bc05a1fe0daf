// LOW_RES_RASTER_OP (class id 298, body 276, links 52): the base of the raster
// ops recorded on an offline picture (a reduced working copy of a full
// picture). Their pixels exist only at the reduced resolution, so each op
// also keeps what it needs to be rebuilt at full resolution: the graphics it
// was drawn over, a copy of its area shape and the history of the geometric
// changes applied to it. When the content goes to full resolution
// (GRAPHIC::scaleForTransfer calls scaleBy on every op) the op builds the
// equivalent full-resolution raster op, its remap, which takes its place.
//
// Body (after RASTER_OP's 260 bytes): 260 the offset's flag word (int16, 0),
// 262 padding, 264 offset x and 268 offset y (int32; the clone offset of the
// clone op, destination minus source, carried unchanged by the others), 272
// owns-graphics (byte), 273 owns-pixels (byte), 274 padding.
//
// Links (after RASTER_OP's 1-8): 9 the graphic list (GRAPHIC_LIST), 10 the
// transform history (BRED_OP_LIST of MOVE_OP, SCALE_OP, SHEAR_OP, ROTATE_OP
// and FLIP_OP records, in order), 11 the area shape (a copy of the op's
// shape that sizes the full-resolution capture), 12 the stored pixels (full
// resolution pixels the op keeps when owns-pixels is set).
//
// Ownership:
//  1. A live op borrows its picture's graphic list while it performs and
//     lets go of it at the end of the render (it never deletes it). A new
//     op owns its (empty) transform history.
//  2. A recorded copy owns its history, its area shape, its stored pixels
//     (owns-pixels) and its graphic list. The graphics of the list are its
//     own (owns-graphics), or, for a copy made within the same file of an
//     offline picture, shared with the op it was copied from.
//  3. Shared graphics live while any op lists them: an owner that goes
//     while copies still list its graphics leaves them to the last of those
//     copies, which deletes them when it goes. A copy that goes while the
//     owner lives leaves them alone.
//  4. The picture an op works for is always the owning one: the picture
//     given to the call, else the picture whose file holds the op (or whose
//     file its raster manager serves), else the picture of its perform. The
//     session's current picture is never taken for it: a copy made while
//     another picture is current must not share graphics it does not own.
//
// Transforms. moveBy, scale, shear, rotate and flip each record the change
// as a transform op (the anchor kept as the op's centre, a move truncated
// toward zero: (2.9, -1.2) is recorded as (2, -1) while the op itself moves
// by the float amounts), transform the op as RASTER_OP does and append the
// record to the history; a record that cannot be made or appended is
// deleted, the failure stays, and (when it could not be made) the op is not
// transformed. bilinear is refused (-3) and records nothing.
//
// Failures: 1 "The process has run out of virtual memory" at the locations
// below; -3 "Invalid invocation of the method" from bilinear and the two
// base _remap forms.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/ops/raster_op.h"

class BRED_OP_LIST;
class GRAPHIC;
class GRAPHIC_LIST;
class TRANSFORM_OP;

inline constexpr const char* LOC_LOW_RES_CONSTRUCT = "LOW_RES_RASTER_OP::LOW_RES_RASTER_OP( )";
inline constexpr const char* LOC_LOW_RES_COPY_TO = "LOW_RES_RASTER_OP::_copyTo( LOW_RES_RASTER_OP * )";
inline constexpr const char* LOC_LOW_RES_SCALE =
    "LOW_RES_RASTER_OP::scale( float x_factor, float y_factor, \t\t\t\t   \t   const LONG_POINT& anchor_point )";
inline constexpr const char* LOC_LOW_RES_SHEAR =
    "LOW_RES_RASTER_OP::shear( float x_factor, float y_factor, \t\t\t\t    \t   const LONG_POINT& anchor_point )";
inline constexpr const char* LOC_LOW_RES_ROTATE =
    "LOW_RES_RASTER_OP::rotate( float rotate_angle, \t\t\t\t    \t    const LONG_POINT& anchor_point )";
inline constexpr const char* LOC_LOW_RES_FLIP =
    "LOW_RES_RASTER_OP::flip( float flip_angle, \t\t\t\t  \t  const LONG_POINT& anchor_point )";
inline constexpr const char* LOC_LOW_RES_MOVE = "LOW_RES_RASTER_OP::moveBy( float dx, float dy )";
inline constexpr const char* LOC_LOW_RES_BILINEAR =
    "LOW_RES_RASTER_OP::bilinear( const LONG_POINT& ul_pt, const LONG_POINT& ur_pt, const LONG_POINT& ll_pt, "
    "const LONG_POINT& lr_pt )";
inline constexpr const char* LOC_LOW_RES_REMAP_OWN = "LOW_RES_RASTER_OP::_remap( PICTURE *, \t\t\t\t\t   RASTER_OP ** )";
inline constexpr const char* LOC_LOW_RES_REMAP_RENDERED =
    "LOW_RES_RASTER_OP::_remap( PICTURE *, PIX_STORE *, \t\t\t\t\t   RASTER_OP ** )";

class LOW_RES_RASTER_OP : public RASTER_OP {
public:
    static constexpr Otype CLASS_ID = 298;
    static constexpr std::uint32_t BODY_SIZE = 276;
    static constexpr std::uint32_t LINK_SIZE = 52;
    static constexpr std::size_t OFFSET_FLAG_OFFSET = 260;
    static constexpr std::size_t OFFSET_X_OFFSET = 264;
    static constexpr std::size_t OFFSET_Y_OFFSET = 268;
    static constexpr std::size_t OWNS_GRAPHICS_OFFSET = 272;
    static constexpr std::size_t OWNS_PIXELS_OFFSET = 273;
    static constexpr int GRAPHIC_LIST_LINK = 9;
    static constexpr int HISTORY_LINK = 10;
    static constexpr int AREA_SHAPE_LINK = 11;
    static constexpr int STORED_PIXELS_LINK = 12;

    // A new op (no file) gets an empty history; out of memory: 1 at
    // LOC_LOW_RES_CONSTRUCT, the history and graphic-list links cleared.
    explicit LOW_RES_RASTER_OP(const ImplConstr& ic);
    ~LOW_RES_RASTER_OP() override;

    // ----- Links and fields
    GRAPHIC_LIST* viewGraphicList() const noexcept;
    BRED_OP_LIST* viewHistory() const noexcept;
    GEOM_COMP* viewAreaShape() const noexcept;
    PIX_STORE* viewStoredPixels() const noexcept;
    LONG_POINT viewOffset() const noexcept;
    void setOffset(const LONG_POINT& offset) noexcept;
    Boolean ownsGraphics() const noexcept { return viewBody()[OWNS_GRAPHICS_OFFSET] ? TRUE : FALSE; }
    void setOwnsGraphics(Boolean on) noexcept { viewBody()[OWNS_GRAPHICS_OFFSET] = on ? 1 : 0; }
    Boolean ownsPixels() const noexcept { return viewBody()[OWNS_PIXELS_OFFSET] ? TRUE : FALSE; }
    void setOwnsPixels(Boolean on) noexcept { viewBody()[OWNS_PIXELS_OFFSET] = on ? 1 : 0; }
    // The area shape := shape, the op's own from then on (the previous one
    // deleted).
    void setAreaShape(GEOM_COMP* shape) noexcept;
    // The stored pixels := store, the op's own (owns-pixels set; the
    // previous store freed).
    void setStoredPixels(PIX_STORE* store) noexcept;
    // The picture whose graphic list the op borrows during a render.
    PICTURE* viewRememberedPicture() const noexcept { return remembered_picture_; }
    // The picture the op works for (see rule 4 above; null for none).
    PICTURE* owningPicture() const;
    // How many ops list a shared graphic now (0: none shares it).
    static std::int32_t viewSharedListers(GRAPHIC* graphic) noexcept;

    // ----- Overridden slots
    Boolean isLowResOp() const noexcept { return TRUE; }
    void scaleBy(PICTURE* picture, OP_RASTER_MGR* mgr, const BBOX& area, float x_factor, float y_factor,
                 const LONG_POINT& anchor, BRED_OP** replacement) override;
    using RASTER_OP::flip;
    using RASTER_OP::rotate;
    using RASTER_OP::scale;
    using RASTER_OP::shear;
    void moveBy(float dx, float dy) override;
    void scale(float x_factor, float y_factor, const LONG_POINT& anchor_point) override;
    void scale(float x_factor, float y_factor, const FLOAT_POINT& anchor) override;
    void shear(float x_factor, float y_factor, const LONG_POINT& anchor_point) override;
    void shear(float x_factor, float y_factor, const FLOAT_POINT& anchor) override;
    void rotate(float rotate_angle, const LONG_POINT& anchor_point) override;
    void rotate(float rotate_angle, const FLOAT_POINT& anchor) override;
    void flip(float flip_angle, const LONG_POINT& anchor_point) override;
    void flip(float flip_angle, const FLOAT_POINT& anchor) override;
    void bilinear(const LONG_POINT& ul, const LONG_POINT& ur, const LONG_POINT& ll, const LONG_POINT& lr) override;
    // With a picture: its graphic list borrowed and the picture remembered;
    // then RASTER_OP's.
    void _acqData() override;
    // The borrowed graphic list and the remembered picture let go; then
    // RASTER_OP's.
    void _releaseData() override;
    // A live op not yet bound to a picture binds itself to its own, then
    // RASTER_OP's perform.
    void _perform() override;

    // ----- The remap
    // The conversion to full resolution (the operation the graphic's
    // rescaling walk calls): the op's managers become mgr, the history,
    // the owned graphics meeting the area, the area shape (unless the op
    // keeps pixels), the offset (truncated toward zero) and the brush are
    // scaled, and *replacement receives the full-resolution op. The caller
    // puts it in this op's place and deletes this op. A failure leaves
    // *replacement untouched.
    void remapToFullRes(PICTURE* picture, const BBOX& area, OP_RASTER_MGR* mgr, BRED_OP** out);
    // The new op from the op's own stored pixels / from the full-resolution
    // rendering of the graphics under the op: -3 here. The new op is a
    // raster op, or for the pattern op the pattern fill.
    virtual void _remap(PICTURE* picture, BRED_OP** out);
    virtual void _remap(PICTURE* picture, PIX_STORE* rendered, BRED_OP** out);

    // The copy step of every concrete class's duplicate; other_file says
    // whether the copy goes to another file than the one holding this op.
    void _copyTo(LOW_RES_RASTER_OP* target, Boolean other_file);

protected:
    // The duplicate shared by the concrete classes: the copy a duplication
    // pass holds, or a new one made by make() (recorded, with mgr as its
    // raster manager), filled by _copyTo and then by fill(copy) for a new
    // copy. Out of memory: 1 at location; a new copy that fails goes.
    template <class OP, class MAKE, class FILL>
    void duplicateLowRes(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new, const char* location, MAKE make,
                         FILL fill);
    // Borrows the picture's graphic list and remembers the picture.
    void borrowGraphicsOf(PICTURE* picture) noexcept;
    // Lets go of a borrowed graphic list and of the remembered picture.
    void letGoOfGraphics() noexcept;
    // The new full-resolution op's class made through the class factory
    // (the clone op lives in a higher layer) and initialised from this op's
    // opacity, colour, area shape and brush with the pixels given, recorded
    // and on mgr; null with the failure reported at location.
    RASTER_OP* newRemappedOp(Otype class_id, OP_RASTER_MGR* mgr, PIX_STORE* pixels, const char* location);
    // A new scratch store, blank, of the box's size and the type given (the
    // caller frees it with SESSION::deleteScratchStore); null with the
    // failure reported (-3 at location without a session).
    static PIX_STORE* newBlankScratch(const BBOX& box, Otype type, const char* location);
    PICTURE* remembered_picture_ = nullptr;  // not owned

private:
    // The graphics of the list, in order.
    std::vector<GRAPHIC*> graphicsOf(GRAPHIC_LIST* list) const;
    // The history's records, in order.
    std::vector<TRANSFORM_OP*> historyRecords() const;
    // A record applied to the new op: a raster op replays it itself, any
    // other op takes the record's transform through its own slots.
    static void applyRecord(TRANSFORM_OP* record, BRED_OP* op);
    static std::vector<TRANSFORM_OP*> recordsOf(BRED_OP_LIST* history);
    // Appends a record to the history; a record that cannot be appended is
    // deleted (the failure stays).
    void appendRecord(TRANSFORM_OP* record);
    // The graphic-list entries let go: shared ones as rule 3 says, owned
    // ones deleted; then the list itself.
    void dropGraphicList() noexcept;
    void dropHistory() noexcept;
    // Remaps the low-resolution ops of the graphics meeting the area.
    void remapNestedOps(PICTURE* picture, const BBOX& area, OP_RASTER_MGR* mgr);
    // Depth of the transforms under way: nested calls record nothing.
    std::int32_t transform_depth_ = 0;
    // TRUE when the graphic-list link holds the picture's borrowed list.
    Boolean list_borrowed_ = FALSE;

    template <class RECORD, class SETUP, class APPLY>
    void recordAndApply(const char* location, SETUP setup, APPLY apply);
};

// The initialisation a remap gives a new full-resolution raster op: the
// manager, opacity, pixels (copied through mgr), colour, shape and brush
// (RASTER_OP::setPixelStore), the op's accumulated transform none, then the
// recorded flag.
void initRemappedRasterOp(RASTER_OP* op, OP_RASTER_MGR* mgr, float opacity, PIX_STORE* pixels, COLOR* colour,
                          GEOM_COMP* shape, GEOM_INTERP* brush);

template <class OP, class MAKE, class FILL>
void LOW_RES_RASTER_OP::duplicateLowRes(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new, const char* location,
                                        MAKE make, FILL fill) {
    // Whether the copy goes to another file: read before the op takes mgr.
    OP_RASTER_MGR* own = nullptr;
    PERS_OBJECT::viewOpRasterMgr(&own);
    const Boolean other_file = own != mgr ? TRUE : FALSE;
    duplicateOp<OP>(mgr, out, is_new, location, make, [&](OP* copy, Boolean made) {
        if (!made) return;
        copy->setOwnRasterMgr(mgr);
        copy->setOpRasterMgr(mgr);
        _copyTo(copy, other_file);
        if (!statusFailed()) fill(copy);
    });
}
