// The plug-in manager over test plug-ins built in the tree: the records a
// scan of real module files gives (names, files, indexes restarting at 1,
// headers, the kinds), that no module's code runs while scanning, the two
// folders in order, the entry points initForExecute finds (the last 'wx86',
// ENTRYPOINT2) and its refusals before any call, the look-up failures, and
// the Plug-ins submenu sorted by name with its ids in list order.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/effects/plug_ins/plug_in_manager.h"
#include "engine/foundation/core/vl_path.h"
#include "support/engine_test.h"
#include "support/file_test.h"

namespace {

const std::string SCAN_FIXTURES = std::string(GLIMMORA_PLUG_IN_FIXTURES) + "/";

void copyModule(const std::string& module, const std::string& folder, const std::string& as = "") {
    std::filesystem::copy_file(SCAN_FIXTURES + module, folder + (as.empty() ? module : as),
                               std::filesystem::copy_options::overwrite_existing);
}

struct ScanRow {
    std::string file;
    std::string name;
    std::int16_t index;
};

std::vector<ScanRow> rowsOf(PLUG_IN_MANAGER& manager) {
    std::vector<ScanRow> rows;
    PLUG_IN_INFO* info = nullptr;
    Boolean found = FALSE;
    for (manager.viewFirstPlugIn(&info, &found); found; manager.viewNextPlugIn(&info, &found))
        rows.push_back({info->file_name, info->plug_in_name, info->index});
    return rows;
}

bool operator==(const ScanRow& a, const ScanRow& b) {
    return a.file == b.file && a.name == b.name && a.index == b.index;
}

void PrintTo(const ScanRow& row, std::ostream* out) {
    *out << "{" << row.file << ", " << row.name << ", " << row.index << "}";
}

// A manager over one plug-in folder of its own (the user's folder unset).
class PlugInScanTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ::setenv("GLIMMORA_FIXTURE_MARKER", (markers_ / "marker").c_str(), 1);
        manager_.setKind(PLUG_IN_KIND_FILTER);
        manager_.setUserPlugInDir("");
        const VL_PATH folder(folder_.path().c_str());
        manager_.setPlugInDir(&folder);
    }
    void TearDown() override {
        manager_.endExecute();
        ::unsetenv("GLIMMORA_FIXTURE_MARKER");
        EngineTest::TearDown();
    }
    // The scan's folder: every module of the scan table, a text file and a
    // folder whose name looks like a module's.
    void fillScanFolder() {
        for (const char* module : {"two_filters.so", "old_style.so", "export_module.so", "other_kind_first.so",
                                   "no_name.so", "wrong_abi.so"})
            copyModule(module, folder_.path());
        writeFileBytes(folder_ / "readme.txt", "Plug-ins go here.\n");
        std::filesystem::create_directory(folder_ / "folder.so");
    }
    bool marked(const std::string& what) const { return fileExists(markers_ / ("marker." + what)); }
    // The address of an exported function of a module in the scan folder.
    void* exported(const std::string& module, const char* name) {
        platform::Module own;
        std::string error;
        if (!own.open(folder_ / module, &error)) return nullptr;
        void* address = own.symbol(name);
        opened_.push_back(std::move(own));
        return address;
    }

    TempFolder folder_;
    TempFolder markers_;
    PLUG_IN_MANAGER manager_;
    std::vector<platform::Module> opened_;
};

TEST_F(PlugInScanTest, TheScanListsEachFilterOfTheModulesInNameOrder) {
    fillScanFolder();
    EXPECT_TRUE(manager_.isStale());
    const std::vector<ScanRow> want = {
        {"no_name.so", "Named Later", 1},   {"old_style.so", "Old Blur", 1},     {"old_style.so", "Old Sharpen", 2},
        {"old_style.so", "Old Emboss", 3},  {"two_filters.so", "Wash", 1},       {"two_filters.so", "Sepia Tone", 2},
        {"wrong_abi.so", "Other Host", 1},
    };
    EXPECT_EQ(rowsOf(manager_), want);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(manager_.isStale());
    EXPECT_FALSE(marked("two_filters")) << "the scan ran a module's initialiser";
    EXPECT_FALSE(marked("wrong_abi")) << "the scan ran a module's initialiser";
    EXPECT_FALSE(manager_.isModuleLoaded());

    // The names by the name getters, and each record's kind and folder.
    std::vector<std::string> names;
    const char* name = nullptr;
    Boolean found = FALSE;
    for (manager_.viewFirstPlugInName(&name, &found); found; manager_.viewNextPlugInName(&name, &found))
        names.emplace_back(name);
    EXPECT_EQ(names.size(), want.size());
    PLUG_IN_INFO_LIST* list = nullptr;
    manager_.viewPlugInInfoList(&list);
    ASSERT_NE(list, nullptr);
    for (std::size_t i = 0; i < list->size(); ++i) {
        EXPECT_EQ(list->at(i)->kind, PLUG_IN_KIND_FILTER);
        EXPECT_EQ(list->at(i)->folder, folder_.path());
        EXPECT_NE(dynamic_cast<FILTER_PLUG_IN_INFO*>(list->at(i)), nullptr) << "a filter's record";
    }
}

// The header is the resource's first 16 bytes and a filter's extra byte its
// 17th; a resource shorter than that leaves zeros (nothing read past it).
TEST_F(PlugInScanTest, HeadersAreTheResourcesFirstBytes) {
    fillScanFolder();
    PLUG_IN_INFO_LIST* list = nullptr;
    manager_.viewPlugInInfoList(&list);
    ASSERT_NE(list, nullptr);
    auto* wash = dynamic_cast<FILTER_PLUG_IN_INFO*>(list->findByName("Wash"));
    auto* blur = dynamic_cast<FILTER_PLUG_IN_INFO*>(list->findByName("Old Blur"));
    ASSERT_NE(wash, nullptr);
    ASSERT_NE(blur, nullptr);
    // Version 0, list version 0, 3 properties, then vendor '8BIM' and key
    // 'kind' little-endian.
    const std::vector<std::uint8_t> wash_header = {0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'M', 'I', 'B', '8', 'd', 'n'};
    EXPECT_EQ(std::vector<std::uint8_t>(wash->header, wash->header + 16), wash_header);
    EXPECT_EQ(wash->extra, 'i');
    const std::vector<std::uint8_t> blur_header = {1, 0, 'O', 'l', 'd', ' ', 'B', 'l', 'u', 'r', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(blur->header, blur->header + 16), blur_header);
    EXPECT_EQ(blur->extra, 0);
}

TEST_F(PlugInScanTest, AnExportManagerListsTheExportModules) {
    fillScanFolder();
    manager_.setKind(PLUG_IN_KIND_EXPORT);
    const std::vector<ScanRow> want = {{"export_module.so", "Save For Web", 1},
                                       {"old_style.so", "Old Blur", 1},
                                       {"old_style.so", "Old Sharpen", 2},
                                       {"old_style.so", "Old Emboss", 3},
                                       {"other_kind_first.so", "Export First", 1}};
    EXPECT_EQ(rowsOf(manager_), want) << "older resources are taken for any kind";
    PLUG_IN_INFO_LIST* list = nullptr;
    manager_.viewPlugInInfoList(&list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dynamic_cast<FILTER_PLUG_IN_INFO*>(list->at(0)), nullptr) << "a plain record for exports";
    EXPECT_EQ(list->at(0)->kind, PLUG_IN_KIND_EXPORT);
}

TEST_F(PlugInScanTest, EmptyAndMissingFoldersGiveEmptyLists) {
    struct Case {
        const char* what;
        std::string plug_in_dir;
        bool set;
    };
    const Case cases[] = {
        {"empty", folder_.path(), true},
        {"missing", folder_ / "none/", true},
        {"a file", folder_ / "file.txt", true},
        {"unset", "", false},
    };
    writeFileBytes(folder_ / "file.txt", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VL_PATH path(c.plug_in_dir.c_str());
        manager_.setPlugInDir(c.set ? &path : nullptr);
        Boolean found = TRUE;
        PLUG_IN_INFO* info = nullptr;
        manager_.viewFirstPlugIn(&info, &found);
        EXPECT_FALSE(found);
        EXPECT_NO_FAILURE();
        PLUG_IN_INFO_LIST* list = nullptr;
        manager_.viewPlugInInfoList(&list);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->size(), 0u);
        Boolean listed = TRUE;
        manager_.findPlugIn("Wash", &listed);
        EXPECT_FALSE(listed);
        EXPECT_NO_FAILURE();
    }
}

// The plug-in folder first, then the user's own; a folder given twice is
// read once.
TEST_F(PlugInScanTest, TheTwoFoldersAreScannedInOrder) {
    TempFolder user;
    copyModule("two_filters.so", user.path());
    copyModule("old_style.so", folder_.path());
    manager_.setUserPlugInDir(user.path());
    std::vector<std::string> names;
    for (const ScanRow& row : rowsOf(manager_)) names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Old Blur", "Old Sharpen", "Old Emboss", "Wash", "Sepia Tone"}));
    manager_.setUserPlugInDir(folder_.path());
    EXPECT_EQ(rowsOf(manager_).size(), 3u);
    EXPECT_EQ(manager_.viewPlugInDirs(), std::vector<std::string>{folder_.path()});
    // Without a slash the folder is the same.
    const std::string bare = folder_.path().substr(0, folder_.path().size() - 1);
    const VL_PATH path(bare.c_str());
    manager_.setPlugInDir(&path);
    EXPECT_EQ(manager_.viewPlugInDir(), folder_.path());
}

TEST_F(PlugInScanTest, EntryPointsAreFoundAndRefusalsComeBeforeAnyCall) {
    fillScanFolder();
    copyModule("missing_entry.so", folder_.path());
    struct Case {
        const char* name;
        const char* module;
        const char* entry;  // null: refused
        Status_Code code;
    };
    const Case cases[] = {
        {"Wash", "two_filters.so", "SecondMain", 0},  // the last 'wx86' of the module
        {"Sepia Tone", "two_filters.so", "SecondMain", 0},
        {"Old Blur", "old_style.so", "ENTRYPOINT1", 0},
        {"Old Sharpen", "old_style.so", "ENTRYPOINT2", 0},
        {"Old Emboss", "old_style.so", nullptr, PLUG_IN_NO_ENTRY_POINT},  // resource 5 is not index 3
        {"Other Host", "wrong_abi.so", nullptr, PLUG_IN_OTHER_HOST},
        {"Lost Entry", "missing_entry.so", nullptr, PLUG_IN_NO_ENTRY_POINT},
        {"Nobody", nullptr, nullptr, PLUG_IN_MODULE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plug-in that ran before leaves nothing behind a refusal.
        manager_.initForExecute("Wash");
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(manager_.isModuleLoaded());
        *manager_.viewPlugInData() = 77;
        manager_.initForExecute(c.name);
        EXPECT_EQ(takeCode(), c.code);
        if (c.entry) {
            EXPECT_TRUE(manager_.isModuleLoaded());
            EXPECT_EQ(reinterpret_cast<void*>(manager_.viewEntryPoint()), exported(c.module, c.entry));
            EXPECT_EQ(*manager_.viewPlugInData(), 0);
            ASSERT_NE(manager_.viewCurrentPlugIn(), nullptr);
            EXPECT_EQ(manager_.viewCurrentPlugIn()->plug_in_name, c.name);
        } else {
            EXPECT_EQ(manager_.viewEntryPoint(), nullptr);
            EXPECT_FALSE(manager_.isModuleLoaded());
            std::int16_t result = 0;
            manager_.callPlugIn(PLUG_IN_FILTER_START, nullptr, manager_.viewPlugInData(), &result);
            EXPECT_NE(result, 0) << "no entry point is called";
        }
        manager_.endExecute();
        EXPECT_FALSE(manager_.isModuleLoaded());
        EXPECT_EQ(manager_.viewCurrentPlugIn(), nullptr);
    }
    EXPECT_FALSE(marked("wrong_abi")) << "a module of another host is never loaded";
    EXPECT_FALSE(marked("wrong_abi_called"));
    EXPECT_FALSE(marked("missing_entry_called"));
    EXPECT_TRUE(marked("two_filters")) << "a module that ran was loaded";
}

TEST_F(PlugInScanTest, TheFirstOfTwoSameNamedFiltersRuns) {
    copyModule("invert.so", folder_.path(), "b_invert.so");
    copyModule("invert.so", folder_.path(), "a_invert.so");
    const std::vector<ScanRow> want = {{"a_invert.so", "Invert", 1}, {"b_invert.so", "Invert", 1}};
    EXPECT_EQ(rowsOf(manager_), want);
    manager_.initForExecute("Invert");
    ASSERT_NO_FAILURE();
    ASSERT_NE(manager_.viewCurrentPlugIn(), nullptr);
    EXPECT_EQ(manager_.viewCurrentPlugIn()->file_name, "a_invert.so");
    EXPECT_EQ(reinterpret_cast<void*>(manager_.viewEntryPoint()), exported("a_invert.so", "InvertMain"));
}

TEST_F(PlugInScanTest, LookUpsFailWithTheLookUpCode) {
    copyModule("two_filters.so", folder_.path());
    Boolean found = FALSE;
    manager_.findPlugIn("Wash", &found);
    EXPECT_TRUE(found);
    manager_.findPlugIn("Sepia", &found);
    EXPECT_FALSE(found);
    EXPECT_NO_FAILURE() << "a name not listed is no failure";
    // The file went after the scan.
    std::filesystem::remove(folder_ / "two_filters.so");
    manager_.findPlugIn("Wash", &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(statusCode(), PLUG_IN_LOOKUP_FAILED);
    EXPECT_STREQ(statusMessage(), MSG_PLUG_IN_FILE_GONE);
    clearError();
    // Running it now: the table cannot be read again.
    manager_.initForExecute("Wash");
    EXPECT_EQ(takeCode(), PLUG_IN_FILE_ERROR);
    EXPECT_FALSE(manager_.isModuleLoaded());
}

// A plug-in folder the user may not read: the look-up says so. (Run as an
// unprivileged user, so that the folder's mode counts.)
TEST_F(PlugInScanTest, AnUnreadableFolderFailsTheLookUp) {
    TempFolder top;
    ::chmod(top.path().c_str(), 0755);
    const std::string closed = top / "closed/";
    std::filesystem::create_directory(closed);
    copyModule("two_filters.so", closed);
    ::chmod(closed.c_str(), 0300);
    const int code = runUnprivileged([&] {
        PLUG_IN_MANAGER manager;
        manager.setKind(PLUG_IN_KIND_FILTER);
        manager.setUserPlugInDir("");
        const VL_PATH path(closed.c_str());
        manager.setPlugInDir(&path);
        Boolean found = TRUE;
        manager.findPlugIn("Wash", &found);
        if (found) return 1;
        if (statusCode() != PLUG_IN_LOOKUP_FAILED) return 2;
        clearError();
        return 0;
    });
    ::chmod(closed.c_str(), 0700);
    EXPECT_EQ(code, 0);
}

// The Plug-ins submenu as the program's menu offers it.
class RecordingPlugInMenu : public PLUG_IN_MENU {
public:
    bool find(const char* effects_text, const char* plug_ins_text) override {
        asked = std::string(effects_text) + " > " + plug_ins_text;
        return present;
    }
    int count() override { return static_cast<int>(items.size()); }
    std::string text(int position) override { return items[static_cast<std::size_t>(position)].second; }
    void removeAll() override { items.clear(); }
    void insert(int position, std::int32_t id, const std::string& text) override {
        items.insert(items.begin() + position, {id, text});
    }
    void enable(bool on) override { enabled = on; }

    bool present = true;
    std::string asked;
    std::vector<std::pair<std::int32_t, std::string>> items = {{0, "Empty"}};
    bool enabled = true;
};

TEST_F(PlugInScanTest, TheSubmenuIsSortedByNameWithIdsInListOrder) {
    copyModule("old_style.so", folder_.path());
    copyModule("two_filters.so", folder_.path());
    copyModule("invert.so", folder_.path(), "z_invert.so");
    copyModule("invert.so", folder_.path(), "a_invert.so");
    RecordingPlugInMenu menu;
    PLUG_IN_MENU* before = setPlugInMenu(&menu);
    manager_.updatePlugInMenu();
    setPlugInMenu(before);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(menu.asked, "Effec&ts > Plug-&ins");
    // List order: Invert (a_), Old Blur, Old Sharpen, Old Emboss, Wash,
    // Sepia Tone, Invert (z_).
    const std::vector<std::pair<std::int32_t, std::string>> want = {
        {56001, "Invert"},      {56007, "Invert"},     {56002, "Old Blur"}, {56004, "Old Emboss"},
        {56003, "Old Sharpen"}, {56006, "Sepia Tone"}, {56005, "Wash"},
    };
    EXPECT_EQ(menu.items, want);
    EXPECT_TRUE(menu.enabled);

    // An emptied folder grays the submenu; a menu bar without it is left
    // alone; without a folder nothing is removed.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) std::filesystem::remove(entry);
    const VL_PATH folder(folder_.path().c_str());
    manager_.setPlugInDir(&folder);
    setPlugInMenu(&menu);
    manager_.updatePlugInMenu();
    EXPECT_TRUE(menu.items.empty());
    EXPECT_FALSE(menu.enabled);
    menu.items = {{0, "Empty"}};
    menu.present = false;
    menu.enabled = true;
    manager_.updatePlugInMenu();
    EXPECT_TRUE(menu.enabled);
    EXPECT_EQ(menu.items.size(), 1u);
    menu.present = true;
    manager_.setPlugInDir(nullptr);
    manager_.updatePlugInMenu();
    EXPECT_EQ(menu.items.size(), 1u);
    EXPECT_FALSE(menu.enabled);
    setPlugInMenu(before);
    EXPECT_NO_FAILURE();
}

}  // namespace
