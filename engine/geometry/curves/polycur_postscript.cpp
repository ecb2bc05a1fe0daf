// POLYCUR: the outline written as a PostScript path.
//
// The begin call lays out every segment of the path (its kind and its four
// points) in the shape's own path state; each next call writes one of them.
#include <algorithm>
#include <new>
#include <vector>

#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/postscript_path.h"

struct POLYCUR::PATH_TEXT_STATE {
    enum KIND { INVISIBLE, STRAIGHT, CURVED };
    struct SEGMENT {
        KIND kind = CURVED;
        FLOAT_POINT start;
        FLOAT_POINT cntrl1;
        FLOAT_POINT cntrl2;
        FLOAT_POINT end;
    };
    std::vector<SEGMENT> segments;
    std::size_t next = 0;
    Boolean subpath_open = FALSE;
    float subpath_start_x = 0.0f;
    float subpath_start_y = 0.0f;
};

namespace {

using PATH_STATE = POLYCUR::PATH_TEXT_STATE;

FLOAT_POINT pointAt(const FLOAT_POINT_ARRAY* a, std::int32_t i) {
    FLOAT_POINT p;
    a->viewPointAt(i, p);
    return FLOAT_POINT(p.x, p.y);
}

}  // namespace

void POLYCUR::viewFirstPathLine(std::string& text, int* more) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = v ? v->viewCount() : 0;
    if (n <= 1) return;  // no path: more stays as the writer set it
    auto state = std::shared_ptr<PATH_STATE>(new (std::nothrow) PATH_STATE);
    if (!state) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "POLYCUR::viewFirstPathLine( char*, int* )");
        return;
    }
    std::vector<PATH_STATE::SEGMENT>& segments = state->segments;
    if (isBezierCurve()) {
        // Each loop of knots in turn; a closed curve's loops end back at
        // their first knot, an open curve's stop at their last.
        const FLOAT_POINT_ARRAY* in = viewInCntrlPts();
        const FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
        if (!in || !out || in->viewCount() < n || out->viewCount() < n) return;
        std::int32_t first = 0;
        for (std::int32_t l = 0; l < viewLoopCount() && first < n; ++l) {
            const std::int32_t count = viewLoopCount() == 1 ? n : std::min(viewNumPtsOfLoop(l), n - first);
            const std::int32_t last = first + count - 1;
            const std::int32_t pairs = isClosed() ? count : count - 1;
            for (std::int32_t k = 0; k < pairs && count > 1; ++k) {
                const std::int32_t j = first + k;
                const std::int32_t to = j == last ? first : j + 1;
                segments.push_back({PATH_STATE::CURVED, pointAt(v, j), pointAt(out, j), pointAt(in, to), pointAt(v, to)});
            }
            first += count;
        }
    } else {
        SEGMENT_WALKER walker;
        _initSegmentWalker(&walker, 1.0f);
        const Boolean open_pair = !isClosed() && n == 2;
        for (std::int32_t step = 0; _stepSegmentWalker(&walker, 1.0f, TRUE); ++step) {
            // An open curve of two vertices walks a degenerate segment at
            // its first vertex before the real one: it draws nothing.
            if (open_pair && step == 0) continue;
            const SEGMENT_KIND kind = _segmentKind(walker.current_index, FALSE);
            PATH_STATE::SEGMENT segment;
            segment.kind = kind == SEGMENT_INVISIBLE ? PATH_STATE::INVISIBLE
                           : kind == SEGMENT_STRAIGHT ? PATH_STATE::STRAIGHT
                                                      : PATH_STATE::CURVED;
            if (kind == SEGMENT_BEZLINE)
                _bezlineCntrlPts(walker.before, walker.start, walker.end, walker.after, &segment.start,
                                 &segment.cntrl1, &segment.cntrl2, &segment.end);
            else
                _splineCntrlPts(walker.before, walker.start, walker.end, walker.after, &segment.start,
                                &segment.cntrl1, &segment.cntrl2, &segment.end);
            segments.push_back(segment);
        }
    }
    if (statusFailed()) return;
    path_text = std::move(state);
    text.clear();
    appendPathComment(text);
    *more = 1;
}

void POLYCUR::viewNextPathLine(std::string& text, int* more) {
    ENGINE_ROUTINE;
    PATH_STATE* state = path_text.get();
    if (!state || state->next >= state->segments.size()) {
        path_text.reset();
        *more = 0;
        return;
    }
    const PATH_STATE::SEGMENT& s = state->segments[state->next++];
    text.clear();
    *more = 1;
    if (s.kind == PATH_STATE::INVISIBLE) {
        // The gap ends the subpath: what follows starts from its own point.
        state->subpath_open = FALSE;
        return;
    }
    if (!state->subpath_open) {
        appendPathMoveTo(text, s.start.x, s.start.y);
        state->subpath_open = TRUE;
        state->subpath_start_x = s.start.x;
        state->subpath_start_y = s.start.y;
    }
    if (s.kind == PATH_STATE::STRAIGHT)
        appendPathLineTo(text, s.end.x, s.end.y);
    else
        appendPathCurveTo(text, s.cntrl1.x, s.cntrl1.y, s.cntrl2.x, s.cntrl2.y, s.end.x, s.end.y);
    if (s.end.x == state->subpath_start_x && s.end.y == state->subpath_start_y) {
        appendPathClose(text);
        state->subpath_open = FALSE;
    }
}
