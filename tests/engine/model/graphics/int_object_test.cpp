// The interactive object base: flags, the parent chain, the bounded name copy
// and the live-object references that outlast deleted objects.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/graphics/int_object.h"
#include "support/engine_test.h"

namespace {

class Node : public INT_OBJECT {
public:
    Node() : INT_OBJECT(ImplConstr::detached(INT_OBJECT::CLASS_ID, INT_OBJECT::BODY_SIZE, INT_OBJECT::LINK_SIZE)) {}
};

class IntObjectTest : public EngineTest {};

TEST_F(IntObjectTest, NewObjectIsEmptyAndEnabled) {
    Node n;
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(n.isValid());
    EXPECT_STREQ(n.viewName(), "");
    EXPECT_EQ(n.viewFlags(), 0u);
    EXPECT_EQ(n.viewParent(), nullptr);
    EXPECT_FALSE(n.isDisabled());
    EXPECT_FALSE(n.isMarked());
    EXPECT_FALSE(n.isAncestorDisabled());
    EXPECT_EQ(n.shown, 1);
    EXPECT_EQ(n.selected, 0);
    EXPECT_FALSE(n.isLens() || n.isGraphic() || n.isOp() || n.isGroup() || n.isRtop() || n.isOpLayer());
}

TEST_F(IntObjectTest, FlagsSitInTheBodyWord) {
    Node n;
    n.setDisabled(TRUE);
    EXPECT_EQ(n.viewBodyInt32(INT_OBJECT::FLAGS_OFFSET), 2);
    n.setMarked(TRUE);
    EXPECT_EQ(n.viewBodyInt32(INT_OBJECT::FLAGS_OFFSET), 3);
    n.setDisabled(FALSE);
    EXPECT_EQ(n.viewBodyInt32(INT_OBJECT::FLAGS_OFFSET), 1);
    EXPECT_TRUE(n.isMarked());
    EXPECT_FALSE(n.isDisabled());
}

TEST_F(IntObjectTest, AncestorDisabledLooksAboveTheObjectOnly) {
    Node lens, op, grand;
    op.setParent(&lens);
    lens.setParent(&grand);
    op.setDisabled(TRUE);
    EXPECT_FALSE(op.isAncestorDisabled()) << "its own flag is not an ancestor's";
    grand.setDisabled(TRUE);
    EXPECT_TRUE(op.isAncestorDisabled());
    EXPECT_TRUE(lens.isAncestorDisabled());
    EXPECT_FALSE(grand.isAncestorDisabled());
    // A loop of parents (a damaged file) ends the walk instead of spinning.
    grand.setDisabled(FALSE);
    grand.setParent(&op);
    op.setDisabled(FALSE);
    EXPECT_FALSE(op.isAncestorDisabled());
}

TEST_F(IntObjectTest, CopyTakesNameAndFlagsButNotTheParent) {
    Node a, b, parent_a, parent_b;
    const std::string name31(31, 'x');
    a.setName(name31.c_str());
    a.setDisabled(TRUE);
    a.setMarked(TRUE);
    a.setParent(&parent_a);
    b.setParent(&parent_b);
    a._copyTo(&b);
    EXPECT_EQ(std::string(b.viewName()), name31);
    EXPECT_EQ(b.viewBody()[INT_OBJECT::NAME_OFFSET + 31], 0);
    EXPECT_EQ(b.viewFlags(), 3u);
    EXPECT_EQ(b.viewParent(), &parent_b);
}

TEST_F(IntObjectTest, LongNamesAreCutToThirtyOneCharacters) {
    Node n;
    const std::string long_name(80, 'q');
    n.setName(long_name.c_str());
    EXPECT_EQ(std::string(n.viewName()), std::string(31, 'q'));
    EXPECT_EQ(n.viewBodyInt32(INT_OBJECT::FLAGS_OFFSET), 0) << "the name never spills into the flags";
}

TEST_F(IntObjectTest, ReferencesAnswerNullOnceTheObjectIsGone) {
    auto* n = new Node;
    INT_OBJECT_REF ref(n);
    EXPECT_EQ(ref.get(), n);
    const std::uint64_t generation = n->viewGeneration();
    delete n;
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_FALSE(INT_OBJECT::isLive(n, generation));
    // A new object at the same address does not revive an old reference.
    auto* again = new Node;
    EXPECT_NE(again->viewGeneration(), generation);
    if (again == n) {
        EXPECT_EQ(ref.get(), nullptr);
    }
    delete again;
    EXPECT_EQ(INT_OBJECT_REF().get(), nullptr);
}

// Thousands of objects (the registry grows several times), deleted in a
// scattered order and some made again in the freed places: after every step
// each object made answers live exactly while it exists.
TEST_F(IntObjectTest, RegistryKnowsEveryObjectThroughManyMadeAndDeleted) {
    constexpr std::size_t N = 5000;
    std::vector<std::unique_ptr<Node>> nodes(N);
    struct SEEN {
        const INT_OBJECT* object;
        std::uint64_t generation;
        std::size_t slot;
    };
    std::vector<SEEN> seen;
    for (std::size_t i = 0; i < N; ++i) {
        nodes[i] = std::make_unique<Node>();
        seen.push_back({nodes[i].get(), nodes[i]->viewGeneration(), i});
    }
    const auto check = [&](const char* when) {
        std::size_t wrong = 0;
        for (const SEEN& s : seen) {
            const bool exists = nodes[s.slot] && nodes[s.slot].get() == s.object &&
                                nodes[s.slot]->viewGeneration() == s.generation;
            if ((INT_OBJECT::isLive(s.object, s.generation) != FALSE) != exists) ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << when;
    };
    check("all made");
    // Every third object in a scattered order (a stride prime to N).
    for (std::size_t k = 0, i = 0; k < N; ++k, i = (i + 2357) % N)
        if (i % 3 == 0) nodes[i].reset();
    check("a third deleted");
    // Half of those made again.
    for (std::size_t i = 0; i < N; i += 6) {
        nodes[i] = std::make_unique<Node>();
        seen.push_back({nodes[i].get(), nodes[i]->viewGeneration(), i});
    }
    check("some made again");
    for (std::size_t k = 0, i = 0; k < N; ++k, i = (i + 1931) % N) nodes[i].reset();
    check("all deleted");
}

TEST_F(IntObjectTest, ObjectWithoutBodyAnswersFalseAndNull) {
    // A body size the object cannot have leaves it without buffers.
    {
        class Broken : public INT_OBJECT {
        public:
            Broken() : INT_OBJECT(ImplConstr::detached(INT_OBJECT::CLASS_ID, 0, 8)) {}
        } broken;
        EXPECT_TRUE(statusFailed());
        clearError();
        EXPECT_FALSE(broken.isValid());
        EXPECT_FALSE(broken.isDisabled());
        EXPECT_FALSE(broken.isMarked());
        EXPECT_EQ(broken.viewParent(), nullptr);
        EXPECT_STREQ(broken.viewName(), "");
        INT_OBJECT_REF ref(&broken);
        EXPECT_EQ(ref.get(), nullptr);
    }
}

}  // namespace
