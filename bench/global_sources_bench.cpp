// The Global Source Image List opened on ten slots named with 4096 x 4096
// PNG files that are not open yet (the dialog's strip filled: each file
// read, its 128 x 128 preview made and shown in a cell), side by side with
// libvips' vips_thumbnail of the same ten files to 128 x 128, written to
// memory. One thread each (GLIMMORA_THREADS=1, vips_concurrency_set(1));
// libvips' operation cache is off, so that each round reads the files
// again, as the dialog does for slots whose pictures are not open. The
// files hold the opaque photograph-like data set (bench_pictures.h).
//
// Outputs compared first: slot 1's preview against libvips' thumbnail of
// the same file, colour bytes ("differ", "max_diff").
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/libraries/global_source_list_dlg.h"
#include "app/shell/message_services.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

using namespace benchpics;

constexpr int GSB_SLOTS = 10;
constexpr int GSB_SIDE = 128;

void gsbFail(const char* who) {
    std::fprintf(stderr, "%s: %s\n", who, who[0] == 'v' ? vips_error_buffer() : statusMessage());
    std::abort();
}

// Ten copies of the opaque set's picture as PNG files, written once.
const std::vector<std::string>& gsbFiles() {
    static const std::vector<std::string> files = [] {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "glimmora_global_sources_bench";
        std::filesystem::create_directories(folder);
        std::vector<std::string> out;
        const std::string first = (folder / "source_1.png").string();
        if (!std::filesystem::exists(first)) {
            const Picture& picture = sourcePicture(OPAQUE);
            if (!benchScreenImage(picture.argb, W, H).save(QString::fromStdString(first), "PNG")) gsbFail("png");
        }
        out.push_back(first);
        for (int i = 2; i <= GSB_SLOTS; ++i) {
            const std::string copy = (folder / ("source_" + std::to_string(i) + ".png")).string();
            if (!std::filesystem::exists(copy)) std::filesystem::copy_file(first, copy);
            out.push_back(copy);
        }
        return out;
    }();
    return files;
}

// Every slot named again: its picture and preview let go.
void gsbNameSlots(const std::vector<std::string>& files) {
    for (int i = 0; i < GSB_SLOTS; ++i) {
        SRC_PICTURE::setSlot(static_cast<std::int16_t>(i), nullptr, 0.0, 0.0, 0, 0, 0.0);
        SRC_PICTURE::setSlot(static_cast<std::int16_t>(i), files[static_cast<std::size_t>(i)].c_str(), 0.0, 0.0, 0, 0,
                             0.0);
    }
    if (statusFailed()) gsbFail("slots");
}

void BM_GlobalSourceList(benchmark::State& state) {
    ::setenv("GLIMMORA_THREADS", "1", 1);
    benchQtApplication();
    benchSession();
    installShellStrings();
    static DISPATCH_FILE_OPENER opener;
    theSession->setPictureFileOpener(&opener);
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    const std::vector<std::string>& files = gsbFiles();

    auto runOurs = [&] {
        app::dialogs::libraries::CGlobalSourceListDlg dialog(0, nullptr);
        dialog.showModeless();
        if (dialog.strip().GetCount() != GSB_SLOTS || statusFailed()) gsbFail("the dialog's strip");
        QApplication::processEvents();
        dialog.hide();
    };
    std::vector<u8> theirs;
    auto runPeer = [&] {
        for (const std::string& file : files) {
            VipsImage* out = nullptr;
            if (vips_thumbnail(file.c_str(), &out, GSB_SIDE, "height", GSB_SIDE, nullptr)) gsbFail("vips_thumbnail");
            std::size_t size = 0;
            void* bytes = vips_image_write_to_memory(out, &size);
            if (!bytes) gsbFail("vips_image_write_to_memory");
            if (&file == &files.front()) theirs.assign(static_cast<u8*>(bytes), static_cast<u8*>(bytes) + size);
            g_free(bytes);
            g_object_unref(out);
        }
    };

    // Outputs first: slot 1's preview against the first thumbnail.
    gsbNameSlots(files);
    runOurs();
    runPeer();
    char* name = nullptr;
    PIX_STORE* preview = nullptr;
    SRC_PICTURE::viewSlotPreview(0, &name, &preview, TRUE);
    if (!preview || statusFailed()) gsbFail("preview");
    std::uint32_t w = 0, h = 0;
    preview->viewSize(&w, &h);
    if (w != GSB_SIDE || h != GSB_SIDE || theirs.size() != std::size_t(GSB_SIDE) * GSB_SIDE * 3) {
        std::fprintf(stderr, "preview %ux%u, thumbnail %zu bytes\n", w, h, theirs.size());
        std::abort();
    }
    std::vector<u8> argb(std::size_t(w) * h * 4), mine;
    preview->copyToPixelBuffer(RGBA8, BBOX(0, 0, GSB_SIDE - 1, GSB_SIDE - 1), reinterpret_cast<char*>(argb.data()),
                               TRUE);
    if (statusFailed()) gsbFail("preview pixels");
    for (std::size_t i = 0; i < argb.size(); i += 4) mine.insert(mine.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
    compareBytes(state, mine, theirs.data(), mine.size());

    SideBySide t;
    for (auto _ : state)
        t = interleave(rounds(5), [&](bool our_turn) { if (our_turn) gsbNameSlots(files); }, runOurs, runPeer);
    report(state, t, "vips", double(W) * H * GSB_SLOTS);
    SRC_PICTURE::clearAllSlots();
    theSession->setPictureFileOpener(nullptr);
}

[[maybe_unused]] const bool registered = [] {
    registerComparison("GlobalSourceList/ten_4096x4096_png_to_128", BM_GlobalSourceList);
    return true;
}();

}  // namespace
