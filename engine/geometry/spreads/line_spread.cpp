#include "engine/geometry/spreads/line_spread.h"

#include <cmath>
#include <new>

#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/shapes/straight_line.h"

namespace {

constexpr const char* LOC_SET_BASELINE =
    "LINE_SPREAD::setBaseline( const FLOAT_POINT& start_pt, const LONG_POINT& end_pt )";
constexpr const char* LOC_DUPLICATE = "LINE_SPREAD::duplicate( SPREAD **dup_spread_ptr_ptr )";

float distance(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

LINE_SPREAD::LINE_SPREAD(std::int16_t type_of_source)
    : SPREAD(type_of_source, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    setKeyCount(2);
    setLinkAt(LINE_LINK, nullptr);
}

LINE_SPREAD::LINE_SPREAD(const ImplConstr& ic) : SPREAD(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    if (!ic.file) {
        setKeyCount(2);
        setLinkAt(LINE_LINK, nullptr);
    }
}

LINE_SPREAD::~LINE_SPREAD() {
    if (isUnloaded()) return;
    PERS_OBJECT* line = viewLinkSlot(LINE_LINK).object;
    if (!line) return;
    setLinkAt(LINE_LINK, nullptr);
    delete line;
}

ANALYTIC_SHAPE* LINE_SPREAD::viewLine() const noexcept {
    return dynamic_cast<ANALYTIC_SHAPE*>(viewLinkSlot(LINE_LINK).object);
}

void LINE_SPREAD::setBaseline(const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt) {
    ENGINE_ROUTINE;
    ANALYTIC_SHAPE* line = viewLine();
    if (!line) {
        auto* made = new (std::nothrow) STRAIGHT_LINE();
        if (made && statusFailed()) {
            delete made;
            made = nullptr;
            clearError();
        }
        if (!made) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_BASELINE);
            return;
        }
        setLinkAt(LINE_LINK, made);
        line = made;
    }
    if (auto* straight = dynamic_cast<STRAIGHT_LINE*>(line)) {
        straight->_setEnds(start_pt, end_pt);
    } else {
        const FLOAT_POINT ends[2] = {start_pt, end_pt};
        line->setVertices(ends, 2, FALSE);
    }
    if (statusFailed()) return;
    viewBody()[BASELINE_FLAG_OFFSET] = 1;
    markChanged();
    FLOAT_POINT end = end_pt;
    float dx = end.x - start_pt.x;
    float dy = end.y - start_pt.y;
    if (dx == 0.0f && dy == 0.0f) {
        end.x += 1.0f;
        dx = end.x - start_pt.x;
        dy = end.y - start_pt.y;
    }
    const float length =
        static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    setBodyFloat(LENGTH_OFFSET, length);
    const float theta = std::atan2(dy, dx) + 1.5707964f;
    float c = std::cos(theta);
    float s = std::sin(theta);
    if (std::fabs(c) < 0.001f) c = 0.0f;
    if (std::fabs(s) < 0.001f) s = 0.0f;
    corners_[0] = FLOAT_POINT(start_pt.x + 100.0f * c, start_pt.y + 100.0f * s);
    corners_[1] = FLOAT_POINT(start_pt.x - 100.0f * c, start_pt.y - 100.0f * s);
    corners_[2] = FLOAT_POINT(end.x + 100.0f * c, end.y + 100.0f * s);
    corners_[3] = FLOAT_POINT(end.x - 100.0f * c, end.y - 100.0f * s);
    deriveFrame();
}

void LINE_SPREAD::deriveFrame() noexcept {
    FRAME f;
    f.baseline = hasBaseline() == TRUE;
    f.p1x = corners_[0].x;
    f.p1y = corners_[0].y;
    f.p3x = corners_[2].x;
    f.p3y = corners_[2].y;
    f.dx12 = corners_[1].x - corners_[0].x;
    f.dy12 = corners_[1].y - corners_[0].y;
    f.dx34 = corners_[3].x - corners_[2].x;
    f.dy34 = corners_[3].y - corners_[2].y;
    const float d12 = distance(corners_[0], corners_[1]);
    const float d34 = distance(corners_[2], corners_[3]);
    // A zero distance (a baseline that is not a number) divides to NaN,
    // which the index turns into 0.
    f.d12 = d12;
    f.d34 = d34;
    f.length = viewLength();
    f.scale = f.length != 0.0f ? 255.0f / f.length : 0.0f;
    frame_ = f;
}

int LINE_SPREAD::FRAME::indexAt(float x, float y) const noexcept {
    if (!baseline) return 0;
    const float e1 = ((x - p1x) * dy12 - (y - p1y) * dx12) / d12;
    const float e2 = ((x - p3x) * dy34 - (y - p3y) * dx34) / d34;
    const float a1 = std::fabs(e1);
    const float a2 = std::fabs(e2);
    if (a1 > a2) {
        if (a1 > length) return 0;
    } else if (a2 > length) {
        return 255;
    }
    const float v = a2 * scale;
    // Not a number (a stored length or corner that is none) gives 0.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<int>(v);
}

void LINE_SPREAD::_updateFromLine() {
    ENGINE_ROUTINE;
    ANALYTIC_SHAPE* line = viewLine();
    if (!line || line->viewVertexCount() < 2) return;
    FLOAT_POINT a, b;
    line->viewVertexAt(0, a);
    line->viewVertexAt(1, b);
    if (statusFailed()) return;
    setBaseline(a, b);
}

void LINE_SPREAD::_initForSpread(int) {
    _updateFromLine();
    if (statusFailed()) return;
    deriveFrame();
}

void LINE_SPREAD::_computeCoeffsFor(long x, long y) {
    ramp_index_ = frame_.indexAt(static_cast<float>(x), static_cast<float>(y));
}

void LINE_SPREAD::applySpreadOnMask(Otype, std::uint8_t* mask, const BBOX& box, unsigned* step) {
    if (!mask || box.isEmpty()) return;
    const unsigned s = step && *step > 0 ? *step : 1;
    step_ = s;
    const auto columns = static_cast<std::uint32_t>((std::int64_t{box.right} - box.left + s) / s);
    const auto rows = static_cast<std::uint32_t>((std::int64_t{box.bottom} - box.top + s) / s);
    const FRAME f = frame_;
    std::uint16_t ramp[256];
    for (int i = 0; i < 256; ++i) ramp[i] = table_[i][0];
    for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint8_t* row = mask + static_cast<std::size_t>(r) * columns;
        const float y = static_cast<float>(box.top + static_cast<long>(r) * static_cast<long>(s));
        for (std::uint32_t c = 0; c < columns; ++c) {
            const unsigned m = row[c];
            if (m == 0) continue;
            const float x = static_cast<float>(box.left + static_cast<long>(c) * static_cast<long>(s));
            row[c] = static_cast<std::uint8_t>(ramp[f.indexAt(x, y)] * m / 255u);
        }
    }
}

void LINE_SPREAD::duplicate(SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    duplicateAs<LINE_SPREAD>(out, mgr, is_new, LOC_DUPLICATE);
}

void LINE_SPREAD::_copyTo(SPREAD* other) {
    ENGINE_ROUTINE;
    SPREAD::_copyTo(other);
    auto* o = dynamic_cast<LINE_SPREAD*>(other);
    if (!o) return;
    if (ANALYTIC_SHAPE* line = viewLine()) {
        OP_RASTER_MGR* mgr = nullptr;
        o->viewOpRasterMgr(&mgr);
        clearError();
        GEOM_COMP* copy = nullptr;
        Boolean made = FALSE;
        line->duplicate(&copy, mgr, &made);
        if (statusFailed()) return;
        PERS_OBJECT* old = o->viewLinkSlot(LINE_LINK).object;
        if (old != copy) {
            o->setLinkAt(LINE_LINK, copy);
            delete old;
        }
    }
    o->viewBody()[BASELINE_FLAG_OFFSET] = viewBody()[BASELINE_FLAG_OFFSET];
    o->setBodyFloat(LENGTH_OFFSET, viewLength());
    for (int i = 0; i < 4; ++i) o->corners_[i] = corners_[i];
    o->deriveFrame();
}

float LINE_SPREAD::lineAngle() {
    ANALYTIC_SHAPE* line = viewLine();
    if (!line || line->viewVertexCount() < 2) return 0.0f;
    FLOAT_POINT a, b;
    line->viewVertexAt(0, a);
    line->viewVertexAt(1, b);
    int degrees = static_cast<int>(std::atan2(-(b.y - a.y), b.x - a.x) * 180.0f / 3.14159265358979f);
    if (degrees < 0) degrees += 360;
    return static_cast<float>(degrees) * 3.14159265358979f / 180.0f;
}

template <class F>
void LINE_SPREAD::transformLine(F f) {
    ENGINE_ROUTINE;
    ANALYTIC_SHAPE* line = viewLine();
    if (!line) return;
    f(line);
    if (statusFailed()) return;
    _updateFromLine();
}

void LINE_SPREAD::moveBy(const FLOAT_POINT& offset) {
    transformLine([&](ANALYTIC_SHAPE* l) { l->moveBy(offset); });
}
void LINE_SPREAD::rotate(float angle, const FLOAT_POINT& centre) {
    transformLine([&](ANALYTIC_SHAPE* l) { l->rotate(angle, centre); });
}
void LINE_SPREAD::flip(float angle, const FLOAT_POINT& centre) {
    transformLine([&](ANALYTIC_SHAPE* l) { l->flip(angle, centre); });
}
void LINE_SPREAD::scale(float sx, float sy, const FLOAT_POINT& centre) {
    transformLine([&](ANALYTIC_SHAPE* l) { l->scale(sx, sy, centre); });
}
void LINE_SPREAD::bilinear(const LONG_POINT& a, const LONG_POINT& b, const LONG_POINT& c, const LONG_POINT& d) {
    transformLine([&](ANALYTIC_SHAPE* l) { l->bilinear(a, b, c, d); });
}

void LINE_SPREAD::shear(float shx, float shy, const FLOAT_POINT& centre, float* angle_out) {
    transformLine([&](ANALYTIC_SHAPE* l) {
        l->shear(shx, shy, centre);
        if (!statusFailed() && angle_out) *angle_out = lineAngle();
    });
}

void LINE_SPREAD::perspective(const float matrix[9], float* angle_out) {
    transformLine([&](ANALYTIC_SHAPE* l) {
        const float m[3][3] = {{matrix[0], matrix[1], matrix[2]},
                               {matrix[3], matrix[4], matrix[5]},
                               {matrix[6], matrix[7], matrix[8]}};
        l->perspective(m, nullptr, nullptr, nullptr, nullptr, BBOX());
        if (!statusFailed() && angle_out) *angle_out = lineAngle();
    });
}

Boolean LINE_SPREAD::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    if (ANALYTIC_SHAPE* line = viewLine()) {
        changed = line->interpolate(from, to, t);
        if (statusFailed()) return FALSE;
        if (changed) {
            _updateFromLine();
            if (statusFailed()) return FALSE;
        }
    }
    if (SPREAD::interpolateObjects(from, to, t)) changed = TRUE;
    if (statusFailed()) return FALSE;
    return changed;
}
