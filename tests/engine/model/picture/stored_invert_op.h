// The inverting lens operation of the replay tests under a class id of the
// format, so that a tree loaded again (an undo, another version, a reopened
// file) holds it again while a StoredInvertOpClass lives.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "picture_on_file_test.h"

#include "engine/foundation/objects/class_factory.h"
#include "support/replay_ops.h"

inline constexpr Otype STORED_INVERT_OP_CLASS_ID = 81;

// The reference of an inverting lens over box: colour bytes 1-3 of each
// ARGB pixel inverted, in a picture width pixels wide.
inline void invertReference(std::vector<std::uint8_t>& pixels, const BBOX& box, std::int32_t width = 70) {
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x)
            for (std::size_t b = 1; b < 4; ++b) {
                std::uint8_t& byte = pixels[(static_cast<std::size_t>(y) * width + x) * 4 + b];
                byte = static_cast<std::uint8_t>(255 - byte);
            }
}

// The names of the picture's snapshot records, in list order.
inline std::vector<std::string> recordNames(PICTURE& picture) {
    std::vector<std::string> out;
    SNAPSHOT_LIST* list = picture.viewPictureRoot() ? picture.viewPictureRoot()->viewSnapshotList() : nullptr;
    if (!list) return out;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
        if (auto* record = dynamic_cast<SNAPSHOT*>(member)) out.emplace_back(record->viewName());
    return out;
}

// The store's checkpoint names, newest first.
inline std::vector<std::string> checkpointNames(PICTURE& picture) {
    std::vector<std::string> out;
    SM_FILE* store = picture.viewStore();
    store->_generateCkptList();
    STRING_LIST* names = store->viewCkptNames();
    LL_Member member = nullptr;
    Boolean any = FALSE;
    for (names->viewFirst(&member, &any); any && member; names->viewNext(&member, &any))
        out.emplace_back(static_cast<const char*>(member));
    return out;
}

class StoredInvertOp : public InvertTestOp {
public:
    StoredInvertOp() : InvertTestOp(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, STORED_INVERT_OP_CLASS_ID)) {}
    explicit StoredInvertOp(const ImplConstr& ic) : InvertTestOp(ic) {}
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<StoredInvertOp>(mgr, out, is_new);
    }
};

class StoredInvertOpClass {
public:
    StoredInvertOpClass() {
        previous_ = PERS_CLASS_FACTORY::registerClass(
            STORED_INVERT_OP_CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                return new (std::nothrow) StoredInvertOp(ic);
            });
    }
    ~StoredInvertOpClass() { PERS_CLASS_FACTORY::registerClass(STORED_INVERT_OP_CLASS_ID, previous_); }
    StoredInvertOpClass(const StoredInvertOpClass&) = delete;
    StoredInvertOpClass& operator=(const StoredInvertOpClass&) = delete;

private:
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};

// A picture on file with the stored inverting op's class registered: new
// pictures of random pixels, and lenses that invert a box.
class StoredInvertPictureTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        op_class_ = std::make_unique<StoredInvertOpClass>();
    }
    void TearDown() override {
        op_class_.reset();
        PictureOnFileTest::TearDown();
    }

    // The stored op's class registered again: a new session registers the
    // classes of every built family again, this class id among them.
    void registerStoredInvertOpAgain() {
        op_class_.reset();
        op_class_ = std::make_unique<StoredInvertOpClass>();
    }

    std::unique_ptr<PICTURE> newPicture(const std::string& name) {
        const std::string text = folder_ / name;
        VL_PATH path(text.c_str());
        auto picture = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*picture, TRUE, 5);
        EXPECT_NO_FAILURE();
        return picture;
    }

    // A lens over the box with an inverting op (the stored one unless
    // another is named), added and shown.
    template <class Op = StoredInvertOp>
    static LENS* addInvertingLens(PICTURE& picture, const BBOX& box) {
        LENS* lens = nullptr;
        picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top),
                                                         LONG_POINT(box.right, box.bottom)),
                                       "test"),
                        &lens);
        EXPECT_NO_FAILURE();
        if (!lens) return nullptr;
        Op invert;
        lens->addOp(&invert, nullptr, nullptr, &picture);
        picture.noteLensAdded(lens);
        BBOX changed, replay;
        picture.noteGraphicChange(lens, static_cast<BRED_OP*>(nullptr), lens->viewRegionBox(), &changed, &replay,
                                  TRUE);
        picture.updateArea(&changed, &replay);
        EXPECT_NO_FAILURE();
        return lens;
    }

private:
    std::unique_ptr<StoredInvertOpClass> op_class_;
};
