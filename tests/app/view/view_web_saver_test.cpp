// The Web Saver: the dialog it asks for (filters, name, preselection by the
// format each view remembers), the file written in the chosen format and
// read back by the toolkit's own decoders, the document's path and kind
// untouched, the question before an existing file is replaced, and the
// extension that follows the chosen filter.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/file_format_prompts_dlg.h"
#include "app/dialogs/save_as_image_dlgs.h"
#include "app/document/document_services.h"
#include "app/document/native_doc.h"
#include "app/document/picture_doc.h"
#include "app/frame/main_frame.h"
#include "app/view/view_web_saver.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/bbox.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/file_io.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_map.h"
#include "support/file_test.h"
#include "support/session_test.h"
#include "support/ui/ui_test.h"

using namespace app::view;

namespace {

constexpr int WEB_SAVER_W = 48, WEB_SAVER_H = 32;

// Six colours in 16 x 16 blocks: few colours for GIF, block edges on the
// JPEG's (subsampled) grid.
QRgb webSaverColour(int x, int y) {
    static const QRgb colours[] = {qRgb(200, 30, 30), qRgb(30, 160, 40),  qRgb(20, 40, 220),
                                   qRgb(240, 220, 20), qRgb(255, 255, 255), qRgb(10, 10, 10)};
    return colours[(x / 16 + y / 16 * 3) % 6];
}

// One answer of the scripted file dialog.
struct WebSaverAnswer {
    bool ok = true;
    std::string path;
    int filter_index = 1;
};

// The largest channel difference between a file read back and the pattern
// (-1: the file does not read, or has another size); margin: pixels that
// near a block's edge are left out (a JPEG rings there).
int webSaverPatternDistance(const std::string& path, int margin = 0) {
    const QImage read(QString::fromStdString(path));
    if (read.isNull() || read.width() != WEB_SAVER_W || read.height() != WEB_SAVER_H) return -1;
    int worst = 0;
    for (int y = 0; y < WEB_SAVER_H; ++y) {
        for (int x = 0; x < WEB_SAVER_W; ++x) {
            if (std::min({x % 16, 15 - x % 16, y % 16, 15 - y % 16}) < margin) continue;
            const QRgb got = read.pixel(x, y), want = webSaverColour(x, y);
            worst = std::max({worst, std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                              std::abs(qBlue(got) - qBlue(want))});
        }
    }
    return worst;
}

}  // namespace

// A new document with the pattern in its picture, two views of it, a
// scripted dialog and the program's format writers.
class WebSaverTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setPromptDisplay([this](const std::string& text) {
            questions_.push_back(text);
            const bool answer = replace_answers_.empty() ? false : replace_answers_.front();
            if (!replace_answers_.empty()) replace_answers_.erase(replace_answers_.begin());
            return answer;
        });
        app::document::setPictureFileRoad(app::document::dispatchFileRoad());
        app::document::setNewPictureSize(WEB_SAVER_W, WEB_SAVER_H);
        setWebSaveChooser([this](const WebSaveRequest& request, std::string* path, int* filter_index) {
            requests_.push_back(request);
            if (on_request_) on_request_();
            if (answers_.empty()) return false;
            const WebSaverAnswer answer = answers_.front();
            answers_.erase(answers_.begin());
            *path = answer.path;
            *filter_index = answer.filter_index;
            return answer.ok;
        });
        document_ = std::make_unique<app::document::CVtlDoc>();
        ASSERT_TRUE(document_->OnNewDocument());
        PIX_STORE* store = nullptr;
        document_->m_pPicture->viewCurrPixStore(&store);
        ASSERT_NE(store, nullptr);
        std::vector<std::uint8_t> bytes;
        for (int y = 0; y < WEB_SAVER_H; ++y) {
            for (int x = 0; x < WEB_SAVER_W; ++x) {
                const QRgb c = webSaverColour(x, y);
                bytes.insert(bytes.end(), {255, static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                                           static_cast<std::uint8_t>(qBlue(c))});
            }
        }
        store->putPixelBuffer(RGBA8, BBOX(0, 0, WEB_SAVER_W - 1, WEB_SAVER_H - 1),
                              reinterpret_cast<char*>(bytes.data()), FALSE);
        ASSERT_NO_FAILURE();
        host_ = std::make_unique<QWidget>();
        first_ = new CVitrelView(document_.get(), host_.get());
        second_ = new CVitrelView(document_.get(), host_.get());
        first_->AddWebSaverCommand(target_);
        path_before_ = document_->m_szPath;
        kind_before_ = document_->m_nFileKind;
        picture_file_before_ = PICTURE_CACHE::filePathOf(document_->m_pPicture);
    }
    void TearDown() override {
        setWebSaveChooser(nullptr);
        app::document::setPictureFileRoad(nullptr);
        host_.reset();
        document_.reset();
        SessionScratchTest::TearDown();
    }
    std::string out(const char* name) const { return folder_ / name; }
    void expectDocumentUntouched() {
        EXPECT_EQ(document_->m_szPath, path_before_);
        EXPECT_EQ(document_->m_nFileKind, kind_before_);
        EXPECT_EQ(PICTURE_CACHE::filePathOf(document_->m_pPicture), picture_file_before_);
    }

    TempFolder folder_;
    std::unique_ptr<app::document::CVtlDoc> document_;
    std::unique_ptr<QWidget> host_;
    CVitrelView* first_ = nullptr;
    CVitrelView* second_ = nullptr;
    platform::ui::CommandTarget target_;
    std::vector<WebSaveRequest> requests_;
    std::vector<WebSaverAnswer> answers_;
    std::vector<bool> replace_answers_;
    std::vector<std::string> questions_;
    std::function<void()> on_request_;
    std::string path_before_;
    std::int16_t kind_before_ = 0;
    std::string picture_file_before_;
};

// First use preselects JPEG; after a PNG the same view preselects PNG while
// another view still preselects JPEG; Cancel keeps the format; each file
// holds the picture in the format chosen; the document never changes.
TEST_F(WebSaverTest, EachViewRemembersItsFormatAndTheFilesHoldThePicture) {
    answers_ = {{true, out("a.png"), 3}, {false, "", 1}, {true, out("b"), 2}, {true, out("c"), 1}};
    ASSERT_TRUE(platform::ui::runAbsorbingUserException([&] { target_.runCommand(CMD_WEB_SAVER_ID); }));
    ASSERT_EQ(requests_.size(), 1u);
    const WebSaveRequest& first = requests_[0];
    EXPECT_EQ(first.title, "Save As");
    EXPECT_EQ(first.file_name, "Untitled File");
    const std::vector<std::pair<std::string, std::string>> filters = {
        {"JPEG (*.JPG)", "*.JPG"}, {"GIF (*.GIF)", "*.GIF"}, {"PNG (*.PNG)", "*.PNG"}};
    EXPECT_EQ(first.filters, filters);
    EXPECT_EQ(first.filter_index, 1);
    EXPECT_EQ(first.default_extension, "JPG");
    EXPECT_EQ(first_->m_nWebFormat, 2);
    EXPECT_EQ(readFileBytes(out("a.png")).substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(webSaverPatternDistance(out("a.png")), 0);
    expectDocumentUntouched();

    // Cancel: nothing written, PNG still remembered.
    first_->OnWebSaver();
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_EQ(requests_[1].filter_index, 3);
    EXPECT_EQ(requests_[1].default_extension, "PNG");
    EXPECT_EQ(first_->m_nWebFormat, 2);

    // Another view of the same document starts with JPEG; a name without an
    // extension takes the chosen filter's.
    second_->OnWebSaver();
    ASSERT_EQ(requests_.size(), 3u);
    EXPECT_EQ(requests_[2].filter_index, 1);
    EXPECT_EQ(requests_[2].default_extension, "JPG");
    EXPECT_EQ(second_->m_nWebFormat, 1);
    EXPECT_EQ(first_->m_nWebFormat, 2);
    EXPECT_EQ(readFileBytes(out("b.gif")).substr(0, 4), "GIF8");
    EXPECT_EQ(webSaverPatternDistance(out("b.gif")), 0);

    first_->OnWebSaver();
    ASSERT_EQ(requests_.size(), 4u);
    EXPECT_EQ(requests_[3].filter_index, 3);
    EXPECT_EQ(first_->m_nWebFormat, 0);
    EXPECT_EQ(readFileBytes(out("c.jpg")).substr(0, 3), "\xff\xd8\xff");
    const int jpeg_distance = webSaverPatternDistance(out("c.jpg"), 4);
    EXPECT_GE(jpeg_distance, 0);
    EXPECT_LE(jpeg_distance, 6);
    EXPECT_TRUE(questions_.empty());
    expectDocumentUntouched();
    EXPECT_FALSE(std::filesystem::exists(out("b")));
    EXPECT_FALSE(std::filesystem::exists(out("c")));
}

// An existing file is asked about: No goes back to the dialog with the file
// as it was; Yes replaces it; Cancel after a No leaves it.
TEST_F(WebSaverTest, AnExistingFileIsAskedAboutThenReplaced) {
    const std::string target = out("old.png");
    writeFileBytes(target, "old bytes");
    std::vector<std::string> seen_at_dialog;
    on_request_ = [&] { seen_at_dialog.push_back(readFileBytes(target)); };

    answers_ = {{true, target, 3}, {false, "", 1}};
    replace_answers_ = {false};
    first_->OnWebSaver();
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0], "Save As\nold.png already exists.\nDo you want to replace it?");
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_EQ(requests_[1].file_name, "old.png");
    EXPECT_EQ(requests_[1].filter_index, 3);
    EXPECT_EQ(readFileBytes(target), "old bytes");
    EXPECT_EQ(first_->m_nWebFormat, 0) << "Cancel keeps the remembered format";

    answers_ = {{true, target, 3}, {true, target, 3}};
    replace_answers_ = {false, true};
    first_->OnWebSaver();
    EXPECT_EQ(questions_.size(), 3u);
    ASSERT_EQ(seen_at_dialog.size(), 4u);
    EXPECT_EQ(seen_at_dialog[3], "old bytes") << "not replaced before the answer";
    EXPECT_EQ(webSaverPatternDistance(target), 0);
    EXPECT_EQ(first_->m_nWebFormat, 2);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"old.png"}) << "no temporary file left";
    expectDocumentUntouched();
}

TEST(WebSaverPath, TheChosenFiltersExtensionJoinsANameWithoutOne) {
    const struct {
        const char* chosen;
        int format;
        const char* written;
    } cases[] = {
        {"/d/name", 0, "/d/name.jpg"},      {"/d/name", 1, "/d/name.gif"}, {"/d/name", 2, "/d/name.png"},
        {"/d/name.JPG", 2, "/d/name.JPG"},  {"/d.x/name", 2, "/d.x/name.png"}, {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(webSavePath(c.chosen, c.format), c.written);
    }
    EXPECT_EQ(webFormatOfFilter(0), -1);
    EXPECT_EQ(webFormatOfFilter(4), -1);
    EXPECT_EQ(webFormat(webFormatOfFilter(2)).kind, 15);
}

// The toolkit's dialog: title, name, the remembered filter preselected, no
// question of its own; the default extension follows the filter picked.
TEST(WebSaveDialog, OpensOnTheRememberedFilterAndTheExtensionFollowsThePick) {
    TempFolder folder;
    WebSaveRequest request;
    request.title = "Save As";
    request.file_name = "Untitled File";
    request.filters = {{"JPEG (*.JPG)", "*.JPG"}, {"GIF (*.GIF)", "*.GIF"}, {"PNG (*.PNG)", "*.PNG"}};
    request.filter_index = 3;
    request.default_extension = "PNG";
    bool seen = false;
    uitest::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), "Save As");
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->nameFilters(), QStringList({"JPEG (*.JPG)", "GIF (*.GIF)", "PNG (*.PNG)"}));
        EXPECT_EQ(dialog->selectedNameFilter(), "PNG (*.PNG)");
        EXPECT_EQ(dialog->defaultSuffix(), "png");
        // The user picks GIF.
        dialog->selectNameFilter("GIF (*.GIF)");
        Q_EMIT dialog->filterSelected("GIF (*.GIF)");
        EXPECT_EQ(dialog->defaultSuffix(), "gif");
        dialog->setDirectory(QString::fromStdString(folder.path()));
        dialog->selectFile(QString::fromStdString(folder / "picture"));
        static_cast<QDialog*>(dialog)->accept();
    });
    std::string path;
    int filter_index = 0;
    ASSERT_TRUE(runWebSaveDialog(request, &path, &filter_index));
    EXPECT_TRUE(seen);
    EXPECT_EQ(filter_index, 2);
    EXPECT_EQ(path, folder / "picture.gif");
}

// The command sits at the end of the editor menu's "&Lens" popup.
TEST(WebSaverMenu, EndsTheEditorMenusLensPopup) {
    app::frame::registerFrameResources();
    const platform::ui::MenuResource* menu = platform::ui::findMenu(app::frame::MENU_EDITOR);
    ASSERT_NE(menu, nullptr);
    const platform::ui::MenuItem* lens = nullptr;
    for (const platform::ui::MenuItem& popup : menu->popups)
        if (popup.text == "&Lens") lens = &popup;
    ASSERT_NE(lens, nullptr);
    ASSERT_GE(lens->items.size(), 2u);
    EXPECT_EQ(lens->items.back().id, CMD_WEB_SAVER_ID);
    EXPECT_EQ(lens->items.back().text, "&Web Saver");
    EXPECT_EQ(lens->items[lens->items.size() - 2].kind, platform::ui::MenuItem::Kind::Separator);
}

// With the save's option dialogs installed the Web Saver's GIF asks its
// options in the Save As GIF dialog, labelled for the web page's
// background, its estimate over the area the Web Saver writes.
TEST_F(WebSaverTest, TheWebSaversGifAsksItsOptionsForTheWebPage) {
    CSaveOptionDialogs dialogs;
    dialogs.Install();
    answers_ = {{true, out("web.gif"), 2}};
    std::string label, size;
    int colours = 0;
    uitest::whenModal([&](QWidget* modal) {
        auto* gif = dynamic_cast<CSaveAsGifDlg*>(modal);
        if (!gif) {
            ADD_FAILURE() << "not the Save As GIF dialog";
            modal->close();
            return;
        }
        label = gif->controlAs<QLabel>(CSaveAsGifDlg::ID_SWATCH_LABEL)->text().toStdString();
        size = gif->controlAs<QLabel>(CSaveAsGifDlg::ID_SIZE)->text().toStdString();
        colours = gif->m_nColors;
        gif->command(platform::ui::ID_OK);
    });
    first_->OnWebSaver();
    dialogs.Uninstall();
    EXPECT_EQ(label, "Web Page \nBackground\nColor");
    EXPECT_GE(colours, 6);
    EXPECT_EQ(size, CSaveAsGifDlg::SizeText(CSaveAsGifDlg::EstimateKBytes(WEB_SAVER_W, WEB_SAVER_H, colours, 0)));
    EXPECT_EQ(readFileBytes(out("web.gif")).substr(0, 4), "GIF8");
    EXPECT_EQ(webSaverPatternDistance(out("web.gif")), 0);
    expectDocumentUntouched();
}
