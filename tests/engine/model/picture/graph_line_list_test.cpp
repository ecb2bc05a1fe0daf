// The picture file's list of tone-curve lines: it owns its lines; a
// duplicate holds duplicates in order; _copyTo appends; removeAll deletes;
// a list of lines reads back from a real object file.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/curves/graph_line.h"
#include "engine/model/picture/root_lists.h"
#include "support/object_round_trip.h"

namespace {

const BBOX LIST_BOX(0, 0, 128, 128);

class GraphLineListTest : public ObjectRoundTripTest {};

// The list owns its lines: a duplicate holds duplicates in order; _copyTo
// appends; removeAll deletes; a list of lines reads back from a file.
TEST_F(GraphLineListTest, AListOfLinesDuplicatesInOrder) {
    std::unique_ptr<GRAPH_LINE_LIST> list(new GRAPH_LINE_LIST);
    const GRAPH_LINE_COLOR colours[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    for (const GRAPH_LINE_COLOR& c : colours) list->addAtEnd(new GRAPH_LINE(LIST_BOX, c, 7, 1));
    ASSERT_NO_FAILURE();
    GRAPH_LINE_LIST* copy = nullptr;
    list->duplicate(&copy);
    ASSERT_NO_FAILURE();
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<GRAPH_LINE_LIST> owned(copy);
    EXPECT_EQ(copy->viewClassId(), 42);
    const std::vector<GRAPH_LINE*> lines = list->viewLines(), copied = copy->viewLines();
    ASSERT_EQ(copied.size(), 3u);
    const std::uint32_t words[] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(copied[i], lines[i]);
        EXPECT_EQ(copied[i]->viewColor(), words[i]);
    }
    list->_copyTo(copy);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(copy->viewLines().size(), 6u);
    EXPECT_EQ(copy->viewLineAt(5)->viewColor(), 0x000000FFu);
    copy->removeAll();
    EXPECT_EQ(copy->viewLines().size(), 0u);
    EXPECT_EQ(copy->viewCount(), 0);

    auto* stored = new GRAPH_LINE_LIST;
    stored->addAtEnd(new GRAPH_LINE(LIST_BOX, colours[1], 7, 1));
    stored->addAtEnd(new GRAPH_LINE(BBOX(0, 0, 50, 50), colours[2], 3, 1));
    const std::vector<std::int32_t> ids = writeObjects("lines.q418", {stored});
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<GRAPH_LINE_LIST*>(object);
    ASSERT_NE(loaded, nullptr);
    const std::vector<GRAPH_LINE*> read = loaded->viewLines();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->viewColor(), 0x0000FF00u);
    EXPECT_EQ(read[1]->viewBox(), BBOX(0, 0, 50, 50));
    EXPECT_EQ(read[1]->viewPoints()->viewCount(), 3u);
}

}  // namespace
