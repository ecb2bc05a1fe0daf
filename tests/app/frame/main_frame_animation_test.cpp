// The main frame's animation export on a real picture with keyframes made
// by 1142, in a real picture window: the frame count, the preview's frames
// (1155), the save loop of 1156 through the save dialog (an animated GIF
// read by identify, the dialog opened again with the last values, Cancel),
// sequences (1160) named and read back, the rendered sequence (1159) and
// the keyframe intervals (1161) from a test sender, and the Flash movie.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/animation/anim_file_dialog.h"
#include "app/application/picture_view_host.h"
#include "app/controls/thumbnail_strip.h"
#include "app/dialogs/keyframe_edit_dlg.h"
#include "app/document/document_services.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/view/vitrel_view.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/picture/stored_invert_op.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store_list.h"
#include "platform/ui/message_map.h"
#include "support/avi_truth.h"
#include "support/ui/ui_test.h"

using app::animation::AnimExportParams;
using app::animation::CAnimFileDialog;
using app::frame::CMainFrame;

namespace {

// One pass of the save dialog as a person fills it: a name in a filter,
// then Save; a null name is Cancel.
struct SavePass {
    const char* name;
    int filter;
};

// A sequence kind and how its frames must read back.
enum class Check { EXACT, PSNR, TABLE };
struct SequenceCase {
    const char* name;
    Check check;
};

class AnimExportTest : public StoredInvertPictureTest {
protected:
    void SetUp() override {
        StoredInvertPictureTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        picture_ = smooth_ ? smoothPicture("anim.vtl") : newPicture("anim.vtl");
        ASSERT_NO_FAILURE();
        document_ = std::make_unique<app::document::CVitrelDoc>();
        document_->m_pPicture = picture_.get();
        frame_ = std::make_unique<CMainFrame>(session_);
        ASSERT_TRUE(frame_->create());
        frame_->setViewFactory([](platform::ui::Document& document) -> platform::ui::View* {
            return new app::application::PictureViewHost(dynamic_cast<app::document::CVitrelDoc*>(&document));
        });
        frame_->resize(800, 600);
        frame_->show();
        child_ = frame_->openChildFrame(*document_);
        ASSERT_NE(child_, nullptr);
        view_ = child_->rulers().imageView();
        ASSERT_TRUE(view_->OnInitialUpdate());
        view_->OnActivateView(true);
        QApplication::processEvents();
        session_->setCurrentBred(view_->GetBred());
        session_->setCurrentPicture(picture_.get());
        frame_->setAnimationLibraryMode(true);
        dlg_ = frame_->keyframeDlg();
        frame_->RefreshKeyframes(true);
        ASSERT_NO_FAILURE();
        frame_->setAnimDialogRunner([this](CAnimFileDialog& dialog) { return runPass(dialog); });
        app::document::setPictureFileRoad(app::document::dispatchFileRoad());
    }
    void TearDown() override {
        app::document::setPictureFileRoad(nullptr);
        frame_.reset();
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        document_.reset();
        if (picture_) picture_->close(FALSE);
        picture_.reset();
        StoredInvertPictureTest::TearDown();
    }
    void send(int message, std::intptr_t first = 0, std::intptr_t second = 0) {
        platform::ui::sendMessage(frame_.get(), message, first, second);
        QApplication::processEvents();
        ASSERT_NO_FAILURE();
    }
    // k keyframes, each with one more inverting lens, all selected.
    void makeKeyframes(int k) {
        for (int i = 0; i < k; ++i) {
            addInvertingLens(*picture_, BBOX(2 + 6 * i, 3 + 4 * i, 20 + 6 * i, 30 + 2 * i));
            send(1142);
        }
        // Ten in-betweens stored with every keyframe (the dialog's 1149).
        for (int i = 0; i < k; ++i) send(1149, i, 10);
        dlg_->strip().SelectAll(true);
        // The counts committed, as 1155 and 1156 do before they render.
        picture_->revertToCurrent(FALSE);
        ASSERT_NO_FAILURE();
    }
    // 1160 of each case, its frames 0, 4 and 11 read back (below).
    void checkSequences(std::initializer_list<SequenceCase> cases);
    bool runPass(CAnimFileDialog& dialog) {
        dialog.show();
        QApplication::processEvents();
        seen_.push_back(dialog.GetParameters());
        cancel_texts_.push_back(false);
        for (auto* b : dialog.findChildren<QAbstractButton*>())
            if (b->text() == "Done") cancel_texts_.back() = true;
        if (pass_ >= passes_.size() || !passes_[pass_].name) return false;
        const SavePass& p = passes_[pass_++];
        dialog.selectNameFilter(dialog.nameFilters()[p.filter - 1]);
        dialog.setDirectory(QString::fromStdString(folder_.path()));
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromLatin1(p.name));
        // Rate 10, pause 1, played twice.
        dialog.child()->findChild<QLineEdit*>();
        for (auto [id, text] : {std::pair{app::animation::IDC_ANIM_RATE, "10"}, std::pair{app::animation::IDC_ANIM_PAUSE, "1"},
                                std::pair{app::animation::IDC_ANIM_PLAY_COUNT, "2"}})
            if (auto* e = qobject_cast<QLineEdit*>(dialog.control(id))) e->setText(QString::fromLatin1(text));
        static_cast<QDialog&>(dialog).accept();
        return dialog.result() == QDialog::Accepted;
    }
    // A new picture of smooth colour (a photograph's, which JPEG is made
    // for), left open.
    std::unique_ptr<PICTURE> smoothPicture(const std::string& name) {
        std::vector<std::uint8_t> argb(static_cast<std::size_t>(W) * H * 4);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                std::uint8_t* p = &argb[(static_cast<std::size_t>(y) * W + x) * 4];
                p[0] = 0xFF;
                p[1] = static_cast<std::uint8_t>(60 + 2 * x);
                p[2] = static_cast<std::uint8_t>(40 + 3 * y);
                p[3] = static_cast<std::uint8_t>(200 - x - y);
            }
        const std::string text = folder_ / name;
        VL_PATH path(text.c_str());
        auto picture = std::make_unique<PICTURE>(&path, 0.0);
        picture->setCurrentStoreInFile(TRUE);
        StorePtr source = storeOf(W, H, RGBA8, argb);
        picture->_create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        EXPECT_NO_FAILURE();
        return picture;
    }
    std::string at(const char* name) const { return folder_ / name; }
    AnimExportParams params(const char* name, int first, int last) const {
        AnimExportParams p;
        p.path = at(name);
        p.frame_rate = 10;
        p.first_frame = first;
        p.last_frame = last;
        p.play_count = 1;
        return p;
    }

    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<app::document::CVitrelDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
    app::frame::CChildFrame* child_ = nullptr;
    app::view::CVitrelView* view_ = nullptr;
    app::dialogs::CKeyframeEditDlg* dlg_ = nullptr;
    // The frame list's frame i as A, R, G, B rows.
    std::vector<std::uint8_t> frameArgb(int i) {
        PIX_STORE_LIST* frames = frame_->GetAnimationFrames(false);
        if (!frames) return {};
        PERS_OBJECT* member = nullptr;
        frames->viewAt(i, &member);
        auto* store = dynamic_cast<PIX_STORE*>(member);
        if (!store) return {};
        return pixelsOf(store, RGBA8, whole());
    }
    std::vector<std::string> messages_;
    std::vector<SavePass> passes_;
    std::size_t pass_ = 0;
    std::vector<app::animation::AnimDialogValues> seen_;
    std::vector<bool> cancel_texts_;
    bool smooth_ = false;
};

class AnimExportSmoothTest : public AnimExportTest {
protected:
    void SetUp() override {
        smooth_ = true;
        AnimExportTest::SetUp();
    }
};

// JPEG numbers are never cut: frame 10000 does not overwrite frame 1000.
TEST(AnimSequenceNameTest, NamesByExtension) {
    const struct {
        const char* ext;
        int number;
        const char* name;
    } cases[] = {{".jpg", 7, "walk7.jpg"},       {".jpg", 1000, "walk1000.jpg"}, {".jpg", 10000, "walk10000.jpg"},
                 {".gif", 7, "walk00007.gif"},   {".JPG", 7, "walk00007.JPG"},   {".png", 123456, "walk123456.png"}};
    for (const auto& c : cases) EXPECT_EQ(app::frame::sequenceFileName("walk", c.ext, c.number), c.name);
}

TEST_F(AnimExportTest, FrameCountAndPreviewFrames) {
    makeKeyframes(2);
    ASSERT_EQ(dlg_->GetKeyframeCount(), 2);
    EXPECT_EQ(frame_->GetAnimationFrameCount(), 12);
    dlg_->strip().SelectAll(false);
    EXPECT_EQ(frame_->GetAnimationFrameCount(), 1);
    dlg_->strip().SelectAll(true);
    // A preview area of width 0 does nothing; one of 40 x 30 gets 12 frames.
    send(1155, 0, 30);
    EXPECT_TRUE(frame_->previewFrames().empty());
    EXPECT_FALSE(frame_->previewing());
    send(1155, 40, 30);
    EXPECT_EQ(frame_->previewFrames().size(), 12u);
    EXPECT_TRUE(frame_->previewing());
    EXPECT_TRUE(picture_->isAtLatestCkpt());
    send(1157);
    EXPECT_TRUE(frame_->previewFrames().empty());
}

// 1155 renders with the canvas zoomed out by the picture's whole ratio to
// the preview area (70 x 50 here), its fast mode rendering the frames at
// that scale, and gives the
// level back after; a ratio of 0, or one the canvas already shows, leaves
// the zoom alone.
TEST_F(AnimExportTest, PreviewRendersAtTheCanvasZoomOfItsRatio) {
    makeKeyframes(2);
    BRED* bred = view_->GetBred();
    ASSERT_NE(bred, nullptr);
    Q418_CANVAS* canvas = bred->viewWindowCanvas();
    ASSERT_NE(canvas, nullptr);
    std::vector<std::int32_t> levels, repeated;
    frame_->setFrameSink([&](PIX_STORE* frame) {
        levels.push_back(canvas->viewZoomLevel());
        // Frames of the reduced rendering repeat each sample across the
        // block of the zoom's factor: the pixels equal to the one before
        // in a row, counted.
        const std::vector<std::uint8_t> argb = pixelsOf(frame, RGBA8, whole());
        int repeats = 0;
        for (std::size_t p = 4; p < argb.size(); p += 4)
            repeats += std::equal(argb.begin() + p, argb.begin() + p + 4, argb.begin() + p - 4);
        repeated.push_back(repeats);
    });
    const struct {
        int before, w, h, during;
    } cases[] = {{0, 40, 30, -1}, {0, 20, 30, -3}, {0, 100, 80, 0}, {-1, 40, 30, -1}, {2, 30, 40, -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        bred->setZoom(c.before);
        ASSERT_NO_FAILURE();
        levels.clear();
        repeated.clear();
        send(1155, c.w, c.h);
        ASSERT_EQ(levels.size(), 12u);
        for (std::size_t i = 0; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i], c.during) << i;
            // The picture's random pixels repeat only when reduced.
            if (c.during < 0) EXPECT_GT(repeated[i], W * H / 2) << i;
            else EXPECT_EQ(repeated[i], 0) << i;
        }
        EXPECT_EQ(canvas->viewZoomLevel(), c.before);
    }
    frame_->setFrameSink(nullptr);
    bred->setZoom(0);
}

// 1156: the dialog, an animated GIF, the dialog again with the last
// values and "Done", then Cancel.
TEST_F(AnimExportTest, SaveLoopWritesAnAnimatedGifAndOpensAgain) {
    makeKeyframes(2);
    passes_ = {{"walk.gif", 1}, {"walk.avi", 3}, {nullptr, 0}};
    int size[2] = {0, 0};
    send(1156, 0, reinterpret_cast<std::intptr_t>(size));
    EXPECT_EQ(size[0], W);
    EXPECT_EQ(size[1], H);
    EXPECT_TRUE(messages_.empty());
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[0].total, 12);
    EXPECT_EQ(seen_[0].play_count, 32767);
    EXPECT_FALSE(cancel_texts_[0]);
    EXPECT_EQ(seen_[1].rate, 10);
    EXPECT_EQ(seen_[1].pause, 1);
    EXPECT_EQ(seen_[1].play_count, 2);
    EXPECT_TRUE(cancel_texts_[1]);
    // "AVI" under a sequence filter wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(at("walk.avi")));
    const std::string identified =
        avi_truth::run("identify -format '%T %w %h\\n' " + avi_truth::quoted(at("walk.gif")) + " 2>/dev/null");
    // Frames that repeat the one before are merged by the writer; the last
    // holds the 1 s pause.
    std::vector<int> delays;
    for (std::size_t b = 0, e; (e = identified.find('\n', b)) != std::string::npos; b = e + 1)
        delays.push_back(std::stoi(identified.substr(b, e - b)));
    ASSERT_GE(delays.size(), 2u) << identified;
    EXPECT_GE(delays.back(), 100) << identified;
    const std::string loops = avi_truth::run("identify -verbose " + avi_truth::quoted(at("walk.gif")) +
                                             " 2>/dev/null | grep -m1 Iterations");
    EXPECT_NE(loops.find("Iterations: 2"), std::string::npos) << loops;
    EXPECT_TRUE(frame_->previewFrames().empty());
}

// 1160: sequence names, nothing for a short path or a first frame past the
// frames, and frames that read back as rendered.
TEST_F(AnimExportTest, SequencesAreNamedAndReadBack) {
    makeKeyframes(2);
    AnimExportParams jpg = params("walk.jpg", 0, 11);
    send(1160, 0, reinterpret_cast<std::intptr_t>(&jpg));
    EXPECT_TRUE(messages_.empty());
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(std::filesystem::exists(at(("walk" + std::to_string(i) + ".jpg").c_str()))) << i;
    AnimExportParams gif = params("walk.gif", 3, 4);
    send(1160, 0, reinterpret_cast<std::intptr_t>(&gif));
    EXPECT_TRUE(std::filesystem::exists(at("walk00003.gif")));
    EXPECT_TRUE(std::filesystem::exists(at("walk00004.gif")));
    EXPECT_FALSE(std::filesystem::exists(at("walk00005.gif")));
    AnimExportParams upper = params("walk.JPG", 7, 7);
    send(1160, 0, reinterpret_cast<std::intptr_t>(&upper));
    EXPECT_TRUE(std::filesystem::exists(at("walk00007.JPG")));
    const auto count = [this] {
        return std::distance(std::filesystem::directory_iterator(folder_.path()), std::filesystem::directory_iterator());
    };
    const auto before = count();
    AnimExportParams beyond = params("late.png", 12, 20);
    beyond.html = 1;
    send(1160, 0, reinterpret_cast<std::intptr_t>(&beyond));
    AnimExportParams four = params("x", 0, 3);
    four.path = "x.pn";
    send(1160, 0, reinterpret_cast<std::intptr_t>(&four));
    EXPECT_EQ(count(), before);
    EXPECT_FALSE(std::filesystem::exists("x.pn"));
    // PNG frames read back as the frame list holds them.
    AnimExportParams png = params("walk.png", 0, 11);
    send(1160, 0, reinterpret_cast<std::intptr_t>(&png));
    PIX_STORE_LIST* frames = frame_->GetAnimationFrames(false);
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->viewCount(), 12);
    for (int i : {0, 5, 11}) {
        SCOPED_TRACE(i);
        PERS_OBJECT* member = nullptr;
        frames->viewAt(i, &member);
        auto* store = dynamic_cast<PIX_STORE*>(member);
        ASSERT_NE(store, nullptr);
        const std::vector<std::uint8_t> argb = pixelsOf(store, RGBA8, whole());
        char name[32];
        std::snprintf(name, sizeof name, "walk%05d.png", i);
        QImage back(QString::fromStdString(at(name)));
        ASSERT_FALSE(back.isNull());
        back = back.convertToFormat(QImage::Format_RGB32);
        bool same = back.width() == W && back.height() == H;
        for (int y = 0; same && y < H; ++y)
            for (int x = 0; same && x < W; ++x) {
                const QRgb p = back.pixel(x, y);
                const std::size_t o = (static_cast<std::size_t>(y) * W + x) * 4;
                same = qRed(p) == argb[o + 1] && qGreen(p) == argb[o + 2] && qBlue(p) == argb[o + 3];
            }
        EXPECT_TRUE(same);
    }
    frame_->ClearAnimationFrames();
}

// 1159 and 1161 from a test sender; the Flash movie of one keyframe.
TEST_F(AnimExportTest, RenderedSequenceKeyframesAndFlash) {
    makeKeyframes(2);
    AnimExportParams rendered = params("step.bmp", 0, 11);
    send(1159, 0, reinterpret_cast<std::intptr_t>(&rendered));
    for (int i = 0; i < 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "step%05d.bmp", i);
        EXPECT_TRUE(std::filesystem::exists(at(name))) << name;
    }
    EXPECT_TRUE(picture_->isAtLatestCkpt());
    AnimExportParams keys = params("keys.gif", 0, 11);
    send(1161, 0, reinterpret_cast<std::intptr_t>(&keys));
    EXPECT_TRUE(std::filesystem::exists(at("keys.gif")));
    EXPECT_TRUE(picture_->isAtLatestCkpt());
    AnimExportParams swf = params("movie.swf", 0, 11);
    frame_->ExportFlashMovie(&swf, false);
    ASSERT_NO_FAILURE();
    std::ifstream in(at("movie.swf"), std::ios::binary);
    char magic[3] = {};
    in.read(magic, 3);
    EXPECT_EQ(std::string(magic, 3), "FWS");
}


// A file's first image as R, G, B rows, read by ImageMagick; empty when it
// cannot be read or is not W x H.
std::string rgbOfFile(const std::string& path, int w, int h) {
    const std::string rgb =
        avi_truth::run("/usr/bin/convert " + avi_truth::quoted(path + "[0]") + " -auto-orient -depth 8 rgb:- 2>/dev/null");
    return rgb.size() == static_cast<std::size_t>(w) * h * 3 ? rgb : std::string();
}

// 1158: the animated GIF frame by frame, as identify reads it: one image
// per frame that differs from the one before, each delayed trunc(100 /
// rate) hundredths plus that and 4 for each equal frame after it, the last
// of the range the pause.
TEST_F(AnimExportTest, AnimatedGifDelaysFrameByFrame) {
    makeKeyframes(2);
    ASSERT_NE(frame_->GetAnimationFrames(false), nullptr);
    const struct {
        const char* name;
        int rate, pause, first, last;
    } cases[] = {{"all.gif", 10, 1, 0, 0}, {"part.gif", 3, 2, 2, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnimExportParams p = params(c.name, c.first, c.last);
        p.frame_rate = c.rate;
        p.loop_pause = c.pause;
        p.play_count = 0;
        send(1158, 0, reinterpret_cast<std::intptr_t>(&p));
        EXPECT_TRUE(messages_.empty());
        const int count = 12;
        const int first = c.first == c.last ? 0 : c.first, last = c.first == c.last ? count - 1 : c.last;
        const int d = 100 / c.rate;
        std::vector<bool> same(count, false);
        for (int f = 1; f < count; ++f) same[f] = frameArgb(f) == frameArgb(f - 1);
        std::vector<int> expected;
        for (int f = first; f <= last; ++f) {
            if (f > 0 && same[f]) continue;
            int delay = d;
            for (int g = f + 1; g < count && same[g]; ++g) delay += d + 4;
            if (f == last) delay = c.pause * 100;
            expected.push_back(delay);
        }
        const std::string identified =
            avi_truth::run("identify -format '%T\\n' " + avi_truth::quoted(at(c.name)) + " 2>/dev/null");
        std::vector<int> delays;
        for (std::size_t b = 0, e; (e = identified.find('\n', b)) != std::string::npos; b = e + 1)
            delays.push_back(std::stoi(identified.substr(b, e - b)));
        EXPECT_EQ(delays, expected) << identified;
    }
    frame_->ClearAnimationFrames();
}

// 1158 with a Stop at the GIF writer's third frame: the save fails and
// leaves no file.
TEST_F(AnimExportTest, AStopDuringTheAnimatedGifLeavesNoFile) {
    makeKeyframes(2);
    ASSERT_NE(frame_->GetAnimationFrames(false), nullptr);
    const auto names = [this] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder_.path())) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = names();
    int reports = 0;
    session_->setProgressDisplay([&reports](float) { return ++reports < 3; });
    AnimExportParams p = params("stopped.gif", 0, 0);
    platform::ui::sendMessage(frame_.get(), 1158, 0, reinterpret_cast<std::intptr_t>(&p));
    QApplication::processEvents();
    session_->setProgressDisplay(nullptr);
    clearError();
    EXPECT_GE(reports, 3);
    EXPECT_FALSE(std::filesystem::exists(at("stopped.gif")));
    EXPECT_EQ(names(), before);
    frame_->ClearAnimationFrames();
}

// 1160: every kind of sequence read back by ImageMagick against the frame
// list: TIFF, BMP and Targa exactly, JPEG within PSNR 35 dB (luma), GIF after its
// table (each colour read back the mean of the frame's pixels mapped to it).
// ImageMagick is told to turn each image upright (a Targa's rows are kept
// bottom up, as its descriptor says).
void AnimExportTest::checkSequences(std::initializer_list<SequenceCase> cases) {
    makeKeyframes(2);
    ASSERT_NE(frame_->GetAnimationFrames(false), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnimExportParams p = params(c.name, 0, 11);
        send(1160, 0, reinterpret_cast<std::intptr_t>(&p));
        EXPECT_TRUE(messages_.empty());
        const std::string path = at(c.name);
        const std::string base = path.substr(0, path.size() - 4), ext = path.substr(path.size() - 4);
        for (int i : {0, 4, 11}) {
            SCOPED_TRACE(i);
            const std::vector<std::uint8_t> argb = frameArgb(i);
            ASSERT_EQ(argb.size(), static_cast<std::size_t>(W) * H * 4);
            const std::string rgb = rgbOfFile(app::frame::sequenceFileName(base, ext, i), W, H);
            ASSERT_FALSE(rgb.empty());
            const auto sample = [&](std::size_t p, int k) { return static_cast<std::uint8_t>(rgb[p * 3 + k]); };
            const std::size_t pixels = static_cast<std::size_t>(W) * H;
            if (c.check == Check::EXACT) {
                std::size_t differing = 0;
                for (std::size_t q = 0; q < pixels; ++q)
                    for (int k = 0; k < 3; ++k) differing += sample(q, k) != argb[q * 4 + 1 + k];
                EXPECT_EQ(differing, 0u);
            } else if (c.check == Check::PSNR) {
                // Luma within 35 dB; the colour within 25 dB, halved both
                // ways by the 4:2:0 sampling of the JPEG writer (the lenses'
                // hard edges between opposite colours take it to 29 dB at
                // any quality).
                double luma = 0, colour = 0;
                for (std::size_t q = 0; q < pixels; ++q) {
                    double y[2] = {0, 0};
                    for (int k = 0; k < 3; ++k) {
                        const double weight = k == 0 ? 0.299 : k == 1 ? 0.587 : 0.114;
                        const double e = double(sample(q, k)) - argb[q * 4 + 1 + k];
                        colour += e * e;
                        y[0] += weight * sample(q, k);
                        y[1] += weight * argb[q * 4 + 1 + k];
                    }
                    luma += (y[0] - y[1]) * (y[0] - y[1]);
                }
                EXPECT_GE(10 * std::log10(255.0 * 255.0 / (luma / double(pixels))), 35.0);
                EXPECT_GE(10 * std::log10(255.0 * 255.0 / (colour / (3.0 * double(pixels)))), 25.0);
            } else {
                // Pixels grouped by the colour they read back as: the colour
                // is the mean of their rendered colours (within rounding).
                std::map<std::uint32_t, std::array<double, 4>> groups;
                for (std::size_t q = 0; q < pixels; ++q) {
                    const std::uint32_t key = (sample(q, 0) << 16) | (sample(q, 1) << 8) | sample(q, 2);
                    auto& g = groups[key];
                    for (int k = 0; k < 3; ++k) g[k] += argb[q * 4 + 1 + k];
                    g[3] += 1;
                }
                EXPECT_LE(groups.size(), 256u);
                for (const auto& [key, g] : groups)
                    for (int k = 0; k < 3; ++k) {
                        const int read = static_cast<int>((key >> (16 - 8 * k)) & 0xFF);
                        EXPECT_NEAR(read, g[k] / g[3], 1.0) << std::hex << key;
                    }
            }
        }
    }
    frame_->ClearAnimationFrames();
}

TEST_F(AnimExportTest, EverySequenceKindReadsBackAsRendered) {
    checkSequences({{"seq.tif", Check::EXACT}, {"seq.bmp", Check::EXACT}, {"seq.tga", Check::EXACT},
                    {"seq.gif", Check::TABLE}});
}

TEST_F(AnimExportSmoothTest, JpegAndGifSequencesOfSmoothColour) {
    checkSequences({{"seq.jpg", Check::PSNR}, {"seq.gif", Check::TABLE}});
}

// The Flash movie read by yaswfp: one keyframe gives the background alone
// in one frame; two keyframes one ShowFrame per frame of the animation.
TEST_F(AnimExportTest, FlashMovieFramesAsYaswfpReadsThem) {
    const auto shows = [](const std::string& path) {
        const std::string text = avi_truth::run(
            "/usr/bin/python3 -c \"import sys; from yaswfp import swfparser; "
            "p = swfparser.SWFParser(open(sys.argv[1], 'rb')); "
            "print(p.header.FrameCount, sum(1 for t in p.tags if t.name == 'ShowFrame'), "
            "sum(1 for t in p.tags if t.name.startswith('PlaceObject')))\" " +
            avi_truth::quoted(path) + " 2>&1");
        return text;
    };
    makeKeyframes(1);
    AnimExportParams one = params("one.swf", 0, 0);
    frame_->ExportFlashMovie(&one, false);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shows(at("one.swf")), "1 1 1\n");
    picture_->revertToCurrent(FALSE);
    addInvertingLens(*picture_, BBOX(30, 20, 60, 45));
    send(1142);
    send(1149, 0, 10);
    send(1149, 1, 10);
    dlg_->strip().SelectAll(true);
    picture_->revertToCurrent(FALSE);
    ASSERT_EQ(dlg_->GetKeyframeCount(), 2);
    AnimExportParams two = params("two.swf", 0, 11);
    frame_->ExportFlashMovie(&two, false);
    ASSERT_NO_FAILURE();
    const std::string text = shows(at("two.swf"));
    const int frames = frame_->GetAnimationFrameCount();
    EXPECT_EQ(text.substr(0, text.find(' ', text.find(' ') + 1)), std::to_string(frames) + " " + std::to_string(frames))
        << text;
}

}  // namespace
