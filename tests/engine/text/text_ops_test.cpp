// The text operations through the real session and edit controller: the
// press modes, placing a text through the dialog (a fake), dragging the
// selected text without the dialog, Alt handing the press to the modify op,
// modifying a text (and refusing an empty one), a text along a curve lens,
// the parameters and their copies, and undo and redo of a placed text.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/selection.h"
#include "engine/text/text_ops.h"
#include "engine/text/vl_text.h"
#include "support/bred_drive.h"
#include "support/memory_pix_store.h"
#include "support/undo_walk.h"

namespace {

// The text dialog as a person fills it: the text, DejaVu Sans at the size,
// and OK (or Cancel); every run counted with the op it ran for.
class FakeTextDialog : public TextDialogService {
public:
    Boolean runTextDialog(TEXT_OP* op) override {
        // Counted before the answer is looked at, so a cancelled dialog counts as a run too.
        ++runs;
        ops.push_back(op);
        if (!ok) return FALSE;
        // A copy, so the op keeps its own font until setParams hands the changed one over. On
        // Cancel the op is left as it was.
        VL_FONT font = op->viewFont();
        font.setFaceName("DejaVu Sans");
        font.setStyleName("Book");
        font.setSize(size);
        const Boolean vertical = FALSE;
        // The vertical flag goes in by address because null would mean "keep the old one". The
        // origin is null for that very reason: the op keeps the point it took from the press.
        op->setParams(text.c_str(), static_cast<int>(text.size()), 0, 0, 0, FALSE, &font, 0, &vertical, nullptr);
        return TRUE;
    }
    bool ok = true;
    std::string text = "Text";
    std::int32_t size = 24;
    int runs = 0;
    std::vector<TEXT_OP*> ops;
};

class TextOpsTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        // Registered before the two session ops are fetched, since the set-up stops when either of
        // them is missing.
        registerTextOpParts();
        define_ = viewSessionDefineTextOp();
        modify_ = viewSessionModifyTextOp();
        ASSERT_NE(define_, nullptr);
        ASSERT_NE(modify_, nullptr);
        session_->setCurrentTool(define_);
        // The service in place is remembered so that TearDown can restore it. The fake is a member
        // of the fixture and must not stay installed after the test.
        kept_dialog_ = textDialogService();
        setTextDialogService(&dialog_);
        display_ = std::make_unique<MEMORY_PIX_STORE>();
        display_->_create(DISPLAY_SIDE, DISPLAY_SIDE, RGBA8, 32, 32, 72.0f, nullptr, 1, FALSE, 255);
        picture_->setDisplayStore(display_.get());
        session_->setMessageDisplay([this](const std::string& text) { shown_.push_back(text); });
        // Prompts land in the same list as messages and are answered with yes, so no test waits
        // for a person.
        session_->setPromptDisplay([this](const std::string& text) {
            shown_.push_back(text);
            return true;
        });
    }
    // The borrowed objects are detached while they still exist: the dialog, the tool and then the
    // display store. The store itself is freed last, after the base class has taken the picture
    // down.
    void TearDown() override {
        setTextDialogService(kept_dialog_);
        session_->setCurrentTool(nullptr);
        picture_->setDisplayStore(nullptr);
        BredTest::TearDown();
        display_.reset();
    }
    // The first selected lens's text composite (null when none).
    POLY_GC* selectedText() {
        LENS* lens = picture_->viewSelection()->viewFirstLens();
        REGION* region = lens ? lens->viewRegion() : nullptr;
        // The cast gives null for a lens whose shape is not a text, so callers can tell "something
        // else is selected" from a text just by testing the pointer.
        return region ? dynamic_cast<POLY_GC*>(region->viewShape()) : nullptr;
    }
    static FLOAT_BBOX boxOf(GEOM_COMP* shape) {
        FLOAT_BBOX box;
        shape->viewBBox(box);
        return box;
    }
    // A text placed with the tool at (x, y).
    POLY_GC* place(float x, float y, DRIVE_KEYS keys = {}) {
        char script[64];
        // D presses, G drags and U releases. Here press and release fall on the same point, a
        // click without a drag.
        std::snprintf(script, sizeof script, "D%g,%g U%g,%g", x, y, x, y);
        EXPECT_TRUE(drive(*bred_, script, keys)) << statusMessage();
        return selectedText();
    }

    DEFINE_TEXT_OP* define_ = nullptr;
    MODIFY_TEXT_OP* modify_ = nullptr;
    FakeTextDialog dialog_;
    TextDialogService* kept_dialog_ = nullptr;
    std::unique_ptr<MEMORY_PIX_STORE> display_;
    std::vector<std::string> shown_;
};

}  // namespace

// The keys arrive as two words, and Shift may stand in either. The number 16 counts as a whole
// value in the second word: 17 contains the same bit, yet it gives the plain mode 801.
TEST_F(TextOpsTest, PressModesFollowTheKeyWords) {
    struct CASE {
        const char* name;
        DRIVE_KEYS keys;
        std::int16_t mode;
        bool placed;
    } cases[] = {{"plain", {0, 0}, 801, true},
                 {"Shift", {16, 0}, 802, true},
                 {"Shift as the second word", {0, 16}, 802, true},
                 {"Ctrl alone", {0, 17}, 801, true},
                 {"a first word of -1, nothing selected: nothing changes", {-1, 0}, 803, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the text of the row before would still be selected, and a press on it would
        // drag it instead of opening the dialog.
        picture_->dropSelection(FALSE);
        const std::size_t lenses = lensesOf(*picture_).size();
        const int runs = dialog_.runs;
        POLY_GC* text = place(20, 60, c.keys);
        EXPECT_EQ(define_->viewMode(), c.mode);
        // Holds for the last row as well: the dialog is opened there too, although no lens comes
        // of it.
        EXPECT_EQ(dialog_.runs, runs + 1) << "the dialog ran once";
        EXPECT_EQ(lensesOf(*picture_).size(), lenses + (c.placed ? 1 : 0));
        if (!c.placed) continue;
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text->viewText(), "Text");
        FLOAT_POINT origin;
        text->viewTextAnchor(origin);
        // Compared exactly: the point of the press becomes the anchor of the text without rounding
        // or an offset.
        EXPECT_EQ(origin.x, 20.0f);
        EXPECT_EQ(origin.y, 60.0f);
        EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_LENSES);
    }
    // Cancel places nothing.
    picture_->dropSelection(FALSE);
    // With Cancel the fake returns before it sets parameters, and the picture must keep its number
    // of lenses.
    dialog_.ok = false;
    const std::size_t lenses = lensesOf(*picture_).size();
    place(10, 100);
    EXPECT_EQ(lensesOf(*picture_).size(), lenses);
    EXPECT_NO_FAILURE();
}

TEST_F(TextOpsTest, APressOnTheSelectedTextDragsItWithoutTheDialog) {
    POLY_GC* text = place(20, 60);
    ASSERT_NE(text, nullptr);
    const FLOAT_BBOX before = boxOf(text);
    const int runs = dialog_.runs;
    // The middle of the box is a point that surely belongs to the selected text, which is what
    // turns the press into a drag.
    const float x = (before.left + before.right) / 2, y = (before.top + before.bottom) / 2;
    char script[96];
    // Two moves, the second ending 10 to the right and 4 down from the press. The text must follow
    // by that total; adding up both moves would give 15 and 6.
    std::snprintf(script, sizeof script, "D%g,%g G%g,%g G%g,%g U%g,%g", x, y, x + 5, y + 2, x + 10, y + 4, x + 10,
                  y + 4);
    ASSERT_TRUE(drive(*bred_, script)) << statusMessage();
    EXPECT_EQ(dialog_.runs, runs) << "no dialog for a drag";
    EXPECT_FALSE(define_->isTracking()) << "the release ended the drag";
    // Read through the pointer taken before the drag: the composite is moved in place and not
    // exchanged for a new one, which the last check of this part confirms.
    const FLOAT_BBOX after = boxOf(text);
    EXPECT_NEAR(after.left - before.left, 10.0f, 1e-3);
    EXPECT_NEAR(after.top - before.top, 4.0f, 1e-3);
    EXPECT_EQ(selectedText(), text);

    // Alt hands the press to the companion: the modify op drags it back.
    EXPECT_EQ(define_->viewAlternateOp(), modify_);
    EXPECT_EQ(modify_->viewAlternateOp(), define_);
    // The text has moved, so the second press has to start from the new middle to hit it again.
    const float x2 = x + 10, y2 = y + 4;
    std::snprintf(script, sizeof script, "D%g,%g G%g,%g U%g,%g", x2, y2, x2 - 10, y2 - 4, x2 - 10, y2 - 4);
    // The define op is still the current tool. With Alt it passes the press to its alternate, and
    // the opposite drag brings the box back to where it began.
    ASSERT_TRUE(drive(*bred_, script, DRIVE_KEYS{MODIFIER_ALT, 0})) << statusMessage();
    EXPECT_EQ(dialog_.runs, runs);
    const FLOAT_BBOX back = boxOf(text);
    EXPECT_NEAR(back.left, before.left, 1e-3);
    EXPECT_NEAR(back.top, before.top, 1e-3);
    EXPECT_NO_FAILURE();
}

TEST_F(TextOpsTest, ModifyChangesTheTextAndRefusesAnEmptyOne) {
    POLY_GC* text = place(20, 60);
    ASSERT_NE(text, nullptr);
    LENS* lens = picture_->viewSelection()->viewFirstLens();
    // The lens's text read into the op.
    VL_FONT* font = nullptr;
    char* string = nullptr;
    int angle = -1, alignment = -1, letter = -1, line = -1;
    Boolean antialias = 2, vertical = 2;
    // Reads the lens into the op and gives out pointers. The font is the op's own record, so the
    // caller must not free it, and a later change to the op shows through the same pointer.
    modify_->view(lens, &font, &string, &angle, &alignment, &letter, &antialias, &line, &vertical);
    ASSERT_NO_FAILURE();
    EXPECT_STREQ(string, "Text");
    EXPECT_STREQ(font->face_name, "DejaVu Sans");
    EXPECT_EQ(font, &modify_->viewFontForChange()) << "the op's own record";
    EXPECT_EQ(font->viewSize(), 24);

    // Through the dialog: the selected text edited.
    dialog_.text = "Longer text";
    // Edits the selected lens in place. The composite fetched before the edit therefore shows the
    // new text, without being looked up again.
    EXPECT_TRUE(modify_->editSelectedText());
    ASSERT_NO_FAILURE();
    EXPECT_STREQ(text->viewText(), "Longer text");
    EXPECT_EQ(dialog_.ops.back(), modify_);

    // An empty text: message 4022, the silent code, the lens unchanged.
    const std::vector<std::uint8_t> stored = storedBody(text->viewTextObject());
    const FLOAT_BBOX box = boxOf(text);
    modify_->setParams("", 0, 0, 0, 0, FALSE, nullptr, 0, nullptr, nullptr);
    modify_->performOn(lens, FALSE);
    // The person has been told by the message, so the call reports the silent code rather than a
    // second error. It is cleared so that the checks below start without a failure.
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    clearError();
    ASSERT_FALSE(shown_.empty());
    EXPECT_NE(shown_.back().find("The lens has an empty area."), std::string::npos);
    EXPECT_EQ(storedBody(text->viewTextObject()), stored);
    EXPECT_EQ(boxOf(text), box);

    // The selection's checks.
    struct CASE {
        const char* name;
        std::int16_t mode;
        const char* message;
    } cases[] = {{"nothing selected", SELECTION_NONE, MSG_MODIFY_TEXT_NOTHING_SELECTED}};
    picture_->dropSelection(FALSE);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A text that is not empty is set first. The error can then come from the missing
        // selection alone, not from the refusal of an empty text tested above.
        modify_->setParams("x", 1, 0, 0, 0, FALSE, nullptr, 0, nullptr, nullptr);
        modify_->performOn(bred_.get());
        EXPECT_EQ(statusCode(), MODIFY_TEXT_NO_SELECTION);
        EXPECT_STREQ(statusMessage(), c.message);
        clearError();
    }
    // A lens that is no text.
    LENS* plain = nullptr;
    // A lens with an ordinary region: both applying the op and reading from the lens must find
    // that its shape is not a text and report the same code.
    picture_->addLens(ownRegion(5, 5, 20, 20), &plain);
    modify_->performOn(plain, FALSE);
    EXPECT_EQ(statusCode(), MODIFY_TEXT_NOT_TEXT);
    EXPECT_STREQ(statusMessage(), MSG_MODIFY_TEXT_NO_LONGER_TEXT);
    clearError();
    // No output is asked for, yet the kind of lens is still checked.
    modify_->view(plain, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(statusCode(), MODIFY_TEXT_NOT_TEXT);
    clearError();
}

TEST_F(TextOpsTest, ParametersAreKeptAndCopiedAsTheOpsSay) {
    TEXT_OP op;
    EXPECT_EQ(op.viewAlignment(), TEXT_OP::NO_ALIGNMENT);
    EXPECT_EQ(op.viewText(), nullptr);
    const LONG_POINT origin(7, 9);
    const Boolean vertical = TRUE;
    VL_FONT font;
    font.setFaceName("DejaVu Sans");
    font.setSize(30);
    // Angles are brought into the range 0 to 359: 370 less one full turn is 10, and 720 is two
    // full turns and becomes 0.
    struct CASE {
        int angle, stored;
    } angles[] = {{370, 10}, {359, 359}, {720, 0}, {45, 45}};
    for (const auto& c : angles) {
        op.setParams("abcdef", 3, c.angle, 2, 4, TRUE, &font, 6, &vertical, &origin);
        EXPECT_EQ(op.viewAngle(), c.stored) << c.angle;
    }
    // The length argument decides, not the NUL: three bytes of "abcdef" are kept.
    EXPECT_STREQ(op.viewText(), "abc") << "length bytes of the text";
    EXPECT_EQ(op.viewAlignment(), 2);
    EXPECT_EQ(op.viewLetterSpacing(), 4);
    EXPECT_EQ(op.viewLineSpacing(), 6);
    EXPECT_TRUE(op.isVertical());
    EXPECT_EQ(op.viewOrigin().x, 7.0f);
    // Without font, vertical flag and origin those stay.
    op.setParams("xy", 2, 0, 1, 0, FALSE, nullptr, 0, nullptr, nullptr);
    EXPECT_TRUE(op.isVertical());
    EXPECT_EQ(op.viewOrigin().y, 9.0f);
    EXPECT_STREQ(op.viewFont().face_name, "DejaVu Sans");

    MODIFY_TEXT_OP a, b;
    a.setParams("same", 4, 10, 1, 2, TRUE, &font, 3, &vertical, &origin);
    // The second op differs in the antialias flag and is given no origin, and still counts as
    // equivalent. A line spacing of 4 against 3 is enough to end that.
    b.setParams("same", 4, 10, 1, 2, FALSE, &font, 3, &vertical, nullptr);
    EXPECT_TRUE(a.isEquivalent(&b)) << "antialias is not compared";
    b.setParams("same", 4, 10, 1, 2, FALSE, &font, 4, &vertical, nullptr);
    EXPECT_FALSE(a.isEquivalent(&b));
    // copyParamsTo keeps the other's vertical flag and origin.
    MODIFY_TEXT_OP c;
    const Boolean flat = FALSE;
    const LONG_POINT far(100, 200);
    // The target gets values of its own first, flat and at (100, 200), so the checks can tell
    // which fields were copied and which stayed.
    c.setParams("other", 5, 0, 0, 0, FALSE, nullptr, 0, &flat, &far);
    a.copyParamsTo(&c);
    EXPECT_STREQ(c.viewText(), "same");
    EXPECT_EQ(c.viewAngle(), 10);
    EXPECT_TRUE(c.viewAntialias());
    EXPECT_FALSE(c.isVertical());
    EXPECT_EQ(c.viewOrigin().x, 100.0f);
    // An empty define reports -40100.
    DEFINE_TEXT_OP empty;
    empty.performOn(bred_.get());
    EXPECT_EQ(statusCode(), TEXT_OP_EMPTY_TEXT);
    clearError();
}

// With a curve lens selected that holds operations, the define op does not add a lens. It puts the
// text into the selected one, and the curve becomes the text's frame.
TEST_F(TextOpsTest, ATextFollowsTheSelectedCurveLensThatHoldsOperations) {
    // A curve lens (an open polyline) holding an op, selected.
    const FLOAT_POINT points[3] = {FLOAT_POINT(10, 100), FLOAT_POINT(60, 80), FLOAT_POINT(120, 100)};
    GEOM_COMP* curve = POLYSTR::create(FALSE, points, 3);
    REGION* region = REGION::create(curve, "test");
    LENS* lens = nullptr;
    picture_->addLens(region, &lens);
    ASSERT_NE(lens, nullptr);
    // Gives the lens the operation that this case depends on. The count at the end shows that it
    // survived the change of shape.
    record(lens, TestOpSettings{});
    picture_->viewSelection()->addLens(lens, FALSE);
    // The selection is built by hand, so the curve is also entered in the rubber-band layer under
    // the selection kind.
    picture_->viewRbandRendLayer()->addShape(curve, RBAND_KIND_SELECTION, FALSE);
    dialog_.text = "Curve";
    dialog_.size = 16;
    place(10, 100);
    ASSERT_NO_FAILURE();
    // The shape is fetched from the lens again, because the composite now stands where the curve
    // was.
    auto* text = dynamic_cast<POLY_GC*>(lens->viewRegion()->viewShape());
    ASSERT_NE(text, nullptr) << "the lens's shape is the text now";
    EXPECT_TRUE(text->hasFrameShape());
    EXPECT_STREQ(text->viewText(), "Curve");
    EXPECT_EQ(lensesOf(*picture_).size(), 1u) << "no new lens";
    EXPECT_EQ(lens->viewOpCount(), 1);
}

TEST_F(TextOpsTest, APlacedTextIsUndoneAndRedoneToTheSameStoredTree) {
    // Created before the text is placed, so the walk knows the picture's state without it and can
    // compare after the undo.
    UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()));
    place(20, 60);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(walk.editDone("place"));
    ASSERT_EQ(lensesOf(*picture_).size(), 1u);
    EXPECT_TRUE(walk.undo());
    EXPECT_TRUE(lensesOf(*picture_).empty());
    EXPECT_TRUE(walk.redo());
    ASSERT_EQ(lensesOf(*picture_).size(), 1u);
    // Looked up afresh after the redo. Undo emptied the picture, so a pointer taken before it
    // could not be relied on.
    auto* text = dynamic_cast<POLY_GC*>(lensesOf(*picture_)[0]->viewRegion()->viewShape());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->viewText(), "Text");
    EXPECT_NO_FAILURE();
}

TEST_F(TextOpsTest, ThePasteOfATextGoesThroughTheDefineOp) {
    // Placing by code takes the anchor from its last argument instead of a press. The text ends up
    // selected and unrotated, with its anchor at the given height of 48.
    placeTextThroughSession("Pasted", "DejaVu Sans", "Book", 20, LONG_POINT(0, 48));
    ASSERT_NO_FAILURE();
    POLY_GC* text = selectedText();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->viewText(), "Pasted");
    int angle = -1;
    text->viewTextParams(nullptr, nullptr, &angle, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(angle, 0);
    FLOAT_POINT origin;
    text->viewTextAnchor(origin);
    EXPECT_EQ(origin.y, 48.0f);
}
