// The text operations: TEXT_OP holds a text with its parameters and builds
// its composite; DEFINE_TEXT_OP is the text tool (a press drags the selected
// text or places a new one through the text dialog, as a new text lens or
// along the outline of the selected curve lens); MODIFY_TEXT_OP changes the
// text and parameters of a text lens (the text edit, the replacements of a
// text search). Both are transient (class id 0, never stored, not
// recordable); the session keeps one of each, made on first request
// (SESSION::viewDefineTextOp, SESSION::viewModifyTextOp), and each is the
// other's companion: a press with Alt held goes to MODIFY_TEXT_OP from the
// text tool.
//
// Text dialog. The application runs its text dialog for an op through the
// injected TextDialogService (null: none, the dialog answers Cancel). On OK
// the dialog has set the op's font and parameters (TEXT_OP::setParams), and
// for an edit the modify op's fit flag.
//
// Pointer tracking (_trackText; state 0 press, 1 drag or release), on the
// first selected lens of the picture when it is a text:
//  - along a frame: state 1 moves the text's origin to the point; while not
//    tracking, the remembered box widened by the composite's is damaged on
//    the region layer, the lens told and the picture re-rendered there;
//    state 0 then sets tracking and remembers the lens's box;
//  - without a frame: a point outside the composite's box ends the
//    composite's own tracking (-1); inside, the composite tracks the point
//    (a drag moves the text); state 0 sets tracking and remembers the lens's
//    box; state 1 recomputes the selection's boxes and, while not tracking
//    (the release), re-renders the union of the remembered box and the new
//    one.
//
// DEFINE_TEXT_OP's press: the point becomes the origin; mode 802 when
// either key word is 16 (Shift), else 801 when the first is not -1, else
// 803. The tracking runs with state 0: a hit on the selected text starts a
// drag (done FALSE). Otherwise the text dialog runs and on OK the op is
// performed through the current edit controller under a progress display.
//
// DEFINE_TEXT_OP::performOn: an empty text reports -40100; mode 803 with
// nothing selected does nothing; with the first selected lens a curve
// (shape kind 900 or 901) that holds operations, the text follows a copy of
// its outline and becomes the lens's shape; otherwise the selection is
// dropped and the composite becomes a new selected lens. A failure after
// the shapes were shown takes them off the rubber band, clears the
// selection and the shown regions (the failure stays).
//
// MODIFY_TEXT_OP::performOn(BRED*): -40500 "Please select the text to be
// edited" with nothing selected, "Please select only the text region" for
// anything but lenses; the first lens otherwise. performOn(LENS*): an empty
// text shows message 4022 and leaves 10000; a lens that is not a text
// region -40501 "Selection is not or no longer a text region"; else the
// composite takes the parameters (POLY_GC::changeVLTextParams: fitted to
// the old text with the fit flag, always rebuilt without it) and the union
// of the lens's rendered box and the old and new boxes is re-rendered.
//
// Failures: 1 "The process has run out of virtual memory" at the locations
// of the sources; message 4100 when a font gives no outline (the caller then
// places nothing).
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/geometry/shapes/text_outline.h"
#include "engine/model/ops/bred_op.h"

class LENS;
class POLY_GC;
class REGION;
class SESSION;
class TEXT_OP;

inline constexpr Status_Code TEXT_OP_EMPTY_TEXT = -40100;
inline constexpr Status_Code MODIFY_TEXT_NO_SELECTION = -40500;
inline constexpr Status_Code MODIFY_TEXT_NOT_TEXT = -40501;
inline constexpr const char* MSG_MODIFY_TEXT_NOTHING_SELECTED = "Please select the text to be edited";
inline constexpr const char* MSG_MODIFY_TEXT_NOT_ONLY_TEXT = "Please select only the text region";
inline constexpr const char* MSG_MODIFY_TEXT_NOT_TEXT = "Selection is not a text region";
inline constexpr const char* MSG_MODIFY_TEXT_NO_LONGER_TEXT = "Selection is not or no longer a text region";

// The messages of the text operations.
inline constexpr std::int32_t STR_TEXT_EMPTY_LENS = 4022;
inline constexpr std::int32_t STR_TEXT_FONT_TOO_SMALL = 4100;

// The kind codes of the text operations.
inline constexpr std::int16_t OP_KIND_DEFINE_TEXT = 60;
inline constexpr std::int16_t OP_KIND_MODIFY_TEXT = 100;

// The press modes of DEFINE_TEXT_OP.
inline constexpr std::int16_t DEFINE_TEXT_MODE_PLAIN = 801;
inline constexpr std::int16_t DEFINE_TEXT_MODE_SHIFT = 802;
inline constexpr std::int16_t DEFINE_TEXT_MODE_WITH_ALT = 803;

// The application's text dialog (the text, face, style, size and scale,
// alignment, spacings, vertical columns, and for an edit the fit choice).
class TextDialogService {
public:
    virtual ~TextDialogService() = default;
    // Runs the dialog for the op; TRUE on OK (the op's parameters set).
    virtual Boolean runTextDialog(TEXT_OP* op) = 0;
};
void setTextDialogService(TextDialogService* service) noexcept;
TextDialogService* textDialogService() noexcept;

class TEXT_OP : public BRED_OP {
public:
    static constexpr std::int32_t NO_ALIGNMENT = 301;

    TEXT_OP();
    ~TEXT_OP() override;

    Boolean modifiesPicture() override { return TRUE; }

    // Stores antialias, alignment, angle mod 360 and the spacings; the text
    // becomes a new copy of length bytes (1 at "TEXT_OP::setParams( char *,
    // int, int, int, Boolean, VL_FONT*,int )" when it cannot be had: the
    // text is then none); the font, vertical flag (nonzero TRUE) and origin
    // (x and y as floats, leading word copied) only when given.
    void setParams(const char* text, int length, int angle, int alignment, int letter_spacing, Boolean antialias,
                   const VL_FONT* font, int line_spacing, const Boolean* vertical, const LONG_POINT* origin);
    // A new composite of the op's text and parameters into *shape (null when
    // no character gave an outline: message 4100 is shown), given the op's
    // antialias flag; *frame (may be null) is taken over in every case.
    virtual void _createTextShape(GEOM_COMP** shape, GEOM_COMP** frame);
    // Pointers into the op; any may be null.
    void viewParams(char** text, VL_FONT** font, int* angle, int* alignment, int* letter_spacing,
                    Boolean* antialias, int* line_spacing, Boolean* vertical);
    // The text of the current picture's first selected lens when it is a text
    // (selection mode 2), else null; its box scaled to the view's zoom (each
    // edge truncated) and whether its composite has a frame, when asked.
    const char* viewCurrentText(BBOX* box, Boolean* has_frame);

    // The op's own fields.
    const char* viewText() const noexcept { return has_text_ ? text_.c_str() : nullptr; }
    const VL_FONT& viewFont() const noexcept { return font_; }
    VL_FONT& viewFontForChange() noexcept { return font_; }
    const FLOAT_POINT& viewOrigin() const noexcept { return origin_; }
    void setOrigin(const FLOAT_POINT& origin) noexcept { origin_ = origin; }
    std::int32_t viewAlignment() const noexcept { return alignment_; }
    std::int32_t viewAngle() const noexcept { return angle_; }
    std::int32_t viewLetterSpacing() const noexcept { return letter_spacing_; }
    std::int32_t viewLineSpacing() const noexcept { return line_spacing_; }
    Boolean viewAntialias() const noexcept { return antialias_; }
    Boolean isVertical() const noexcept { return vertical_; }
    Boolean isTracking() const noexcept { return tracking_; }
    void setTracking(Boolean tracking) noexcept { tracking_ = tracking; }

protected:
    // The pointer tracking of both operations (see the top).
    void _trackText(const FLOAT_POINT& point, int state, BRED* bred);
    // The lens, its region and composite of the first selected lens of the
    // picture when it is a text composite; FALSE otherwise.
    static Boolean selectedTextLens(PICTURE* picture, LENS** lens, REGION** region, POLY_GC** composite);
    // A lens's region changed over box: damage, the lens told, the picture
    // re-rendered.
    static void rerenderLens(PICTURE* picture, LENS* lens, REGION* region, const BBOX& box);

    VL_FONT font_;
    FLOAT_POINT origin_;
    std::int32_t alignment_ = NO_ALIGNMENT;
    std::int32_t angle_ = 0;
    std::int32_t letter_spacing_ = 0;
    std::int32_t line_spacing_ = 0;
    std::string text_;
    bool has_text_ = false;
    Boolean antialias_ = FALSE;
    Boolean tracking_ = FALSE;
    Boolean vertical_ = FALSE;
    BBOX box_;
};

class DEFINE_TEXT_OP : public TEXT_OP {
public:
    DEFINE_TEXT_OP() = default;

    std::int16_t viewKind() const override { return OP_KIND_DEFINE_TEXT; }
    // The session's MODIFY_TEXT_OP.
    BRED_OP* viewAlternateOp() override;
    void performOn(BRED* bred) override;

    void handleEvent(AUX_EVENT& event, Boolean* done) override;
    void handleEvent(MOTION_EVENT& event, Boolean* done) override;
    void handleEvent(VL_KEY_EVENT& event, Boolean* done) override;
    void handleEvent(MULTI_CLICK_EVENT& event, Boolean* done) override;
    void handleEvent(ENTER_EVENT& event, Boolean* done) override;
    void handleEvent(DRAG_EVENT& event, Boolean* done) override;
    void handleEvent(EXIT_EVENT& event, Boolean* done) override;
    void handleEvent(UP_EVENT& event, Boolean* done) override;
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* done) override;

    std::int16_t viewMode() const noexcept { return mode_; }
    void setMode(std::int16_t mode) noexcept { mode_ = mode; }

private:
    void track(const Q418_EVENT& event, Boolean* done);
    std::int16_t mode_ = DEFINE_TEXT_MODE_PLAIN;
};

class MODIFY_TEXT_OP : public TEXT_OP {
public:
    MODIFY_TEXT_OP() = default;

    std::int16_t viewKind() const override { return OP_KIND_MODIFY_TEXT; }
    // The session's DEFINE_TEXT_OP.
    BRED_OP* viewAlternateOp() override;
    void performOn(BRED* bred) override;
    void performOn(LENS* lens, Boolean flag);

    void handleEvent(AUX_EVENT& event, Boolean* done) override;
    void handleEvent(MOTION_EVENT& event, Boolean* done) override;
    void handleEvent(VL_KEY_EVENT& event, Boolean* done) override;
    void handleEvent(MULTI_CLICK_EVENT& event, Boolean* done) override;
    void handleEvent(ENTER_EVENT& event, Boolean* done) override;
    void handleEvent(DRAG_EVENT& event, Boolean* done) override;
    void handleEvent(EXIT_EVENT& event, Boolean* done) override;
    void handleEvent(UP_EVENT& event, Boolean* done) override;
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* done) override;

    // The text and parameters of a text lens read into the op (a fresh copy
    // of the text) and handed out: the font as the op's own record, the
    // antialias flag as the region's. -40501 when the lens is no text region.
    void view(LENS* lens, VL_FONT** font, char** text, int* angle, int* alignment, int* letter_spacing,
              Boolean* antialias, int* line_spacing, Boolean* vertical);
    // The text dialog for the first selected text lens, and on OK the op
    // performed through the current controller; the dialog's answer (FALSE
    // when nothing suitable is selected).
    Boolean editSelectedText();
    // Equal fonts, alignment, angle, spacings, text and vertical flag (the
    // antialias flag is not compared).
    using BRED_OP::isEquivalent;
    virtual Boolean isEquivalent(TEXT_OP* other);
    // other->setParams with this op's text, angle, alignment, letter spacing,
    // antialias, font and line spacing (its vertical flag and origin kept),
    // then the BRED_OP part.
    virtual void copyParamsTo(TEXT_OP* other);

    Boolean viewFit() const noexcept { return fit_; }
    void setFit(Boolean fit) noexcept { fit_ = fit; }

private:
    Boolean fit_ = FALSE;
};

// The session's text operations (made on first request; null after 1).
DEFINE_TEXT_OP* viewSessionDefineTextOp();
MODIFY_TEXT_OP* viewSessionModifyTextOp();

// Places a text through the session's DEFINE_TEXT_OP (the paste of a text):
// the font's face, style name and size, angle 0, the origin, the session's
// antialias setting, performed through the current edit controller.
void placeTextThroughSession(const char* text, const char* face, const char* style_name, std::int32_t size,
                             const LONG_POINT& origin);

// The paste's text placing (the text family of engine/engine_classes.cpp
// calls it with registerTextClasses).
void registerTextOps();
// The session parts of the two text ops (the program registers them at
// start-up, as it does the plug-in host; registered once).
void registerTextOpParts();
