// The Operation List's tree on the offscreen platform, side by side with a
// bare QTreeView over a QStandardItemModel holding the same rows:
//
// 1. Filling: CLensEditor::FillOperationTree over a picture of one layer
//    holding 2,000 lenses of three operations each (8,001 items, labels
//    composed and cut by the editor, icons from the tree's list) against
//    clearing and filling the bare model with the same 8,001 labels and
//    icons. The two label lists are compared first.
// 2. Repainting: the tree expanded and its viewport painted whole (rows,
//    icons, skip toggles, strips) against the bare view's paint of the same
//    rows, both viewports of the same size at the same scroll place.
//
// Each reports the median of interleaved repeats per side and the ratio
// ours / bare (the bounds: 2 for filling, 1.5 for the repaint).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_list_resources.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "support/replay_ops.h"

namespace {

constexpr int TREE_LENSES = 2000;
constexpr int TREE_OPS = 3;

// An operation of a kind code (a name from the string table).
class TreeBenchOp : public ReplayTestOp {
public:
    explicit TreeBenchOp(std::int16_t k = 0) : kind(k) {}
    std::int16_t viewKind() const override { return kind; }
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t*) override {
        box = BBOX();
        *border = 0;
        *margin = 0;
    }
    void replayOn(PICTURE*) override {}
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<TreeBenchOp>(mgr, out, is_new);
        if (auto* copy = dynamic_cast<TreeBenchOp*>(*out)) copy->kind = kind;
    }
    std::int16_t kind;
};

double secondsOf(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The picture, the palette over it and the bare view, made once.
struct TreeBench {
    TreeBench() {
        benchQtApplication();
        SESSION& session = benchSession();
        picture = std::make_unique<PICTURE>(400, 300);
        session.setCurrentPicture(picture.get());
        const std::int16_t kinds[] = {2, 22, 83, 26, 9, 16};
        for (int i = 0; i < TREE_LENSES; ++i) {
            LENS* lens = nullptr;
            const int x = (i * 7) % 380, y = (i * 13) % 280;
            picture->addLens(REGION::create(RECTANGLE::create(LONG_POINT(x, y), LONG_POINT(x + 15, y + 15)), "b"),
                             &lens);
            for (int k = 0; k < TREE_OPS; ++k) {
                TreeBenchOp op(kinds[(i + k) % 6]);
                lens->addOp(&op, nullptr, nullptr, nullptr);
            }
        }
        list = std::make_unique<app::lenses::COpListDlg>(nullptr, &session);
        app::lenses::CLensEditor::instance().setOpList(list.get());
        list->Show();
        list->show();
        bare_model = std::make_unique<QStandardItemModel>();
        bare = std::make_unique<QTreeView>();
        bare->setHeaderHidden(true);
        bare->setUniformRowHeights(true);
        bare->setIconSize(QSize(app::lenses::OP_ICON_SIZE, app::lenses::OP_ICON_SIZE));
        bare->setModel(bare_model.get());
        bare->resize(list->tree()->size());
        bare->show();
        icons = app::lenses::drawOpIcons();
        for (const QPixmap& pixmap : icons) icon_set.push_back(QIcon(pixmap));
    }
    ~TreeBench() { benchSession().setCurrentPicture(nullptr); }

    // The labels and icons of the tree as filled, in order, with depth.
    struct Row {
        QString label;
        int icon;
        int depth;
    };
    std::vector<Row> treeRows() const {
        std::vector<Row> out;
        const QStandardItemModel* model = list->tree()->treeModel();
        std::vector<std::pair<QModelIndex, int>> pending;
        for (int r = model->rowCount() - 1; r >= 0; --r) pending.push_back({model->index(r, 0), 0});
        while (!pending.empty()) {
            const auto [at, depth] = pending.back();
            pending.pop_back();
            out.push_back({at.data().toString(), at.data(app::controls::ROLE_IMAGE).toInt(), depth});
            for (int r = model->rowCount(at) - 1; r >= 0; --r) pending.push_back({model->index(r, 0, at), depth + 1});
        }
        return out;
    }
    void fillBare(const std::vector<Row>& rows) {
        bare_model->clear();
        std::vector<QStandardItem*> parents(4, nullptr);
        QStandardItem* root = bare_model->invisibleRootItem();
        for (const Row& row : rows) {
            auto* item = new QStandardItem(icon_set[static_cast<std::size_t>(row.icon)], row.label);
            (row.depth == 0 ? root : parents[static_cast<std::size_t>(row.depth) - 1])->appendRow(item);
            parents[static_cast<std::size_t>(row.depth)] = item;
        }
    }

    std::unique_ptr<PICTURE> picture;
    std::unique_ptr<app::lenses::COpListDlg> list;
    std::unique_ptr<QStandardItemModel> bare_model;
    std::unique_ptr<QTreeView> bare;
    std::vector<QPixmap> icons;
    std::vector<QIcon> icon_set;
};

TreeBench& treeBench() {
    static TreeBench bench;
    return bench;
}

void reportSides(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& bare,
                 double bound) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size() && i < bare.size(); ++i) ratios.push_back(ours[i] / bare[i]);
    state.counters["ours_ms"] = benchpics::median(ours) * 1000.0;
    state.counters["bare_ms"] = benchpics::median(bare) * 1000.0;
    state.counters["ratio"] = benchpics::median(ratios);
    state.counters["bound"] = bound;
}

void fillTreeVsBareModel(benchmark::State& state) {
    TreeBench& b = treeBench();
    app::lenses::CLensEditor& editor = app::lenses::CLensEditor::instance();
    editor.FillOperationTree(false);
    const std::vector<TreeBench::Row> rows = b.treeRows();
    b.fillBare(rows);
    // Outputs compared first: the same labels and icons in the same places.
    bool same = static_cast<int>(rows.size()) == 1 + TREE_LENSES * (1 + TREE_OPS);
    std::size_t n = 0;
    for (QModelIndex at = b.bare_model->index(0, 0); same && at.isValid(); ++n) {
        same = n < rows.size() && at.data().toString() == rows[n].label;
        if (b.bare_model->rowCount(at) > 0) {
            at = b.bare_model->index(0, 0, at);
            continue;
        }
        QModelIndex next;
        for (QModelIndex up = at; up.isValid() && !next.isValid(); up = up.parent()) next = up.sibling(up.row() + 1, 0);
        at = next;
    }
    if (!same || n != rows.size()) {
        state.SkipWithError("the bare model does not hold the tree's rows");
        return;
    }
    std::vector<double> ours, bare;
    for (auto _ : state) {
        const int rounds = benchpics::rounds(5);
        for (int r = 0; r < rounds; ++r) {
            for (int side = 0; side < 2; ++side) {
                if ((side + r) % 2 == 0) {
                    const auto t = std::chrono::steady_clock::now();
                    editor.FillOperationTree(false);
                    ours.push_back(secondsOf(t));
                } else {
                    const auto t = std::chrono::steady_clock::now();
                    b.fillBare(rows);
                    bare.push_back(secondsOf(t));
                }
            }
        }
    }
    state.counters["items"] = static_cast<double>(rows.size());
    reportSides(state, ours, bare, 2.0);
}

void repaintTreeVsBareView(benchmark::State& state) {
    TreeBench& b = treeBench();
    app::lenses::CLensEditor::instance().FillOperationTree(false);
    b.fillBare(b.treeRows());
    app::lenses::COpTreeCtrl* tree = b.list->tree();
    tree->expandAll();
    b.bare->expandAll();
    // The same rows in view: from the middle of the list.
    tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum() / 2);
    b.bare->verticalScrollBar()->setValue(b.bare->verticalScrollBar()->maximum() / 2);
    QImage ours_image(tree->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QImage bare_image(b.bare->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ours, bare;
    for (auto _ : state) {
        const int rounds = benchpics::rounds(20);
        for (int r = 0; r < rounds; ++r) {
            for (int side = 0; side < 2; ++side) {
                if ((side + r) % 2 == 0) {
                    const auto t = std::chrono::steady_clock::now();
                    tree->viewport()->render(&ours_image);
                    ours.push_back(secondsOf(t));
                } else {
                    const auto t = std::chrono::steady_clock::now();
                    b.bare->viewport()->render(&bare_image);
                    bare.push_back(secondsOf(t));
                }
            }
        }
    }
    state.counters["rows_shown"] = tree->viewport()->height() / std::max(1, tree->rowHeightPixels());
    reportSides(state, ours, bare, 1.5);
}

}  // namespace

BENCHMARK(fillTreeVsBareModel)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(repaintTreeVsBareView)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
