// Closing a picture whose edits no save wrote, as a person meets it in the
// running program: the window's close button, the Close of its system menu
// (Ctrl+W), File > Close, File > Exit and the main window's close box each ask
// "Save changes to <name>?" in the program's message box. Cancel keeps the
// window, the document and its edits; Discard closes with the file as it
// was; Save writes the file and closes; a save that fails (no room, a Save As
// cancelled or refused) keeps the window. An unmodified picture closes
// without a question. The desktop session's logout asks the same.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/document/document_commands.h"
#include "app/document/document_services.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/shell/message_dlg.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/file_system_service.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/documents.h"
#include "support/file_test.h"
#include "support/ui/xdg_home.h"
#include "support/undo_walk.h"

namespace {

using app::application::CVitrelApp;
using app::document::CVitrelDoc;
using app::frame::CChildFrame;

const std::string CLOSING_SAMPLE = std::string(GLIMMORA_SOURCE_DIR) + "/data/sample.png";
constexpr int CLOSING_SAVE = 1;
constexpr int CLOSING_DISCARD = 2;
constexpr int CLOSING_CANCEL = 3;
constexpr int CLOSING_OK = 1;

// Answers the modal boxes as they come, in order, with the buttons given,
// keeping each box's caption, texts and labels ("caption|text|label|...").
// A box beyond the answers given is rejected and kept as well.
class ClosingBoxes {
public:
    explicit ClosingBoxes(std::vector<int> buttons) : buttons_(std::move(buttons)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    std::vector<std::string> seen;
    // No more boxes answered (another holder takes over).
    void stop() { timer_.stop(); }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        std::string line;
        if (auto* box = dynamic_cast<CMessageDlg*>(modal)) {
            for (int i = 0; i < box->viewTextCount(); ++i) line += (i ? "|" : "") + box->viewText(i);
            for (int i = 0; i < box->viewLabelCount(); ++i) line += "|" + box->viewLabel(i);
        } else {
            line = modal->metaObject()->className();
        }
        seen.push_back(line);
        if (next_ < buttons_.size()) {
            auto* button = qobject_cast<QAbstractButton*>(platform::ui::findControl(modal, buttons_[next_++]));
            if (button) {
                button->click();
                return;
            }
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        else modal->close();
    }

    std::vector<int> buttons_;
    std::size_t next_ = 0;
    QTimer timer_;
};

std::string questionFor(const std::string& name) {
    return "Save Changes|Save changes to " + name + "?|Save|Discard|Cancel";
}

// A volume that cannot be asked: the session's save finds no room.
class NoRoomFileSystem : public FileSystemService {
public:
    bool viewFreeBytes(const std::string&, std::uint64_t*) override { return false; }
};

// The ways a person closes a picture window.
enum class ClosingRoad { CloseButton, SystemMenuClose, FileClose, Exit, FrameCloseBox };

const char* roadName(ClosingRoad road) {
    switch (road) {
    case ClosingRoad::CloseButton: return "close button";
    case ClosingRoad::SystemMenuClose: return "system menu Close (Ctrl+W)";
    case ClosingRoad::FileClose: return "File > Close";
    case ClosingRoad::Exit: return "File > Exit";
    case ClosingRoad::FrameCloseBox: return "main window close box";
    }
    return "";
}

constexpr ClosingRoad ALL_CLOSING_ROADS[] = {ClosingRoad::CloseButton, ClosingRoad::SystemMenuClose,
                                             ClosingRoad::FileClose, ClosingRoad::Exit,
                                             ClosingRoad::FrameCloseBox};

bool endsTheProgram(ClosingRoad road) { return road == ClosingRoad::Exit || road == ClosingRoad::FrameCloseBox; }

// The program started offscreen in a home of its own; a picture window on a
// native picture file, and the roads and edits the tests take.
class ClosingTest : public AppInHomeTest {
protected:
    // The document of the active window.
    CVitrelDoc* activeDocument() const {
        CChildFrame* child = frame()->activeChildFrame();
        return child ? dynamic_cast<CVitrelDoc*>(child->document()) : nullptr;
    }
    // Starts the program anew and opens the file; the document of its
    // window (null: none).
    CVitrelDoc* startWith(const std::string& path) {
        startApp();
        app_->OpenPictureFile(path, FALSE);
        return activeDocument();
    }

    // A native picture file made from the sample once per test (Save As
    // "Meridel Files"), copied to name for each case.
    std::string nativeCopy(const std::string& name) {
        const std::string pristine = home_.folder_ / "pristine.vtl";
        if (!fileExists(pristine)) {
            CVitrelDoc* doc = startWith(CLOSING_SAMPLE);
            EXPECT_NE(doc, nullptr);
            if (!doc) return std::string();
            app::document::setSaveFileChooser([&pristine](const std::vector<std::string>&, const std::string&,
                                                          const std::string&, std::string* path, int* index) {
                *path = pristine;
                *index = 0;
                return true;
            });
            doc->OnFileSaveAs();
            app::document::setSaveFileChooser(nullptr);
            EXPECT_TRUE(fileExists(pristine));
            endApp();
        }
        const std::string copy = home_.folder_ / name;
        std::filesystem::copy_file(pristine, copy, std::filesystem::copy_options::overwrite_existing);
        return copy;
    }

    // A real edit: a lens added and selected, then Edit > Duplicate through
    // the menus' router. The picture then holds two lenses.
    void edit(CVitrelDoc* doc) {
        PICTURE* picture = doc->m_pPicture;
        ASSERT_NE(picture, nullptr);
        auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
        rectangle->setCorners(FLOAT_POINT(4, 3), FLOAT_POINT(20, 14));
        LENS* lens = nullptr;
        picture->addLens(REGION::create(rectangle, "edited"), &lens);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        ASSERT_NE(lens, nullptr);
        picture->viewSelection()->addLens(lens, FALSE);
        ASSERT_TRUE(frame()->router().route(app::document::ID_EDIT_DUPLICATE));
        ASSERT_FALSE(statusFailed()) << statusMessage();
        QApplication::processEvents();
        ASSERT_EQ(lensesOf(*picture).size(), 2u);
        ASSERT_TRUE(doc->HasUnsavedChanges());
    }

    // Closes the active window (or the program) the road's way.
    void closeBy(ClosingRoad road) {
        CChildFrame* child = frame()->activeChildFrame();
        ASSERT_NE(child, nullptr);
        switch (road) {
        case ClosingRoad::CloseButton:
            child->close();
            break;
        case ClosingRoad::SystemMenuClose: {
            QAction* close = nullptr;
            // The item whose keys are the platform's Close keys (Ctrl+W here).
            const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
            EXPECT_TRUE(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_W)));
            for (QAction* action : child->systemMenu()->actions()) {
                for (const QKeySequence& key : action->shortcuts()) {
                    if (keys.contains(key)) close = action;
                }
            }
            ASSERT_NE(close, nullptr);
            close->trigger();
            break;
        }
        case ClosingRoad::FileClose:
            frame()->router().route(CVitrelApp::ID_FILE_CLOSE);
            break;
        case ClosingRoad::Exit:
            frame()->router().route(app::application::ID_APP_EXIT);
            break;
        case ClosingRoad::FrameCloseBox:
            frame()->close();
            break;
        }
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The program's end after a case: boxes answer no more, the frame's close
    // box is clicked and every question Discarded; how many came.
    std::size_t endDiscarding(ClosingBoxes& boxes) {
        boxes.stop();
        ClosingBoxes at_end({CLOSING_DISCARD});
        closeBy(ClosingRoad::FrameCloseBox);
        return at_end.seen.size();
    }
};

// The table: every road with every answer, on an edited native picture.
TEST_F(ClosingTest, EveryRoadAsksAndFollowsTheAnswer) {
    const int answers[] = {CLOSING_CANCEL, CLOSING_DISCARD, CLOSING_SAVE};
    int case_number = 0;
    for (const ClosingRoad road : ALL_CLOSING_ROADS) {
        for (const int answer : answers) {
            SCOPED_TRACE(std::string(roadName(road)) + ", answer " + std::to_string(answer));
            const std::string name = "case" + std::to_string(case_number++) + ".vtl";
            const std::string path = nativeCopy(name);
            const std::string before = readFileBytes(path);
            CVitrelDoc* doc = startWith(path);
            ASSERT_NE(doc, nullptr);
            ASSERT_EQ(doc->m_nFileKind, 1);
            ASSERT_FALSE(doc->HasUnsavedChanges());
            edit(doc);
            QPointer<CChildFrame> child = frame()->activeChildFrame();

            ClosingBoxes boxes({answer});
            closeBy(road);
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0], questionFor(name));
            if (answer == CLOSING_CANCEL) {
                // Everything stays: the window, the document, its edits.
                ASSERT_TRUE(child);
                EXPECT_TRUE(child->isVisible());
                EXPECT_TRUE(frame()->isVisible());
                ASSERT_EQ(app_->documentManager()->documents().size(), 1u);
                EXPECT_EQ(activeDocument(), doc);
                EXPECT_TRUE(doc->HasUnsavedChanges());
                EXPECT_EQ(lensesOf(*doc->m_pPicture).size(), 2u);
                EXPECT_EQ(readFileBytes(path), before);
                // The program's end asks again; Discard ends it.
                EXPECT_EQ(endDiscarding(boxes), 1u);
                continue;
            }
            EXPECT_FALSE(child);
            EXPECT_TRUE(app_->documentManager()->documents().empty());
            EXPECT_EQ(frame()->isVisible(), !endsTheProgram(road));
            if (answer == CLOSING_DISCARD) {
                EXPECT_EQ(readFileBytes(path), before);
                continue;
            }
            // Saved: the file changed, and reopened it holds the edit.
            EXPECT_NE(readFileBytes(path), before);
            CVitrelDoc* reopened = startWith(path);
            ASSERT_NE(reopened, nullptr);
            ASSERT_NE(reopened->m_pPicture, nullptr);
            EXPECT_EQ(lensesOf(*reopened->m_pPicture).size(), 2u);
            EXPECT_FALSE(reopened->HasUnsavedChanges());
        }
    }
}

// Exit with two edited pictures asks for each in the order they opened; a
// Cancel on the second keeps the program and both pictures with their edits
// (the first's Discard included); answered throughout, the program ends.
TEST_F(ClosingTest, ExitAsksForEveryEditedPictureInTurn) {
    const std::string first_path = nativeCopy("first.vtl");
    const std::string second_path = nativeCopy("second.vtl");
    startApp();
    std::vector<CVitrelDoc*> docs;
    for (const std::string& path : {first_path, second_path}) {
        app_->OpenPictureFile(path, FALSE);
        docs.push_back(activeDocument());
        ASSERT_NE(docs.back(), nullptr);
        edit(docs.back());
    }
    {
        ClosingBoxes boxes({CLOSING_DISCARD, CLOSING_CANCEL});
        closeBy(ClosingRoad::Exit);
        EXPECT_EQ(boxes.seen, (std::vector<std::string>{questionFor("first.vtl"), questionFor("second.vtl")}));
    }
    EXPECT_TRUE(frame()->isVisible());
    EXPECT_EQ(frame()->childFrames().size(), 2u);
    ASSERT_EQ(app_->documentManager()->documents().size(), 2u);
    for (CVitrelDoc* doc : docs) EXPECT_TRUE(doc->HasUnsavedChanges());
    {
        ClosingBoxes boxes({CLOSING_DISCARD, CLOSING_DISCARD});
        closeBy(ClosingRoad::Exit);
        EXPECT_EQ(boxes.seen.size(), 2u);
    }
    EXPECT_FALSE(frame()->isVisible());
    EXPECT_TRUE(app_->documentManager()->documents().empty());
}

// An unmodified picture closes on every road without a question.
TEST_F(ClosingTest, AnUnmodifiedPictureClosesWithoutAQuestion) {
    int case_number = 0;
    for (const ClosingRoad road : ALL_CLOSING_ROADS) {
        SCOPED_TRACE(roadName(road));
        const std::string path = nativeCopy("plain" + std::to_string(case_number++) + ".vtl");
        startWith(path);
        QPointer<CChildFrame> child = frame()->activeChildFrame();
        ASSERT_TRUE(child);
        ClosingBoxes boxes({});
        closeBy(road);
        EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
        EXPECT_FALSE(child);
        EXPECT_TRUE(app_->documentManager()->documents().empty());
    }
}

// Save that does not write keeps the window: the session's save finding no
// room (its message, then the window stays), and for a picture read from a
// PNG the Save As road: its dialog cancelled, a folder that does not exist
// (the message that the file cannot be written). A Save As that writes then
// closes the window.
TEST_F(ClosingTest, ASaveThatDoesNotWriteKeepsTheWindow) {
    {
        SCOPED_TRACE("no room");
        const std::string path = nativeCopy("full.vtl");
        const std::string before = readFileBytes(path);
        CVitrelDoc* doc = startWith(path);
        ASSERT_NE(doc, nullptr);
        edit(doc);
        NoRoomFileSystem no_room;
        theSession->setFileSystemService(&no_room);
        QPointer<CChildFrame> child = frame()->activeChildFrame();
        ClosingBoxes boxes({CLOSING_SAVE, CLOSING_OK});
        closeBy(ClosingRoad::CloseButton);
        theSession->setFileSystemService(nullptr);
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[0], questionFor("full.vtl"));
        EXPECT_EQ(boxes.seen[1].rfind("Save|There is not enough room on ", 0), 0u) << boxes.seen[1];
        ASSERT_TRUE(child);
        EXPECT_TRUE(doc->HasUnsavedChanges());
        EXPECT_EQ(readFileBytes(path), before);
        // The same question again; Discard closes.
        boxes.stop();
        ClosingBoxes again({CLOSING_DISCARD});
        closeBy(ClosingRoad::FileClose);
        EXPECT_EQ(again.seen.size(), 1u);
        EXPECT_FALSE(child);
    }
    const std::string png = home_.folder_ / "photo.png";
    std::filesystem::copy_file(CLOSING_SAMPLE, png);
    const std::string png_before = readFileBytes(png);
    const std::string written = home_.folder_ / "photo-saved.vtl";
    const struct {
        const char* name;
        bool chosen;          // the dialog answers a path
        std::string path;     // the path chosen
        int boxes;            // the question and what follows
    } cases[] = {
        {"Save As cancelled", false, "", 1},
        {"folder missing", true, home_.folder_ / "missing/photo.vtl", 2},
        {"Save As writes", true, written, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVitrelDoc* doc = startWith(png);
        ASSERT_NE(doc, nullptr);
        edit(doc);
        int chooser_runs = 0;
        app::document::setSaveFileChooser([&](const std::vector<std::string>&, const std::string&,
                                              const std::string&, std::string* path, int* index) {
            ++chooser_runs;
            *path = c.path;
            *index = 0;
            return c.chosen;
        });
        QPointer<CChildFrame> child = frame()->activeChildFrame();
        ClosingBoxes boxes({CLOSING_SAVE, CLOSING_OK});
        closeBy(ClosingRoad::FrameCloseBox);
        EXPECT_EQ(chooser_runs, 1);
        ASSERT_EQ(static_cast<int>(boxes.seen.size()), c.boxes);
        EXPECT_EQ(boxes.seen[0], questionFor("photo.png"));
        // The path that cannot be written: the program's error.
        if (c.boxes == 2) EXPECT_EQ(boxes.seen[1].rfind("Error|", 0), 0u) << boxes.seen[1];
        EXPECT_EQ(readFileBytes(png), png_before);
        if (c.path == written) {
            EXPECT_FALSE(child);
            EXPECT_FALSE(frame()->isVisible());
            EXPECT_TRUE(fileExists(written));
            continue;
        }
        ASSERT_TRUE(child);
        EXPECT_TRUE(frame()->isVisible());
        EXPECT_TRUE(doc->HasUnsavedChanges());
        EXPECT_EQ(endDiscarding(boxes), 1u);
    }
    startWith(written);
    ASSERT_NE(activeDocument(), nullptr);
    EXPECT_EQ(lensesOf(*activeDocument()->m_pPicture).size(), 2u);
}

// The logout's commit data: nothing asked without changes or without the
// session manager's leave to talk; Cancel stops the logout and keeps the
// edits; Discard lets it go on and the program's end then asks no more; Save
// writes the file.
TEST_F(ClosingTest, LogoutAsksTheSameQuestion) {
    {
        SCOPED_TRACE("unmodified");
        const std::string path = nativeCopy("logout-plain.vtl");
        startWith(path);
        int asked_leave = 0;
        ClosingBoxes boxes({});
        EXPECT_TRUE(app_->CommitData([&asked_leave] {
            ++asked_leave;
            return true;
        }));
        EXPECT_EQ(asked_leave, 0);
        EXPECT_TRUE(boxes.seen.empty());
    }
    const struct {
        const char* name;
        bool leave;      // the session manager lets the program talk
        int answer;      // 0: no question
        bool goes_on;    // the logout may go on
    } cases[] = {
        {"no leave to talk", false, 0, true},
        {"cancel", true, CLOSING_CANCEL, false},
        {"discard", true, CLOSING_DISCARD, true},
        {"save", true, CLOSING_SAVE, true},
    };
    int case_number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "logout" + std::to_string(case_number++) + ".vtl";
        const std::string path = nativeCopy(name);
        const std::string before = readFileBytes(path);
        CVitrelDoc* doc = startWith(path);
        ASSERT_NE(doc, nullptr);
        edit(doc);
        ClosingBoxes boxes(c.answer ? std::vector<int>{c.answer} : std::vector<int>{});
        EXPECT_EQ(app_->CommitData([&c] { return c.leave; }), c.goes_on);
        ASSERT_EQ(boxes.seen.size(), c.answer ? 1u : 0u);
        if (c.answer) EXPECT_EQ(boxes.seen[0], questionFor(name));
        // The program stays open whatever the answer.
        ASSERT_EQ(app_->documentManager()->documents().size(), 1u);
        EXPECT_EQ(lensesOf(*doc->m_pPicture).size(), 2u);
        EXPECT_EQ(readFileBytes(path) == before, c.answer != CLOSING_SAVE);
        EXPECT_EQ(doc->HasUnsavedChanges(), c.answer == 0 || c.answer == CLOSING_CANCEL);
        // The program's end: a question only for edits still unanswered.
        EXPECT_EQ(endDiscarding(boxes), c.answer == 0 || c.answer == CLOSING_CANCEL ? 1u : 0u);
        EXPECT_TRUE(app_->documentManager()->documents().empty());
    }
}

}  // namespace
