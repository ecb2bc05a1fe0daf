// A fixture for the tests of a picture on its own file (commit, undo, Save
// As): a 70 x 50 RGBA picture made from random opaque pixels in a temporary
// folder, edits of random pixels, every pixel read back and compared, and a
// session started with "-u <levels>".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

class PictureOnFileTest : public SessionScratchTest {
protected:
    static constexpr std::int32_t W = 70;
    static constexpr std::int32_t H = 50;
    static BBOX whole() { return BBOX(0, 0, W - 1, H - 1); }

    // A session of its own started with "-u <levels>".
    void newSession(const char* levels = "5") {
        delete session_;
        const char* argv[] = {"glimmora", "-u", levels};
        session_ = new SESSION(3, argv);
        session_->setScratchParent(parent_.path());
    }

    // A new picture file from random pixels (seed), left open.
    static void createFromRandom(PICTURE& picture, Boolean current_in_file, unsigned seed) {
        picture.setCurrentStoreInFile(current_in_file);
        StorePtr source = storeOf(W, H, RGBA8, opaquePixels(std::size_t{W} * H, seed));
        picture._create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
    }

    // Random pixels written into the box of the picture's current store.
    static void edit(PICTURE& picture, const BBOX& box, unsigned seed) {
        std::vector<std::uint8_t> bytes =
            opaquePixels(std::size_t(box.viewWidth()) * std::size_t(box.viewHeight()), seed);
        picture.viewCurrentStore()->putPixelBuffer(RGBA8, box, reinterpret_cast<char*>(bytes.data()), FALSE);
    }

    static std::vector<std::uint8_t> pixels(PICTURE& picture) {
        return pixelsOf(picture.viewCurrentStore(), RGBA8, whole());
    }

    static bool same(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& expected,
                     const std::string& name) {
        return imagesMatch(GOLDEN_VIEW::of(got.data(), W, H, 4, 0, true),
                           GOLDEN_VIEW::of(expected.data(), W, H, 4, 0, true), 0, name);
    }

    TempFolder folder_;
};
