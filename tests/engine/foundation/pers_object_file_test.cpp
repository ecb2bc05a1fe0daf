// The object file on real files: its header and the kind's header byte by
// byte, objects committed and found again by entity id in a new object file,
// older layouts widened on load, commits that change nothing, newer schemas,
// damaged headers, rollback.
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/class_factory.h"
#include "engine/foundation/page.h"
#include "engine/foundation/pers_list.h"
#include "engine/foundation/pers_object_file.h"
#include "engine/foundation/pers_object_table.h"
#include "engine/foundation/sm_file.h"
#include "support/file_test.h"

namespace {

// Reads four bytes from the highest down, so the bytes 14 00 00 00 (hex) give 20 whatever the
// host's byte order. The cast to an unsigned byte keeps a char of 0x80 or above from spreading its
// sign over the higher bytes. The caller makes sure that at + 3 lies inside the string.
std::int32_t get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(v);
}

// The kind header of an operation-list file: the name in 16 bytes, version 1.
std::string kindHeader() {
    // The string starts as 20 zero bytes. The copy fills 0 to 11 without a terminator, 12 to 15
    // stay zero as padding of the name, and the 1 at byte 16 is the low byte of a little-endian
    // 32-bit version.
    std::string h(20, '\0');
    std::memcpy(h.data(), "OP_LIST_FILE", 12);
    h[16] = 1;
    return h;
}

// Builds an object that belongs to no file yet (null file, id -1). The constructor record goes
// last, after the class's own arguments. Their types are deduced from the call, which is why
// callers spell out std::int16_t{4} or std::int32_t{10}.
template <class T, class... A>
T* detached(A... args) {
    return new T(args..., PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, T::CLASS_ID));
}

class PersObjectFileTest : public SessionFileTest {
protected:
    // Tests keep entity ids rather than pointers, because an id can still be looked up through
    // another PERS_OBJECT_FILE after this one is closed.
    struct IDS {
        std::int32_t schema = 0, root = 0, array = 0, shorts = 0;
    };

    // A new file with the kind header, a schema record, and a root link array
    // holding a 10 x 4-byte array and a short array; committed and closed.
    IDS createFile(const std::string& name, PERS_OBJECT_TABLE* schema = nullptr) {
        IDS ids;
        VL_PATH p = pathOf(name);
        PERS_OBJECT_FILE file(&p);
        // Asks for 20 bytes of kind header. Offset 0 in the write below is the start of that area,
        // not of the file.
        file.create(20);
        const std::string kind = kindHeader();
        file.writeApplHeader(0, 20, kind.data());
        EXPECT_NO_FAILURE();
        // A caller may hand in a schema record it has already changed; otherwise one with the
        // default contents is stored.
        if (!schema) schema = detached<PERS_OBJECT_TABLE>();
        file.addObject(schema);
        auto* array = detached<PERSD_ARRAY>(std::int16_t{4}, std::int32_t{10});
        // Byte i holds i + 1, so the 40 bytes run from 1 to 40 and a shifted or zeroed byte shows
        // up when they are read back.
        for (int i = 0; i < 40; ++i) array->viewElements()[i] = static_cast<std::uint8_t>(i + 1);
        auto* shorts = detached<PERS_SHORT_ARRAY>(std::int32_t{3});
        std::int16_t v = -7;
        Boolean added = FALSE;
        shorts->addValue(&v, &added);
        auto* root = detached<PERS_LINK_ARRAY>(std::int32_t{2});
        root->setElementAt(0, array);
        root->setElementAt(1, shorts);
        // Only the root is added by hand. The two arrays get their entities through the root's
        // links, so their ids are read after the commit.
        file.addObject(root);
        file.setRoot(root);
        file.commit();
        EXPECT_NO_FAILURE();
        ids = {schema->viewId(), root->viewId(), array->viewId(), shorts->viewId()};
        file.close(FALSE);
        EXPECT_NO_FAILURE();
        return ids;
    }
};

TEST_F(PersObjectFileTest, HeadersAt142And162ByteByByte) {
    createFile("headers.pof");
    ASSERT_NO_FAILURE();
    const std::string b = readFileBytes(folder_ / "headers.pof");
    ASSERT_GE(b.size(), 1024u);
    EXPECT_EQ(b.substr(0, 8), "Q418FILE");
    // The application header starts at byte 66: 76 bytes for the store reach 142, 20 for the
    // object file reach 162, and 20 for the kind end at 182. The offsets checked below follow from
    // these sums.
    EXPECT_EQ(get32(b, 24), 76 + 20 + 20) << "application header: store, object file, kind";
    EXPECT_EQ(b.substr(66, 6), "SMFILE");
    // The explicit length of 16 keeps the two zero bytes after the 14-character name; without it
    // the string would end at the first zero.
    EXPECT_EQ(b.substr(142, 16), std::string("PERSOBJECTFILE\0\0", 16));
    EXPECT_EQ(get32(b, 158), 1);
    EXPECT_EQ(b.substr(162, 20), kindHeader());
    EXPECT_EQ(b.substr(182, 1024 - 182), std::string(1024 - 182, '\0'));

    VL_PATH p = pathOf("headers.pof");
    EXPECT_TRUE(PERS_OBJECT_FILE::isPersObjectFile(&p));
    char kind[20] = {};
    // The read by path takes PERS_KIND_HEADER_OFFSET where the member readApplHeader takes 0 for
    // the same 20 bytes.
    PERS_OBJECT_FILE::readApplHeaderOfPath(PERS_KIND_HEADER_OFFSET, 20, kind, &p);
    EXPECT_EQ(std::string(kind, 20), kindHeader());
    EXPECT_NO_FAILURE();
}

TEST_F(PersObjectFileTest, CommittedObjectsAreFoundByEntityIdInANewObjectFile) {
    const IDS ids = createFile("objects.pof");
    ASSERT_NO_FAILURE();
    VL_PATH p = pathOf("objects.pof");
    PERS_OBJECT_FILE file(&p);
    file.open(FALSE);
    ASSERT_NO_FAILURE();
    char kind[20] = {};
    file.readApplHeader(0, 20, kind);
    EXPECT_EQ(std::string(kind, 20), kindHeader());

    PERS_OBJECT* schema = nullptr;
    file.viewObject(ids.schema, &schema);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.viewSchema(), schema);
    std::int16_t current = 0;
    // The returned version and the one filled in agree because createFile stored the default
    // schema record; the test of a newer schema stores 4 instead.
    EXPECT_EQ(file.viewMajorVersion(&current), 3);
    EXPECT_EQ(current, 3);

    PERS_OBJECT* root = nullptr;
    file.viewRoot(&root);
    ASSERT_NO_FAILURE();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->viewId(), ids.root);
    // The casts are checked at run time, so they show that loading built the right class for each
    // entity and not merely some object with the right id.
    auto* links = dynamic_cast<PERS_LINK_ARRAY*>(root);
    ASSERT_NE(links, nullptr);
    auto* array = dynamic_cast<PERSD_ARRAY*>(links->viewElementAt(0));
    auto* shorts = dynamic_cast<PERS_SHORT_ARRAY*>(links->viewElementAt(1));
    ASSERT_NE(array, nullptr);
    ASSERT_NE(shorts, nullptr);
    EXPECT_EQ(array->viewId(), ids.array);
    EXPECT_EQ(array->viewElementCount(), 10);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(array->viewElements()[i], i + 1);
    std::int16_t value = 0;
    shorts->viewValue(&value, 0);
    EXPECT_EQ(value, -7);
    EXPECT_EQ(shorts->viewFillCount(), 1);

    PERS_OBJECT* again = nullptr;
    file.viewObject(ids.array, &again);
    EXPECT_EQ(again, array) << "a loaded object is found, not built again";

    // Rollback unloads; the object is built again from the file.
    array->viewElements()[0] = 99;
    file.rollback();
    ASSERT_NO_FAILURE();
    // The pointers fetched before the rollback are not to be used any more, so the array is looked
    // up again by id. Its first byte is the committed 1, not the 99 set in memory.
    file.viewObject(ids.array, &again);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(static_cast<PERSD_ARRAY*>(again)->viewElements()[0], 1);
    file.close(FALSE);
    EXPECT_NO_FAILURE();
}

// Undo and redo unload the objects; they are built again from the entities of
// the level reached.
TEST_F(PersObjectFileTest, UndoAndRedoRebuildObjectsFromTheirLevel) {
    const IDS ids = createFile("steps.pof");
    VL_PATH p = pathOf("steps.pof");
    PERS_OBJECT_FILE file(&p);
    file.open(FALSE);
    // Looks the array up by id on each call, since undo and redo unload it. A failed load gives
    // -1, which no stored byte can equal.
    auto element0 = [&]() -> int {
        PERS_OBJECT* object = nullptr;
        file.viewObject(ids.array, &object);
        EXPECT_NO_FAILURE();
        return object ? static_cast<PERSD_ARRAY*>(object)->viewElements()[0] : -1;
    };
    // Returns nothing because ASSERT_NE may only be used in a function returning void. The flush
    // carries the new byte into the entity; undo and redo work on entities, so a change left in
    // the loaded object would be lost.
    auto step = [&](std::uint8_t value) {
        PERS_OBJECT* object = nullptr;
        file.viewObject(ids.array, &object);
        ASSERT_NE(object, nullptr);
        static_cast<PERSD_ARRAY*>(object)->viewElements()[0] = value;
        file.flushObjects();
        EXPECT_NO_FAILURE();
    };
    // The first byte goes from 1 to 50 to 60, with a soft commit before each step. The 60 is
    // flushed but not soft-committed, and undo still steps back from it to 50; redo brings 60
    // back.
    file.softCommit();
    step(50);
    file.softCommit();
    step(60);
    Boolean done = FALSE;
    file.undo(&done);
    EXPECT_TRUE(done);
    // Checked before element0, which would load the array again.
    EXPECT_EQ(file.viewLoadedObjects()->viewCount(), 0);
    EXPECT_EQ(element0(), 50);
    file.redo(&done);
    EXPECT_TRUE(done);
    EXPECT_EQ(element0(), 60);
    file.close(FALSE);
    EXPECT_NO_FAILURE();
}

TEST_F(PersObjectFileTest, ACommitWithNothingChangedLeavesTheBytesAsTheyAre) {
    const IDS ids = createFile("same.pof");
    const std::string first = readFileBytes(folder_ / "same.pof");
    VL_PATH p = pathOf("same.pof");
    PERS_OBJECT_FILE file(&p);
    file.open(FALSE);
    PERS_OBJECT* root = nullptr;
    // The schema and the root are loaded so that the commit meets objects in memory that have not
    // changed, rather than an empty set.
    file.viewObject(ids.schema, &root);
    file.viewRoot(&root);
    ASSERT_NO_FAILURE();
    file.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(folder_ / "same.pof"), first);
    // A second commit shows that the first left nothing behind that would be written later.
    file.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(folder_ / "same.pof"), first);
    file.close(FALSE);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(folder_ / "same.pof"), first);
}

// A file written when a page had no size field: its schema record gives the
// page class 8 bytes; the page is widened on load with the new field zeroed.
TEST_F(PersObjectFileTest, AnObjectOfAnOlderLayoutIsWidenedOnLoad) {
    // The ids live outside the block so that the writing file object is gone before the file is
    // opened again.
    std::int32_t schema_id = 0, page_id = 0;
    {
        VL_PATH p = pathOf("older.pof");
        PERS_OBJECT_FILE file(&p);
        file.create(0);
        auto* schema = detached<PERS_OBJECT_TABLE>();
        // The table has two bytes per class and class ids count from 1: class 1 lies at
        // SIZES_OFFSET, class 3 at SIZES_OFFSET + 4.
        schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (PAGE::CLASS_ID - 1), 8);
        file.addObject(schema);
        ENTITY_DATA_REF ref;
        // The entity is made directly, since a PAGE object would be written in the current layout.
        // A layout size counts four leading bytes that are not stored, so size 8 means a stored
        // body of 4 bytes, here the page number 42.
        file.createEntity(PAGE::CLASS_ID, 4, 1, -1, -1, &page_id, &ref);
        const std::uint8_t number[4] = {42, 0, 0, 0};
        file.viewStore()->setStamp(page_id, number);
        file.commit();
        ASSERT_NO_FAILURE();
        schema_id = schema->viewId();
        file.close(FALSE);
    }
    VL_PATH p = pathOf("older.pof");
    PERS_OBJECT_FILE file(&p);
    file.open(TRUE);
    PERS_OBJECT* object = nullptr;
    // The schema record is loaded ahead of the page, because widening compares the page's layout
    // with the size stored there.
    file.viewObject(schema_id, &object);
    file.viewObject(page_id, &object);
    ASSERT_NO_FAILURE();
    auto* page = dynamic_cast<PAGE*>(object);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->viewPageNumber(), 42);
    EXPECT_EQ(page->viewPageSize(), 0);
    // The current body is 4 bytes longer than the recorded 8.
    EXPECT_EQ(page->viewBodyShift(), 4);
    // Written back it would be cut to its old length: refused, nothing written.
    const std::string before = readFileBytes(folder_ / "older.pof");
    page->setBodyInt32(PAGE::SIZE_OFFSET, 4096);
    file.writeObject(page);
    EXPECT_EQ(takeCode(), PERS_LAYOUT_NOT_WRITABLE);
    file.close(TRUE);
    EXPECT_EQ(readFileBytes(folder_ / "older.pof"), before);
    EXPECT_NO_FAILURE();
}

TEST_F(PersObjectFileTest, ANewerSchemaIsToldBeforeTheSilentFailure) {
    auto* newer = detached<PERS_OBJECT_TABLE>();
    newer->setBodyUInt16(PERS_OBJECT_TABLE::MAJOR_OFFSET, 4);
    const IDS ids = createFile("newer.pof", newer);
    ASSERT_NO_FAILURE();
    VL_PATH p = pathOf("newer.pof");
    PERS_OBJECT_FILE file(&p);
    file.open(TRUE);
    ASSERT_NO_FAILURE();
    // Only messages from the load below are to be counted. Opening the file succeeds; the refusal
    // comes when the schema record is loaded.
    messages_.clear();
    PERS_OBJECT* object = nullptr;
    file.viewObject(ids.schema, &object);
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("newer version"), std::string::npos);
    EXPECT_EQ(object, nullptr);
    file.close(TRUE);
    EXPECT_NO_FAILURE();
}

TEST_F(PersObjectFileTest, DamagedObjectFileHeadersAreRefusedAndTheStoreClosed) {
    createFile("good.pof");
    const std::string good = readFileBytes(folder_ / "good.pof");
    // Each case changes one byte of a good file: the first letter of the object file's name, or
    // the low byte of its version, from 1 to 2.
    struct CASE {
        const char* name;
        std::size_t at;
        char byte;
        Status_Code code;
        const char* message;
    } cases[] = {
        {"magic.pof", 142, 'X', PERS_NOT_OBJECT_FILE, "The file  is not a pers object file"},
        {"version.pof", 158, 2, PERS_INVALID_FILE_VERSION, "The version of the file  is not a valid one"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = good;
        bad[c.at] = c.byte;
        writeFileBytes(folder_ / c.name, bad);
        VL_PATH p = pathOf(c.name);
        PERS_OBJECT_FILE file(&p);
        file.open(FALSE);
        // The status is read without clearing it, so that the message and location can be checked
        // too.
        EXPECT_EQ(statusCode(), c.code);
        EXPECT_STREQ(statusMessage(), c.message);
        EXPECT_STREQ(statusLocation(), "PERS_OBJECT_FILE::_validate( )");
        clearError();
        // The object file and the store beneath it are checked apart: a refused open must not
        // leave the store open.
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.viewStore()->viewOpenCount(), 0);
    }
}

}  // namespace

namespace {

// Element values that ask for more than the entity stores come from a damaged
// file: refused before anything is allocated for them.
TEST_F(PersObjectFileTest, ElementValuesBeyondTheStoredEntityAreRefused) {
    VL_PATH p = pathOf("elements.pof");
    PERS_OBJECT_FILE file(&p);
    file.create(0);
    ASSERT_NO_FAILURE();
    std::int32_t fits = 0, beyond = 0;
    ENTITY_DATA_REF ref;
    // Ten elements of 4 bytes plus the 4 bytes before them make exactly the stored 44. The second
    // entity has the same length, but its 40 elements would need 164.
    file.createEntity(PERSD_ARRAY::CLASS_ID, 4 + 40, 0, 10, 4, &fits, &ref);
    file.createEntity(PERSD_ARRAY::CLASS_ID, 4 + 40, 0, 40, 4, &beyond, &ref);  // asks for 160 bytes
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    file.viewObject(fits, &object);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(object->viewBodyLength(), 44);
    // Cleared so that the null check below speaks of the refused load and not of the object found
    // before it.
    object = nullptr;
    file.viewObject(beyond, &object);
    EXPECT_EQ(takeCode(), SM_FILE_CORRUPT);
    EXPECT_EQ(object, nullptr);
    file.close(FALSE);
    EXPECT_NO_FAILURE();
}

}  // namespace
