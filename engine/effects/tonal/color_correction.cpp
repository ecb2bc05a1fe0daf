// Color Correction: the effect and its operation (the rules are in the
// header).
#include "engine/effects/tonal/color_correction.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/curves/graph_line.h"
#include "engine/model/picture/root_lists.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"

namespace {

using u8 = std::uint8_t;

// These location strings are passed with each error report. LOC_DRAW_HISTOGRAM serves more than
// one routine: _setLineMode, __drawHistogram and _drawLines all report a bad mode under it.
constexpr const char* LOC_CONSTRUCT = "COLOR_CORR_EFFECT::COLOR_CORR_EFFECT( ImplConstr )";
constexpr const char* LOC_INIT = "COLOR_CORR_EFFECT::initEffect( PIX_STORE *, Otype )";
constexpr const char* LOC_SET_MODEL = "COLOR_CORR_EFFECT::setColorModel( short new_model )";
constexpr const char* LOC_SET_MODE = "COLOR_CORR_EFFECT::_setLineMode( short new_line_mode )";
constexpr const char* LOC_DRAW_HISTOGRAM = "COLOR_CORR_EFFECT::__drawHistogram( )";
constexpr const char* LOC_DUPLICATE = "COLOR_CORR_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

// The test is a closed range from MODE_ALL to MODE_MASTER, so every mode code has to lie between
// those two values to be accepted.
bool validMode(std::int16_t mode) noexcept {
    return mode >= COLOR_CORR_EFFECT::MODE_ALL && mode <= COLOR_CORR_EFFECT::MODE_MASTER;
}

// The lines of a mode, in the order blue, green, red.
const GRAPH_LINE_COLOR CHANNEL_COLOURS[3] = {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
const GRAPH_LINE_COLOR MASTER_COLOUR = {0.75f, 0.75f, 0.75f};

}  // namespace

// A detached object is a new one and gets a 128 by 128 box; its lists are made later, by
// _setLineMode. An attached object already has a body, so its stored line mode is checked instead,
// and a bad one is reported as an error.
COLOR_CORR_EFFECT::COLOR_CORR_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    if (!isAttached()) {
        setBox(BBOX(0, 0, 128, 128));
        return;
    }
    if (!validMode(viewLineMode())) reportError(COLOR_CORR_BAD_LINE_MODE, MSG_COLOR_CORR_BAD_LINE_MODE, LOC_CONSTRUCT);
}

// The effect owns both line lists. The pointers are taken first, because listAt reads them from
// the link slots, and both links are emptied before the lists are deleted so that no slot points
// at a freed list.
COLOR_CORR_EFFECT::~COLOR_CORR_EFFECT() {
    if (isUnloaded() || !viewBody()) return;
    GRAPH_LINE_LIST* channels = viewChannelList();
    GRAPH_LINE_LIST* master = viewMasterList();
    setLinkAt(CHANNEL_LIST_LINK, nullptr);
    setLinkAt(MASTER_LIST_LINK, nullptr);
    delete channels;
    delete master;
}

// The cast answers null for an empty slot and for an object of another class, so callers need only
// a null check.
GRAPH_LINE_LIST* COLOR_CORR_EFFECT::listAt(int link) const noexcept {
    return dynamic_cast<GRAPH_LINE_LIST*>(viewLinkSlot(link).object);
}

GRAPH_LINE_LIST* COLOR_CORR_EFFECT::viewChannelList() const noexcept { return listAt(CHANNEL_LIST_LINK); }

GRAPH_LINE_LIST* COLOR_CORR_EFFECT::viewMasterList() const noexcept { return listAt(MASTER_LIST_LINK); }

// MODE_MASTER selects the master list; every other valid mode selects the channel list, since the
// single-channel modes differ only in which of its lines are switched on. The answer is null for
// an invalid mode or a list not yet made.
GRAPH_LINE_LIST* COLOR_CORR_EFFECT::viewCurrentList() const noexcept {
    const std::int16_t mode = viewLineMode();
    if (!validMode(mode)) return nullptr;
    return mode == MODE_MASTER ? viewMasterList() : viewChannelList();
}

// Answers the last line of the current list: the red one for a channel list built by _setLineMode,
// the only one for a master list built there.
GRAPH_LINE* COLOR_CORR_EFFECT::viewCurrentLine() const {
    GRAPH_LINE_LIST* list = viewCurrentList();
    if (!list) return nullptr;
    const std::vector<GRAPH_LINE*> lines = list->viewLines();
    return lines.empty() ? nullptr : lines.back();
}

// Answers a copy of the counts in the body. Counts still waiting in pending_ and odd_counts_ are
// not in it until foldCounts has run.
HISTOGRAM_ARRAY COLOR_CORR_EFFECT::viewHistograms() const {
    HISTOGRAM_ARRAY counts;
    if (viewBody()) counts.readImage(viewBody() + HISTOGRAM_OFFSET);
    return counts;
}

void COLOR_CORR_EFFECT::setHistograms(const HISTOGRAM_ARRAY& counts) {
    if (viewBody()) counts.writeImage(viewBody() + HISTOGRAM_OFFSET);
}

// ----- Model and mode

void COLOR_CORR_EFFECT::setColorModel(std::int16_t model) {
    ENGINE_ROUTINE;
    if (model != RGB_MODEL) {
        reportError(COLOR_CORR_NO_MODEL, MSG_COLOR_CORR_NO_MODEL, LOC_SET_MODEL);
        return;
    }
    // The mode is set before the model is stored, so when the lists cannot be built the model word
    // keeps its old value. Setting the model also returns the effect to MODE_ALL.
    _setLineMode(MODE_ALL);
    if (statusFailed()) return;
    setBodyInt16(MODEL_OFFSET, model);
}

// Switches the mode, building the list it needs on first use. An existing list is kept with its
// lines, so going to master and back does not lose the channel curves.
void COLOR_CORR_EFFECT::_setLineMode(std::int16_t mode) {
    ENGINE_ROUTINE;
    if (!validMode(mode)) {
        reportError(COLOR_CORR_BAD_LINE_MODE, MSG_COLOR_CORR_BAD_LINE_MODE,
                    viewCurrentList() ? LOC_DRAW_HISTOGRAM : LOC_SET_MODE);
        return;
    }
    if (!viewBody()) return;
    const bool master = mode == MODE_MASTER;
    const int link = master ? MASTER_LIST_LINK : CHANNEL_LIST_LINK;
    GRAPH_LINE_LIST* list = listAt(link);
    if (!list) {
        list = GRAPH_LINE_LIST::create(LOC_SET_MODE);
        if (!list) return;
        const GRAPH_LINE_COLOR* colours = master ? &MASTER_COLOUR : CHANNEL_COLOURS;
        const int count = master ? 1 : 3;
        // The lines are added in the order blue, green, red. initEffect and the enabling loop
        // below find a channel by this position alone, so the order must not change.
        for (int k = 0; k < count && !statusFailed(); ++k) {
            auto* line = new (std::nothrow) GRAPH_LINE(viewBox(), colours[k], LINE_POINTS, 1);
            if (!line) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_MODE);
                break;
            }
            if (!statusFailed()) list->addAtEnd(line);
            // This covers both a line whose constructor failed and one that could not be added;
            // the failed status then ends the loop.
            if (statusFailed()) delete line;
        }
        if (statusFailed()) {
            // The new list goes with the lines it holds.
            ENGINE_ROUTINE;
            openLevel();
            delete list;
            return;
        }
        setLinkAt(link, list);
    }
    // The mode is stored only once its list exists and is linked, so a failure above leaves the
    // old mode in force.
    setBodyInt16(MODE_OFFSET, mode);
    const std::vector<GRAPH_LINE*> lines = list->viewLines();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        bool on = true;
        if (!master) {
            const std::int16_t own = k == 0 ? MODE_BLUE : k == 1 ? MODE_GREEN : MODE_RED;
            on = mode == MODE_ALL || mode == own;
        }
        lines[k]->setEnabled(on ? TRUE : FALSE);
        lines[k]->setDisplayed(on ? TRUE : FALSE);
    }
    _drawLines();
}

void COLOR_CORR_EFFECT::__drawHistogram() {
    ENGINE_ROUTINE;
    if (!validMode(viewLineMode()))
        reportError(COLOR_CORR_BAD_LINE_MODE, MSG_COLOR_CORR_BAD_LINE_MODE, LOC_DRAW_HISTOGRAM);
}

void COLOR_CORR_EFFECT::_drawLines() {
    ENGINE_ROUTINE;
    if (!validMode(viewLineMode()))
        reportError(COLOR_CORR_BAD_LINE_MODE, MSG_COLOR_CORR_BAD_LINE_MODE, LOC_DRAW_HISTOGRAM);
}

// ----- A pass

void COLOR_CORR_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    if (viewColorModel() != RGB_MODEL) {
        reportError(COLOR_CORR_NO_MODEL, MSG_COLOR_CORR_NO_MODEL, LOC_INIT);
        return;
    }
    POINT_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    GRAPH_LINE* lines[3] = {};
    if (GRAPH_LINE_LIST* list = viewCurrentList()) {
        const std::vector<GRAPH_LINE*> held = list->viewLines();
        if (viewLineMode() == MODE_MASTER) {
            // The single master line fills all three places, so every channel gets the same table.
            if (!held.empty()) lines[0] = lines[1] = lines[2] = held[0];
        } else {
            for (std::size_t k = 0; k < 3 && k < held.size(); ++k) lines[k] = held[k];
        }
    }
    if (statusFailed()) return;
    for (int k = 0; k < 3; ++k) {
        for (int v = 0; v < 256; ++v) {
            const float x = static_cast<float>(v) / 255.0f;
            // y starts as x, so a channel without a line follows the straight diagonal.
            float y = x;
            Boolean found = FALSE;
            if (lines[k]) lines[k]->evaluate(x, y, found);
            // The result is truncated, then held to a byte: y = 0.5 gives 127.5 and so 127, y =
            // 1.2 gives 306 and so 255, and a negative y of -0.1 gives -25 and so 0.
            tables_[k][v] = static_cast<u8>(std::clamp(static_cast<int>(255.0f * y), 0, 255));
        }
    }
    pending_.clear();
    for (auto& counts : odd_counts_) std::fill(counts, counts + 256, 0);
    has_pending_ = false;
}

// Adds counts to those in the body. The sum is made in 64 bits and stops at the largest int32:
// 2147483640 + 10 is stored as 2147483647 instead of wrapping to a negative count.
void COLOR_CORR_EFFECT::addToBody(const HISTOGRAM_ARRAY& counts) {
    HISTOGRAM_ARRAY body = viewHistograms();
    constexpr std::int64_t top = std::numeric_limits<std::int32_t>::max();
    for (int k = 0; k < HISTOGRAM_ARRAY::COUNT; ++k) {
        std::int32_t* mine = body.histogram(k).viewCounts();
        const std::int32_t* more = counts.histogram(k).viewCounts();
        for (int i = 0; i < HISTOGRAM::LEVELS; ++i)
            mine[i] = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{mine[i]} + more[i], top));
    }
    setHistograms(body);
}

// Moves the waiting counts into the body. The counts of the odd pixels are first merged into
// pending_, then both stores are cleared, so a second call adds nothing.
void COLOR_CORR_EFFECT::foldCounts() {
    if (!has_pending_) return;
    for (int k = 0; k < 3; ++k) {
        std::int32_t* counts = pending_.histogram(k).viewCounts();
        for (int v = 0; v < 256; ++v) counts[v] += odd_counts_[k][v];
        std::fill(odd_counts_[k], odd_counts_[k] + 256, 0);
    }
    addToBody(pending_);
    pending_.clear();
    has_pending_ = false;
}

// A worker copy hands its counts back here: its own are folded first, then its body is added to
// the origin's and emptied, so that a repeated call cannot add them twice. The origin's body is
// read, changed and rewritten without a lock, so two copies must not do this at the same time.
void COLOR_CORR_EFFECT::releaseBuffers() {
    foldCounts();
    if (origin_) {
        origin_->addToBody(viewHistograms());
        setHistograms(HISTOGRAM_ARRAY{});
    }
    POINT_EFFECT::releaseBuffers();
}

EFFECT* COLOR_CORR_EFFECT::newWorkerCopy() {
    EFFECT* copy = POINT_EFFECT::newWorkerCopy();
    if (auto* mine = dynamic_cast<COLOR_CORR_EFFECT*>(copy)) {
        // The copy keeps a plain pointer to this effect, which must outlive the copy's
        // releaseBuffers. Its histograms start empty because counts taken over from this effect
        // would be added to it a second time.
        mine->origin_ = this;
        mine->setHistograms(HISTOGRAM_ARRAY{});
    }
    return copy;
}

// While in_batch_ is set, _applyEffect and applyToPixels leave their counts waiting. One fold at
// the end then replaces a rewrite of the body's whole histogram block for each vector.
void COLOR_CORR_EFFECT::loadPixelData(PIX_VEC_LIST* list) {
    in_batch_ = true;
    POINT_EFFECT::loadPixelData(list);
    in_batch_ = false;
    foldCounts();
}

void COLOR_CORR_EFFECT::countAndMap(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count) noexcept {
    // HISTOGRAM_ARRAY's rule, an opaque pixel's levels taken as they are;
    // then the tables, each result held to the pixel's alpha. A pixel is
    // read whole before its result is written (src may be dst).
    std::int32_t* red_count = pending_.histogram(0).viewCounts();
    std::int32_t* green_count = pending_.histogram(1).viewCounts();
    std::int32_t* blue_count = pending_.histogram(2).viewCounts();
    // Histograms run red, green, blue, while the tables follow the lines and run blue, green, red.
    // The second set of counters takes the odd pixel of an opaque pair, so two neighbours of the
    // same colour do not update the same counter one after the other.
    std::int32_t* odd_red = odd_counts_[0];
    std::int32_t* odd_green = odd_counts_[1];
    std::int32_t* odd_blue = odd_counts_[2];
    const u8* blue = tables_[0];
    const u8* green = tables_[1];
    const u8* red = tables_[2];
    const auto load = [](const u8* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    // The word holds alpha in its low byte, then red, green and blue, which matches the bytes in
    // memory on a little-endian machine.
    const auto opaque = [&](std::uint32_t v, std::int32_t* rc, std::int32_t* gc, std::int32_t* bc) {
        const std::uint32_t r = (v >> 8) & 255, g = (v >> 16) & 255, b = v >> 24;
        ++rc[r];
        ++gc[g];
        ++bc[b];
        return 255u | std::uint32_t{red[r]} << 8 | std::uint32_t{green[g]} << 16 | std::uint32_t{blue[b]} << 24;
    };
    const auto other = [&](std::uint32_t v) {
        const std::uint32_t a = v & 255;
        // A clear pixel is neither counted nor changed.
        if (a == 0) return v;
        const std::uint32_t r = (v >> 8) & 255, g = (v >> 16) & 255, b = v >> 24;
        // The level counted is the colour with its alpha divided out, while the table is read with
        // the premultiplied byte. Red 64 at alpha 128 counts as level 127 (16320 / 128,
        // truncated), and its result is red[64], at most 128. A colour above its alpha, such as
        // 200 at 100, would give 510 and is counted at 255.
        ++red_count[std::min<std::uint32_t>(r * 255 / a, 255)];
        ++green_count[std::min<std::uint32_t>(g * 255 / a, 255)];
        ++blue_count[std::min<std::uint32_t>(b * 255 / a, 255)];
        return a | std::uint32_t{std::min<u8>(red[r], static_cast<u8>(a))} << 8 |
               std::uint32_t{std::min<u8>(green[g], static_cast<u8>(a))} << 16 |
               std::uint32_t{std::min<u8>(blue[b], static_cast<u8>(a))} << 24;
    };
    std::int32_t i = 0;
    for (; i + 1 < count; i += 2) {
        const std::uint32_t v0 = load(src + 4 * i), v1 = load(src + 4 * i + 4);
        std::uint32_t w0, w1;
        // The low byte of the combined words is 255 only when both alphas are 255; one test
        // settles the pair.
        if ((v0 & v1 & 255) == 255) {
            w0 = opaque(v0, red_count, green_count, blue_count);
            w1 = opaque(v1, odd_red, odd_green, odd_blue);
        } else {
            w0 = (v0 & 255) == 255 ? opaque(v0, red_count, green_count, blue_count) : other(v0);
            w1 = (v1 & 255) == 255 ? opaque(v1, red_count, green_count, blue_count) : other(v1);
        }
        // Both pixels were loaded before either is stored, which is what lets src equal dst.
        // Buffers that overlap at different starts are not covered; _applyEffect moves such pixels
        // first.
        std::memcpy(dst + 4 * i, &w0, 4);
        std::memcpy(dst + 4 * i + 4, &w1, 4);
    }
    // An odd count leaves one pixel: with 5, the loop handles 0 to 3 and this step handles pixel
    // 4.
    if (i < count) {
        const std::uint32_t v = load(src + 4 * i);
        const std::uint32_t w = (v & 255) == 255 ? opaque(v, red_count, green_count, blue_count) : other(v);
        std::memcpy(dst + 4 * i, &w, 4);
    }
    has_pending_ = true;
}

// Applies the same tables as countAndMap but counts nothing, so it can run on pixels whose levels
// are already in the histograms.
void COLOR_CORR_EFFECT::mapPixels(std::uint8_t* pixels, std::int32_t count) const noexcept {
    const u8* blue = tables_[0];
    const u8* green = tables_[1];
    const u8* red = tables_[2];
    for (std::int32_t i = 0; i < count; ++i, pixels += 4) {
        const u8 a = pixels[0];
        if (a == 255) {
            pixels[1] = red[pixels[1]];
            pixels[2] = green[pixels[2]];
            pixels[3] = blue[pixels[3]];
        } else if (a != 0) {
            // The channels are premultiplied, so a result may not exceed alpha: a table value of
            // 180 at alpha 100 is stored as 100.
            pixels[1] = std::min(red[pixels[1]], a);
            pixels[2] = std::min(green[pixels[2]], a);
            pixels[3] = std::min(blue[pixels[3]], a);
        }
    }
}

// Only RGBA8 runs are changed here. The counting is left out because _applyEffect has already
// counted the scan vector before it calls applyByRuns.
void COLOR_CORR_EFFECT::transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t, std::int32_t) {
    if (viewPixelType() == RGBA8) mapPixels(pixels, count);
}

void COLOR_CORR_EFFECT::applyToPixels(std::uint8_t* pixels, std::int32_t count) {
    if (count <= 0) return;
    countAndMap(pixels, pixels, count);
    if (!in_batch_) foldCounts();
}

void COLOR_CORR_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    ENGINE_ROUTINE;
    if (!scan || !edit || count <= 0) return;
    // ARGB in and out, as the picture's vectors come: counted and mapped in
    // the edit vector itself.
    if (viewPixelType() == RGBA8 && scan->viewPixelType() == RGBA8 && edit->viewPixelType() == RGBA8 &&
        scan->viewStride() == 4 && edit->viewStride() == 4) {
        const std::uint8_t* from = scan->pixelAt(0);
        std::uint8_t* to = edit->pixelAt(0);
        const std::size_t bytes = static_cast<std::size_t>(count) * 4;
        // Equal or fully separate buffers can be mapped directly. With a partial overlap, say to =
        // from + 8, writing the first pair would overwrite pixels 2 and 3 before they are read, so
        // the pixels are moved first and then mapped in place.
        if (from == to || from + bytes <= to || to + bytes <= from) {
            countAndMap(from, to, count);
        } else {
            std::memmove(to, from, bytes);
            countAndMap(to, to, count);
        }
    } else {
        // The scan vector is counted before any pixel is changed, so the histograms show the input
        // levels. The flag is set at once, so these counts are still folded when applyByRuns is
        // skipped after a failure.
        pending_.updateHistogramArrForPixVec(scan);
        has_pending_ = true;
        if (!statusFailed()) applyByRuns(scan, edit, count);
    }
    if (!in_batch_) foldCounts();
}

// ----- Copies

void COLOR_CORR_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<COLOR_CORR_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean COLOR_CORR_EFFECT::isEquivalent(const EFFECT* other) {
    if (!other || other->viewClassId() != CLASS_ID || !other->viewBody() || !viewBody()) return FALSE;
    const auto* o = dynamic_cast<const COLOR_CORR_EFFECT*>(other);
    if (!o) return FALSE;
    const BBOX a = viewBox(), b = o->viewBox();
    // Two empty boxes count as equal whatever their coordinates.
    if (!(a.isEmpty() && b.isEmpty()) && !(a == b)) return FALSE;
    if (o->viewColorModel() != viewColorModel() || o->viewLineMode() != viewLineMode()) return FALSE;
    if (!(o->viewHistograms() == viewHistograms())) return FALSE;
    return POINT_EFFECT::isEquivalent(other);
}

void COLOR_CORR_EFFECT::copyParametersTo(EFFECT* other) {
    ENGINE_ROUTINE;
    if (!other || other == this || other->viewClassId() != CLASS_ID) return;
    auto* o = dynamic_cast<COLOR_CORR_EFFECT*>(other);
    if (!o || !o->viewBody() || !viewBody()) return;
    // Waiting counts are folded first, otherwise the histograms copied below would lack them.
    foldCounts();
    copyPointParametersTo(o);
    if (statusFailed()) return;
    o->setBox(viewBox());
    o->setBodyInt16(MODEL_OFFSET, viewColorModel());
    o->setBodyInt16(MODE_OFFSET, viewLineMode());
    o->setHistograms(viewHistograms());
    // Only the list of the current mode is copied; the target's other list stays as it was.
    GRAPH_LINE_LIST* list = viewCurrentList();
    if (!list) return;
    GRAPH_LINE_LIST* copy = nullptr;
    list->duplicate(&copy);
    if (statusFailed() || !copy) return;
    const int link = viewLineMode() == MODE_MASTER ? MASTER_LIST_LINK : CHANNEL_LIST_LINK;
    // The old list is fetched before the link is replaced and deleted after it, so the target's
    // slot never points at a freed list.
    GRAPH_LINE_LIST* old = o->listAt(link);
    o->setLinkAt(link, copy);
    if (old && old != copy) delete old;
}

// ---------------------------------------------------------------------------
// COLOR_CORR_OP

COLOR_CORR_OP::COLOR_CORR_OP(const ImplConstr& ic) : EFFECT_OP_OF(ic) {
    ENGINE_ROUTINE;
    if (statusFailed() || isAttached()) return;
    COLOR_CORR_EFFECT* effect = viewColorEffect();
    if (!effect) return;
    effect->setColorModel(COLOR_CORR_EFFECT::RGB_MODEL);
    if (!statusFailed()) return;
    setEffectLink(nullptr);
    delete effect;
}

COLOR_CORR_EFFECT* COLOR_CORR_OP::viewColorEffect() const noexcept {
    return dynamic_cast<COLOR_CORR_EFFECT*>(viewEffect());
}

// Both factories allocate without throwing, so running out of memory answers a null object.
void registerColorCorrectionClasses() {
    PERS_CLASS_FACTORY::registerClass(COLOR_CORR_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) COLOR_CORR_EFFECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(COLOR_CORR_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) COLOR_CORR_OP(ic);
                                      });
    registerEffectPairOf<COLOR_CORR_OP, COLOR_CORR_EFFECT>();
}
