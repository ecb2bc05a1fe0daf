// Save As as a person meets it: the program's file dialog found as the
// active modal widget, a name typed, a filter chosen with the keys, Save.
// The chosen filter decides the suffix and the writer; the file's bytes carry
// that format's signature and read back as the picture; a typed suffix of
// another format asks which one was meant, and each answer does what it
// says; afterwards the document names the file written.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/document/document_services.h"
#include "app/document/foreign_docs.h"
#include "app/document/native_doc.h"
#include "app/document/picture_doc.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/picture_file_reader.h"
#include "support/picture_pixels.h"
#include "support/ui/argb_bytes.h"
#include "support/ui/ui_test.h"

using namespace app::document;

namespace {

constexpr int SAVE_AS_W = 32;
constexpr int SAVE_AS_H = 24;

// Gentle steps of 192 colours: GIF's palette keeps them exactly, JPEG keeps
// them closely.
QImage saveAsSourceImage() {
    QImage image(SAVE_AS_W, SAVE_AS_H, QImage::Format_RGB32);
    for (int y = 0; y < SAVE_AS_H; ++y)
        for (int x = 0; x < SAVE_AS_W; ++x) image.setPixel(x, y, qRgb(60 + (x / 2) * 8, 80 + (y / 2) * 10, 140));
    return image;
}

// Types the name, chooses the filter at position with the keys, saves;
// then (when given) answers what comes next.
void answerSaveAsDialog(const std::string& typed, int position, bool* seen,
                        std::function<void()> then = nullptr) {
    uitest::whenModal([typed, position, seen, then](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            ADD_FAILURE() << "the Save As dialog is not a Qt file dialog";
            modal->close();
            return;
        }
        *seen = true;
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Save As");
        auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!filters || !name) {
            ADD_FAILURE() << "no filter list or name";
            dialog->reject();
            return;
        }
        QTest::keyClick(filters, Qt::Key_Home);
        for (int i = 0; i < position; ++i) QTest::keyClick(filters, Qt::Key_Down);
        EXPECT_EQ(filters->currentIndex(), position);
        name->setText(QString::fromStdString(typed));
        if (then) then();
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Clicks the button of the next message box whose label is label, keeping
// the box's texts.
void answerMessageBox(const QString& label, std::string* texts) {
    uitest::whenModal([label, texts](QWidget* box) {
        for (QLabel* text : box->findChildren<QLabel*>()) *texts += text->text().toStdString() + "\n";
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button->text().remove('&') == label) {
                button->click();
                return;
            }
        }
        std::string buttons;
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            buttons += '[';
            buttons += button->text().toStdString();
            buttons += ']';
        }
        ADD_FAILURE() << "no button " << label.toStdString() << " in " << *texts << buttons;
        if (auto* dialog = qobject_cast<QDialog*>(box)) dialog->reject();
        else box->close();
    });
}

// Save As on the document: the name typed under the filter at position,
// then the message box that follows answered with the button labelled;
// the box's texts.
std::string saveAsAnsweringTheBox(CForeignDoc& document, const std::string& typed, int position,
                                  const QString& button) {
    bool seen = false;
    std::string question;
    answerSaveAsDialog(typed, position, &seen, [&question, button] { answerMessageBox(button, &question); });
    document.OnFileSaveAs();
    return question;
}

}  // namespace

class SaveAsDialogTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        session_ = std::make_unique<SESSION>();
        session_->setScratchParent(scratch_.path());
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        installShellStrings();
        previous_prompt_ = setUserPrompt(&prompt_);
        setPictureFileRoad(dispatchFileRoad());
        setSaveFileChooser(nullptr);
        source_ = saveAsSourceImage();
        source_path_ = folder_ / "source.png";
        ASSERT_TRUE(source_.save(QString::fromStdString(source_path_)));
    }
    void TearDown() override {
        setUserPrompt(previous_prompt_);
        setPictureFileRoad(nullptr);
        session_.reset();
        EngineTest::TearDown();
    }
    // A document on the source PNG, opened as the program opens it.
    void openSource(CForeignDoc& document) {
        ASSERT_TRUE(document.OnOpenDocument(source_path_)) << pending();
        ASSERT_NE(document.m_pPicture, nullptr);
    }
    // The pixels of the file at path opened again through the file road (its
    // full store: no window shows it).
    std::vector<std::uint8_t> reopened(const std::string& path) {
        PICTURE* picture = nullptr;
        pictureFileRoad()->open(path, &picture);
        if (!picture || !picture->viewFullStore()) {
            ADD_FAILURE() << "no picture from " << path << " " << pending();
            return {};
        }
        int w = 0, h = 0;
        std::vector<std::uint8_t> pixels = pixelsOf(picture->viewFullStore(), RGBA8, &w, &h);
        if (w != SAVE_AS_W || h != SAVE_AS_H) return {};
        return pixels;
    }

    TempFolder scratch_;
    TempFolder folder_;
    std::unique_ptr<SESSION> session_;
    std::vector<std::string> messages_;
    MessageBoxPrompt prompt_;
    IUserPrompt* previous_prompt_ = nullptr;
    QImage source_;
    std::string source_path_;
};

// Each (typed name, filter) writes the file the filter says, with its
// format's signature, which reads back as the picture.
TEST_F(SaveAsDialogTest, TheChosenFilterDecidesSuffixAndWriter) {
    enum class Back { Exact, Close, NativeFile, None };
    const struct {
        const char* typed;
        int filter;
        const char* written;
        std::string signature;
        std::int16_t kind;
        Back back;
    } cases[] = {
        {"photo", 8, "photo.png", "\x89PNG\r\n\x1a\n", 19, Back::Exact},
        {"Shout.PNG", 8, "Shout.PNG", "\x89PNG", 19, Back::Exact},
        {"dotted.name", 8, "dotted.name.png", "\x89PNG", 19, Back::Exact},
        {"photo", 5, "photo.jpg", "\xff\xd8\xff", 14, Back::Close},
        {"long.jpeg", 5, "long.jpeg", "\xff\xd8\xff", 14, Back::Close},
        {"photo", 4, "photo.gif", "GIF8", 15, Back::Exact},
        {"photo", 1, "photo.tif", "", 2, Back::Exact},
        {"photo", 2, "photo.bmp", "BM", 10, Back::Exact},
        {"photo", 10, "photo.tga", "", 12, Back::Exact},
        {"photo", 7, "photo.psd", "8BPS", 4, Back::None},
        {"photo", 0, "photo.vtl", "Q418FILE", 1, Back::NativeFile},
    };
    const std::vector<std::uint8_t> expected = uitest::argbBytesOf(source_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed + std::string(" as ") + c.written);
        CForeignDoc document;
        openSource(document);
        bool seen = false;
        answerSaveAsDialog(folder_ / c.typed, c.filter, &seen);
        document.OnFileSaveAs();
        ASSERT_TRUE(seen);
        ASSERT_FALSE(statusFailed()) << pending();
        const std::string path = folder_ / c.written;
        ASSERT_TRUE(fileExists(path));
        const std::string bytes = readFileBytes(path);
        if (c.kind == 2) {
            EXPECT_TRUE(bytes.rfind(std::string("II*\0", 4), 0) == 0 || bytes.rfind(std::string("MM\0*", 4), 0) == 0);
        } else {
            EXPECT_EQ(bytes.substr(0, c.signature.size()), c.signature);
        }
        // The document names the file written.
        EXPECT_EQ(document.m_szPath, path);
        EXPECT_EQ(document.pathName(), path);
        EXPECT_EQ(document.title(), c.written);
        EXPECT_EQ(document.m_nFileKind, c.kind);
        switch (c.back) {
        case Back::Exact:
            EXPECT_EQ(reopened(path), expected);
            break;
        case Back::Close:
            EXPECT_GE(uitest::argbColourPsnr(reopened(path), expected), 40.0);
            break;
        case Back::NativeFile: {
            // The picture now works from the new file; read on its own, the
            // file holds the same pixels.
            EXPECT_EQ(PICTURE_CACHE::filePathOf(document.m_pPicture), path);
            const PICTURE_FILE_CONTENT content = readPictureFile(path);
            ASSERT_FALSE(statusFailed()) << pending();
            EXPECT_EQ(content.pixels, expected);
            break;
        }
        case Back::None:
            break;
        }
        clearError();
    }
}

// A suffix of another format typed under a filter: the question, and each
// of its answers.
TEST_F(SaveAsDialogTest, ASuffixOfAnotherFormatAsksWhichOneWasMeant) {
    const std::vector<std::uint8_t> expected = uitest::argbBytesOf(source_);
    // "Save as PNG": the suffix's format is written under the name typed.
    {
        CForeignDoc document;
        openSource(document);
        const std::string question = saveAsAnsweringTheBox(document, folder_ / "first.png", 0, QStringLiteral("Save as PNG"));
        EXPECT_NE(question.find("first.png"), std::string::npos) << question;
        EXPECT_NE(question.find("Meridel"), std::string::npos) << question;
        EXPECT_EQ(readFileBytes(folder_ / "first.png").substr(0, 4), "\x89PNG");
        EXPECT_EQ(reopened(folder_ / "first.png"), expected);
        EXPECT_EQ(document.m_nFileKind, 19);
        EXPECT_FALSE(fileExists(folder_ / "first.png.vtl"));
    }
    // "Save as Meridel": the filter's format, its suffix added.
    {
        CForeignDoc document;
        openSource(document);
        const std::string question = saveAsAnsweringTheBox(document, folder_ / "second.png", 0, QStringLiteral("Save as Meridel"));
        EXPECT_FALSE(fileExists(folder_ / "second.png"));
        ASSERT_TRUE(fileExists(folder_ / "second.png.vtl"));
        EXPECT_EQ(readFileBytes(folder_ / "second.png.vtl").substr(0, 8), "Q418FILE");
        EXPECT_EQ(document.m_nFileKind, 1);
        EXPECT_EQ(document.title(), "second.png.vtl");
        // Its next Save As starts in its file's folder.
        EXPECT_EQ(document.proposedSaveName(), std::string(folder_ / "second.png.vtl"));
    }
    // Cancel: nothing written, the document as it was.
    {
        CForeignDoc document;
        openSource(document);
        const std::string title = document.title();
        const std::string question = saveAsAnsweringTheBox(document, folder_ / "third.jpg", 8, QStringLiteral("Cancel"));
        EXPECT_FALSE(question.empty());
        EXPECT_FALSE(fileExists(folder_ / "third.jpg"));
        EXPECT_FALSE(fileExists(folder_ / "third.jpg.png"));
        EXPECT_EQ(document.title(), title);
        EXPECT_NE(document.m_nFileKind, 19);
    }
}

// Replacing a file asks first: the dialog itself asks about the name with
// the filter's suffix, the document about a name it had to add the suffix
// to; Cancel keeps the file.
TEST_F(SaveAsDialogTest, ReplacingAFileAsksFirst) {
    const std::string kept = folder_ / "kept.png";
    const std::string dotted = folder_ / "dotted.name.png";
    writeFileBytes(kept, "old bytes");
    writeFileBytes(dotted, "old bytes");
    CForeignDoc document;
    openSource(document);
    // "kept" under PNG: the dialog's own question names kept.png.
    std::string question = saveAsAnsweringTheBox(document, folder_ / "kept", 8, QStringLiteral("Yes"));
    EXPECT_NE(question.find("kept.png"), std::string::npos) << question;
    EXPECT_EQ(readFileBytes(kept).substr(0, 4), "\x89PNG");
    // "dotted.name": the document adds ".png" and asks.
    question = saveAsAnsweringTheBox(document, folder_ / "dotted.name", 8, QStringLiteral("Cancel"));
    EXPECT_NE(question.find("dotted.name.png"), std::string::npos) << question;
    EXPECT_EQ(readFileBytes(dotted), "old bytes");
    saveAsAnsweringTheBox(document, folder_ / "dotted.name", 8, QStringLiteral("Replace"));
    EXPECT_EQ(readFileBytes(dotted).substr(0, 4), "\x89PNG");
    EXPECT_FALSE(fileExists(folder_ / "dotted.name"));
}

// Save of a picture that came from a foreign file asks for a name (it has
// never been saved as a picture); so does Save of a document whose last
// Save As wrote another format.
TEST_F(SaveAsDialogTest, SaveOfAForeignPictureAsksForAName) {
    CForeignDoc document;
    openSource(document);
    // Its window titles it "?": the dialog proposes the file it came from,
    // in its folder, without its suffix.
    document.setTitle("?");
    const std::filesystem::path source(source_path_);
    EXPECT_EQ(document.proposedSaveName(), (source.parent_path() / source.stem()).string());
    bool seen = false;
    answerSaveAsDialog(folder_ / "named", 8, &seen);
    document.OnFileSave();
    EXPECT_TRUE(seen);
    ASSERT_TRUE(fileExists(folder_ / "named.png"));
    const std::string bytes = readFileBytes(folder_ / "named.png");
    // The source file is untouched.
    EXPECT_EQ(reopened(source_path_), uitest::argbBytesOf(source_));
    seen = false;
    answerSaveAsDialog(folder_ / "again", 8, &seen);
    document.OnFileSave();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(fileExists(folder_ / "again.png"));
    EXPECT_EQ(readFileBytes(folder_ / "named.png"), bytes);
}
