// The effect page's lists and rules: collection folders by way and group
// value, the effect files of a folder by extension, the music files, texts
// stored into their records byte by byte, the volume buttons' rule.
#include "moviemaker/pages/effect_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "moviemaker/records/lib_replace_info.h"
#include "support/file_test.h"

namespace {

using moviemaker::EffectCategoryFolder;
using moviemaker::CollectionNameOf;
using moviemaker::EffectCategoryGroupValue;
using moviemaker::EffectCategoryTitle;
using moviemaker::EffectFile;
using moviemaker::ListEffectFiles;
using moviemaker::ListMusicFiles;
using moviemaker::ListCollections;
using moviemaker::StoreEffectText;
using moviemaker::ChooseVolume;
using moviemaker::CollectionChoice;
using moviemaker::ChooseCollection;
using moviemaker::PreviewFrameSteps;
using moviemaker::PreviewStepsFor;
namespace fs = std::filesystem;

// Way 0 puts the collection above the category folder and way 1 puts it below. Collection "Fun"
// with category 3 under way 0 gives "/A/Fun/Ending Effects", while category 1 under way 1 gives
// "/A/Scene Effects/Fun". A value holding a slash is a path already and comes back byte for byte,
// even with its own trailing slash.
TEST(EffectListsTest, CategoryFoldersFollowTheWayAndAGroupValueWithASlashStandsAsItIs) {
    struct Case {
        int way, category;
        const char* collection;
        const char* folder;
    };
    const Case cases[] = {
        {0, 0, "Special", "/A/Special/Opening Effects"},
        {0, 3, "Fun", "/A/Fun/Ending Effects"},
        {1, 2, "Special", "/A/Transition Effects/Special"},
        {1, 1, "Fun", "/A/Scene Effects/Fun"},
        {0, 0, "/opt/fx", "/opt/fx"},
        {1, 2, "/opt/fx/", "/opt/fx/"},
    };
    for (const Case& c : cases) {
        // The root is tried with and without a trailing slash, since both must join to the same
        // folder without a doubled slash.
        EXPECT_EQ(EffectCategoryFolder("/A", c.way, c.category, c.collection), c.folder) << c.way << c.collection;
        EXPECT_EQ(EffectCategoryFolder("/A/", c.way, c.category, c.collection), c.folder);
    }
    // The way back from a folder to its collection: way 0 reads the part above the last one, way 1
    // the last part itself.
    EXPECT_EQ(CollectionNameOf(0, "/A/Special/Opening Effects"), "Special");
    EXPECT_EQ(CollectionNameOf(1, "/A/Transition Effects/Fun"), "Fun");
    EXPECT_STREQ(EffectCategoryGroupValue(2), "GroupTrans");
    EXPECT_STREQ(EffectCategoryTitle(3), "Ending Effects");
}

TEST(EffectListsTest, EffectFilesByExtensionAnyCaseAndMusicBySoundFormat) {
    TempFolder folder;
    const std::string dir = folder.path() + "fx";
    fs::create_directories(dir + "/e.kmd");  // a folder, whatever its name
    for (const char* name : {"a.KMB", "b.pal", "c.txt", "d.opl", "noext"}) std::ofstream(dir + "/" + name) << "x";
    const std::vector<EffectFile> files = ListEffectFiles(dir);
    // Five files and one folder go in and three come out: "c.txt", "noext" and the folder are
    // dropped. The fixed indexes below also need the list in name order, which a directory walk
    // alone does not promise.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].caption, "a");
    // Kind 1 is expected for .kmb and .pal and kind 0 for .opl. The caption loses the extension,
    // but the path keeps the file's own upper case, so it still opens on a case-sensitive file
    // system.
    EXPECT_EQ(files[0].kind, 1);
    EXPECT_EQ(files[0].path, dir + "/a.KMB");
    EXPECT_EQ(files[1].caption, "b");
    EXPECT_EQ(files[1].kind, 1);
    EXPECT_EQ(files[2].caption, "d");
    EXPECT_EQ(files[2].kind, 0);
    EXPECT_TRUE(ListEffectFiles(folder.path() + "missing").empty());
    // The flag is optional: the calls above leave it out and list the whole folder. Here it is
    // false from the start, so even a folder with matching files yields nothing.
    std::atomic<bool> running{false};
    EXPECT_TRUE(ListEffectFiles(dir, &running).empty());  // stopped before the first

    for (const char* name : {"x.MP3", "y.wav", "z.ogg"}) std::ofstream(folder.path() + name) << "x";
    // Formats come without a dot and in either case: "mp3" takes "x.MP3" and "WAV" takes "y.wav".
    // A music entry's name keeps its extension, unlike an effect's caption.
    const auto music = ListMusicFiles(folder.path(), {"mp3", "WAV"});
    ASSERT_EQ(music.size(), 2u);
    EXPECT_EQ(music[0].name, "x.MP3");
    EXPECT_EQ(music[1].path, folder.path() + "y.wav");
    // The folder now holds three music files beside "fx"; only directories count as collections.
    const auto collections = ListCollections(folder.path());
    ASSERT_EQ(collections.size(), 1u);
    EXPECT_EQ(collections[0].name, "fx");
}

// A text record: header values at 0 and 68..94, a name of 70 characters at 4.
std::uint8_t* textRecord(const std::string& text) {
    // The parentheses zero the whole block. The text starts at 100, so a size of 104 plus the text
    // leaves four zero bytes after it as its end.
    auto* r = new std::uint8_t[104 + text.size()]();
    r[0] = 0x11;
    r[3] = 0x44;
    // The 64 letters fill bytes 4 to 67 with no zero among them, so a cut at 63 characters shows
    // up as a zero at 67.
    for (int i = 0; i < 64; ++i) r[4 + i] = static_cast<std::uint8_t>('A' + i % 26);
    // Each byte holds its own offset, so a copy shifted by even one byte is noticed. Byte 95 stays
    // 0 for the test to watch.
    for (int i = 68; i < 95; ++i) r[i] = static_cast<std::uint8_t>(i);
    // The length is four bytes from 96, lowest first. Only the lowest is written here, so the
    // helper is good for texts under 256 bytes.
    r[96] = static_cast<std::uint8_t>(text.size());
    std::memcpy(r + 100, text.data(), text.size());
    return r;
}

TEST(EffectListsTest, ALongerTextMakesANewRecordAndAShorterOneSetsItsLength) {
    CTextInfoExt entry;
    entry.group.record = textRecord("Hello");
    // Kept for its address alone, to tell a replaced record from one changed in place.
    const std::uint8_t* before = entry.group.record;
    EXPECT_FALSE(StoreEffectText(entry, "Hello"));  // unchanged: untouched
    // An equal text returns false before byte 95 is set, so a caller can tell that nothing
    // changed.
    EXPECT_EQ(entry.group.record[95], 0);

    ASSERT_TRUE(StoreEffectText(entry, "Hello, world"));
    const std::uint8_t* r = entry.group.record;
    EXPECT_NE(r, before);
    EXPECT_EQ(r[0], 0x11);
    EXPECT_EQ(r[3], 0x44);
    for (int i = 0; i < 63; ++i) EXPECT_EQ(r[4 + i], 'A' + i % 26) << i;
    EXPECT_EQ(r[67], 0);  // the name cut at 63
    for (int i = 68; i < 95; ++i) EXPECT_EQ(r[i], i) << i;
    EXPECT_EQ(r[95], 1);
    // The length is put together from its four bytes, lowest first: 12, 0, 0, 0 gives 12.
    EXPECT_EQ(r[96] | r[97] << 8 | r[98] << 16 | r[99] << 24, 12);
    EXPECT_EQ(entry.viewText(), "Hello, world");

    // Byte 95 is cleared first, so the 1 expected below can only come from the in-place store.
    entry.group.record[95] = 0;
    ASSERT_TRUE(StoreEffectText(entry, "Hi"));
    EXPECT_EQ(entry.group.record, r);  // in place
    EXPECT_EQ(r[95], 1);
    EXPECT_EQ(r[96], 2);
    EXPECT_EQ(entry.viewText(), "Hi");
    // "Hi" takes bytes 100 and 101, so 102 would still hold the first "l" of "Hello, world" if
    // only the length had been changed.
    EXPECT_EQ(r[102], 0);  // the old tail cleared
}

TEST(EffectListsTest, AVolumePicksOffLowOrHighByItsNearerPreset) {
    struct Case {
        double v;
        int choice;
    };
    for (const Case c : {Case{0.0, 2}, Case{0.7, 0}, Case{0.6, 1}, Case{1.0, 0}, Case{0.3, 1}, Case{0.65, 0}})
        EXPECT_EQ(ChooseVolume(c.v, 1.0, 0.3), c.choice) << c.v;
}

TEST(EffectListsTest, TheCollectionListSelectsTheFoldersCollectionOrSpecial) {
    TempFolder folder;
    const std::string a = folder.path() + "A";
    for (const char* dir : {"Fun/Opening Effects", "Special/Opening Effects", "Scene Effects/Fun",
                            "Scene Effects/Special"})
        fs::create_directories(a + "/" + dir);
    // With no current folder the choice falls back to "Special", wherever it stands in the list.
    CollectionChoice way0 = ChooseCollection(a, 0, 0, "");
    ASSERT_EQ(way0.entries.size(), 3u);  // Fun, Scene Effects, Special: every folder of A
    EXPECT_EQ(way0.entries[way0.selected].name, "Special");
    EXPECT_EQ(way0.folder, a + "/Special/Opening Effects");
    // A current folder inside a collection selects that collection, so reopening the list keeps
    // the user's place.
    way0 = ChooseCollection(a, 0, 0, a + "/Fun/Opening Effects");
    EXPECT_EQ(way0.entries[way0.selected].name, "Fun");
    EXPECT_EQ(way0.folder, a + "/Fun/Opening Effects");
    // Way 1 lists the folders below the category's own folder, here "Scene Effects" for category
    // 1, so two entries instead of three.
    CollectionChoice way1 = ChooseCollection(a + "/", 1, 1, a + "/Scene Effects/Fun");
    ASSERT_EQ(way1.entries.size(), 2u);
    EXPECT_EQ(way1.entries[way1.selected].name, "Fun");
    EXPECT_EQ(ChooseCollection(a, 1, 1, "").folder, a + "/Scene Effects/Special");
    // Unknown collection: entry 0; no collections: nothing selected, F kept.
    EXPECT_EQ(ChooseCollection(a, 0, 0, "/opt/fx/x").selected, 0);
    // Way 1 with category 3 looks for "Ending Effects", which was never created. The result is -1
    // with no entries, so a caller must check the index before using it.
    const CollectionChoice none = ChooseCollection(a, 1, 3, "/opt/fx");
    EXPECT_EQ(none.selected, -1);
    EXPECT_EQ(none.folder, "/opt/fx");
}

TEST(EffectListsTest, ATransitionIntoAFasterClipStepsAtTheFasterRateAndHoldsTheSecond) {
    struct Case {
        double rate, next;
        bool transition;
        double first, second;
    };
    // A transition steps at the higher of the two rates: 15 into 30 gives 1/30. The second step
    // equals the first unless the next clip is the faster one, when it is 0. Without a transition
    // the next clip's rate is ignored, so 15 stays at 1/15, and the second step is 0.
    const Case cases[] = {{15, 30, true, 1.0 / 30, 0.0}, {30, 15, true, 1.0 / 30, 1.0 / 30},
                          {25, 25, true, 1.0 / 25, 1.0 / 25}, {15, 30, false, 1.0 / 15, 0.0}};
    for (const Case& c : cases) {
        const PreviewFrameSteps steps = PreviewStepsFor(c.rate, c.transition, c.next);
        EXPECT_DOUBLE_EQ(steps.first, c.first) << c.rate << " " << c.next;
        EXPECT_DOUBLE_EQ(steps.second, c.second) << c.rate << " " << c.next;
    }
}

}  // namespace
