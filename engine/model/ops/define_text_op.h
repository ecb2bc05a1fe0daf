// DEFINE_TEXT_OP: the op that places a new text object in a picture (a
// transient op, class id 0, never stored, kind 0, not recordable). The text
// object itself belongs to the text layer, above this one: the layer
// installs a TextPlacer, which the op hands its parameters to when it is
// performed. Without a placer the op places nothing and reports nothing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/core/points.h"
#include "engine/model/ops/bred_op.h"

class DEFINE_TEXT_OP;

class TextPlacer {
public:
    virtual ~TextPlacer() = default;
    // Makes the text object of the op's parameters in the controller's
    // picture.
    virtual void placeText(BRED* bred, const DEFINE_TEXT_OP& op) = 0;
};

class DEFINE_TEXT_OP : public BRED_OP {
public:
    DEFINE_TEXT_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}
    Boolean modifiesPicture() override { return TRUE; }

    // The text, its angle in degrees, the antialias switch, the font's face,
    // style text and size, and the position of the first baseline's start.
    void setParams(const char* text, std::int32_t angle, Boolean antialias, const char* face, const char* style,
                   std::int32_t size, const LONG_POINT& position) {
        text_ = std::string(text ? text : "");
        angle_ = angle;
        antialias_ = antialias;
        face_ = std::string(face ? face : "");
        style_ = std::string(style ? style : "");
        size_ = size;
        position_ = position;
    }
    void performOn(BRED* bred) override {
        if (placer_) placer_->placeText(bred, *this);
    }

    const std::string& viewText() const noexcept { return text_; }
    std::int32_t viewAngle() const noexcept { return angle_; }
    Boolean viewAntialias() const noexcept { return antialias_; }
    const std::string& viewFace() const noexcept { return face_; }
    const std::string& viewStyle() const noexcept { return style_; }
    std::int32_t viewSize() const noexcept { return size_; }
    const LONG_POINT& viewPosition() const noexcept { return position_; }

    static void setTextPlacer(TextPlacer* placer) noexcept { placer_ = placer; }

private:
    std::string text_;
    std::int32_t angle_ = 0;
    Boolean antialias_ = FALSE;
    std::string face_;
    std::string style_;
    std::int32_t size_ = 0;
    LONG_POINT position_;
    static inline TextPlacer* placer_ = nullptr;
};
