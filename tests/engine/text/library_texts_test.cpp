// The replaceable texts of library files: the texts of an op-list file and
// of the frames of an animation library collected as text info records, and
// edited records put back into the text lenses of the current picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/text/search_text_op.h"
#include "engine/text/text_info_list.h"
#include "engine/text/text_ops.h"
#include "support/bred_drive.h"

#include "library_fixture.h"

namespace {

using LibraryTextsTest = LibraryFixture;

TEST_F(LibraryTextsTest, OpListFileTextsAndNone) {
    // Without text lenses: FALSE and no list.
    addPlainLens(BBOX(2, 2, 20, 20));
    const std::string plain = folder_ / "plain.opl";
    VL_PATH plain_path(plain.c_str());
    picture_->exportOpListFile(&plain_path);
    ASSERT_NO_FAILURE();
    TEXTINFO_LIST* list = reinterpret_cast<TEXTINFO_LIST*>(1);
    EXPECT_FALSE(search_op_->findAllStrings(&plain_path, &list));
    EXPECT_EQ(list, nullptr);
    ASSERT_NO_FAILURE();

    // Two equal texts give two records, every field as the lens holds it.
    addText("Same", 4, 30, 14);
    addText("Same", 4, 44, 14);
    const std::string texts = folder_ / "texts.opl";
    VL_PATH texts_path(texts.c_str());
    picture_->exportOpListFile(&texts_path);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(search_op_->findAllStrings(&texts_path, &list));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"Same", "Same"}));
    const TEXT_RECORD first = TEXT_RECORD::read(list->viewRecordAt(0));
    const TEXT_RECORD second = TEXT_RECORD::read(list->viewRecordAt(1));
    EXPECT_EQ(first.face_name, "DejaVu Sans");
    EXPECT_EQ(first.font_size, 14);
    EXPECT_EQ(first.fit, 1) << "every collector writes fit 1";
    EXPECT_EQ(first.replace, 0) << "and replace 0";
    EXPECT_EQ(first.vertical, 0);
    EXPECT_GT(first.owner, 0);
    EXPECT_NE(first.owner, second.owner) << "each record keyed by its lens's entity id";
    std::int32_t distinct = 0;
    list->countDistinct(&distinct);
    EXPECT_EQ(distinct, 1);
    delete list;

    // A file that is no op-list file: the failure stays, no list.
    const std::string bad = folder_ / "bad.opl";
    { std::FILE* f = std::fopen(bad.c_str(), "wb"); std::fputs("not a file of ours", f); std::fclose(f); }
    VL_PATH bad_path(bad.c_str());
    list = reinterpret_cast<TEXTINFO_LIST*>(1);
    EXPECT_FALSE(search_op_->findAllStrings(&bad_path, &list));
    EXPECT_EQ(list, nullptr);
    EXPECT_NE(takeCode(), 0);
}

TEST_F(LibraryTextsTest, AnimationFrameRangesByName) {
    const std::string library = fourFrameLibrary();
    const std::string before = readFileBytes(library);
    struct Case {
        const char* first;
        const char* last;
        std::vector<std::string> want;  // the texts of the frames collected
    };
    const std::vector<Case> cases = {
        {nullptr, nullptr, {"A", "A", "B", "A", "B", "C"}},            // A-C: all but the last
        {"B", "C", {"A", "B", "A", "B", "C"}},                          // B, C
        {"C", nullptr, {"A", "B", "C", "A", "B", "C", "D"}},            // C, D
        {"B", "B", {"A", "B"}},                                         // B alone
        {nullptr, "B", {"A", "A", "B"}},                                // A, B
        {"B", "Z", {"A", "B", "A", "B", "C", "A", "B", "C", "D"}},      // an end not met: to the end
        {"Z", nullptr, {}},                                             // a start not met: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first ? c.first : "-") + ".." + (c.last ? c.last : "-"));
        VL_PATH path(library.c_str());
        TEXTINFO_LIST* list = nullptr;
        const Boolean found = search_op_->findAllStringsFromAnimationFile(&path, c.first, c.last, &list);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(found, c.want.empty() ? FALSE : TRUE);
        EXPECT_EQ(list == nullptr, c.want.empty());
        EXPECT_EQ(textsOf(list), c.want);
        delete list;
    }
    EXPECT_EQ(readFileBytes(library), before) << "the library is only read";
}

TEST_F(LibraryTextsTest, ApplyingRecordsInLensOrder) {
    addText("one", 4, 10);
    addText("two", 4, 24);
    addText("one", 4, 38);
    addPlainLens(BBOX(40, 40, 60, 48));
    picture_->revertToCurrent(TRUE);
    ASSERT_NO_FAILURE();
    const std::vector<std::string> start = {"one", "two", "one", "(no text)"};
    ASSERT_EQ(lensTexts(), start);

    // Records all with replace 0: nothing changes, the index passes every
    // text lens (not the plain one).
    TEXTINFO_LIST idle;
    for (const char* text : {"x", "y", "z", "w"}) idle.addATextInfo(-1, "DejaVu Sans", 0, 12, 0, 0, 0, 0, 1, 0, 0, 0, text);
    std::int32_t index = 0;
    search_op_->applyTextInfos(0, nullptr, nullptr, &index, &idle, FALSE, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(index, 3);
    EXPECT_EQ(lensTexts(), start);

    // Replace set on the second record only; then the rest from index 2.
    TEXTINFO_LIST edits;
    edits.addATextInfo(-1, "DejaVu Sans", 0, 12, 0, 0, 0, 0, 1, 0, 0, 0, "unused");
    edits.addATextInfo(-1, "DejaVu Sans", 0, 16, 0, 0, 0, 0, 0, 0, 0, 1, "TWO");
    index = 0;
    search_op_->applyTextInfos(0, nullptr, nullptr, &index, &edits, FALSE, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(index, 2) << "stops at the list's end";
    EXPECT_EQ(lensTexts(), (std::vector<std::string>{"one", "TWO", "one", "(no text)"}));

    // A single record: only the lenses equal to it by key, the index kept.
    std::uint8_t* single = nullptr;
    TEXTINFO_LIST::createATextInfo(-1, "DejaVu Sans", 0, 99, 0, 0, 5, 5, 0, 0, 0, 0, "one", &single);
    TEXTINFO_LIST one;
    one.addATextInfo(-1, "DejaVu Sans", 0, 12, 0, 0, 0, 0, 1, 0, 0, 1, "ONE");
    index = 0;
    search_op_->applyTextInfos(0, nullptr, nullptr, &index, &one, FALSE, single);
    delete[] single;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(index, 0);
    EXPECT_EQ(lensTexts(), (std::vector<std::string>{"ONE", "TWO", "ONE", "(no text)"}));

    // A start at or past the end of its layer's lens list skips the layer.
    OP_LAYER* layer = picture_->viewCurrentOpLayers().front();
    const std::int32_t id = layer->viewId();
    const std::int32_t past = 4;
    index = 0;
    search_op_->applyTextInfos(1, &id, &past, &index, &edits, FALSE, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(index, 0);
    const std::int32_t from_second = 1;
    TEXTINFO_LIST later;
    later.addATextInfo(-1, "DejaVu Sans", 0, 12, 0, 0, 0, 0, 0, 0, 0, 1, "second");
    index = 0;
    search_op_->applyTextInfos(1, &id, &from_second, &index, &later, FALSE, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lensTexts(), (std::vector<std::string>{"ONE", "second", "ONE", "(no text)"}));
}

}  // namespace
