// Crash safety under power loss. A process that ends keeps what it wrote in
// the kernel's cache; a power cut does not. Each operation below runs in a
// child process with the file layer's power-loss record armed, and the power
// is cut before each of its events in turn (every write, size change, sync,
// name made or deleted) and once after it returned, in three ways: every
// change not yet synced lost, a random (seeded) part of them lost, and all
// kept but the last write, torn at a 512-byte boundary. Then the files are
// opened as the user would open them: every time they must hold exactly the
// old state or exactly the new one, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "platform/file_io.h"
#include "support/container_test.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/power_loss.h"
#include "support/test_host.h"

namespace {

constexpr std::int32_t PAGE_SIZE = 64;

// ----- Containers

// Six pages "abcdef" (or the letters given) and the header "version1".
void makeContainer(const std::string& path, const char* letters = "abcdef") {
    VL_PATH p(path.c_str());
    Q418_FILE file(&p, 0);
    file.create(8, PAGE_SIZE, 0, 0, nullptr);
    file.softCommit();
    for (std::int32_t n = 0; letters[n]; ++n) fillQ418Page(file, n, letters[n]);
    file.writeApplHeader(0, 8, "version1", FALSE);
    file.commit();
    file.close();
}

// doc.q418 ("abcdef") and source.q418 ("uvwxyz") in the folder.
void makeDocAndSource(const std::string& folder) {
    makeContainer(folder + "doc.q418");
    makeContainer(folder + "source.q418", "uvwxyz");
}

std::string describeContainer(const std::string& path) { return describeQ418(path, 8); }

// ----- Three containers in one disk file, as a picture file keeps them:
// sub-file 1 (four pages "abcd") at byte 0 and sub-file 2 (four pages
// "efgh") at R, both of fixed length, then sub-file 3 (pages "ij") at 2R, the
// last, which may grow.

constexpr std::int64_t SUB_FILE_SIZE = Q418_HEADER_AREA + 4 * PAGE_SIZE;

void makeSubFile(Q418_FILE& file, std::int64_t base, bool fixed, std::int32_t pages, const char* letters,
                 const char* header) {
    file.setBaseOffset(base);
    file.setFixed(fixed ? TRUE : FALSE);
    file.create(8, PAGE_SIZE, pages, 0, nullptr);
    for (std::int32_t n = 0; letters[n]; ++n) fillQ418Page(file, n, letters[n]);
    file.writeApplHeader(0, 8, header, FALSE);
    file.commit();
}

void makeSubFiles(const std::string& path) {
    VL_PATH p(path.c_str());
    Q418_FILE full(&p, 1);
    makeSubFile(full, 0, true, 4, "abcd", "subfile1");
    Q418_FILE current(&full, 2);
    makeSubFile(current, SUB_FILE_SIZE, true, 4, "efgh", "subfile2");
    current.close();
    Q418_FILE objects(&full, 3);
    makeSubFile(objects, 2 * SUB_FILE_SIZE, false, 0, "ij", "subfile3");
    objects.close();
    full.close();
}

// Each sub-file as a reader sees it (see describeQ418), with its base offset.
std::string describeSubFiles(const std::string& path) {
    VL_PATH p(path.c_str());
    Q418_FILE full(&p, 1);
    full.open();
    if (statusFailed()) return "code " + std::to_string(statusCode());
    std::string out;
    for (std::int16_t id : {1, 2, 3}) {
        Q418_FILE other(&full, id);
        Q418_FILE& file = id == 1 ? full : other;
        if (id != 1) file.open();
        if (statusFailed()) {
            out += " code " + std::to_string(statusCode());
            openLevel();
            continue;
        }
        out += std::to_string(id) + "@" + std::to_string(file.viewBaseOffset()) + ":" + describeOpenQ418(file, 8);
        if (id != 1) file.close();
        out += " ";
    }
    full.close();
    return out;
}

// ----- Entity stores

std::string pattern(std::size_t n, int seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 13) % 251);
    return s;
}

std::int32_t makeEntity(SM_FILE& store, const std::string& bytes) {
    std::int32_t id = -1, address = 0;
    store.createEntity(7, static_cast<std::int32_t>(bytes.size()), 0, -1, -1, &id, &address);
    if (!statusFailed()) store.setStamp(id, bytes.data());
    return id;
}

std::string bodyOf(SM_FILE& store, std::int32_t id, std::int32_t version) {
    std::int32_t length = 0, links = 0, count = 0;
    std::int16_t size = 0;
    store.viewEntityAttr(id, version, &length, &links, &count, &size);
    if (statusFailed()) {
        clearError();
        return "-";
    }
    std::string out(static_cast<std::size_t>(length), '\0');
    store.viewStamp(id, version, out.data());
    if (statusFailed()) {
        clearError();
        return "?";
    }
    return out.size() > 16 ? std::to_string(out.size()) + ":" + std::to_string(std::hash<std::string>()(out)) : out;
}

// A store with entity 1 "x-1." and entity 2 of 20000 bytes, committed; with
// checkpoints, "A", "B" and "C" follow, entity 1 changed after each.
void makeStore(const std::string& path, bool checkpoints) {
    VL_PATH p(path.c_str());
    SM_FILE store(&p);
    store.create(0);
    const std::int32_t x = makeEntity(store, "x-1.");
    makeEntity(store, pattern(20000, 1));
    store.commit();
    if (checkpoints) {
        char out[64] = {};
        Boolean created = FALSE;
        for (const char* name : {"A", "B", "C"}) {
            store.checkpoint(name, out, &created);
            const std::string next = std::string("x-") + name + ".";
            store.setStamp(x, next.data());
            store.commit();
        }
    }
    store.close(FALSE);
}

// The latest version, the checkpoints (newest first) and the bodies of
// entities 1 to 3 at every version.
std::string describeStore(const std::string& path) {
    VL_PATH p(path.c_str());
    SM_FILE store(&p);
    store.open(TRUE);
    if (statusFailed()) return "refused " + std::to_string(statusCode());
    std::string out = std::to_string(store.viewLatestVersion()) + "/";
    store._generateCkptList();
    if (statusFailed()) {
        store.close(TRUE);
        return out + "no list";
    }
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (store.viewCkptNames()->viewFirst(&member, &found); found; store.viewCkptNames()->viewNext(&member, &found)) {
        out += static_cast<const char*>(member);
    }
    for (std::int32_t version = 1; version <= store.viewLatestVersion(); ++version) {
        out += "/";
        for (std::int32_t id = 1; id <= 3; ++id) out += bodyOf(store, id, version) + ",";
    }
    store.close(TRUE);
    return out;
}

// ----- Object files

template <class T, class... A>
T* detached(A... args) {
    return new T(args..., PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, T::CLASS_ID));
}

// A schema record and a root link array holding a 10 x 4-byte array and a
// short array.
void makeObjectFile(const std::string& path) {
    VL_PATH p(path.c_str());
    PERS_OBJECT_FILE file(&p);
    file.create(20);
    char kind[20] = "OP_LIST_FILE";
    file.writeApplHeader(0, 20, kind);
    file.addObject(detached<PERS_OBJECT_TABLE>());
    auto* array = detached<PERSD_ARRAY>(std::int16_t{4}, std::int32_t{10});
    for (int i = 0; i < 40; ++i) array->viewElements()[i] = static_cast<std::uint8_t>(i + 1);
    auto* shorts = detached<PERS_SHORT_ARRAY>(std::int32_t{3});
    auto* root = detached<PERS_LINK_ARRAY>(std::int32_t{2});
    root->setElementAt(0, array);
    root->setElementAt(1, shorts);
    file.addObject(root);
    file.setRoot(root);
    file.commit();
    file.close(FALSE);
}

std::string describeObjectFile(const std::string& path) {
    VL_PATH p(path.c_str());
    PERS_OBJECT_FILE file(&p);
    file.open(TRUE);
    if (statusFailed()) return "refused " + std::to_string(statusCode());
    std::string out;
    PERS_OBJECT* root = nullptr;
    file.viewRoot(&root);
    auto* links = dynamic_cast<PERS_LINK_ARRAY*>(root);
    auto* array = links ? dynamic_cast<PERSD_ARRAY*>(links->viewElementAt(0)) : nullptr;
    auto* shorts = links ? dynamic_cast<PERS_SHORT_ARRAY*>(links->viewElementAt(1)) : nullptr;
    if (statusFailed() || !array || !shorts) {
        out = "no root " + std::to_string(statusCode());
        clearError();
    } else {
        for (int i = 0; i < 40; ++i) out += std::to_string(array->viewElements()[i]) + ".";
        out += "/" + std::to_string(shorts->viewFillCount()) + ":";
        for (std::int32_t i = 0; i < shorts->viewFillCount() && i < 3; ++i) {
            std::int16_t v = 0;
            shorts->viewValue(&v, i);
            out += std::to_string(v) + ".";
        }
    }
    file.close(TRUE);
    return out;
}

// ----- The operations

using ARM = POWER_LOSS_ARM;

struct OPERATION {
    const char* name;
    std::vector<std::string> files;  // the files of the state, in the folder
    std::function<void(const std::string& folder)> prepare;
    // Opens the files and makes the changes, calls arm, then runs the
    // operation under test and closes.
    std::function<void(const std::string& folder, const ARM& arm)> run;
    std::function<std::string(const std::string& folder)> describe;
    // The run commits before it arms (in the same editing session): the old
    // state is the one the folder holds when it arms, not the prepared one.
    bool commits_before_arm = false;
};

std::vector<OPERATION> operations() {
    const auto container = [](const std::string& folder) { return describeContainer(folder + "doc.q418"); };
    const auto store = [](const std::string& folder) { return describeStore(folder + "doc.sm"); };
    return {
        {"container commit", {"doc.q418"}, [](const std::string& f) { makeContainer(f + "doc.q418"); },
         [](const std::string& f, const ARM& arm) {
             VL_PATH p((f + "doc.q418").c_str());
             Q418_FILE file(&p, 0);
             file.acquire();
             file.softCommit();
             for (std::int32_t n : {1, 3, 5, 6, 7}) fillQ418Page(file, n, static_cast<char>('A' + n));
             file.writeApplHeader(0, 8, "version2", FALSE);
             arm();
             file.commit();
             file.close();
         },
         container},
        {"container commit of the header alone", {"doc.q418"}, [](const std::string& f) { makeContainer(f + "doc.q418"); },
         [](const std::string& f, const ARM& arm) {
             VL_PATH p((f + "doc.q418").c_str());
             Q418_FILE file(&p, 0);
             file.acquire();
             file.writeApplHeader(0, 8, "header!!", FALSE);
             arm();
             file.commit();
             file.close();
         },
         container},
        {"header written to disk", {"doc.q418"}, [](const std::string& f) { makeContainer(f + "doc.q418"); },
         [](const std::string& f, const ARM& arm) {
             VL_PATH p((f + "doc.q418").c_str());
             Q418_FILE file(&p, 0);
             file.acquire();
             arm();
             file.writeApplHeader(2, 4, "DISK", TRUE);
             file.close();
         },
         container},
        {"write-back of unchanged pages", {"doc.q418"}, [](const std::string& f) { makeContainer(f + "doc.q418"); },
         [](const std::string& f, const ARM& arm) {
             VL_PATH p((f + "doc.q418").c_str());
             Q418_FILE file(&p, 0);
             file.acquire();
             file.softCommit();
             fillQ418Page(file, 0, 'W');
             fillQ418Page(file, 4, 'W');
             PAGES* pages = nullptr;
             file.viewModifiedPages(&pages);
             arm();
             file.writeModifiedPages(pages);
             file.close();
         },
         container},
        {"commit copying a source's pages", {"doc.q418", "source.q418"},
         makeDocAndSource,
         [](const std::string& f, const ARM& arm) {
             VL_PATH s((f + "source.q418").c_str());
             Q418_FILE source(&s, 0);
             source.open();
             VL_PATH p((f + "doc.q418").c_str());
             Q418_FILE file(&p, 0);
             file.acquire();
             file.setSource(&source);
             arm();
             file.commit();
             file.close();
             source.close();
         },
         container},
        // The session read its pages and changed one before the tie, reads
        // through the source, and the source's own view holds one of its
        // pages through the commit.
        {"container: source over pages read", {"doc.q418", "source.q418"},
         makeDocAndSource,
         [](const std::string& f, const ARM& arm) {
             arm();
             VL_PATH s((f + "source.q418").c_str());
             Q418_FILE source(&s, 0);
             source.open();
             VL_PATH p((f + "doc.q418").c_str());
             Q418_FILE file(&p, 0);
             file.acquire();
             (void)describeOpenQ418(file, 8);
             file.softCommit();
             fillQ418Page(file, 4, 'E');
             file.setSource(&source);
             (void)describeOpenQ418(file, 8);
             PAGE* held = nullptr;
             source.viewPage(1, &held);
             file.softCommit();
             fillQ418Page(file, 1, 'B');
             file.commit();
             source.releasePage(held);
             file.close();
             source.close();
         },
         container},
        // The next commit of that session, whose journal keeps the old bytes
        // of the pages it writes: the source's, not those read before.
        {"container: commit after a source copy", {"doc.q418", "source.q418"},
         makeDocAndSource,
         [](const std::string& f, const ARM& arm) {
             VL_PATH s((f + "source.q418").c_str());
             Q418_FILE source(&s, 0);
             source.open();
             VL_PATH p((f + "doc.q418").c_str());
             Q418_FILE file(&p, 0);
             file.acquire();
             (void)describeOpenQ418(file, 8);
             file.setSource(&source);
             file.softCommit();
             fillQ418Page(file, 1, 'B');
             file.commit();
             file.softCommit();
             for (std::int32_t n : {0, 3}) fillQ418Page(file, n, static_cast<char>('K' + n));
             arm();
             file.commit();
             file.close();
             source.close();
         },
         container, true},
        // The current sub-file tied to the full one, as a new picture's
        // current store: one page its own, the rest copied in at the commit.
        {"picture file: current sub-file commit copying the full one", {"pic.q418"},
         [](const std::string& f) { makeSubFiles(f + "pic.q418"); },
         [](const std::string& f, const ARM& arm) {
             VL_PATH p((f + "pic.q418").c_str());
             Q418_FILE full(&p, 1);
             full.open();
             Q418_FILE current(&full, 2);
             current.acquire();
             current.setSource(&full);
             fillQ418Page(current, 2, 'X');
             current.writeApplHeader(0, 8, "current2", FALSE);
             arm();
             current.commit();
             current.close();
             full.close();
         },
         [](const std::string& f) { return describeSubFiles(f + "pic.q418"); }},
        // The object sub-file, last in the disk file, grows by two pages.
        {"picture file: object sub-file grows", {"pic.q418"},
         [](const std::string& f) { makeSubFiles(f + "pic.q418"); },
         [](const std::string& f, const ARM& arm) {
             VL_PATH p((f + "pic.q418").c_str());
             Q418_FILE full(&p, 1);
             full.open();
             Q418_FILE objects(&full, 3);
             objects.acquire();
             objects.softCommit();
             for (std::int32_t n : {0, 2, 3}) fillQ418Page(objects, n, static_cast<char>('P' + n));
             arm();
             objects.commit();
             objects.close();
             full.close();
         },
         [](const std::string& f) { return describeSubFiles(f + "pic.q418"); }},
        {"object-file commit", {"doc.pof"}, [](const std::string& f) { makeObjectFile(f + "doc.pof"); },
         [](const std::string& f, const ARM& arm) {
             VL_PATH p((f + "doc.pof").c_str());
             PERS_OBJECT_FILE file(&p);
             file.open(FALSE);
             PERS_OBJECT* root = nullptr;
             file.viewRoot(&root);
             auto* links = static_cast<PERS_LINK_ARRAY*>(root);
             auto* array = static_cast<PERSD_ARRAY*>(links->viewElementAt(0));
             for (int i = 0; i < 40; ++i) array->viewElements()[i] = static_cast<std::uint8_t>(200 - i);
             std::int16_t value = 1234;
             Boolean added = FALSE;
             static_cast<PERS_SHORT_ARRAY*>(links->viewElementAt(1))->addValue(&value, &added);
             file.addObject(detached<PERSD_ARRAY>(std::int16_t{4}, std::int32_t{3000}));
             arm();
             file.commit();
             file.close(FALSE);
         },
         [](const std::string& f) { return describeObjectFile(f + "doc.pof"); }},
        {"checkpoint", {"doc.sm"}, [](const std::string& f) { makeStore(f + "doc.sm", false); },
         [](const std::string& f, const ARM& arm) {
             VL_PATH p((f + "doc.sm").c_str());
             SM_FILE s(&p);
             s.open(FALSE);
             s.setStamp(1, "x-2.");
             makeEntity(s, pattern(300, 2));
             arm();
             char out[64] = {};
             Boolean created = FALSE;
             s.checkpoint("A", out, &created);
             s.close(FALSE);
         },
         store},
        {"delete-checkpoint", {"doc.sm"}, [](const std::string& f) { makeStore(f + "doc.sm", true); },
         [](const std::string& f, const ARM& arm) {
             VL_PATH p((f + "doc.sm").c_str());
             SM_FILE s(&p);
             s.open(FALSE);
             arm();
             s.deleteCkptsBetween("C", "A");
             s.close(FALSE);
         },
         store},
        {"soft commits then commit", {"doc.sm"}, [](const std::string& f) { makeStore(f + "doc.sm", false); },
         [](const std::string& f, const ARM& arm) {
             VL_PATH p((f + "doc.sm").c_str());
             SM_FILE s(&p);
             s.open(FALSE);
             arm();
             s.setStamp(1, "x-s1");
             s.softCommit();
             makeEntity(s, pattern(5000, 3));
             s.softCommit();
             s.setStamp(1, "x-s2");
             s.commit();
             s.close(FALSE);
         },
         store},
        // Later commits of one editing session write over the journal its
        // first commit made and kept open: cut at every event of the
        // rewrite, over a whole older journal.
        {"container: second commit of a session", {"doc.q418"},
         [](const std::string& f) { makeContainer(f + "doc.q418"); },
         [](const std::string& f, const ARM& arm) {
             VL_PATH p((f + "doc.q418").c_str());
             Q418_FILE file(&p, 0);
             file.acquire();
             file.softCommit();
             fillQ418Page(file, 0, 'K');
             file.commit();
             file.softCommit();
             for (std::int32_t n : {1, 3, 5, 6, 7}) fillQ418Page(file, n, static_cast<char>('A' + n));
             file.writeApplHeader(0, 8, "version3", FALSE);
             arm();
             file.commit();
             file.close();
         },
         container, true},
        // The third commit's journal is shorter than the second's: the kept
        // file is cut to its length.
        {"container: third commit, shorter journal", {"doc.q418"},
         [](const std::string& f) { makeContainer(f + "doc.q418"); },
         [](const std::string& f, const ARM& arm) {
             VL_PATH p((f + "doc.q418").c_str());
             Q418_FILE file(&p, 0);
             file.acquire();
             for (const char* letters : {"KLMNOPQR", "klmnopqr"}) {
                 file.softCommit();
                 for (std::int32_t n = 0; letters[n]; ++n) fillQ418Page(file, n, letters[n]);
                 file.commit();
             }
             file.softCommit();
             fillQ418Page(file, 2, 'Z');
             file.writeApplHeader(0, 8, "version4", FALSE);
             arm();
             file.commit();
             file.close();
         },
         container, true},
        // Two sub-files of one disk file commit in turn into the one journal
        // their editors keep.
        {"picture file: two sub-files commit into one journal", {"pic.q418"},
         [](const std::string& f) { makeSubFiles(f + "pic.q418"); },
         [](const std::string& f, const ARM& arm) {
             VL_PATH p((f + "pic.q418").c_str());
             Q418_FILE full(&p, 1);
             full.acquire();
             full.softCommit();
             fillQ418Page(full, 1, 'Q');
             full.writeApplHeader(0, 8, "full-two", FALSE);
             full.commit();
             Q418_FILE objects(&full, 3);
             objects.acquire();
             objects.softCommit();
             for (std::int32_t n : {0, 2, 3}) fillQ418Page(objects, n, static_cast<char>('P' + n));
             arm();
             objects.commit();
             objects.close();
             full.close();
         },
         [](const std::string& f) { return describeSubFiles(f + "pic.q418"); }, true},
        // A snapshot as an editing session takes it: a checkpoint after a
        // commit of the same session, into the journal that commit kept.
        {"checkpoint after a commit of the session", {"doc.sm"},
         [](const std::string& f) { makeStore(f + "doc.sm", false); },
         [](const std::string& f, const ARM& arm) {
             VL_PATH p((f + "doc.sm").c_str());
             SM_FILE s(&p);
             s.open(FALSE);
             s.setStamp(1, "x-2.");
             s.commit();
             makeEntity(s, pattern(300, 4));
             arm();
             char out[64] = {};
             Boolean created = FALSE;
             s.checkpoint("A", out, &created);
             s.close(FALSE);
         },
         store, true},
    };
}

// What one cut left, against the old and the new state.
struct TALLY {
    int crash_points = 0, cuts = 0, old_state = 0, new_state = 0, mixed = 0;
};

class PowerLossTest : public HostFileTest {
protected:
    std::map<std::string, std::string> snapshot(const OPERATION& op) const {
        std::map<std::string, std::string> out;
        for (const std::string& name : op.files) out[name] = readFileBytes(folder_ / name);
        return out;
    }
    // The folder holds exactly the old state's files again.
    void restore(const std::map<std::string, std::string>& files) const { restoreFolder(folder_.path(), files); }
    // Runs the operation in a child process with the power cut at event k
    // (after it when k is past its events); answers the child's exit code.
    int runCut(const OPERATION& op, int k, platform::PowerCut kind, std::uint64_t seed) const {
        const std::string folder = folder_.path();
        return runWithPowerCut(folder, k, kind, seed, [&](const ARM& arm) { op.run(folder, arm); });
    }
    // The chosen operations cut at each of their events, with a memory
    // budget for page bytes (0: none).
    void cutEverywhere(std::int64_t budget, const std::function<bool(const OPERATION&)>& chosen);
};

// The kind of file an operation works on, by the name of its first file.
bool onFilesEndingIn(const OPERATION& op, const char* ending) {
    const std::string& name = op.files.front();
    const std::string tail(ending);
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// Every operation works on a container, an object file or an entity store,
// so the three groups below cut them all.
TEST(PowerLossOperations, EachWorksOnAContainerAnObjectFileOrAnEntityStore) {
    for (const OPERATION& op : operations()) {
        EXPECT_TRUE(onFilesEndingIn(op, ".q418") || onFilesEndingIn(op, ".pof") || onFilesEndingIn(op, ".sm"))
            << op.name;
    }
}

// One suite per kind of file, so that the groups run side by side.
class PowerLossContainerTest : public PowerLossTest {};
class PowerLossObjectFileTest : public PowerLossTest {};
class PowerLossEntityStoreTest : public PowerLossTest {};

TEST_F(PowerLossContainerTest, EveryCrashPointOfEveryOperationLeavesTheOldOrTheNewState) {
    cutEverywhere(0, [](const OPERATION& op) { return onFilesEndingIn(op, ".q418"); });
}
TEST_F(PowerLossObjectFileTest, EveryCrashPointOfEveryOperationLeavesTheOldOrTheNewState) {
    cutEverywhere(0, [](const OPERATION& op) { return onFilesEndingIn(op, ".pof"); });
}
TEST_F(PowerLossEntityStoreTest, EveryCrashPointOfEveryOperationLeavesTheOldOrTheNewState) {
    cutEverywhere(0, [](const OPERATION& op) { return onFilesEndingIn(op, ".sm"); });
}

// The container's commit and write-back again with room for one page in
// memory, so that pages go to and come back from the scratch files during
// the operations.
TEST_F(PowerLossTest, EveryCrashPointOfTheContainerUnderASmallMemoryBudget) {
    cutEverywhere(64, [](const OPERATION& op) {
        const std::string name = op.name;
        return name == "container commit" || name == "write-back of unchanged pages";
    });
}

void PowerLossTest::cutEverywhere(std::int64_t budget, const std::function<bool(const OPERATION&)>& chosen) {
    CACHE_MANAGER* manager = nullptr;
    host_->viewCacheManager(&manager);
    ASSERT_NE(manager, nullptr);
    manager->setMemoryBudget(budget);
    TALLY total;
    std::string report;
    // Each operation's cuts are seeded by its place in the whole list.
    std::uint64_t op_index = 0;
    int chosen_count = 0;
    for (const OPERATION& op : operations()) {
        ++op_index;
        if (!chosen(op)) continue;
        ++chosen_count;
        SCOPED_TRACE(op.name);
        const std::string folder = folder_.path();
        restore({});
        op.prepare(folder);
        ASSERT_NO_FAILURE();
        const auto start_files = snapshot(op);
        if (op.commits_before_arm) {
            // The state at the arm: the power cut before the first event,
            // every change after it lost.
            ASSERT_EQ(runCut(op, 0, platform::PowerCut::LoseAll, 1), platform::POWER_CUT_EXIT_CODE);
        }
        const std::string old_content = op.describe(folder);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(fileExists(folder_ / (op.files[0] + "-journal")));
        const auto old_files = op.commits_before_arm ? snapshot(op) : start_files;
        restore(start_files);

        // The operation once, uncut, counting its events.
        int unsynced = 0;
        const int events = countPowerLossEvents(folder, [&](const ARM& arm) { op.run(folder, arm); }, &unsynced);
        EXPECT_EQ(unsynced, 0) << "the operation returned with changes not yet synced";
        ASSERT_NO_FAILURE();
        const auto new_files = snapshot(op);
        const std::string new_content = op.describe(folder);
        ASSERT_NO_FAILURE();
        ASSERT_NE(new_content, old_content);
        ASSERT_GT(events, 0);

        TALLY tally;
        tally.crash_points = events + 1;
        for (int k = 0; k <= events; ++k) {
            for (int v = 0; v < 3; ++v) {
                SCOPED_TRACE(std::string("cut before event ") + std::to_string(k + 1) + ", " + POWER_CUT_WAYS[v].name);
                restore(start_files);
                const std::uint64_t seed = op_index * 1000003u + static_cast<std::uint64_t>(k) * 7919u + static_cast<std::uint64_t>(v);
                ASSERT_EQ(runCut(op, k, POWER_CUT_WAYS[v].kind, seed), platform::POWER_CUT_EXIT_CODE);
                ++tally.cuts;
                const std::string content = op.describe(folder);
                const bool opened = !statusFailed();
                clearError();
                const auto files = snapshot(op);
                EXPECT_FALSE(fileExists(folder_ / (op.files[0] + "-journal")));
                if (opened && content == old_content && files == old_files) {
                    ++tally.old_state;
                } else if (opened && content == new_content && files == new_files) {
                    ++tally.new_state;
                } else {
                    ++tally.mixed;
                    ADD_FAILURE() << "neither the old nor the new state: " << content;
                }
            }
        }
        // A cut after the operation returned keeps it.
        EXPECT_GT(tally.new_state, 0);
        EXPECT_GT(tally.old_state, 0);
        char line[200];
        std::snprintf(line, sizeof line, "%-38s %3d crash points, %4d cuts: old %4d, new %4d, mixed %d\n", op.name,
                      tally.crash_points, tally.cuts, tally.old_state, tally.new_state, tally.mixed);
        report += line;
        total.crash_points += tally.crash_points;
        total.cuts += tally.cuts;
        total.old_state += tally.old_state;
        total.new_state += tally.new_state;
        total.mixed += tally.mixed;
    }
    char line[200];
    std::snprintf(line, sizeof line, "%-38s %3d crash points, %4d cuts: old %4d, new %4d, mixed %d\n", "all",
                  total.crash_points, total.cuts, total.old_state, total.new_state, total.mixed);
    report += line;
    ASSERT_GT(chosen_count, 0);
    std::printf("power loss:\n%s", report.c_str());
    RecordProperty("power_loss", report);
    EXPECT_EQ(total.mixed, 0);
}

}  // namespace
