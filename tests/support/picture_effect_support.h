// Test effects for the picture's effect application: an invert of the
// colour bytes (premultiplied: c := a - c, the alpha kept) on the vector road
// or on the whole-area road, and an effect that writes known rows in one of
// update's formats.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/effects/effect.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"

namespace effect_support {

class INVERT_EFFECT : public EFFECT {
public:
    explicit INVERT_EFFECT(bool whole_area) : EFFECT(ImplConstr::detached(314, 4, 4)), whole_area_(whole_area) {}
    static void invert(std::uint8_t* p, std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i, p += 4)
            for (int k = 1; k < 4; ++k) p[k] = static_cast<std::uint8_t>(p[0] - p[k]);
    }
    Boolean performsWholeArea(Otype) override { return whole_area_ ? TRUE : FALSE; }
    void loadPixelData(PIX_VEC_LIST* list) override {
        ++loads;
        loadSourcePixels(list);
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&v, &found); found; list->viewNext(&v, &found)) invert(v->viewDataPtr(), v->viewCount());
    }
    void _perform() override {
        ++performed;
        const BBOX& box = viewAttributeBox();
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * 4);
        viewSourceStore()->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(rows.data()), FALSE);
        invert(rows.data(), box.viewWidth() * box.viewHeight());
        writeResult(reinterpret_cast<char*>(rows.data()), box, 0);
    }
    void releaseBuffers() override { ++released; }
    int loads = 0;
    int performed = 0;
    int released = 0;

private:
    bool whole_area_;
};

// Writes rows over its attribute box in the format: at (x, y) the value v =
// valueAt(x, y) and the bytes v, v + 1, ... of the format's pixel (-1 three
// colour bytes; -3 four bytes, the alpha last; 1 to 4 one byte; else four).
class ROWS_EFFECT : public EFFECT {
public:
    explicit ROWS_EFFECT(int format) : EFFECT(ImplConstr::detached(315, 4, 4)), format_(format) {}
    static std::uint8_t valueAt(std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(x * 7 + y * 13); }
    Boolean performsWholeArea(Otype) override { return TRUE; }
    void _perform() override {
        ++performed;
        const BBOX& box = viewAttributeBox();
        const int b = format_ == -1 ? 3 : format_ > 0 ? 1 : 4;
        std::vector<std::uint8_t> rows;
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x)
                for (int k = 0; k < b; ++k) rows.push_back(static_cast<std::uint8_t>(valueAt(x, y) + k));
        writeResult(reinterpret_cast<char*>(rows.data()), box, format_);
    }
    int performed = 0;

private:
    int format_;
};

}  // namespace effect_support
