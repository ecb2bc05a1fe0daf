// CKestrelsUser against the real libkestrels.so, a stub lacking exports and
// a missing library; effect sounds through a fake host's folders.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "moviemaker/entry/client_exports.h"
#include "moviemaker/media/kestrels_user.h"
#include "moviemaker/records/host_services.h"
#include "support/media_fixtures.h"

namespace {

namespace mf = media_fixtures;
using moviemaker::CImagePool;
using moviemaker::CKestrelsUser;

// Copy of the record the stub library exports. The test reads that memory through a dlsym pointer,
// so field order and types must match kestrels_stub.cpp exactly; a change on one side alone shifts
// the later fields without any compile error.
struct KestrelsStubRecord {
    std::int32_t init_edit, free_edit, videos, sounds, init_ds, free_ds;
    std::int32_t last_asf;
    std::int64_t last_times[4];
    float last_volume;
};

// A host whose sound-clip folder and index file are the test's.
std::string g_clip_dir, g_index_file;
// Copies at most size - 1 bytes and then writes the last byte itself, because strncpy leaves no
// terminator when the text fills the space. Longer text is cut short, size 1 gives an empty
// string, and size 0 or below fails before the buffer is touched.
std::int32_t copyText(const std::string& text, char* buffer, std::int32_t size) {
    if (size <= 0) return HOST_E_FAIL;
    std::strncpy(buffer, text.c_str(), static_cast<std::size_t>(size) - 1);
    buffer[size - 1] = '\0';
    return HOST_S_OK;
}
std::int32_t clipDir(HOST_SERVICES*, char* buffer, std::int32_t size) { return copyText(g_clip_dir, buffer, size); }
std::int32_t indexFile(HOST_SERVICES*, char* buffer, std::int32_t size) {
    return copyText(g_index_file, buffer, size);
}

// Opens the back door for its own lifetime, so it must outlive the lookups that need the folders.
// The table starts zeroed, which leaves the services other than these two null. host.table points
// into the object itself, so a copy would still refer to the original's table.
struct FakeHost {
    HOST_SERVICE_TABLE table{};
    HOST_SERVICES host;
    FakeHost() {
        table.GetSoundClipDir = clipDir;
        table.GetSoundIndexFile = indexFile;
        host.table = &table;
        OpenBackDoor(&host);
    }
    ~FakeHost() { CloseBackDoor(); }
};

TEST(KestrelsUserTest, LoadedOnceAndUnloadedWithTheLastUser) {
    // Named before the first user exists, because constructing that user is what loads the
    // library.
    CKestrelsUser::setLibraryName(GLIMMORA_KESTRELS_LIBRARY);
    EXPECT_FALSE(CKestrelsUser::isLoaded());
    {
        CKestrelsUser first;
        EXPECT_TRUE(CKestrelsUser::isLoaded());
        {
            // The inner scope ends the second user while the first still lives; the library must
            // stay loaded until the count reaches zero.
            CKestrelsUser second;
            EXPECT_EQ(CKestrelsUser::userCount(), 2);
        }
        EXPECT_TRUE(CKestrelsUser::isLoaded());
        // The real library answers through the wrappers.
        std::int32_t width = 0, height = 0;
        float rate = 0, duration = 0;
        EXPECT_EQ(first.GetVideoInfo(mf::mjpegAvi(), &width, &height, &rate, &duration), 0);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        first.BeginEdit(64, 48, false);
        EXPECT_NE(first.AddVideo(mf::still("png"), 0.0, 1.0, 0.0, 1.0), 0);
        const std::string path = (mf::folder() / "bound.avi").string();
        // Zero alone does not prove a render: the missing-library test below gets 0 from Render
        // too. That is why the output file is looked for as well.
        EXPECT_EQ(first.Render(path, nullptr), 0);
        EXPECT_TRUE(std::filesystem::exists(path));
        first.EndEdit();
    }
    EXPECT_FALSE(CKestrelsUser::isLoaded());
    EXPECT_EQ(CKestrelsUser::userCount(), 0);
}

// Without a library the wrappers must still be callable in the usual order and give neutral
// answers: false, 0 or a null image. The second half swaps in the stub, once the first user has
// gone and nothing is loaded.
TEST(KestrelsUserTest, MissingLibraryAndStub) {
    CKestrelsUser::setLibraryName("/nowhere/libkestrels.so");
    {
        CKestrelsUser user;
        EXPECT_FALSE(CKestrelsUser::isLoaded());
        user.OpenPlayer();
        EXPECT_FALSE(user.SetPlayerFile(mf::wav()));
        EXPECT_EQ(user.GetPlayerStatus(), 0);
        user.ClosePlayer();
        user.BeginEdit(64, 48, true);
        EXPECT_EQ(user.AddVideo("x.png", 0, 1, 0, 1), 0);
        EXPECT_EQ(user.AddSound("x.wav", 0, 1, 0, 1, 1.0), 0);
        EXPECT_EQ(user.AddMusic("x.wav", 0, 1, 0, 1, 1.0), 0);
        EXPECT_EQ(user.Render("x.avi", nullptr), 0);
        std::int32_t w = 10, h = 10;
        EXPECT_EQ(user.GetStillBitmap(mf::still("png"), &w, &h), nullptr);
        EXPECT_FALSE(user.WriteStillBmp(mf::still("png"), (mf::folder() / "none.bmp").string(), 64, 48));
        user.EndEdit();
    }
    // A stub without SetBGM: music does nothing, the rest works; times truncated.
    CKestrelsUser::setLibraryName(GLIMMORA_KESTRELS_STUB);
    {
        CKestrelsUser user;
        ASSERT_TRUE(CKestrelsUser::isLoaded());
        // RTLD_NOLOAD gives a handle only if the library is already resident, so this is the same
        // instance the user calls and the record shows its calls. The handle adds a reference of
        // its own, which the dlclose at the end of the block gives back; otherwise the stub would
        // stay mapped.
        void* stub = dlopen(GLIMMORA_KESTRELS_STUB, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(stub, nullptr);
        auto* record = static_cast<KestrelsStubRecord*>(dlsym(stub, "kestrels_stub_record"));
        ASSERT_NE(record, nullptr);
        user.BeginEdit(320, 240, true);
        // Edits nest: the second BeginEdit only deepens the count, so the library sees one
        // InitDEdit, and FreeDEdit comes with the second EndEdit, not the first.
        user.BeginEdit(320, 240, true);
        EXPECT_EQ(record->init_edit, 1);
        EXPECT_EQ(record->last_asf, 1);
        EXPECT_EQ(user.AddMusic("m.wav", 0, 10, 0, -1, 1.0), 0);
        EXPECT_EQ(user.AddVideo("v.png", 1.23456789, 2.0, 0.0, -1.0), 1);
        // Seconds become units of 100 ns: 1.23456789 s is 12345678.9 units, cut to 12345678 where
        // rounding would give 12345679. The negative time of -1.0 is scaled the same way, to
        // -10000000.
        EXPECT_EQ(record->last_times[0], 12345678);
        EXPECT_EQ(record->last_times[1], 20000000);
        EXPECT_EQ(record->last_times[3], -10000000);
        EXPECT_EQ(user.AddSound("s.wav", 0.5, 1.5, 0, -1, 0.25), 1);
        // Exact comparison works here because 0.25 has an exact float form.
        EXPECT_EQ(record->last_volume, 0.25f);
        user.EndEdit();
        EXPECT_EQ(record->free_edit, 0);
        user.EndEdit();
        EXPECT_EQ(record->free_edit, 1);
        user.OpenPlayer();
        user.OpenPlayer();
        EXPECT_EQ(record->init_ds, 1);
        // The last user closes the player on its way out.
        dlclose(stub);
    }
    EXPECT_FALSE(CKestrelsUser::isLoaded());
    // The library name is static and outlives the test, so the real one is put back for whatever
    // runs next.
    CKestrelsUser::setLibraryName(GLIMMORA_KESTRELS_LIBRARY);
}

TEST(KestrelsUserTest, EffectSounds) {
    FakeHost host;
    g_clip_dir = (mf::folder() / "clips").string();
    g_index_file = (mf::folder() / "none.idx").string();
    CKestrelsUser user;
    std::string path;
    EXPECT_FALSE(user.GetEffectSoundPath(7, &path));  // no index file: nothing
    g_index_file = (mf::folder() / "sounds.idx").string();
    std::ofstream(g_index_file) << "0001 Bell.wav\n00070 x\n0007 later.wav\n0012\t  Door Slam.wav  \n";
    ASSERT_TRUE(user.GetEffectSoundPath(7, &path));
    EXPECT_EQ(path, g_clip_dir + "/Effect Sound/x");
    ASSERT_TRUE(user.GetEffectSoundPath(12, &path));
    EXPECT_EQ(path, g_clip_dir + "/Effect Sound/Door Slam.wav");
    EXPECT_FALSE(user.GetEffectSoundPath(3, &path));
    // Cached for the object's life.
    std::ofstream(g_index_file) << "0001 Other.wav\n";
    // Caching goes by number asked for. Effect 1 was not looked up before the rewrite, so it comes
    // from the new file as Other.wav; effect 7 is no longer in that file and still answers x.
    ASSERT_TRUE(user.GetEffectSoundPath(1, &path));
    EXPECT_EQ(path, g_clip_dir + "/Effect Sound/Other.wav");
    ASSERT_TRUE(user.GetEffectSoundPath(7, &path));
    EXPECT_EQ(path, g_clip_dir + "/Effect Sound/x");
}

// Binary mode keeps the bytes unaltered. A file that cannot be opened gives an empty string, which
// the size check in the caller catches.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Reads a little-endian value. Each char goes through uint8_t first, or a byte of 0x80 and above
// would sign-extend over the others; the top byte is widened to unsigned before its shift by 24.
// There is no bounds check: at + 3 must lie inside the string.
std::uint32_t read32(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
           static_cast<std::uint8_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

TEST(KestrelsUserTest, StillsAndPool) {
    CKestrelsUser::setLibraryName(GLIMMORA_KESTRELS_LIBRARY);
    CKestrelsUser user;
    const std::string small = mf::make("small.png", "-f lavfi -i color=c=0xFF8040:size=320x240 -frames:v 1");
    const std::string large = mf::make("large.png", "-f lavfi -i color=c=0x2060A0:size=1280x480 -frames:v 1");
    // The rectangle is where the still must land in the 640 x 480 picture; the colours stand in
    // the file's byte order, blue first.
    struct Case {
        std::string source;
        std::int32_t left, top, width, height;
        std::uint8_t blue, green, red;
    };
    // A smaller still is centred and not enlarged: 320 x 240 starts at ((640 - 320) / 2, (480 -
    // 240) / 2) = (160, 120). A larger one shrinks in proportion: 1280 x 480 halves to 640 x 240
    // and starts at (0, 120).
    const Case cases[] = {{small, 160, 120, 320, 240, 0x40, 0x80, 0xFF}, {large, 0, 120, 640, 240, 0xA0, 0x60, 0x20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string out = (mf::folder() / "still.bmp").string();
        ASSERT_TRUE(user.WriteStillBmp(c.source, out, 640, 480));
        const std::string b = bytesOf(out);
        // A row is 640 * 3 = 1920 bytes, already a multiple of four, so BMP row padding adds
        // nothing.
        const std::uint32_t image = 640 * 3 * 480;
        // The 54 bytes are the 14-byte file header and the 40-byte info header. This must be an
        // ASSERT, since the reads below index the string unchecked.
        ASSERT_EQ(b.size(), 54u + image);
        EXPECT_EQ(b.substr(0, 2), "BM");
        EXPECT_EQ(read32(b, 2), 54u + image);
        EXPECT_EQ(read32(b, 6), 0u);
        EXPECT_EQ(read32(b, 10), 54u);
        EXPECT_EQ(read32(b, 14), 40u);
        EXPECT_EQ(read32(b, 18), 640u);
        EXPECT_EQ(read32(b, 22), 480u);
        // Two 16-bit fields read as one: 1 plane in the low half, 24 bits per pixel in the high
        // half.
        EXPECT_EQ(read32(b, 26), 1u | 24u << 16);
        EXPECT_EQ(read32(b, 30), 0u);
        EXPECT_EQ(read32(b, 34), image);
        // Pixels: inside the still its colour (within the scaler's rounding), black outside.
        auto pixel = [](int x, int y) { return 54 + static_cast<std::size_t>(479 - y) * 1920 + x * 3; };
        // Rows are stored bottom up, hence 479 - y in the offset. For the small still the centre
        // is (320, 240), at 54 + 239 * 1920 + 960 = 459894.
        const std::size_t in = pixel(c.left + c.width / 2, c.top + c.height / 2);
        EXPECT_NEAR(static_cast<std::uint8_t>(b[in]), c.blue, 3);
        EXPECT_NEAR(static_cast<std::uint8_t>(b[in + 1]), c.green, 3);
        EXPECT_NEAR(static_cast<std::uint8_t>(b[in + 2]), c.red, 3);
        EXPECT_NEAR(static_cast<std::uint8_t>(b[pixel(c.left + 2, c.top + 2) + 2]), c.red, 3);
        // The guards skip a side where the still touches the edge: the large one has left 0, so
        // only the row above it is tested.
        if (c.top > 0) EXPECT_EQ(b[pixel(c.left + 2, c.top - 1)], 0);
        if (c.left > 0) EXPECT_EQ(b[pixel(c.left - 1, c.top + 2)], 0);
        EXPECT_EQ(b[pixel(639, 479) + 2], 0);
    }
    // The pool: released twice after one Add, deleted once (ASan sees a second delete).
    std::int32_t w = 100, h = 100;
    // Width and height go in as the box and come back as the fitted size: 320 x 240 in 100 x 100
    // gives 100 x 75.
    QImage* handle = user.GetStillBitmap(small, &w, &h);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 75);
    CImagePool pool;
    pool.Add(nullptr);
    pool.Add(handle);
    pool.Add(handle);
    EXPECT_EQ(pool.countOf(handle), 2);
    pool.Release(handle);
    EXPECT_EQ(pool.countOf(handle), 1);
    pool.Release(handle);
    EXPECT_EQ(pool.countOf(handle), 0);
    // The handle's count is already 0 and its image gone, so this call may use the pointer only as
    // a key.
    pool.Release(handle);
}

}  // namespace
