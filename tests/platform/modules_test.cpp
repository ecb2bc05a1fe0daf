// Shared objects and ELF sections: a test plug-in's resource section read
// from its file without its initialiser running, the refusals of files that
// are no ELF or are cut short, and loading by absolute path only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/modules.h"
#include "support/file_test.h"

namespace {

// Reads sections from, and loads, prebuilt fixture plug-ins, and feeds the same calls damaged or
// unsuitable files made in a temporary folder. The first test must read the section before it
// loads the module: the load leaves the marker behind, and a check made later could no longer tell
// the two apart. The refusal tests look at what is left in the output as well as at the answer.
const std::string FIXTURES = std::string(GLIMMORA_PLUG_IN_FIXTURES) + "/";
const char* const SECTION = ".plugin_resources";

// The marker a fixture's initialiser writes while $GLIMMORA_FIXTURE_MARKER
// names a path.
class ModuleMarker {
public:
    // folder_ is a member, so it exists before this body runs and can give the path. setenv copies
    // the text, so the temporary string may go at the end of the line.
    ModuleMarker() { ::setenv("GLIMMORA_FIXTURE_MARKER", (folder_ / "marker").c_str(), 1); }
    // The body of a destructor runs before the members are destroyed, so the variable is gone
    // before folder_ is.
    ~ModuleMarker() { ::unsetenv("GLIMMORA_FIXTURE_MARKER"); }
    bool seen(const std::string& what) const { return fileExists(folder_ / ("marker." + what)); }

private:
    TempFolder folder_;
};

TEST(ModulesTest, ASectionIsReadFromTheFileWithoutRunningTheModule) {
    const ModuleMarker marker;
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(platform::readElfSection(FIXTURES + "two_filters.so", SECTION, 1 << 20, &bytes),
              platform::ElfSectionRead::Ok);
    // An ASSERT, since the lines below index the first five bytes and must not run on a shorter
    // vector.
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "PRES");
    EXPECT_EQ(bytes[4], 1) << "table format 1, little-endian";
    EXPECT_FALSE(marker.seen("two_filters")) << "reading a section runs nothing";

    // Loading does run the initialiser: the marker shows that it would
    // have been seen.
    platform::Module module;
    std::string error;
    ASSERT_TRUE(module.open(FIXTURES + "two_filters.so", &error)) << error;
    EXPECT_TRUE(marker.seen("two_filters"));
    EXPECT_NE(module.symbol("FirstMain"), nullptr);
    EXPECT_NE(module.symbol("SecondMain"), nullptr);
    EXPECT_EQ(module.symbol("NoSuchEntry"), nullptr);
    module.close();
    EXPECT_FALSE(module.isOpen());
    EXPECT_EQ(module.symbol("FirstMain"), nullptr);
}

TEST(ModulesTest, FilesThatHoldNoSuchSectionAreRefused) {
    TempFolder folder;
    writeFileBytes(folder / "notes.txt", "PRES is not an ELF file\n");
    const std::string whole = readFileBytes(FIXTURES + "two_filters.so");
    ASSERT_GT(whole.size(), 4096u);
    // 64 bytes is the size of a 64-bit ELF header, so such a file can start correctly and still
    // lack all that the header points to.
    writeFileBytes(folder / "head.so", whole.substr(0, 64));
    writeFileBytes(folder / "cut.so", whole.substr(0, whole.size() / 2));
    writeFileBytes(folder / "empty.so", "");
    struct Case {
        std::string path;
        const char* section;
        std::size_t max;
        platform::ElfSectionRead want;
    };
    const Case cases[] = {
        {folder / "missing.so", SECTION, 1 << 20, platform::ElfSectionRead::NoFile},
        {folder / "notes.txt", SECTION, 1 << 20, platform::ElfSectionRead::NotElf},
        {folder / "empty.so", SECTION, 1 << 20, platform::ElfSectionRead::NotElf},
        {FIXTURES + "two_filters.so", ".no_such_section", 1 << 20, platform::ElfSectionRead::NoSection},
        {FIXTURES + "two_filters.so", ".bss", 1 << 20, platform::ElfSectionRead::NoSection},
        {FIXTURES + "two_filters.so", SECTION, 16, platform::ElfSectionRead::TooLarge},
        {folder.path(), SECTION, 1 << 20, platform::ElfSectionRead::NotElf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.section);
        // Filled beforehand, so that the check below proves a refusal clears the vector and does
        // not just leave it alone.
        std::vector<std::uint8_t> bytes = {1, 2, 3};
        EXPECT_EQ(platform::readElfSection(c.path, c.section, c.max, &bytes), c.want);
        EXPECT_TRUE(bytes.empty());
    }
    // A file cut short lost its section headers (they sit at the end):
    // refused, whatever part of it was read.
    for (const char* cut : {"head.so", "cut.so"}) {
        std::vector<std::uint8_t> bytes;
        EXPECT_NE(platform::readElfSection(folder / cut, SECTION, 1 << 20, &bytes), platform::ElfSectionRead::Ok)
            << cut;
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(ModulesTest, ModulesOpenByAbsolutePathOnly) {
    TempFolder folder;
    writeFileBytes(folder / "notes.so", "not a shared object");
    platform::Module module;
    std::string error;
    EXPECT_FALSE(module.open("two_filters.so", &error));
    EXPECT_NE(error.find("absolute"), std::string::npos) << error;
    EXPECT_FALSE(module.open("./two_filters.so", &error));
    EXPECT_FALSE(module.open("", &error));
    // The message of the refusals above must go first, or the check after the next open would pass
    // on old text.
    error.clear();
    EXPECT_FALSE(module.open(folder / "notes.so", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(module.isOpen());
    ASSERT_TRUE(module.open(FIXTURES + "old_style.so", &error)) << error;
    // Moving hands over the loaded module: the source reports itself closed, while symbols are
    // still found through the new owner.
    platform::Module moved(std::move(module));
    EXPECT_FALSE(module.isOpen());
    EXPECT_NE(moved.symbol("ENTRYPOINT2"), nullptr);
}

}  // namespace
