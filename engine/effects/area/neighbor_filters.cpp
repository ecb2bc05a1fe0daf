// The average, maximum, minimum and median filters and their operations
// (the rules are in the header).
#include "engine/effects/area/neighbor_filters.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"

namespace {

constexpr const char* LOC_AVERAGE_INIT = "AVERAGE_EFFECT::initEffect( PIX_STORE *, Otype )";
constexpr const char* LOC_MAXIMUM_INIT = "MAXIMUM_EFFECT::initEffect( PIX_STORE *, Otype )";
constexpr const char* LOC_MINIMUM_INIT = "MINIMUM_EFFECT::initEffect( PIX_STORE *, Otype )";
constexpr const char* LOC_MEDIAN_INIT = "MEDIAN_EFFECT::initEffect( PIX_STORE *, Otype )";

// A work vector sized or an out-of-memory report (and the vector left empty).
template <class T>
bool sized(std::unique_ptr<T[]>& v, std::size_t n, const char* location) {
    v.reset(new (std::nothrow) T[std::max<std::size_t>(n, 1)]());
    if (v) return true;
    reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return false;
}

bool sameSize(const NEIGHBOR_EFFECT* self, const EFFECT* other, Otype class_id) {
    const auto* o = dynamic_cast<const NEIGHBOR_EFFECT*>(other);
    return o && o->viewClassId() == class_id && o->viewSize() == self->viewSize();
}

}  // namespace

// ---------------------------------------------------------------------------
// AVERAGE_EFFECT

AVERAGE_EFFECT::AVERAGE_EFFECT(const ImplConstr& ic) : NEIGHBOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void AVERAGE_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    NEIGHBOR_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    const auto h = static_cast<std::size_t>(viewMatrixHeight());
    const auto n = static_cast<std::size_t>(viewBytesPerPixel());
    if (!sized(sums_, n * h, LOC_AVERAGE_INIT) || !sized(clear_, h, LOC_AVERAGE_INIT)) {
        sums_.reset();
        clear_.reset();
    }
    position_ = 0;
}

void AVERAGE_EFFECT::releaseBuffers() {
    sums_.reset();
    clear_.reset();
    NEIGHBOR_EFFECT::releaseBuffers();
}

Boolean AVERAGE_EFFECT::isEquivalent(const EFFECT* other) { return sameSize(this, other, CLASS_ID) ? TRUE : FALSE; }

void AVERAGE_EFFECT::_startColumn(const std::uint8_t* window, std::uint8_t* out) {
    const std::int32_t h = viewMatrixHeight();
    count_ = viewMatrixWidth() * h;
    position_ = 0;
    if (clear_) std::fill(clear_.get(), clear_.get() + h, std::int16_t{0});
    const std::ptrdiff_t stride = viewWindowStride();
    for (std::int32_t r = 0; r < h; ++r) _addRow(window + r * stride, out);
    if (count_ <= 0) std::memcpy(out, window + viewCentreOffset(), static_cast<std::size_t>(viewBytesPerPixel()));
}

void AVERAGE_EFFECT::_addRow(const std::uint8_t* row, std::uint8_t* out) {
    const std::int32_t n = viewBytesPerPixel(), w = viewMatrixWidth(), h = viewMatrixHeight();
    if (!sums_ || !clear_) return;
    const std::size_t slot = static_cast<std::size_t>(position_);
    count_ += clear_[slot];
    clear_[slot] = 0;
    for (std::int32_t i = 0; i < n; ++i) sums_[static_cast<std::size_t>(i) * h + slot] = 0;
    for (std::int32_t x = 0; x < w; ++x, row += n) {
        if (row[0] == 0) {
            --count_;
            ++clear_[slot];
            continue;
        }
        for (std::int32_t i = 0; i < n; ++i) sums_[static_cast<std::size_t>(i) * h + slot] += row[i];
    }
    if (count_ > 0) {
        for (std::int32_t i = 0; i < n; ++i) {
            const long* ring = &sums_[static_cast<std::size_t>(i) * h];
            long sum = 0;
            for (std::int32_t s = 0; s < h; ++s) sum += ring[s];
            out[i] = static_cast<std::uint8_t>(sum / count_);
        }
    }
    position_ = static_cast<std::int16_t>(position_ + 1 == h ? 0 : position_ + 1);
}

void AVERAGE_EFFECT::_windowResult() {
    const std::int32_t channels = viewVectorChannels();
    long* acc = viewAccumulator();
    const std::int32_t* hot = viewVectorHotspot();
    const std::int32_t* window = viewVectorWindow();
    if (!acc || !hot || !window) return;
    const long a = hot[0];
    if (a == 0) {
        for (std::int32_t c = 0; c < channels; ++c) acc[c] = 0;
        return;
    }
    acc[0] = a;
    const std::int32_t pixels = viewMatrixCount();
    for (std::int32_t c = 1; c < channels; ++c) {
        long sum = 0, count = 0;
        for (std::int32_t p = 0; p < pixels; ++p) {
            const std::int32_t* px = window + static_cast<std::ptrdiff_t>(p) * channels;
            if (px[0] == 0) continue;
            sum += px[c];
            ++count;
        }
        acc[c] = count > 0 ? sum / count * a / 255 : 0;
    }
}

// ---------------------------------------------------------------------------
// MAXIMUM_EFFECT and MINIMUM_EFFECT

EXTREME_EFFECT::EXTREME_EFFECT(const ImplConstr& ic, bool maximum, const char* init_location)
    : NEIGHBOR_EFFECT(ic), maximum_(maximum), init_location_(init_location) {}

void EXTREME_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    NEIGHBOR_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    // On alpha + CMYK the inks turn the extreme around.
    larger_ = viewSourceType() == CMYKA8 ? !maximum_ : maximum_;
    sized(rings_, static_cast<std::size_t>(viewBytesPerPixel()) * viewMatrixHeight(), init_location_);
    position_ = 0;
}

void EXTREME_EFFECT::releaseBuffers() {
    rings_.reset();
    NEIGHBOR_EFFECT::releaseBuffers();
}

void EXTREME_EFFECT::_addRow(const std::uint8_t* row, std::uint8_t* out) {
    const std::int32_t n = viewBytesPerPixel(), w = viewMatrixWidth(), h = viewMatrixHeight();
    if (!rings_) return;
    const std::size_t slot = static_cast<std::size_t>(position_);
    const std::uint8_t start = larger_ ? 0 : 255;
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint8_t e = start;
        const std::uint8_t* p = row + i;
        if (larger_) {
            for (std::int32_t x = 0; x < w; ++x, p += n) e = std::max(e, *p);
        } else {
            for (std::int32_t x = 0; x < w; ++x, p += n) e = std::min(e, *p);
        }
        std::uint8_t* ring = &rings_[static_cast<std::size_t>(i) * h];
        ring[slot] = e;
        std::uint8_t r = start;
        if (larger_) {
            for (std::int32_t s = 0; s < h; ++s) r = std::max(r, ring[s]);
        } else {
            for (std::int32_t s = 0; s < h; ++s) r = std::min(r, ring[s]);
        }
        out[i] = r;
    }
    position_ = static_cast<std::int16_t>(position_ + 1 == h ? 0 : position_ + 1);
}

void EXTREME_EFFECT::_windowResult() {
    const std::int32_t channels = viewVectorChannels();
    long* acc = viewAccumulator();
    const std::int32_t* hot = viewVectorHotspot();
    const std::int32_t* window = viewVectorWindow();
    if (!acc || !hot || !window) return;
    const long a = hot[0];
    if (a == 0) {
        for (std::int32_t c = 0; c < channels; ++c) acc[c] = 0;
        return;
    }
    acc[0] = a;
    const std::int32_t pixels = viewMatrixCount();
    for (std::int32_t c = 1; c < channels; ++c) {
        long e = larger_ ? 0 : viewMaxValue();
        for (std::int32_t p = 0; p < pixels; ++p) {
            const std::int32_t* px = window + static_cast<std::ptrdiff_t>(p) * channels;
            if (px[0] == 0) continue;
            e = larger_ ? std::max<long>(e, px[c]) : std::min<long>(e, px[c]);
        }
        acc[c] = maximum_ ? e * a / 255 : static_cast<long>(static_cast<double>(e * a) * (1.0 / 255.0));
    }
}

MAXIMUM_EFFECT::MAXIMUM_EFFECT(const ImplConstr& ic) : EXTREME_EFFECT(ic, true, LOC_MAXIMUM_INIT) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

Boolean MAXIMUM_EFFECT::isEquivalent(const EFFECT* other) { return sameSize(this, other, CLASS_ID) ? TRUE : FALSE; }

MINIMUM_EFFECT::MINIMUM_EFFECT(const ImplConstr& ic) : EXTREME_EFFECT(ic, false, LOC_MINIMUM_INIT) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

Boolean MINIMUM_EFFECT::isEquivalent(const EFFECT* other) { return sameSize(this, other, CLASS_ID) ? TRUE : FALSE; }

// ---------------------------------------------------------------------------
// MEDIAN_EFFECT

MEDIAN_EFFECT::MEDIAN_EFFECT(const ImplConstr& ic) : NEIGHBOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setWholeTileMode(TRUE);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void MEDIAN_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    NEIGHBOR_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    sized(histograms_, static_cast<std::size_t>(viewBytesPerPixel()) * 256, LOC_MEDIAN_INIT);
}

void MEDIAN_EFFECT::releaseBuffers() {
    histograms_.reset();
    NEIGHBOR_EFFECT::releaseBuffers();
}

Boolean MEDIAN_EFFECT::isEquivalent(const EFFECT* other) { return sameSize(this, other, CLASS_ID) ? TRUE : FALSE; }

void MEDIAN_EFFECT::_processTile(const std::uint8_t* window, std::uint8_t* out, const BBOX& out_box) {
    const std::int32_t n = viewBytesPerPixel(), w = viewMatrixWidth(), h = viewMatrixHeight();
    if (!histograms_ || out_box.isEmpty()) return;
    const std::ptrdiff_t stride = viewWindowStride();
    const std::int32_t columns = out_box.viewWidth(), rows = out_box.viewHeight();
    long* hist = histograms_.get();
    const std::int32_t alpha_target = (w * h) / 2;
    long count = 0;
    const auto enter = [&](const std::uint8_t* p, long step) {
        if (p[0] == 0) {
            hist[0] += step;
            return;
        }
        count += step;
        for (std::int32_t i = 0; i < n; ++i) hist[i * 256 + p[i]] += step;
    };
    const auto result = [&](std::uint8_t* o) {
        for (std::int32_t i = 0; i < n; ++i) {
            const long* hi = hist + i * 256;
            const long target = i == 0 ? alpha_target : count / 2;
            if (target == 0) {
                // No middle to reach: the one value of a single pixel, 0
                // without any.
                std::uint8_t v = 0;
                if (i != 0 && count == 1)
                    for (int b = 0; b < 256; ++b)
                        if (hi[b] > 0) {
                            v = static_cast<std::uint8_t>(b);
                            break;
                        }
                o[i] = v;
                continue;
            }
            long sum = 0;
            int v = 0;
            for (; v < 255; ++v) {
                sum += hi[v];
                if (sum >= target) break;
            }
            o[i] = static_cast<std::uint8_t>(v);
        }
    };
    for (std::int32_t r = 0; r < rows; ++r) {
        std::fill(hist, hist + static_cast<std::ptrdiff_t>(n) * 256, 0L);
        count = 0;
        const std::uint8_t* top = window + r * stride;
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) enter(top + y * stride + x * n, 1);
        std::uint8_t* row_out = out + static_cast<std::ptrdiff_t>(r) * columns * n;
        result(row_out);
        for (std::int32_t c = 1; c < columns; ++c) {
            for (std::int32_t y = 0; y < h; ++y) {
                const std::uint8_t* line = top + y * stride;
                enter(line + static_cast<std::ptrdiff_t>(c + w - 1) * n, 1);
                enter(line + static_cast<std::ptrdiff_t>(c - 1) * n, -1);
            }
            result(row_out + static_cast<std::ptrdiff_t>(c) * n);
        }
    }
}

// ---------------------------------------------------------------------------

void registerNeighborFilterClasses() {
    registerNeighborEffectClass();
    PERS_CLASS_FACTORY::registerLoadOf<AVERAGE_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<MAXIMUM_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<MINIMUM_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<MEDIAN_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<AVERAGE_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<MAXIMUM_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<MINIMUM_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<MEDIAN_OP>();
    registerEffectPairOf<AVERAGE_OP, AVERAGE_EFFECT>();
    registerEffectPairOf<MAXIMUM_OP, MAXIMUM_EFFECT>();
    registerEffectPairOf<MINIMUM_OP, MINIMUM_EFFECT>();
    registerEffectPairOf<MEDIAN_OP, MEDIAN_EFFECT>();
    registerCachedObject("AverageOp", makeCachedObject<AVERAGE_OP>);
    registerCachedObject("MaximumOp", makeCachedObject<MAXIMUM_OP>);
    registerCachedObject("MinimumOp", makeCachedObject<MINIMUM_OP>);
    registerCachedObject("MedianOp", makeCachedObject<MEDIAN_OP>);
}
