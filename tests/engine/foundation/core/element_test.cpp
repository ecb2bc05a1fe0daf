/*
 * Checks that an element validates its name and type when constructed and keeps its own copy of
 * the name, and that a list only refers to the elements added to it. Construction failures are
 * read from the engine's status record, so each case inspects that record and then clears it.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/foundation/core/os_directory.h"
#include "engine/foundation/core/element.h"
#include "support/engine_test.h"

namespace {

class ElementTest : public EngineTest {};

TEST_F(ElementTest, TypesAndNamesAreChecked) {
    struct Case {
        const char* name;
        std::int32_t type;
        Status_Code code;
    };
    // Types 100 and 113 are the accepted ends, with 99 and 114 just outside. The last case is
    // wrong in both ways and expects the name's code, so the name is checked first.
    const Case cases[] = {
        {"a", 100, 0},   {"a", 113, 0},     {"a", 109, 0},   {"a", 99, -27000},
        {"a", 114, -27000}, {"", 101, 27000}, {nullptr, 101, 27000}, {"", 99, 27000},
    };
    OS_DIRECTORY directory(nullptr);
    OS_DIRECTORY* owner = &directory;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.name ? c.name : "(null)"));
        ELEMENT element(c.name, c.type, owner);
        EXPECT_EQ(statusCode(), c.code);
        if (c.code == 0) {
            EXPECT_EQ(element.viewType(), c.type);
            EXPECT_STREQ(element.viewName(), c.name);
            EXPECT_EQ(element.viewOwner(), owner);
        } else {
            EXPECT_STREQ(statusMessage(), c.code > 0 ? "Invalid name value" : "Invalid element type");
            EXPECT_STREQ(statusLocation(), "ELEMENT::ELEMENT( char *, int , OS_DIRECTORY * )");
            // A rejected element still exists, with neutral fields: even the valid owner passed in
            // is not kept.
            EXPECT_EQ(element.viewType(), 0);
            EXPECT_STREQ(element.viewName(), "");
            EXPECT_EQ(element.viewOwner(), nullptr);
        }
        clearError();
    }
}

TEST_F(ElementTest, ListDoesNotOwnItsElements) {
    char name[] = "brush";
    ELEMENT kept(name, 104, nullptr);
    name[0] = 'X';  // the element holds its own copy
    {
        // The inner scope destroys the list while kept is still alive; a list that deleted its
        // elements would be freeing a stack object here.
        ELEMENT_LIST list;
        list.addAtEnd(&kept);
        ELEMENT* first = nullptr;
        Boolean found = FALSE;
        list.viewFirst(&first, &found);
        EXPECT_TRUE(found);
        EXPECT_EQ(first, &kept);
    }
    EXPECT_STREQ(kept.viewName(), "brush");
    EXPECT_NO_FAILURE();
}

}  // namespace
