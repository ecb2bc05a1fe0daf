// FREEHAND_PATH_ITERATOR: the brush dabs along a freehand stroke.
//
// The walk is a small state machine (find the next segment, enter it, step
// along it) whose state changes only once a dab has been placed, so that a
// call ended by a full array is taken up again by the next call exactly
// where it stopped.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/geometry/curves/freehand_str.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/base/point_path_iterator.h"

namespace {

constexpr const char* LOC_NEXT = "FREEHAND_PATH_ITERATOR::next( POINT_ARRAY* )";
constexpr const char* LOC_NEXT_PRESSURES = "FREEHAND_PATH_ITERATOR::next( POINT_ARRAY*, SHORT_ARRAY* )";
constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
// Beyond this size floats no longer hold every whole pixel: steps there would
// stall on one spot (and a stored stroke with such coordinates would step
// billions of times).
constexpr double STEPPING_LIMIT = 16777216.0;

bool withinSteppingLimit(float x, float y) {
    return std::fabs(static_cast<double>(x)) <= STEPPING_LIMIT && std::fabs(static_cast<double>(y)) <= STEPPING_LIMIT;
}

// The coordinate truncated toward zero; false when it is not a number or
// does not fit 32 bits.
bool truncatedCoordinate(float v, std::int32_t* out) {
    const double t = std::trunc(static_cast<double>(v));
    if (!(t >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
          t <= static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return false;
    *out = static_cast<std::int32_t>(t);
    return true;
}

std::int16_t truncatedPressure(double v) {
    if (!(v == v)) return 0;
    return static_cast<std::int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// A semi-axis of the brush: at least LEAST_SEMI_AXIS (a zero, negative or
// undefined axis would make every distance infinite or undefined).
double semiAxis(double v) {
    return v >= FREEHAND_PATH_ITERATOR::LEAST_SEMI_AXIS && std::isfinite(v) ? v
                                                                           : FREEHAND_PATH_ITERATOR::LEAST_SEMI_AXIS;
}

}  // namespace

// One call's view of the stroke, the caller's arrays and the brush metric.
struct FREEHAND_PATH_ITERATOR::WALK {
    FREEHAND_STR* stroke = nullptr;
    POINT_ARRAY* points = nullptr;
    OPACITY_ARRAY* pressures = nullptr;  // null in the plain form
    const char* location = nullptr;
    std::int32_t n = 0;
    std::int32_t last_start = 0;  // the last vertex a segment starts from
    BBOX box;
    double a = 1.0, b = 1.0, cos_t = 1.0, sin_t = 0.0;
    bool stored_any = false;

    // Vertex i (taken modulo n) and its pressure (0 in the plain form).
    FLOAT_POINT vertex(std::int32_t i, std::int16_t* pressure) const {
        FLOAT_POINT p;
        std::int16_t value = 0;
        stroke->viewWalkVertexAt(i % n, p, pressures ? &value : nullptr);
        *pressure = value;
        return p;
    }
    void toBrush(double x, double y, double* u, double* v) const {
        *u = (x * cos_t + y * sin_t) / a;
        *v = (-x * sin_t + y * cos_t) / b;
    }
    void fromBrush(double u, double v, double* x, double* y) const {
        *x = a * cos_t * u - b * sin_t * v;
        *y = a * sin_t * u + b * cos_t * v;
    }
};

FREEHAND_PATH_ITERATOR::FREEHAND_PATH_ITERATOR(FREEHAND_STR* stroke, Boolean is_continuous_spray) noexcept
    : POINT_PATH_ITERATOR(nullptr), stroke_(stroke) {
    is_continuous_spray_ = is_continuous_spray;
}

FREEHAND_PATH_ITERATOR::~FREEHAND_PATH_ITERATOR() {
    stroke_ = nullptr;
    is_done_ = TRUE;
}

Status_Code FREEHAND_PATH_ITERATOR::next(POINT_ARRAY* points, OPACITY_ARRAY* pressures) {
    return walk(points, pressures);
}

Status_Code FREEHAND_PATH_ITERATOR::next(POINT_ARRAY* points) { return walk(points, nullptr); }

Status_Code FREEHAND_PATH_ITERATOR::walk(POINT_ARRAY* points, OPACITY_ARRAY* pressures) {
    ENGINE_ROUTINE;
    WALK w;
    w.location = pressures ? LOC_NEXT_PRESSURES : LOC_NEXT;
    if (!points || !stroke_) {
        reportInvalidInvocation(w.location);
        return statusCode();
    }
    points->setPointCount(0);
    points->setAuxWord(0);
    if (pressures) pressures->empty();
    if (is_done_) return statusCode();

    // The walk reads the samples of a stroke being drawn in order.
    struct READS {
        FREEHAND_STR* stroke;
        explicit READS(FREEHAND_STR* s) noexcept : stroke(s) { stroke->beginWalkReads(); }
        ~READS() { stroke->endWalkReads(); }
        READS(const READS&) = delete;
        READS& operator=(const READS&) = delete;
    } reads(stroke_);
    w.stroke = stroke_;
    w.points = points;
    w.pressures = pressures;
    w.n = stroke_->viewWalkVertexCount();
    if (pressures) w.n = std::min(w.n, stroke_->viewWalkPressureCount());
    w.box = stroke_->viewLoaderBox(GEOM_COMP::POINT_PATH_LOADER);
    if (w.n < 1 || w.box.isEmpty() || index_ >= w.n) {
        is_done_ = TRUE;  // nothing (more) to walk, or nowhere to put a dab
        return statusCode();
    }
    if (stroke_->isClosed()) {
        w.last_start = w.n < 3 ? 0 : w.n - 1;
    } else {
        w.last_start = w.n < 2 ? 0 : w.n - 2;
    }
    w.a = semiAxis(static_cast<double>(stroke_->viewBrushLength()) * 0.5);
    w.b = semiAxis(w.a * static_cast<double>(stroke_->viewBrushProportion()));
    const double theta = static_cast<double>(stroke_->viewBrushAngle()) * -DEGREES_TO_RADIANS;
    if (std::isfinite(theta)) {
        w.cos_t = std::cos(theta);
        w.sin_t = std::sin(theta);
    }

    if (!has_first_dab_) {
        std::int16_t pressure = 0;
        const FLOAT_POINT p = w.vertex(index_, &pressure);
        if (statusFailed()) return statusCode();
        if (!addDab(w, p.x, p.y, pressure)) return statusCode();
        has_first_dab_ = TRUE;
    }
    std::int32_t x = 0, y = 0;
    if (truncatedCoordinate(last_dab_.x, &x) && truncatedCoordinate(last_dab_.y, &y)) {
        LONG_POINT position(x, y);
        position.flag = last_dab_.flag;
        stroke_->setCurrentPosition(position);
    }

    for (bool going = true; going && !statusFailed();) {
        if (index_ > w.last_start) {  // past the last segment (or the stroke lost samples)
            is_done_ = TRUE;
            break;
        }
        switch (phase_) {
            case PHASE::FIND_NEXT:
                going = findNextVertex(w);
                break;
            case PHASE::ENTER_SEGMENT:
                going = enterSegment(w);
                break;
            case PHASE::STEPPING:
                going = step(w);
                break;
        }
    }
    return statusCode();
}

bool FREEHAND_PATH_ITERATOR::addDab(WALK& w, float x, float y, std::int16_t pressure) {
    ENGINE_ROUTINE;
    const std::uint32_t count = dab_count_ + 1;
    const auto sequence = static_cast<std::int16_t>(static_cast<std::uint16_t>(count));
    std::int32_t tx = 0, ty = 0;
    const bool inside = truncatedCoordinate(x, &tx) && truncatedCoordinate(y, &ty) && tx >= w.box.left &&
                        tx <= w.box.right && ty >= w.box.top && ty <= w.box.bottom;
    if (inside) {
        LONG_POINT q(tx, ty);
        q.flag = sequence;
        const std::int32_t before = w.points->viewPointCount();
        Boolean added = FALSE;
        w.points->_addAtEnd(q, &added);
        if (added && w.pressures) {
            w.pressures->addValue(&pressure, &added);
            if (!added) w.points->setPointCount(before);
        }
        if (!added) {
            // The arrays were emptied at the start of the call: one that
            // cannot take a first dab never will.
            if (!w.stored_any) reportError(POINT_ARRAY_TOO_SHORT, MSG_POINT_ARRAY_TOO_SHORT, w.location);
            return false;
        }
        w.stored_any = true;
    }
    last_dab_ = FLOAT_POINT(x, y);
    last_dab_.flag = sequence;
    last_pressure_ = pressure;
    dab_count_ = count;
    spray_steps_ = 0;
    return true;
}

bool FREEHAND_PATH_ITERATOR::findNextVertex(WALK& w) {
    ENGINE_ROUTINE;
    for (;;) {
        if (index_ > w.last_start) {
            is_done_ = TRUE;
            return false;
        }
        std::int16_t p_pressure = 0, q_pressure = 0;
        const FLOAT_POINT p = w.vertex(index_, &p_pressure);
        const FLOAT_POINT q = w.vertex(index_ + 1, &q_pressure);
        if (statusFailed()) return false;
        const bool moved = q.x != p.x || q.y != p.y;
        if (is_continuous_spray_) {
            // A dab that did not fit is tried again on the next call: the
            // count stays at its limit until a dab is placed.
            if (spray_steps_ < SPRAY_STEPS) ++spray_steps_;
            if (spray_steps_ >= SPRAY_STEPS) {
                // The pen rested on p: the dab goes there (on the vertex
                // itself when it coincides), and a segment the pen then
                // moved along is still walked.
                const bool placed = moved ? addDab(w, p.x, p.y, p_pressure) : addDab(w, q.x, q.y, q_pressure);
                if (!placed) return false;
            }
        }
        if (moved) {
            phase_ = PHASE::ENTER_SEGMENT;
            return true;
        }
        ++index_;
    }
}

bool FREEHAND_PATH_ITERATOR::enterSegment(WALK& w) {
    ENGINE_ROUTINE;
    std::int16_t p_pressure = 0, q_pressure = 0;
    const FLOAT_POINT p = w.vertex(index_, &p_pressure);
    const FLOAT_POINT q = w.vertex(index_ + 1, &q_pressure);
    if (statusFailed()) return false;
    const double qx = static_cast<double>(q.x) - p.x, qy = static_cast<double>(q.y) - p.y;
    double du = 0, dv = 0, eu = 0, ev = 0;
    w.toBrush(qx, qy, &du, &dv);
    w.toBrush(static_cast<double>(last_dab_.x) - p.x, static_cast<double>(last_dab_.y) - p.y, &eu, &ev);
    const double dd = du * du + dv * dv;
    bool placed = false;
    if (dd > 0.0 && std::isfinite(dd)) {
        const double t0 = (eu * du + ev * dv) / dd;
        const double ru = eu - t0 * du, rv = ev - t0 * dv;
        const double rr = ru * ru + rv * rv;
        if (rr > 1.0) {
            // The last dab is more than a half-size off the segment's line.
            if (!addDab(w, p.x, p.y, p_pressure)) return false;
            placed = true;
        } else if (rr <= 1.0) {
            // Where the unit circle about the last dab meets the segment.
            const double f = std::sqrt((1.0 - rr) / dd);
            double t = -1.0;
            if (t0 - f >= 0.0 && t0 - f <= 1.0) {
                t = t0 - f;
            } else if (t0 + f >= 0.0 && t0 + f <= 1.0) {
                t = t0 + f;
            }
            if (t >= 0.0) {
                const auto x = static_cast<float>(p.x + t * qx);
                const auto y = static_cast<float>(p.y + t * qy);
                const double pressure = p_pressure + (static_cast<double>(q_pressure) - p_pressure) * t;
                if (!addDab(w, x, y, truncatedPressure(pressure))) return false;
                placed = true;
            }
        }
    }
    steps_left_ = 0;
    if (placed && withinSteppingLimit(last_dab_.x, last_dab_.y) && withinSteppingLimit(q.x, q.y)) {
        // Steps of one half-size from the last dab toward q.
        const double lx = static_cast<double>(q.x) - last_dab_.x, ly = static_cast<double>(q.y) - last_dab_.y;
        double u = 0, v = 0;
        w.toBrush(lx, ly, &u, &v);
        const double h = std::hypot(u, v);
        if (h >= 1.0 && std::isfinite(h)) {
            w.fromBrush(u / h, v / h, &step_x_, &step_y_);
            const double k = std::fabs(ly) >= std::fabs(lx) ? ly / step_y_ : lx / step_x_;
            if (k >= 1.0) {
                steps_left_ = static_cast<std::int32_t>(
                    std::min(std::trunc(k), static_cast<double>(std::numeric_limits<std::int32_t>::max())));
                pressure_step_ = static_cast<float>((static_cast<double>(q_pressure) - last_pressure_) / steps_left_);
                pressure_low_ = std::min(last_pressure_, q_pressure);
                pressure_high_ = std::max(last_pressure_, q_pressure);
            }
        }
    }
    if (steps_left_ > 0) {
        phase_ = PHASE::STEPPING;
    } else {
        ++index_;
        phase_ = PHASE::FIND_NEXT;
    }
    return true;
}

bool FREEHAND_PATH_ITERATOR::step(WALK& w) {
    ENGINE_ROUTINE;
    while (steps_left_ > 0) {
        const auto x = static_cast<float>(last_dab_.x + step_x_);
        const auto y = static_cast<float>(last_dab_.y + step_y_);
        // Truncation toward zero makes falling (and negative) pressures move
        // faster than the step: they stop at the segment's end value.
        const std::int16_t pressure =
            std::clamp(truncatedPressure(static_cast<float>(last_pressure_) + pressure_step_), pressure_low_,
                       pressure_high_);
        if (!addDab(w, x, y, pressure)) return false;
        --steps_left_;
    }
    ++index_;
    phase_ = PHASE::FIND_NEXT;
    return true;
}
