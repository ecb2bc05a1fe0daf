// The selection tool over a picture of 10,000 lenses (4096 x 4096, random
// boxes of 16 to 128 pixels a side, every tenth lens in a group of two): a
// click (press and release through GEOM_OP's routing: the rectangle, the
// scan of the lens list's in-memory member copy from the top, the toggle and
// the selection change) and a rubber-band drag over a 1024 x 1024 area
// (press, eight drags, release).
//
// There is no peer library for picking; the other side is the floor of the
// job: a plain scan of an array of the lenses' boxes from the top for the
// topmost hit (click) or every hit (drag), nothing selected. Before timing,
// the lenses each gesture selects are compared with the scan's answer
// (a hit lens of a group stands for its group).
//
// Times are medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 5)
// of 200 clicks (per click) or 20 drags (per drag); ratio = scan / gesture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_tree.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/session/session.h"

namespace {

using namespace benchpics;

constexpr int SIDE = 4096;
constexpr int LENSES = 10000;
constexpr int CLICKS = 200;
constexpr int DRAGS = 20;
constexpr int DRAG_SIDE = 1024;

struct Scene {
    std::unique_ptr<PICTURE> picture = std::make_unique<PICTURE>(SIDE, SIDE);
    BRED bred{picture.get()};
    std::vector<LENS*> lenses;
    std::vector<BBOX> boxes;  // the scan's copy, bottom to top
    SELECT_OP op;

    Scene() {
        std::mt19937 rng(4321);
        std::uniform_int_distribution<int> pos(0, SIDE - 129), size(16, 128);
        for (int i = 0; i < LENSES; ++i) {
            const int x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
            auto* shape = RECTANGLE::create(LONG_POINT(x, y), LONG_POINT(x + w - 1, y + h - 1));
            REGION* region = REGION::create(shape, "bench");
            LENS* lens = nullptr;
            picture->addLens(region, &lens);
            lenses.push_back(lens);
            FLOAT_BBOX f = region->viewBBox();
            boxes.emplace_back(int(f.top), int(f.left), int(f.right), int(f.bottom));
            if (i % 20 == 1) {
                GROUP* group = GROUP::create();
                group->addMember(lenses[i - 1]);
                group->addMember(lens);
                picture->appendGroup(group);
            }
        }
    }
    ~Scene() { picture.reset(); }  // with the groups it was given

    void gesture(FLOAT_POINT from, FLOAT_POINT to, int drags) {
        Boolean done = FALSE;
        DOWN_EVENT down;
        down.position = from;
        op.handleEvent(down, &bred, &done);
        for (int k = 1; k <= drags; ++k) {
            DRAG_EVENT move;
            move.position = FLOAT_POINT(from.x + (to.x - from.x) * k / drags, from.y + (to.y - from.y) * k / drags);
            op.handleEvent(move, &bred, &done);
        }
        UP_EVENT up;
        up.position = to;
        op.handleEvent(up, &bred, &done);
    }

    // The lenses in the selection, a selected group's members included.
    std::set<const LENS*> selectedLenses() {
        std::set<const LENS*> out;
        SELECTION* s = picture->viewSelection();
        for (LENS* lens : lenses) {
            auto* group = static_cast<GROUP*>(lens->viewGroup());
            if (s->isLensSelected(lens) || (group && s->isGroupSelected(group))) out.insert(lens);
        }
        return out;
    }
};

bool meets(const BBOX& a, const BBOX& b) {
    return std::max(a.top, b.top) <= std::min(a.bottom, b.bottom) &&
           std::max(a.left, b.left) <= std::min(a.right, b.right);
}

// The scan: the topmost hit (every hit when all) from the top, into hits.
void scan(const std::vector<BBOX>& boxes, const BBOX& r, bool all, std::vector<int>& hits) {
    hits.clear();
    for (int i = int(boxes.size()) - 1; i >= 0; --i) {
        if (!meets(boxes[std::size_t(i)], r)) continue;
        hits.push_back(i);
        if (!all) break;
    }
}

// What the scan's hits select: each hit lens, or both lenses of its group.
std::set<const LENS*> expectedLenses(Scene& scene, const std::vector<int>& hits) {
    std::set<const LENS*> out;
    for (int i : hits) {
        LENS* lens = scene.lenses[std::size_t(i)];
        if (auto* group = static_cast<GROUP*>(lens->viewGroup())) {
            for (GRAPHIC* member : group->viewMembers()) out.insert(static_cast<LENS*>(member));
        } else {
            out.insert(lens);
        }
    }
    return out;
}

void selectTool(benchmark::State& state, bool drags) {
    SESSION& session = benchSession();
    PICTURE* previous_picture = nullptr;
    session.viewCurrentPicture(&previous_picture);
    auto scene = std::make_unique<Scene>();
    session.setCurrentPicture(scene->picture.get());
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> at(0, SIDE - 1), corner(0, SIDE - DRAG_SIDE - 1);
    std::vector<FLOAT_POINT> points;
    for (int i = 0; i < (drags ? DRAGS : CLICKS); ++i) {
        const int x = drags ? corner(rng) : at(rng), y = drags ? corner(rng) : at(rng);
        points.emplace_back(float(x) + 0.5f, float(y) + 0.5f);
    }
    auto finish = [&] {
        session.setCurrentPicture(previous_picture);
        scene.reset();
    };
    auto box = [&](FLOAT_POINT p) {
        const int x = int(p.x), y = int(p.y);
        return drags ? BBOX(y, x, x + DRAG_SIDE, y + DRAG_SIDE) : BBOX(y, x, x, y);
    };
    auto run = [&](FLOAT_POINT p) {
        const FLOAT_POINT to = drags ? FLOAT_POINT(p.x + DRAG_SIDE, p.y + DRAG_SIDE) : p;
        scene->gesture(p, to, drags ? 8 : 0);
    };

    // Outputs first: every gesture selects what the scan finds.
    std::size_t hits = 0;
    bool same = true;
    std::vector<int> found;
    for (FLOAT_POINT p : points) {
        run(p);
        scan(scene->boxes, box(p), drags, found);
        hits += found.size();
        same = !statusFailed() && scene->selectedLenses() == expectedLenses(*scene, found) &&
               scene->op.viewRectangleBox() == box(p);
        if (!same) break;
    }
    if (!same) {
        clearError();
        state.SkipWithError("the selection differs from the scan");
        finish();
        return;
    }

    std::size_t sink = 0;
    SideBySide t;
    for (auto _ : state) t = interleave(
        rounds(5), [](bool) {},
        [&] {
            for (FLOAT_POINT p : points) run(p);
        },
        [&] {
            for (FLOAT_POINT p : points) {
                scan(scene->boxes, box(p), drags, found);
                sink += found.size();
            }
        });
    benchmark::DoNotOptimize(sink);
    const double per = double(points.size());
    for (double& v : t.ours) v /= per;
    for (double& v : t.peer) v /= per;
    report(state, t, "box_scan");
    state.counters["hits_per_gesture"] = double(hits) / per;
    state.counters["lenses"] = LENSES;
    finish();
}

const bool registered = [] {
    registerComparison("SelectTool/Click10000Lenses", selectTool, false);
    registerComparison("SelectTool/Drag1024Over10000Lenses", selectTool, true);
    return true;
}();

}  // namespace
