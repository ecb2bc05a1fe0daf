// The text tool as a person meets it in the running program: a PNG picture
// opened through File Open, the Text Lens tool chosen in the Tools palette, a
// click on the picture answered by the text dialog (a fake that types the
// text and presses OK), the new text lens selected with the text's glyphs;
// Undo and Redo through the Edit menu leave the picture's file as it was
// after the text; Save As in the native format, the picture opened again,
// the text lens the same (its text object's stored bytes, its outline's
// coverage); an Alt drag on the text moves it; a double click on the
// selected text with the text tool edits it through the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/palettes/tools_palette.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/text/search_text_op.h"
#include "engine/text/text_ops.h"
#include "platform/fonts/font_outlines.h"
#include "platform/ui/message_map.h"
#include "app/dialogs/define_text_dlg.h"
#include "app/dialogs/replace_text_dlg.h"
#include "engine/model/session/session.h"
#include "support/file_test.h"
#include "support/ui/program_test.h"

namespace {

constexpr int TXT_TEXT_TOOL = 178;
const std::string TXT_FIXTURE = std::string(GLIMMORA_TEST_DATA) + "/walk_picture.png";

// The text dialog as a person answers it: the text typed, DejaVu Sans 20,
// OK; every run counted, with whether it was an edit.
class WalkTextDialog : public TextDialogService {
public:
    Boolean runTextDialog(TEXT_OP* op) override {
        ++runs;
        edits += op->isTracking() ? 1 : 0;
        VL_FONT font = op->viewFont();
        font.setFaceName("DejaVu Sans");
        font.setStyleName("Regular");
        font.setSize(20);
        const Boolean vertical = FALSE;
        op->setParams(text.c_str(), static_cast<int>(text.size()), 0, 0, 0, TRUE, &font, 0, &vertical, nullptr);
        return TRUE;
    }
    std::string text = "Walk";
    int runs = 0;
    int edits = 0;
};

// TX1's text operation with its parameters set directly: the text, the
// face, the style and the size, Left, no spacing, the session's antialias.
class DirectTextDialog : public TextDialogService {
public:
    Boolean runTextDialog(TEXT_OP* op) override {
        VL_FONT font = op->viewFont();
        font.style = 0;
        font.setFaceName("DejaVu Sans");
        font.setStyleName("Regular");
        font.setSize(20);
        const Boolean vertical = FALSE;
        op->setParams(text.c_str(), static_cast<int>(text.size()), 0, 0, 0, theSession->isAntialiasOn(), &font, 0,
                      &vertical, nullptr);
        return TRUE;
    }
    std::string text = "Walk";
};

class TextWalkTest : public uitest::WholeProgramTest {
protected:
    void SetUp() override {
        picture_ = work_ / "text_picture.png";
        std::filesystem::copy_file(TXT_FIXTURE, picture_);
        ASSERT_TRUE(startProgram());
        ASSERT_NE(frame(), nullptr);
        kept_dialog_ = textDialogService();
        setTextDialogService(&dialog_);
    }
    void TearDown() override { setTextDialogService(kept_dialog_); }

    void openThroughFileMenu(const std::string& path, const QString& type) {
        expectFileDialog(path, type);
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Open...")}));
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_NE(activePicture(), nullptr);
    }
    void chooseTextTool() {
        CToolsPaletteDlg* palette = application()->toolsPalette();
        ASSERT_NE(palette, nullptr);
        if (!palette->isVisible()) {
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
        }
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(palette->slotTool(slot) == TXT_TEXT_TOOL && palette->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(palette->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
    }
    // A press and release (or a drag) on the view with the modifiers held.
    void dragWith(QPoint from, QPoint to, Qt::KeyboardModifiers keys, int steps = 4) {
        app::view::CVitrelView* view = activeView();
        QWidget* port = view->viewport();
        const QPoint corner = view->ScrolledToClient(QPoint(0, 0));
        QTest::mouseMove(port, corner + from);
        QTest::mousePress(port, Qt::LeftButton, keys, corner + from);
        settle();
        for (int i = 1; i <= steps && from != to; ++i) {
            const QPoint p = corner + from + (to - from) * i / steps;
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(port->mapToGlobal(p)), Qt::NoButton,
                             Qt::LeftButton, keys);
            QApplication::sendEvent(port, &move);
            settle();
        }
        QTest::mouseRelease(port, Qt::LeftButton, keys, corner + to);
        settle();
    }
    PICTURE* activePicture() const {
        app::frame::CChildFrame* child = frame() ? frame()->activeChildFrame() : nullptr;
        auto* document = child ? dynamic_cast<app::document::CVitrelDoc*>(child->document()) : nullptr;
        return document ? document->m_pPicture : nullptr;
    }
    LENS* onlyLens() const {
        PICTURE* picture = activePicture();
        PERS_LINKED_LIST* list = picture ? picture->_viewLensList() : nullptr;
        if (!list || list->viewCount() != 1) return nullptr;
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        list->viewFirst(&member, &found);
        return found ? dynamic_cast<LENS*>(member) : nullptr;
    }
    POLY_GC* onlyText() const {
        LENS* lens = onlyLens();
        return lens ? dynamic_cast<POLY_GC*>(lens->viewRegion()->viewShape()) : nullptr;
    }
    std::string pictureFileBytes() const {
        PICTURE* picture = activePicture();
        VL_PATH* path = picture && picture->viewStore() ? picture->viewStore()->viewPath() : nullptr;
        return path ? readFileBytes(path->viewString()) : std::string();
    }
    static std::vector<std::uint8_t> coverageOf(LENS* lens) {
        std::vector<std::uint8_t> a(120 * 80, 0);
        const BBOX all(0, 0, 119, 79);
        REGION* region = lens->viewRegion();
        region->initForLoadAlphas(1);
        region->loadAlphas(reinterpret_cast<char*>(a.data()), all, all, 1);
        region->endLoadAlphas();
        return a;
    }
    static std::vector<std::uint8_t> textBytes(POLY_GC* text) {
        const PERS_OBJECT* object = text->viewTextObject();
        const std::uint8_t* body = object->viewBody();
        return std::vector<std::uint8_t>(body + 4, body + 4 + object->viewBodyLength());
    }

    TempFolder work_;
    std::string picture_;
    WalkTextDialog dialog_;
    TextDialogService* kept_dialog_ = nullptr;
};

TEST_F(TextWalkTest, ATextPlacedWithTheToolKeepsThroughUndoRedoSaveAndReopen) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(chooseTextTool());
    dragWith(QPoint(10, 40), QPoint(10, 40), Qt::NoModifier);
    EXPECT_EQ(dialog_.runs, 1);
    POLY_GC* text = onlyText();
    ASSERT_NE(text, nullptr) << "the click made no text lens";
    EXPECT_STREQ(text->viewText(), "Walk");
    FLOAT_POINT origin;
    text->viewTextAnchor(origin);
    EXPECT_EQ(origin.x, 10.0f);
    EXPECT_EQ(origin.y, 40.0f);
    EXPECT_EQ(activePicture()->viewSelection()->viewMode(), SELECTION_LENSES);
    EXPECT_GT(text->viewGlyphList()->viewCount(), 3) << "four glyphs";
    const std::vector<std::uint8_t> coverage = coverageOf(onlyLens());
    const std::vector<std::uint8_t> text_bytes = textBytes(text);
    const std::string after_text = pictureFileBytes();
    ASSERT_FALSE(after_text.empty());

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_EQ(onlyLens(), nullptr) << "undone";
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Redo")}));
    ASSERT_NE(onlyText(), nullptr) << "redone";
    EXPECT_TRUE(pictureFileBytes() == after_text) << "undo and redo changed the picture's file";
    EXPECT_EQ(textBytes(onlyText()), text_bytes);

    expectFileDialog(work_ / "text", QStringLiteral("Meridel"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
    ASSERT_TRUE(modalsAsExpected());
    const std::string saved = work_ / "text.vtl";
    ASSERT_TRUE(fileExists(saved));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(saved, QStringLiteral("All Images")));
    POLY_GC* reopened = onlyText();
    ASSERT_NE(reopened, nullptr);
    EXPECT_STREQ(reopened->viewText(), "Walk");
    EXPECT_EQ(textBytes(reopened), text_bytes) << "the text object as it was saved";
    EXPECT_EQ(coverageOf(onlyLens()), coverage) << "the glyphs made again give the same outline";
    EXPECT_FALSE(statusFailed());
}

TEST_F(TextWalkTest, AnAltDragMovesTheTextAndADoubleClickEditsIt) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(chooseTextTool());
    dragWith(QPoint(10, 40), QPoint(10, 40), Qt::NoModifier);
    POLY_GC* text = onlyText();
    ASSERT_NE(text, nullptr);
    FLOAT_BBOX before;
    text->viewBBox(before);
    const QPoint centre(static_cast<int>((before.left + before.right) / 2), static_cast<int>((before.top + before.bottom) / 2));
    dragWith(centre, centre + QPoint(12, 6), Qt::AltModifier);
    EXPECT_EQ(dialog_.runs, 1) << "no dialog for a drag";
    FLOAT_BBOX after;
    text->viewBBox(after);
    EXPECT_NEAR(after.left - before.left, 12.0f, 1e-3);
    EXPECT_NEAR(after.top - before.top, 6.0f, 1e-3);

    // A double click on the selected text with the text tool: the edit.
    dialog_.text = "Edited";
    app::view::CVitrelView* view = activeView();
    const QPoint corner = view->ScrolledToClient(QPoint(0, 0));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, corner + centre + QPoint(12, 6));
    settle();
    EXPECT_GE(dialog_.edits, 1);
    ASSERT_NE(onlyText(), nullptr);
    EXPECT_STREQ(onlyText()->viewText(), "Edited");
    EXPECT_FALSE(statusFailed());
}

// The program's own Define Text dialog answers the text tool's click: the
// missing "Times New Roman" of a first new text asked about (3053, "No":
// "Arial"), the text typed, DejaVu Sans typed into the font box, Left, a
// scale of 42 (round(42 x 48 x 0.01) = 20), OK. The text lens is the one
// TX1's text operation makes with those parameters set directly.
TEST_F(TextWalkTest, TheDefineTextDialogMakesTheTextTheOperationMakesDirectly) {
    setTextDialogService(kept_dialog_);
    ASSERT_NE(dynamic_cast<DefineTextRunner*>(kept_dialog_), nullptr) << "the program's text dialog service";
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(chooseTextTool());
    uitest::SeenModal question;
    bool asked = false;
    for (const std::string& family : platform::fonts::listFamilies()) asked |= family == "Times New Roman";
    asked = !asked;
    if (asked) expectBox({QStringLiteral("No")}, &question);
    expectModal("the Define Text dialog", [](QWidget* modal) {
        auto* dialog = dynamic_cast<CDefineTextDlg*>(modal);
        ASSERT_NE(dialog, nullptr) << "not the Define Text dialog";
        auto* text = dialog->controlAs<QPlainTextEdit>(CTextDlgBase::ID_TEXT);
        text->setFocus();
        QTest::keyClicks(text, "Walk");
        auto* face = dialog->controlAs<QComboBox>(CTextDlgBase::ID_FONT);
        face->setFocus();
        face->lineEdit()->selectAll();
        QTest::keyClicks(face->lineEdit(), "DejaVu Sans");
        auto* alignment = dialog->controlAs<QComboBox>(CTextDlgBase::ID_ALIGNMENT);
        alignment->setFocus();
        QTest::keyClick(alignment, Qt::Key_Home);
        auto* scale = dialog->controlAs<QLineEdit>(CTextDlgBase::ID_SCALE);
        scale->setFocus();
        scale->selectAll();
        QTest::keyClicks(scale, "42");
        QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    dragWith(QPoint(10, 40), QPoint(10, 40), Qt::NoModifier);
    ASSERT_TRUE(modalsAsExpected());
    if (asked) EXPECT_NE(question.allText().find("Times New Roman"), std::string::npos);
    POLY_GC* text = onlyText();
    ASSERT_NE(text, nullptr) << "the click made no text lens";
    EXPECT_STREQ(text->viewText(), "Walk");
    const std::vector<std::uint8_t> made = textBytes(text);
    const std::vector<std::uint8_t> coverage = coverageOf(onlyLens());

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    ASSERT_EQ(onlyLens(), nullptr);
    DirectTextDialog direct;
    setTextDialogService(&direct);
    dragWith(QPoint(10, 40), QPoint(10, 40), Qt::NoModifier);
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_NE(onlyText(), nullptr);
    EXPECT_EQ(textBytes(onlyText()), made) << "the text object as the direct parameters make it";
    EXPECT_EQ(coverageOf(onlyLens()), coverage);
    setTextDialogService(kept_dialog_);
    EXPECT_FALSE(statusFailed());
}

// Edit > Find/Replace... is greyed while the picture holds no text.
TEST_F(TextWalkTest, FindReplaceIsGreyedWithoutAText) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    const ::testing::AssertionResult chosen = chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Find/Replace...")});
    ASSERT_FALSE(chosen);
    EXPECT_NE(std::string(chosen.message()).find("disabled"), std::string::npos) << chosen.message();
}

// Ctrl+F on a picture with the text "Walk": the dialog finds it; with
// "&Expand/Contract to fit" set, a replacement of 401 characters is refused
// (4 x 100 / 401 is 0) and the dialog stays; "Run" replaces the text, one
// Undo brings "Walk" back. The expanded layout chosen with the toggle is
// the one the dialog opens in next time.
TEST_F(TextWalkTest, FindReplaceReplacesTheTextAsOneChange) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(chooseTextTool());
    dragWith(QPoint(10, 40), QPoint(10, 40), Qt::NoModifier);
    ASSERT_NE(onlyText(), nullptr);
    const std::vector<std::uint8_t> walk_bytes = textBytes(onlyText());
    app::dialogs::CReplaceTextDlg::ExpandedSetting() = 0;
    std::string found;
    int messages_before = 0;
    std::vector<std::string> shown_messages;
    expectModal("the Replace Text dialog", [&](QWidget* modal) {
        auto* dialog = dynamic_cast<app::dialogs::CReplaceTextDlg*>(modal);
        ASSERT_NE(dialog, nullptr) << "not the Replace Text dialog";
        EXPECT_EQ(modal->windowTitle().toStdString(), "Replace Text");
        found = dialog->controlAs<QLineEdit>(app::dialogs::CReplaceTextDlg::ID_FIND)->text().toStdString();
        EXPECT_TRUE(dialog->controlAs<QCheckBox>(CTextDlgBase::ID_FIT)->isChecked());
        EXPECT_FALSE(dialog->control(CTextDlgBase::ID_TEXT)->isVisible()) << "collapsed";
        auto* replacement = dialog->controlAs<QLineEdit>(app::dialogs::CReplaceTextDlg::ID_REPLACEMENT);
        replacement->setFocus();
        replacement->selectAll();
        QTest::keyClicks(replacement, QString(401, QLatin1Char('x')));
        dialog->command(platform::ui::ID_OK);
        EXPECT_TRUE(dialog->isVisible()) << "401 characters for 4 at 100 % are refused";
        replacement->selectAll();
        QTest::keyClicks(replacement, "Run");
        QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    expectBox({QStringLiteral("OK")}, nullptr);  // 4217, shown before the dialog's OK
    (void)messages_before;
    (void)shown_messages;
    pressKey(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(found, "Walk");
    ASSERT_NE(onlyText(), nullptr);
    EXPECT_STREQ(onlyText()->viewText(), "Run");
    const std::vector<std::uint8_t> run_bytes = textBytes(onlyText());
    const std::vector<std::uint8_t> run_coverage = coverageOf(onlyLens());

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    ASSERT_NE(onlyText(), nullptr);
    EXPECT_STREQ(onlyText()->viewText(), "Walk");
    EXPECT_EQ(textBytes(onlyText()), walk_bytes) << "one Undo: the text object as it was";

    // The same replacement made directly through the search op gives the
    // same text object and outline; Undo again after it.
    {
        SEARCH_STRING request("Walk", "Run", FALSE, FALSE, FALSE, TRUE, TRUE, FALSE, FALSE);
        SEARCH_TEXT_OP* search = SEARCH_TEXT_OP::instance();
        ASSERT_NE(search, nullptr);
        search->fit = TRUE;
        search->all_key_frames = FALSE;
        activePicture()->softCommit();
        search->replaceInCurrentVersion(&request, TRUE);
        ASSERT_FALSE(statusFailed());
        ASSERT_NE(onlyText(), nullptr);
        EXPECT_EQ(textBytes(onlyText()), run_bytes) << "the dialog's replacement is the search op's";
        EXPECT_EQ(coverageOf(onlyLens()), run_coverage);
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
        ASSERT_NE(onlyText(), nullptr);
        EXPECT_STREQ(onlyText()->viewText(), "Walk");
    }

    // The toggle expands the section; the next opening is expanded.
    expectModal("Replace Text, expanded", [&](QWidget* modal) {
        auto* dialog = dynamic_cast<app::dialogs::CReplaceTextDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* toggle = dialog->controlAs<QAbstractButton>(app::dialogs::CReplaceTextDlg::ID_TOGGLE);
        QTest::mouseClick(toggle, Qt::LeftButton);
        uitest::WholeProgramTest::settle();
        EXPECT_TRUE(dialog->control(CTextDlgBase::ID_TEXT)->isVisible());
        EXPECT_FALSE(dialog->control(app::dialogs::CReplaceTextDlg::ID_REPLACEMENT)->isVisible());
        dialog->command(platform::ui::ID_CANCEL);
    });
    pressKey(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(modalsAsExpected());
    bool expanded = false;
    expectModal("Replace Text, expanded again", [&](QWidget* modal) {
        auto* dialog = dynamic_cast<app::dialogs::CReplaceTextDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        expanded = dialog->control(CTextDlgBase::ID_TEXT)->isVisible();
        dialog->command(platform::ui::ID_CANCEL);
    });
    pressKey(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(expanded);
    EXPECT_STREQ(onlyText()->viewText(), "Walk") << "Cancel replaces nothing";
    app::dialogs::CReplaceTextDlg::ExpandedSetting() = 0;
}

// The Operation List's text row (code 2004) on the selected text lens
// edits it through the text dialog.
TEST_F(TextWalkTest, TheOperationListsTextRowEditsTheSelectedText) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(chooseTextTool());
    dragWith(QPoint(10, 40), QPoint(10, 40), Qt::NoModifier);
    ASSERT_NE(onlyText(), nullptr);
    ASSERT_EQ(activePicture()->viewSelection()->viewMode(), SELECTION_LENSES);
    dialog_.text = "Row";
    platform::ui::sendMessage(frame(), 1132, 2004, 0);
    settle();
    EXPECT_EQ(dialog_.edits, 1);
    ASSERT_NE(onlyText(), nullptr);
    EXPECT_STREQ(onlyText()->viewText(), "Row");
    EXPECT_FALSE(statusFailed());
}

}  // namespace
