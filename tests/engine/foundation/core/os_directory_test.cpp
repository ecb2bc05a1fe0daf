/*
 * Tests how OS_DIRECTORY removes entries by name, using real files in a temporary folder. remove
 * looks the name up in the element list and hands the element to the virtual _remove. The derived
 * class there records the name, runs the shared step _removeOthers, which acts on the disk
 * according to the element's type, and destroys the element. The base class is also tested alone,
 * where _remove only reports an error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/core/os_directory.h"
#include "engine/foundation/core/element.h"
#include "support/engine_test.h"
#include "support/file_test.h"

namespace {

// A directory whose removal step is the shared one; it owns what it removes.
class TEST_DIRECTORY : public OS_DIRECTORY {
public:
    using OS_DIRECTORY::OS_DIRECTORY;
    // Adds an entry to the list only; nothing is created on disk, so a test that needs a real file
    // writes it itself.
    void add(const char* name, std::int32_t type) {
        auto* element = new ELEMENT(name, type, this);
        elements_->addAtEnd(element);
    }
    // The name is recorded first because the element is gone at the end. The deletion does not
    // depend on the outcome of the shared step, so a refused type is destroyed as well.
    void _remove(ELEMENT* elmt_ptr) override {
        removed.push_back(elmt_ptr->viewName());
        _removeOthers(elmt_ptr);
        delete elmt_ptr;
    }
    // Reads the list through the public view, to show what is left after removals.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        ELEMENT_LIST* list = nullptr;
        viewElements(&list);
        ELEMENT* element = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&element, &found); found; list->viewNext(&element, &found)) {
            out.push_back(element->viewName());
        }
        return out;
    }
    std::vector<std::string> removed;
};

class OsDirectoryTest : public EngineTest {
protected:
    TempFolder folder_;
};

TEST_F(OsDirectoryTest, RemoveByNameDeletesByElementType) {
    namespace fs = std::filesystem;
    fs::create_directories(folder_ / "Sub/inner");
    writeFileBytes(folder_ / "Sub/one", "1");
    writeFileBytes(folder_ / "Sub/inner/two", "2");
    writeFileBytes(folder_ / "plain", "stays");
    const VL_PATH path(folder_.path().c_str());
    TEST_DIRECTORY dir(&path);
    dir.add("plain", ELEMENT_PLAIN);
    dir.add("Sub", ELEMENT_FOLDER);
    dir.add("pic", 105);
    ASSERT_NO_FAILURE();

    // Neither "sub" nor an unknown name matches, and a miss is no failure: _remove is not even
    // called.
    dir.remove("sub");  // names compare exactly
    dir.remove("nothing");
    EXPECT_NO_FAILURE();
    EXPECT_TRUE(dir.removed.empty());

    dir.remove("Sub");  // a folder: its files go, folders stay
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(fileExists(folder_ / "Sub/one"));
    EXPECT_FALSE(fileExists(folder_ / "Sub/inner/two"));
    EXPECT_TRUE(fs::is_directory(folder_ / "Sub/inner"));

    dir.remove("plain");  // a plain entry: the disk is left alone
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(folder_ / "plain"), "stays");

    dir.remove("pic");  // not a type of the base: refused, but out of the list
    EXPECT_EQ(statusCode(), OS_DIRECTORY_INVALID_ELEMENT_TYPE);
    EXPECT_STREQ(statusMessage(), "Invalid Element Type");
    EXPECT_STREQ(statusLocation(), "OS_DIRECTORY::_removeOthers( ELEMENT *elmt_ptr )");
    clearError();
    // "pic" appears although its type was refused, since the name is recorded before the shared
    // step runs.
    EXPECT_EQ(dir.removed, (std::vector<std::string>{"Sub", "plain", "pic"}));
    EXPECT_TRUE(dir.names().empty());
}

TEST_F(OsDirectoryTest, BaseOperations) {
    const VL_PATH path(folder_.path().c_str());
    {
        // The inner scope ends this object before the last check, so a failure raised by its
        // destructor would be seen too.
        OS_DIRECTORY dir(&path);
        ASSERT_NO_FAILURE();
        // Compares the paths by value, not by address.
        EXPECT_EQ(*dir.viewPath(), path);
        ELEMENT_LIST* list = nullptr;
        dir.viewElements(&list);
        ASSERT_NE(list, nullptr);
        list->addAtEnd(new ELEMENT("x", ELEMENT_PLAIN, &dir));
        list->addAtEnd(new ELEMENT("y", ELEMENT_PICTURE, &dir));

        dir.remove("x");  // the base has no removal of its own
        EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
        EXPECT_STREQ(statusLocation(), "OS_DIRECTORY::_remove( ELEMENT *elmt_ptr )");
        clearError();

        Boolean valid = FALSE;
        dir.isValidName(&path, &valid);
        EXPECT_TRUE(valid);
        // Starting at -1 shows that the call really writes 0 and does not just leave the variable
        // alone.
        std::int32_t type = -1;
        EXPECT_FALSE(dir.isValidElement(&path, &type));
        EXPECT_EQ(type, 0);
        std::int32_t result = -1;
        dir._validate(nullptr, &result);
        EXPECT_EQ(result, 0);
    }  // the destructor destroys both elements (the leak checker would tell)
    EXPECT_NO_FAILURE();
}

}  // namespace
