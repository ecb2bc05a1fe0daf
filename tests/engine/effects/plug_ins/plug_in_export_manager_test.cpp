// The export plug-in manager driving the export probe built in the tree over
// real stores: the record's host fields; an RGB, CMYK and grey picture
// handed rectangle by rectangle equal to the store's colour bytes; one
// plane of several giving that channel; every plane with the alpha giving
// width x (n + 1); a rectangle past the image handed with zeros there; the
// selectors in order, prepare only for a resource version above 2 and a
// prepare answering 1 ending the export; a start answering non-zero ending
// with the silent 10000; a store of alpha plus HSV exporting nothing; and
// the current picture exported through Excute.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/plug_ins/fixtures/export_probe.h"
#include "engine/effects/plug_ins/plug_in_export_manager.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "support/file_test.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using ExportBytes = std::vector<std::uint8_t>;
// Ends in a slash because file names are appended to it directly.
const std::string EXPORT_FIXTURES = std::string(GLIMMORA_PLUG_IN_FIXTURES) + "/";

// Width and height differ, so swapping them shows. A row of three channels is 41 * 3 = 123 bytes,
// not a multiple of 4, so rows padded to such a boundary would show as well.
constexpr std::int32_t EW = 41, EH = 29;

// Runs the manager over a folder holding one probe module. The test opens the same file itself and
// shares the module's globals with the manager: it writes the settings through config_ and reads
// what happened through log_.
class PlugInExportTest : public SessionPoolTest {
protected:
    void SetUp() override {
        SessionPoolTest::SetUp();
        std::filesystem::copy_file(EXPORT_FIXTURES + "export_probe.so", folder_ / "export_probe.so");
        const VL_PATH path(folder_.path().c_str());
        manager_.setPlugInDir(&path);
        manager_.setUserPlugInDir("");
        std::string error;
        // Opens the copy in folder_, the file the manager loads. Another copy of the module would
        // have its own globals, and the settings would not reach the probe that runs. Keeping
        // module_ open also keeps the log readable after endExecute.
        ASSERT_TRUE(module_.open(folder_ / "export_probe.so", &error)) << error;
        config_ = static_cast<ExportProbeConfig*>(module_.symbol("export_probe_config"));
        log_ = static_cast<ExportProbeLog*>(module_.symbol("export_probe_log"));
        ASSERT_NE(config_, nullptr);
        ASSERT_NE(log_, nullptr);
        *config_ = ExportProbeConfig{};
        // The reset above zeroes the path field and the copy stops one byte short of its end, so
        // the path stays terminated even when it has to be cut.
        std::strncpy(config_->out_path, (out_ / "received").c_str(), sizeof config_->out_path - 1);
    }
    void TearDown() override {
        // Needed for the test that calls Excute directly and leaves its run open; after
        // exportThrough it is merely a second call.
        manager_.endExecute();
        stores_.clear();
        SessionPoolTest::TearDown();
    }
    // The pixels must be EW * EH whole pixels of the given type. The fixture owns the store, and
    // the returned pointer stays good until TearDown, also when stores_ grows, because the vector
    // moves only the owning pointers.
    MEMORY_PIX_STORE* newStore(Otype type, const ExportBytes& pixels) {
        auto store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(EW, EH, type, 16, 16, 72.0f, nullptr, 1, FALSE, 255);
        EXPECT_NO_FAILURE();
        // The box names its last column and row, 40 and 28, not the size.
        store->putPixelBuffer(type, BBOX(0, 0, EW - 1, EH - 1),
                              reinterpret_cast<char*>(const_cast<std::uint8_t*>(pixels.data())), FALSE);
        EXPECT_NO_FAILURE();
        stores_.push_back(std::move(store));
        return stores_.back().get();
    }
    // One export of the store through the named module.
    void exportThrough(const char* name, PIX_STORE* store) {
        // Clears the log so that its counts and order belong to this export alone. The settings in
        // config_ are not reset here and carry over to the next export.
        std::memset(log_, 0, sizeof *log_);
        manager_.initForExecute(name);
        ASSERT_NO_FAILURE();
        manager_.exportStore(store);
        manager_.endExecute();
    }
    // A file that was not written reads as an empty vector.
    ExportBytes received() const {
        std::ifstream in(out_ / "received", std::ios::binary);
        return ExportBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::int16_t> order() const { return {log_->order, log_->order + log_->order_count}; }

    TempFolder folder_;
    TempFolder out_;
    PLUG_IN_EXPORT_MANAGER manager_;
    platform::Module module_;
    ExportProbeConfig* config_ = nullptr;
    ExportProbeLog* log_ = nullptr;
    std::vector<std::unique_ptr<MEMORY_PIX_STORE>> stores_;
};

// Bytes k0..k1 of every b-byte pixel.
ExportBytes channelsOf(const ExportBytes& pixels, int b, int k0, int k1) {
    // With b 4, k0 1 and k1 3 an RGBA8 picture loses byte 0 of each pixel, its alpha: 41 * 29 * 4
    // = 4756 bytes become 3567. The size must be a multiple of b, or the last step would read past
    // the end.
    ExportBytes out;
    for (std::size_t p = 0; p < pixels.size(); p += static_cast<std::size_t>(b))
        for (int k = k0; k <= k1; ++k) out.push_back(pixels[p + static_cast<std::size_t>(k)]);
    return out;
}

TEST_F(PlugInExportTest, TheManagerListsExportModulesOnly) {
    EXPECT_EQ(manager_.viewKind(), PLUG_IN_KIND_EXPORT);
    const char* name = nullptr;
    Boolean found = FALSE;
    manager_.viewFirstPlugInName(&name, &found);
    ASSERT_TRUE(found);
    EXPECT_STREQ(name, "Probe Export");
    // Goes on from the place the manager kept after the call for the first name, so the order of
    // these calls matters.
    manager_.viewNextPlugInName(&name, &found);
    ASSERT_TRUE(found);
    EXPECT_STREQ(name, "Probe Export Old");
    manager_.viewNextPlugInName(&name, &found);
    EXPECT_FALSE(found);
}

TEST_F(PlugInExportTest, TheRecordCarriesTheHostFields) {
    MEMORY_PIX_STORE* store = newStore(RGBA8, smoothPicture(EW, EH, RGBA8, 5));
    exportThrough("Probe Export", store);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(log_->serial_number, 0);
    EXPECT_EQ(log_->max_data, 98304);
    EXPECT_EQ(log_->image_mode, PLUG_IN_MODE_RGB);
    // The vertical part is the height and the horizontal part the width.
    EXPECT_EQ(log_->image_size.v, EH);
    EXPECT_EQ(log_->image_size.h, EW);
    EXPECT_EQ(log_->depth, 8);
    // Alpha is not counted: a store of four bytes per pixel reports three planes.
    EXPECT_EQ(log_->planes, 3);
    EXPECT_EQ(log_->h_res, 72);
    EXPECT_EQ(log_->v_res, 72);
    // The name carries its length in byte 0 and its text from byte 1, so the text is read by that
    // length and not up to a terminator.
    EXPECT_EQ(log_->filename[0], 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(log_->filename + 1), 7), "no name");
    EXPECT_EQ(log_->host_sig, 0x3842494Du);
    EXPECT_EQ(log_->procs_set, 1);
    // Looks at the manager's own record after the run, while the checks above read what the probe
    // logged during it.
    EXPECT_EQ(manager_.viewExportRecord()->data, nullptr) << "no buffer left after finish";
}

// Each pixel type and plane choice, handed in bands, against the store's
// bytes.
TEST_F(PlugInExportTest, PicturesHandedRectangleByRectangleEqualTheStore) {
    // Plane n is byte n + 1 of a pixel, as alpha comes first: the green plane, lo and hi both 1,
    // is expected as byte 2 alone in rows of 41 bytes. The two ranges that are neither a single
    // plane nor exactly the colour planes bring every byte, alpha included, in rows of 41 * 4 =
    // 164.
    struct CASE {
        const char* what;
        Otype type;
        std::int16_t lo, hi;  // hi: -1 the last colour plane, -2 the plane after it
        std::int32_t band;
        std::int16_t mode;
        int k0, k1;           // the pixel bytes expected, alpha 0
        std::int32_t row_bytes;
    } const CASES[] = {
        {"RGB, the colour planes", RGBA8, 0, -1, 5, PLUG_IN_MODE_RGB, 1, 3, EW * 3},
        {"RGB in one rectangle", RGBA8, 0, -1, 0, PLUG_IN_MODE_RGB, 1, 3, EW * 3},
        {"RGB, the green plane", RGBA8, 1, 1, 7, PLUG_IN_MODE_RGB, 2, 2, EW},
        {"RGB, every plane with the alpha", RGBA8, 0, -2, 4, PLUG_IN_MODE_RGB, 0, 3, EW * 4},
        {"RGB, two planes: every channel", RGBA8, 1, 2, 6, PLUG_IN_MODE_RGB, 0, 3, EW * 4},
        {"CMYK, the colour planes", CMYKA8, 0, -1, 3, PLUG_IN_MODE_CMYK, 1, 4, EW * 4},
        {"CMYK, the black plane", CMYKA8, 3, 3, 3, PLUG_IN_MODE_CMYK, 4, 4, EW},
        {"grey, one plane", GRAYA8, 0, -1, 10, PLUG_IN_MODE_GRAY, 1, 1, EW},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        const int b = pixBytesPerPixel[c.type];
        const ExportBytes pixels = smoothPicture(EW, EH, c.type, 9);
        MEMORY_PIX_STORE* store = newStore(c.type, pixels);
        // All three settings are written for each case, since those of the case before are still
        // in the module.
        config_->lo_plane = c.lo;
        config_->hi_plane = c.hi;
        config_->band = c.band;
        exportThrough("Probe Export", store);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(log_->image_mode, c.mode);
        EXPECT_EQ(log_->row_bytes, c.row_bytes);
        // Rounds up, because the last band may be shorter: 29 rows in bands of 5 give (29 + 4) / 5
        // = 6 rectangles, the last of 4 rows. A band of 0 stands for the whole picture at once.
        const std::int32_t bands = c.band > 0 ? (EH + c.band - 1) / c.band : 1;
        EXPECT_EQ(log_->rectangles, bands);
        // The expected bytes are packed without gaps, so a row lost, repeated or padded where two
        // bands meet would show.
        EXPECT_EQ(received(), channelsOf(pixels, b, c.k0, c.k1));
        EXPECT_EQ(log_->calls[PLUG_IN_EXPORT_FINISH], 1);
    }
}

TEST_F(PlugInExportTest, ARectanglePastTheImageIsHandedWithZerosThere) {
    const ExportBytes pixels = smoothPicture(EW, EH, RGBA8, 12);
    MEMORY_PIX_STORE* store = newStore(RGBA8, pixels);
    // Asks for three columns more than the picture has, which makes each row 44 pixels or 132
    // bytes.
    config_->overhang = 3;
    config_->band = 8;
    exportThrough("Probe Export", store);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(log_->row_bytes, (EW + 3) * 3);
    ExportBytes want;
    const ExportBytes colours = channelsOf(pixels, 4, 1, 3);
    for (int y = 0; y < EH; ++y) {
        want.insert(want.end(), colours.begin() + y * EW * 3, colours.begin() + (y + 1) * EW * 3);
        // Three pixels of three channels follow the 123 picture bytes of each row.
        want.insert(want.end(), 9, 0);
    }
    EXPECT_EQ(received(), want);
}

TEST_F(PlugInExportTest, TheSelectorsInOrderAndTheirResults) {
    using V = std::vector<std::int16_t>;
    // In the orders 0 is about, 4 prepare, 1 start, 2 continue and 3 finish. A fail_selector of -1
    // matches none of them, so the probe fails nowhere.
    struct CASE {
        const char* what;
        const char* module;
        std::int16_t fail_selector, fail_result;
        V order;
        Status_Code code;
    } const CASES[] = {
        {"version 3: prepare", "Probe Export", -1, 0, V{0, 4, 1, 2, 2, 2, 3}, 0},
        {"version 2: no prepare", "Probe Export Old", -1, 0, V{0, 1, 2, 2, 2, 3}, 0},
        {"prepare answering 1 ends it", "Probe Export", 4, 1, V{0, 4}, 0},
        {"prepare answering 2 goes on", "Probe Export", 4, 2, V{0, 4, 1, 2, 2, 2, 3}, 0},
        {"start failing: finish and the silent code", "Probe Export", 1, -30, V{0, 4, 1, 3}, 10000},
        {"continue failing: finish", "Probe Export", 2, -7, V{0, 4, 1, 2, 3}, 0},
        {"about failing goes on", "Probe Export Old", 0, 9, V{0, 1, 2, 2, 2, 3}, 0},
    };
    MEMORY_PIX_STORE* store = newStore(RGBA8, smoothPicture(EW, EH, RGBA8, 2));
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        // Bands of 10 over 29 rows make rectangles of 10, 10 and 9 rows, hence the three 2s in a
        // full order.
        config_->band = 10;
        config_->fail_selector = c.fail_selector;
        config_->fail_result = c.fail_result;
        exportThrough(c.module, store);
        EXPECT_EQ(order(), c.order);
        // Of the failing selectors only start leaves a code. A failing continue still gets its
        // finish but reports nothing, so the order is the only sign of it.
        if (c.code == 0) {
            EXPECT_NO_FAILURE();
            continue;
        }
        EXPECT_EQ(statusCode(), c.code);
        EXPECT_STREQ(statusMessage(), "");
        EXPECT_STREQ(statusLocation(), "PLUG_IN_EXPORT_MANAGER::Excute()");
        // Without this the code would still be pending when the next case checks for failures.
        clearError();
    }
}

TEST_F(PlugInExportTest, AStoreOfAnotherTypeExportsNothing) {
    // The pixels are made as RGBA8 and stored as HSVA8; their values do not matter, as no byte is
    // compared here.
    MEMORY_PIX_STORE* store = newStore(HSVA8, smoothPicture(EW, EH, RGBA8, 2));
    exportThrough("Probe Export", store);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(order(), std::vector<std::int16_t>{}) << "not even about";
    EXPECT_EQ(manager_.viewExportRecord()->imageMode, 0);
    // The store is kept as the source even though its type was turned away.
    EXPECT_EQ(manager_.viewSourceStore(), store);
}

TEST_F(PlugInExportTest, ExcuteExportsTheCurrentPicture) {
    const ExportBytes pixels = smoothPicture(EW, EH, RGBA8, 21);
    MEMORY_PIX_STORE* store = newStore(RGBA8, pixels);
    PICTURE picture(EW, EH);
    ASSERT_NO_FAILURE();
    picture.setDisplayStore(store);
    session_->setCurrentPicture(&picture);
    std::memset(log_, 0, sizeof *log_);
    manager_.initForExecute("Probe Export");
    ASSERT_NO_FAILURE();
    // Preparing the module does not choose a source; Excute takes it from the session's current
    // picture, as the check after it shows.
    EXPECT_EQ(manager_.viewSourceStore(), nullptr);
    manager_.Excute();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(manager_.viewSourceStore(), store);
    EXPECT_EQ(received(), channelsOf(pixels, 4, 1, 3));
    // The picture ends with this test and the store belongs to stores_, so the session lets go of
    // the picture and the picture of the store before either goes away.
    session_->setCurrentPicture(nullptr);
    picture.setDisplayStore(nullptr);
    // Without a current picture nothing is called.
    std::memset(log_, 0, sizeof *log_);
    // The module is still prepared from the run above, so the empty log comes from the absent
    // picture and not from an absent plug-in.
    manager_.Excute();
    EXPECT_NO_FAILURE();
    EXPECT_EQ(log_->order_count, 0);
}

}  // namespace
