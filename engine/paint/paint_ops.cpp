// The fill operations: the paint op and the pattern fill
// (the protocol is in the header).
#include "engine/paint/paint_ops.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/model/effects/effect.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/rend_params.h"
#include "engine/model/session/session.h"
#include "engine/paint/pick_color_op.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/source_raster.h"
#include "engine/formats/compressed_raster.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/foundation/objects/pers_object_file.h"

namespace {

constexpr const char* LOC_PAINT_DUPLICATE = "PAINT_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_PATTERN_DUPLICATE = "PATTERN_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_PAINT = "PAINT_OP::_perform( )";
constexpr const char* LOC_ACQUIRE = "PAINT_OP::_acqData( )";

// The kind tag of an interpreter (0 for none).
std::int32_t interpKindOf(GEOM_INTERP* interp) { return interp ? interp->interpKind : 0; }

// A brush tip's scatter percentage (other interpreters take none).
void scatterTip(GEOM_INTERP* interp, std::int32_t percent) {
    // A null interpreter has kind 0 and leaves here, so callers can pass viewBrush() without
    // testing it first.
    if (interpKindOf(interp) != GEOM_INTERP_KIND_BRUSH) return;
    if (auto* tip = dynamic_cast<BRUSH*>(interp)) tip->setScatter(percent);
}

// The factory entry builds an op from a stored description. The allocation is nothrow, so a lack
// of memory gives the caller a null object and no exception. The two integer arguments of the
// constructor signature are not used.
template <class OP>
void registerFillOp() {
    PERS_CLASS_FACTORY::registerClass(OP::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
        return new (std::nothrow) OP(ic);
    });
}

}  // namespace

// ---------------------------------------------------------------------------
// PAINT_OP

PAINT_OP::PAINT_OP(const ImplConstr& ic) : GRAPHIST_GI_OP(TRUE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    // An op with a file behind it keeps the links and opacity it was loaded with. The defaults go
    // to a new op alone, and they are in place before PATTERN_OP's constructor body adds its own
    // fields.
    if (!viewFile()) initNew();
}

void PAINT_OP::initNew() {
    setLinkAt(SOURCE_LINK, nullptr);
    setLinkAt(EFFECT_LINK, nullptr);
    setOpacity(1.0f);
}

PAINT_OP::~PAINT_OP() {
    delete record_;
    record_ = nullptr;
    // An op that is unloaded or has no body leaves before its link slots are read. The record
    // above is a plain member, not part of the body, so it is deleted before this test.
    if (isUnloaded() || !viewBody()) return;
    // The flag decides between owned and borrowed links. A live op may be linked to the session's
    // shared foreground colour or build-up effect, and deleting those would leave the session with
    // dangling pointers.
    if (viewLinksOwned()) {
        delete viewSource();
        delete viewPaintEffect();
    }
    // Cleared in both cases, so the base destructor meets no pointer to a deleted or borrowed
    // object.
    setLinkAt(SOURCE_LINK, nullptr);
    setLinkAt(EFFECT_LINK, nullptr);
}

BRED_OP* PAINT_OP::viewAlternateOp() {
    auto* pick = static_cast<BRED_OP*>(viewCachedObjectAs<PICK_COLOR_OP>("ColorPickOp"));
    return pick ? pick : this;
}

COLOR* PAINT_OP::viewSource() const noexcept { return dynamic_cast<COLOR*>(viewLinkSlot(SOURCE_LINK).object); }
EFFECT* PAINT_OP::viewPaintEffect() const noexcept {
    return dynamic_cast<EFFECT*>(viewLinkSlot(EFFECT_LINK).object);
}

// Each out pointer may be null when the caller does not want that value. The interpreter and
// colour handed out still belong to whoever held them before, so the caller must not delete them.
void PAINT_OP::viewParams(GEOM_INTERP** interp, float* opacity, COLOR** source) const {
    if (interp) *interp = viewBrush();
    if (opacity) viewOpacity(opacity);
    if (source) *source = viewSource();
}

COLOR* PAINT_OP::hostBackground() const {
    if (!(viewFlagsWord() & FLAG_HOST_BACKGROUND) || !theSession) return nullptr;
    COLOR* host = nullptr;
    theSession->viewHostBgColor(&host);
    return host;
}

void PAINT_OP::setSource(COLOR* source) {
    ENGINE_ROUTINE;
    // The host's colour wins over whatever was passed, even over null, so with the flag set and a
    // host colour present setSource(nullptr) does not clear the source.
    if (COLOR* host = hostBackground()) source = host;
    COLOR* linked = viewSource();
    if (linked == source) return;
    // The linked colour can stay only when it is ours and of the same model, because then its
    // value can be overwritten in place. A borrowed colour must be unlinked and not written to,
    // since writing would change it for its real owner.
    if (linked && (!source || linked->viewModel() != source->viewModel() || !viewLinksOwned())) {
        if (viewLinksOwned()) delete linked;
        setLinkAt(SOURCE_LINK, nullptr);
        linked = nullptr;
    }
    if (!source) return;
    // A link that survived the test above is owned and of the source's model. For example, an
    // owned RGB colour given another RGB colour keeps its object and takes the new value.
    if (linked) {
        source->copyTo(linked);
        return;
    }
    // A live op borrows the caller's object, which must therefore outlive the link or be replaced
    // before it goes.
    if (!viewLinksOwned()) {
        setLinkAt(SOURCE_LINK, source);
        return;
    }
    COLOR* copy = nullptr;
    source->duplicate(&copy);
    if (statusFailed()) return;
    setLinkAt(SOURCE_LINK, copy);
}

// Copies source, effect and then the base part into other, leaving at the first failure, so after
// an error other may hold some of the new settings and some of its old ones. A null target or the
// op itself is ignored.
void PAINT_OP::_copyTo(PAINT_OP* other) {
    ENGINE_ROUTINE;
    if (!other || other == this) return;
    if (COLOR* source = viewSource()) {
        COLOR* made = nullptr;
        if (COLOR* theirs = other->viewSource(); theirs && theirs->viewModel() == source->viewModel()) {
            source->copyTo(theirs);
        } else {
            // The duplicate is made before the old colour is deleted, so a failure here leaves
            // other with the colour it had. The old one is deleted only if other owns its links.
            source->duplicate(&made);
            if (statusFailed()) return;
            if (other->viewLinksOwned()) delete theirs;
            other->setLinkAt(SOURCE_LINK, made);
        }
        if (statusFailed()) return;
        // The host's colour is written over the value just copied, into other's colour object.
        // This op's own source is left as it was.
        if (COLOR* host = hostBackground(); host && other->viewSource()) {
            host->copyTo(other->viewSource());
            if (statusFailed()) return;
        }
    }
    if (EFFECT* effect = viewPaintEffect()) {
        if (EFFECT* theirs = other->viewPaintEffect()) {
            effect->copyParametersTo(theirs);
        } else {
            EFFECT* made = nullptr;
            effect->duplicate(&made);
            if (statusFailed()) return;
            other->setLinkAt(EFFECT_LINK, made);
        }
        if (statusFailed()) return;
    }
    GRAPHIST_GI_OP::_copyTo(other);
}

void PAINT_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<PAINT_OP>(mgr, out, is_new, LOC_PAINT_DUPLICATE, [] { return new (std::nothrow) PAINT_OP; },
                       [this](PAINT_OP* copy, Boolean) { copyTo(copy); });
}

// A target that is not a paint op is ignored without an error. A PATTERN_OP passes the cast and
// receives the paint part of the settings.
void PAINT_OP::copyTo(BRED_OP* other) {
    if (auto* paint = dynamic_cast<PAINT_OP*>(other)) _copyTo(paint);
}

BBOX PAINT_OP::paintBox(PICTURE* picture) {
    ENGINE_ROUTINE;
    BBOX box;
    GEOM_INTERP* interp = viewBrush();
    GEOM_COMP* shape = viewStrokeShape();
    if (!picture || !interp || !shape || !picture->viewDisplayStore()) return box;
    // The box is worked out from the shape the interpreter holds, so the shape must be set first.
    // The interpreter keeps that shape afterwards.
    interp->setShape(shape);
    interp->viewOpBBox(box);
    if (statusFailed()) return BBOX();
    box.intersect(picture->viewDisplayStore()->viewProcessedBBox(), box);
    return box;
}

void PAINT_OP::paintPixels(PICTURE* picture, const BBOX& box, std::uint8_t* pixels) {
    ENGINE_ROUTINE;
    PIX_STORE* store = theSession ? theSession->makeScratchStore(LOC_PAINT) : nullptr;
    if (!store) return;
    const auto release = [](PIX_STORE* made) { theSession->deleteScratchStore(made); };
    // The guard hands the scratch store back to the session on every way out, including the early
    // returns after a failure below.
    std::unique_ptr<PIX_STORE, decltype(release)> owner(store, release);
    store->createBlank(static_cast<std::uint32_t>(box.viewWidth()), static_cast<std::uint32_t>(box.viewHeight()),
                       RGBA8, 0, 0, 0);
    if (statusFailed()) return;
    // Box corners are inclusive, hence the minus one: a box 10 wide and 4 high fills columns 0 to
    // 9 and rows 0 to 3 of the scratch store.
    store->putPixelBuffer(RGBA8, BBOX(0, 0, box.viewWidth() - 1, box.viewHeight() - 1),
                          reinterpret_cast<char*>(pixels), FALSE);
    if (statusFailed()) return;
    SOURCE_RASTER source;
    source.tileKind = 2;  // the scratch store's pixels as written
    source.setPixStore(store);
    // Shifts the raster so that pixel (0, 0) of the buffer lands on the box's left top corner.
    // With a box starting at (120, 40), buffer pixel (5, 2) is read for picture point (125, 42).
    source.positionX = box.left;
    source.positionY = box.top;
    float opacity = 0.0f;
    viewOpacity(&opacity);
    // The mode bytes go out in the order +2, +1, +3. The other render calls and value1 to value3
    // of the tool-paint record use the same order, so a change here has to be made in all of them.
    const std::uint8_t* body = viewBody();
    picture->render(1, viewBrush(), viewStrokeShape(), viewInvertedFlag(), viewBodyInt32(PIXEL_TYPE_OFFSET), &source,
                    opacity, body[MODE_OFFSET + 2], body[MODE_OFFSET + 1], body[MODE_OFFSET + 3],
                    viewBodyInt32(COLOR_OFFSET), viewSource(), viewAttenuator(), nullptr, 1, 0, 0);
    // The raster lets go of the store before the guard returns it to the session.
    source.setPixStore(nullptr);
}

Boolean PAINT_OP::isEquivalent(const BRED_OP* other) {
    const auto* paint = dynamic_cast<const PAINT_OP*>(other);
    if (!paint) return FALSE;
    COLOR* mine = viewSource();
    COLOR* theirs = paint->viewSource();
    // One source present and the other missing is a difference. Past this line both are null or
    // both are set, so testing mine alone is enough to use theirs.
    if ((mine == nullptr) != (theirs == nullptr)) return FALSE;
    if (mine) {
        float a[3] = {}, b[3] = {};
        mine->getRGB(&a[0], &a[1], &a[2]);
        theirs->getRGB(&b[0], &b[1], &b[2]);
        // Components are compared exactly, without tolerance, and the models must agree too: two
        // colours with the same RGB values in different models are not equivalent.
        if (mine->viewModel() != theirs->viewModel() || a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) return FALSE;
    }
    float opacity = 0.0f, other_opacity = 0.0f;
    viewOpacity(&opacity);
    paint->viewOpacity(&other_opacity);
    if (opacity != other_opacity) return FALSE;
    return GRAPHIST_GI_OP::isEquivalent(other);
}

Boolean PAINT_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    if (COLOR* source = viewSource()) {
        changed = source->interpolateObjects(from, to, t);
        if (statusFailed()) return FALSE;
    }
    const Boolean base = GRAPHIST_GI_OP::interpolateObjects(from, to, t);
    if (statusFailed()) return FALSE;
    // The base step has already run by now, whatever the colour step returned, so a changed colour
    // does not cut the interpolation of the rest short.
    return changed || base ? TRUE : FALSE;
}

void PAINT_OP::setScatter(long percent) {
    setBodyInt32(SCATTER_OFFSET, static_cast<std::int32_t>(percent));
    // A borrowed tip is left alone here. It gets the percentage from the body when _perform runs
    // and is set back to 0 by _releaseData.
    if (viewLinksOwned()) scatterTip(viewBrush(), static_cast<std::int32_t>(percent));
}

void PAINT_OP::_acqData() {
    ENGINE_ROUTINE;

    // Starting a second time without a release would lose the first record, and the picture would
    // not be told that its tool paint had ended.
    if (record_) _releaseData();
    GEOM_INTERP* interp = viewBrush();
    const std::int32_t kind = interpKindOf(interp);
    if (kind == GEOM_INTERP_KIND_BRUSH || kind == GEOM_INTERP_KIND_LINE_BRUSH) {
        // The stroke paints the foreground colour and opacity of its moment.
        setLinkAt(SOURCE_LINK, nullptr);
        if (theSession) {
            setOpacity(theSession->viewPaletteOpacity());
            COLOR* foreground = nullptr;
            theSession->viewForegroundColor(&foreground);
            if (statusFailed()) return;
            setLinkAt(SOURCE_LINK, foreground);
        }
    }
    if (!viewLinksOwned()) {
        // A live op's link is set afresh at each start, so an effect linked for an earlier stroke
        // goes away once the build-up flag is off.
        setLinkAt(EFFECT_LINK, viewBuildUp() && theSession ? theSession->viewBuildUpEffect() : nullptr);
    }
    auto* record = new (std::nothrow) Rend_Params;
    if (!record) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ACQUIRE);
        return;
    }
    const std::uint8_t* body = viewBody();
    const std::int32_t flags = viewFlagsWord();
    // The record takes plain pointers to the op's interpreter, shape, source, attenuator and
    // effect. These must stay alive and linked until endPaintRecord has run.
    record->interp = interp;
    record->shape = viewStrokeShape();
    record->whole = body[INVERTED_OFFSET];
    record->source = viewSource();
    viewOpacity(&record->opacity);
    record->type = 1;
    record->value1 = body[MODE_OFFSET + 2];
    record->value2 = body[MODE_OFFSET + 1];
    record->value3 = body[MODE_OFFSET + 3];
    record->attenuator = viewAttenuator();
    record->effect = viewPaintEffect();
    record->pix_type = viewBodyInt32(PIXEL_TYPE_OFFSET);
    record->const_opacity = flags & FLAG_CONSISTENT_OPACITY ? 1 : 0;
    record->preserve_alpha = flags & FLAG_PRESERVE_TRANSPARENCY ? 1 : 0;
    // Stored before the picture is called, so that _releaseData finds and deletes the record even
    // if beginToolPaint fails.
    record_ = record;
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    // Without a current picture or an interpreter the record is kept but not handed over. _perform
    // paints a record only when its begun mark is set.
    if (picture && interp) {
        record_picture_ = picture;
        picture->beginToolPaint(*record_);
    }
}

void PAINT_OP::_perform() {
    ENGINE_ROUTINE;

    if (theSession) theSession->updateBeachBall();
    float opacity = 0.0f;
    viewOpacity(&opacity);
    GEOM_INTERP* interp = viewBrush();
    // Tested before the picture is looked up, so an op with nothing to paint ends quietly and
    // raises no error.
    if (opacity == 0.0f || !interp) return;
    if (interpKindOf(interp) == GEOM_INTERP_KIND_BRUSH) scatterTip(interp, viewScatter());
    if (statusFailed()) return;
    PICTURE* picture = viewPicture();
    if (!picture) return;
    // Holding a record settles the road: one that was not begun paints nothing and does not fall
    // through to the replay rendering below, which would apply the op by a second route.
    if (record_) {
        if (record_->begun) picture->paintPrepared(*record_);
        return;
    }
    const std::uint8_t* body = viewBody();
    const std::int32_t flags = viewFlagsWord();
    EFFECT* effect = nullptr;
    // The op's own effect comes first, so a recorded copy replays with the one it was stored with.
    // The session's is the fallback. With the flag off, a linked effect is not used.
    if (viewBuildUp()) {
        effect = viewPaintEffect();
        if (!effect && theSession) effect = theSession->viewBuildUpEffect();
    }
    picture->render(1, interp, viewStrokeShape(), viewInvertedFlag(), viewBodyInt32(PIXEL_TYPE_OFFSET), viewSource(),
                    opacity, body[MODE_OFFSET + 2], body[MODE_OFFSET + 1], body[MODE_OFFSET + 3], 0, nullptr,
                    viewAttenuator(), effect, flags & FLAG_CONSISTENT_OPACITY ? TRUE : FALSE, FALSE,
                    flags & FLAG_PRESERVE_TRANSPARENCY ? 1 : 0);
}

// The record is the mark of an interactive stroke. PATTERN_OP overrides _acqData and makes none,
// so the answer for it is FALSE.
Boolean PAINT_OP::paintsFreehandStroke() const { return record_ ? TRUE : FALSE; }

GEOM_INTERP* PAINT_OP::viewLiveTip() const {
    // A brush tip, without an effect (which reads the tiles as they were
    // before the stroke).
    GEOM_INTERP* tip = viewBrush();
    if (interpKindOf(tip) != GEOM_INTERP_KIND_BRUSH || !record_ || record_->effect) return nullptr;
    return liveTipOf(record_, tip);
}

void PAINT_OP::endPaintRecord() {
    // The record is ended on the picture it was begun on, which need not be the session's current
    // one any more. Calling this with no record does nothing.
    if (record_ && record_picture_ && record_->begun) {
        record_picture_->endToolPaint(*record_);
        if (statusFailed()) openLevel();
    }
    delete record_;
    record_ = nullptr;
    record_picture_ = nullptr;
}

void PAINT_OP::_releaseData() {
    ENGINE_ROUTINE;
    endPaintRecord();
    // The tip may be shared with other users, so the percentage must not stay on it. This comes
    // after the record is ended, while the picture may still be using the tip.
    if (interpKindOf(viewBrush()) == GEOM_INTERP_KIND_BRUSH) scatterTip(viewBrush(), 0);
}

void PAINT_OP::paintColourThroughShape() {
    ENGINE_ROUTINE;
    float opacity = 0.0f;
    viewOpacity(&opacity);
    COLOR* colour = viewSource();
    PICTURE* picture = viewPicture();
    if (opacity == 0.0f || !colour) return;
    // A null picture needs no test of its own: paintBox answers it with an empty box.
    const BBOX box = paintBox(picture);
    if (statusFailed() || box.isEmpty()) return;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    colour->getRGB(&r, &g, &b);
    if (statusFailed()) return;
    // Clamps, then rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to
    // 255. Without the clamp a component above 1 would not fit the byte.
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const std::uint8_t pixel[4] = {255, byte(r), byte(g), byte(b)};
    // Four bytes per pixel, so a box of 100 by 50 takes 20000 bytes. The size is widened before
    // multiplying to keep large boxes from overflowing 32 bits. Opacity is not worked into the
    // pixels; paintPixels applies it when rendering.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) std::copy(pixel, pixel + 4, &pixels[i]);
    paintPixels(picture, box, pixels.data());
}

// ---------------------------------------------------------------------------
// PATTERN_OP

PATTERN_OP::PATTERN_OP(const ImplConstr& ic) : PAINT_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    if (!viewFile()) {
        setBodyInt32(TILE_METHOD_OFFSET, 0);
        setBodyInt32(COMPRESSION_OFFSET, 0);
        setLinkAt(PATTERN_LINK, nullptr);
        return;
    }
    // Files before schema 2.4 kept their patterns raw.
    std::int16_t major = 3, minor = 0;
    // The starting values 3.0 stand for a current file, so the field is left as read unless the
    // file reports an older version. Version 2.3 or 1.9 gives -1; 2.4 and 3.0 keep the stored
    // level.
    viewFile()->viewVersion(&major, &minor);
    if (statusFailed()) return;
    if (major < 2 || (major == 2 && minor < 4)) setBodyInt32(COMPRESSION_OFFSET, -1);
}

PATTERN_OP::~PATTERN_OP() {
    lent_ = nullptr;
    // The tiled pattern goes first because it may be the copy itself. This destructor runs before
    // PAINT_OP's, while the body and link 7 are still there.
    dropTiled();
    if (isUnloaded() || !viewBody()) return;
    dropCopy();
}

void PATTERN_OP::dropTiled() noexcept {
    // Only a repeat made by viewTiledPattern goes back to the session. When tiled_ is merely the
    // lent pattern or the copy, the pointer is forgotten and its owner still has the store.
    if (tiled_owned_ && tiled_ && theSession) theSession->deleteScratchStore(tiled_);
    tiled_ = nullptr;
    tiled_owned_ = FALSE;
}

void PATTERN_OP::dropCopy() noexcept {
    PERS_OBJECT* own = viewLinkSlot(PATTERN_LINK).object;
    if (!own) return;
    setLinkAt(PATTERN_LINK, nullptr);
    // With tile method 0 the tiled pattern is the copy itself, and keeping the pointer would leave
    // it dangling after the delete below.
    if (tiled_ == own) dropTiled();
    if (auto* store = dynamic_cast<PIX_STORE*>(own)) {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        store->removeData();
        // A failure while removing the data is cleared here, so dropping a copy reports no error
        // of its own and the object is deleted either way.
        if (statusFailed()) clearError();
    }
    delete own;
}

void PATTERN_OP::setTileMethod(std::int32_t method) {
    if (method != viewTileMethod()) dropTiled();
    setBodyInt32(TILE_METHOD_OFFSET, method);
}

void PATTERN_OP::setPatternStore(PIX_STORE* store) {
    // Compared by pointer: lending the same store again keeps the repeat already made from it.
    // Null ends the loan and brings the op's own copy back into use. The lender keeps ownership.
    if (store != lent_) dropTiled();
    lent_ = store;
}

PIX_STORE* PATTERN_OP::viewPatternCopy() const noexcept {
    return dynamic_cast<PIX_STORE*>(viewLinkSlot(PATTERN_LINK).object);
}

PIX_STORE* PATTERN_OP::viewPattern() const noexcept { return lent_ ? lent_ : viewPatternCopy(); }

void PATTERN_OP::copyPattern(PIX_STORE* source, const char* location) {
    ENGINE_ROUTINE;
    dropTiled();
    // The old copy is gone before source is read, so source must not be this op's own copy. It
    // also means that a failure further down leaves the op with no copy at all.
    dropCopy();
    if (!source) return;
    auto* copy = new (std::nothrow) COMPRESSED_RASTER(
        ImplConstr::detached(COMPRESSED_RASTER::CLASS_ID, COMPRESSED_RASTER::BODY_SIZE, COMPRESSED_RASTER::LINK_SIZE));
    if (!copy || statusFailed()) {
        delete copy;
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    BBOX box;
    source->viewBBox(&box);
    // The target size is the box's own, so the copy is made at full scale: a 64 by 32 pattern
    // stays 64 by 32. An empty box is passed on as 0 by 0.
    const std::int32_t w = box.isEmpty() ? 0 : box.viewWidth(), h = box.isEmpty() ? 0 : box.viewHeight();
    copy->createThumbnailFrom(source, box, w, h, FALSE);
    // Set once the store is made (its making sets the method afresh).
    if (!statusFailed()) copy->setCompressLevel(viewCompressionLevel());
    if (statusFailed()) {
        ENGINE_ROUTINE;
        openLevel();
        copy->removeData();
        delete copy;
        return;
    }
    setLinkAt(PATTERN_LINK, copy);
}

void PATTERN_OP::ChangePattern(PIX_STORE* pattern) {
    ENGINE_ROUTINE;
    if (!pattern && theSession) theSession->viewSrcPixStore(&pattern);
    if (!pattern) return;  // nothing to copy: the op keeps its own
    copyPattern(pattern, "PATTERN_OP::ChangePattern( )");
}

void PATTERN_OP::_acqData() {
    ENGINE_ROUTINE;
    // A replay copy made by remap has the flag off and so keeps the pattern it was given, whatever
    // the session's source store holds.
    if (!acquire_ || !theSession) return;
    PIX_STORE* source = nullptr;
    theSession->viewSrcPixStore(&source);
    if (source) copyPattern(source, "PATTERN_OP::_acqData( )");
}

PIX_STORE* PATTERN_OP::viewTiledPattern() {
    ENGINE_ROUTINE;
    if (tiled_) return tiled_;
    PIX_STORE* pattern = viewPattern();
    if (!pattern) return nullptr;
    PIX_STORE* made = nullptr;
    switch (viewTileMethod()) {
        case 1: made = VL_UTILITIES::repeatImageVertically(pattern); break;
        case 2: made = VL_UTILITIES::repeatImageHorizontally(pattern); break;
        case 3: made = VL_UTILITIES::repeatImage2x2(pattern); break;
        // The pattern is used directly and tiled_owned_ stays FALSE, so dropTiled will not hand a
        // borrowed store or the op's own copy to the session for deletion.
        default: tiled_ = pattern; return pattern;
    }
    // Nothing is remembered after a failure, so the next call tries again.
    if (statusFailed() || !made) return nullptr;
    tiled_ = made;
    tiled_owned_ = TRUE;
    return made;
}

void PATTERN_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<PATTERN_OP>(mgr, out, is_new, LOC_PATTERN_DUPLICATE, [] { return new (std::nothrow) PATTERN_OP; },
                            [this](PATTERN_OP* copy, Boolean) { copyTo(copy); });
}

void PATTERN_OP::copyTo(BRED_OP* other) {
    ENGINE_ROUTINE;
    auto* pattern = dynamic_cast<PATTERN_OP*>(other);
    // The class id must match exactly, so a class derived from PATTERN_OP with its own id is
    // refused even though the cast accepts it.
    if (!pattern || pattern == this || pattern->viewClassId() != CLASS_ID) return;
    _copyTo(pattern);
    if (statusFailed()) return;
    pattern->setTileMethod(viewTileMethod());
    PIX_STORE* own = viewPatternCopy();
    PIX_STORE* copy = nullptr;
    if (own) {
        // With a raster manager set for the copy, the new pattern is made on that manager.
        // Otherwise the plain duplicate is used.
        if (OP_RASTER_MGR* mgr = viewCopyRasterMgr()) own->duplicate(mgr, &copy);
        else own->duplicate(&copy);
        if (statusFailed()) {
            ENGINE_ROUTINE;
            openLevel();
            pattern->dropTiled();
            pattern->dropCopy();
            return;
        }
    }
    // Equal here means that both are null. In every other case the target's old copy is deleted,
    // also when this op has none, so the target does not keep a pattern that its source lacks.
    if (copy != pattern->viewPatternCopy()) {
        pattern->dropTiled();
        pattern->dropCopy();
        pattern->setLinkAt(PATTERN_LINK, copy);
    }
}

Boolean PATTERN_OP::isEquivalent(const BRED_OP* other) {
    if (!other) return FALSE;
    return PAINT_OP::isEquivalent(other);
}

void PATTERN_OP::_perform() {
    ENGINE_ROUTINE;
    float opacity = 0.0f;
    viewOpacity(&opacity);
    PICTURE* picture = viewPicture();
    GEOM_INTERP* interp = viewBrush();
    // These tests come before the pattern is looked for, so an op with opacity 0 and no pattern
    // returns quietly and does not report "No pattern".
    if (!picture || opacity == 0.0f || !interp) return;
    PIX_STORE* tiled = viewTiledPattern();
    if (statusFailed()) return;
    if (!tiled) {
        reportError(PATTERN_OP_NO_PATTERN, "No pattern", "PATTERN_OP::_perform( )");
        return;
    }
    TILED_SOURCE_RASTER source;
    source.setPixStore(tiled);
    const std::uint8_t* body = viewBody();
    const std::int32_t flags = viewFlagsWord();
    picture->render(1, interp, viewStrokeShape(), viewInvertedFlag(), viewBodyInt32(PIXEL_TYPE_OFFSET), &source,
                    opacity, body[MODE_OFFSET + 2], body[MODE_OFFSET + 1], body[MODE_OFFSET + 3],
                    static_cast<std::uint32_t>(viewBodyInt32(COLOR_OFFSET)), viewSource(), viewAttenuator(), nullptr,
                    flags & FLAG_CONSISTENT_OPACITY ? TRUE : FALSE, FALSE,
                    flags & FLAG_PRESERVE_TRANSPARENCY ? 1u : 0u);
}

void PATTERN_OP::remap(OP_RASTER_MGR* mgr, float opacity, PIX_STORE* filled, COLOR* colour, GEOM_COMP* shape,
                       GEOM_INTERP* brush) {
    ENGINE_ROUTINE;
    setOpRasterMgr(mgr);
    // Must come before setSource and setShapeAndBrush: with the flag on, setSource links a
    // duplicate of the colour, while without it the op would only borrow the caller's object.
    setLinksOwned(TRUE);
    acquire_ = FALSE;
    // A null filled keeps the present pattern copy, and a null colour below keeps the present
    // source. Each failure ends the remapping with the settings made so far.
    if (filled) {
        copyPattern(filled, "PATTERN_OP::ChangePattern( )");
        if (statusFailed()) return;
    }
    setOpacity(opacity);
    if (colour) setSource(colour);
    if (!statusFailed()) setShapeAndBrush(shape, brush);
}

void registerPaintOpClasses() {
    registerFillOp<PAINT_OP>();
    registerFillOp<PATTERN_OP>();
    // The session's cached fill objects: the Color Fill command's and the
    // painting tool's own and the Pattern Fill command's.
    registerCachedObject("PaintOp", makeCachedObject<PAINT_OP>);
    registerCachedObject("ToolPaintOp", makeCachedObject<PAINT_OP>);
    registerCachedObject("PatternOp", makeCachedObject<PATTERN_OP>);
}
