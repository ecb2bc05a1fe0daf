// A picture on its own file, shown through an edit controller, with the
// text parts of the session registered: text lenses, plain lenses and
// lenses with a lens-transform op, a 3D bevel or a 3D column fill, named
// snapshots, the picture closed into a library file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/paint/bevel_fill_op.h"
#include "engine/paint/column_fill_op.h"
#include "engine/text/search_text_op.h"
#include "engine/text/text_info_list.h"
#include "engine/text/text_ops.h"
#include "support/bred_drive.h"

class LibraryFixture : public PictureOnFileTest {
public:  // the builders are handed to table rows

    void SetUp() override {
        PictureOnFileTest::SetUp();
        registerTextOpParts();
        registerTextSearchPart();
        openPicture("texts.vtl");
        search_op_ = SEARCH_TEXT_OP::instance();
        ASSERT_NE(search_op_, nullptr);
    }
    void TearDown() override {
        closePicture();
        PictureOnFileTest::TearDown();
    }
    void openPicture(const char* name) {
        path_ = folder_ / name;
        VL_PATH path(path_.c_str());
        picture_ = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*picture_, TRUE, 5);
        ASSERT_NO_FAILURE();
        bred_ = std::make_unique<BRED>(picture_.get());
        bred_->setCanvas(&canvas_);
        session_->setCurrentPicture(picture_.get());
        session_->setCurrentBred(bred_.get());
    }
    // The picture closed; its file stays.
    void closePicture() {
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        bred_.reset();
        if (picture_) picture_->close(FALSE);
        picture_.reset();
        EXPECT_NO_FAILURE();
    }
    LENS* addText(const char* text, std::int32_t x, std::int32_t y, std::int32_t size = 12) {
        placeTextThroughSession(text, "DejaVu Sans", "Book", size, LONG_POINT(x, y));
        EXPECT_NO_FAILURE();
        LENS* lens = picture_->viewSelection()->viewFirstLens();
        picture_->dropSelection(FALSE);
        return lens;
    }
    void addPlainLens(const BBOX& box) {
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top),
                                                         LONG_POINT(box.right, box.bottom)),
                                       "test"),
                          &lens);
        picture_->softCommit();
        EXPECT_NO_FAILURE();
    }
    void snapshot(const char* name) {
        picture_->revertToCurrent(TRUE);
        picture_->snapshot(name);
        ASSERT_NO_FAILURE() << name;
    }
    std::vector<std::string> lensTexts() {
        std::vector<std::string> out;
        for (OP_LAYER* layer : picture_->viewCurrentOpLayers())
            for (LENS* lens : listEntries<LENS>(layer->viewLensList())) {
                char* text = nullptr;
                if (lens->viewRegion()->isText()) lens->viewRegion()->viewText(&text);
                out.emplace_back(text ? text : "(no text)");
            }
        return out;
    }
    static std::vector<std::string> textsOf(TEXTINFO_LIST* list) {
        std::vector<std::string> out;
        for (std::int32_t i = 0; list && i < list->viewCount(); ++i)
            out.push_back(TEXT_RECORD::read(list->viewRecordAt(i)).text);
        return out;
    }
    // An animation library of versions A, B, C and D, D the open version
    // (the trailing record): version X adds a text lens X (the lenses
    // accumulate), closed.
    std::string fourFrameLibrary() {
        for (const char* name : {"A", "B", "C"}) {
            addText(name, 4, 10 + 10 * (name[0] - 'A'));
            snapshot(name);
        }
        addText("D", 4, 40);
        picture_->revertToCurrent(TRUE);
        EXPECT_NO_FAILURE();
        closePicture();
        return path_;
    }

    // A lens over box with one op (a copy of op is what the lens keeps).
    LENS* addLensWithOp(const BBOX& box, BRED_OP* op) {
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top),
                                                         LONG_POINT(box.right, box.bottom)),
                                       "test"),
                          &lens);
        EXPECT_NO_FAILURE();
        if (!lens) return nullptr;
        lens->addOp(op, nullptr, nullptr, picture_.get());
        picture_->noteLensAdded(lens);
        picture_->softCommit();
        EXPECT_NO_FAILURE();
        return lens;
    }
    // A lens whose lens-transform op shows source number `source`.
    // Its source shape is made at once (the lens's outline), as a first
    // render makes it.
    LENS* addTransformLens(const BBOX& box, std::int16_t source) {
        LENS_TRANSFORM_EFFECT_OP op;
        op.setSrcPicture(source);
        LENS* lens = addLensWithOp(box, &op);
        if (!lens) return nullptr;
        GEOM_COMP* shape = nullptr;
        if (auto* kept = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(firstOp(lens))) kept->viewSrcShape(&shape, FALSE);
        picture_->softCommit();
        EXPECT_NO_FAILURE();
        return lens;
    }
    LENS* addBevelLens(const BBOX& box, int light) {
        BEVEL_FILL_OP op;
        op.setLightAngle(light);
        return addLensWithOp(box, &op);
    }
    LENS* addColumnLens(const BBOX& box, int light, int column, int distance) {
        COLUMN_FILL_OP op;
        op.setAngles(light, column, distance);
        return addLensWithOp(box, &op);
    }
    OP_LAYER_LIST* currentLayers() {
        PERS_OBJECT* layers = nullptr;
        picture_->viewCurrentOpLayerList(&layers);
        return dynamic_cast<OP_LAYER_LIST*>(layers);
    }
    static BRED_OP* firstOp(LENS* lens) {
        std::vector<BRED_OP*> ops = listEntries<BRED_OP>(lens->viewOpList());
        return ops.empty() ? nullptr : ops.front();
    }

    Q418_CANVAS canvas_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<BRED> bred_;
    std::string path_;
    SEARCH_TEXT_OP* search_op_ = nullptr;
};

