// Filter plug-ins in the running program, as a person meets them, with test
// plug-ins built in the tree: the "Plug-&ins" submenu of "Effec&ts" greyed
// while no plug-in is installed, then, once the session's plug-in folder
// changed (the General Preferences road), rebuilt when the Effects menu
// opens: sorted by name, its commands 56000 + k in the order of the list;
// the invert filter in the user's own plug-in folder chosen from its menu
// item inverting the opened picture exactly, and Undo giving it back; the
// colour picker a plug-in asks for through colour services opening the
// Colors dialog, the colour clicked in its field coming back in the space
// asked, Cancel changing nothing; the pixels a plug-in displays drawn with
// the painter it hands over.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs/colors_dlg.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "engine/effects/plug_ins/plug_in_callbacks.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/command_routing.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/ui/program_test.h"

namespace {

const std::string PLUG_FIXTURES = std::string(GLIMMORA_PLUG_IN_FIXTURES) + "/";
const std::string PLUG_PICTURE = std::string(GLIMMORA_TEST_DATA) + "/walk_picture.png";
constexpr int PLUG_WIDTH = 120;
constexpr int PLUG_HEIGHT = 80;
const QString PLUG_EFFECTS = QStringLiteral("Effec&ts");
const QString PLUG_SUBMENU = QStringLiteral("Plug-&ins");

using PlugRgb = std::vector<std::uint8_t>;

class PlugInWalkTest : public uitest::WholeProgramTest {
protected:
    void SetUp() override {
        picture_ = work_ / "plug_in_picture.png";
        std::filesystem::copy_file(PLUG_PICTURE, picture_);
        std::int32_t w = 0, h = 0;
        fixture_ = golden::readPng(PLUG_PICTURE, PNG_FORMAT_RGB, &w, &h);
        ASSERT_EQ(w, PLUG_WIDTH);
        ASSERT_EQ(h, PLUG_HEIGHT);
    }
    // The user's own plug-in folder, $XDG_DATA_HOME/Tallowin/PlugIns/.
    std::string userPlugInFolder() const {
        const std::string folder = home_.folderOf("XDG_DATA_HOME") + "/Tallowin/PlugIns/";
        std::filesystem::create_directories(folder);
        return folder;
    }
    static void install(const std::string& module, const std::string& folder, const std::string& as = "") {
        std::filesystem::copy_file(PLUG_FIXTURES + module, folder + (as.empty() ? module : as),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void openPicture() {
        expectFileDialog(picture_, QStringLiteral("PNG"));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Open...")}));
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_NE(activePicture(), nullptr);
    }
    PICTURE* activePicture() const {
        app::frame::CChildFrame* child = frame() ? frame()->activeChildFrame() : nullptr;
        auto* document = child ? dynamic_cast<app::document::CVitrelDoc*>(child->document()) : nullptr;
        return document ? document->m_pPicture : nullptr;
    }
    PlugRgb picturePixels() const {
        PlugRgb out;
        PICTURE* picture = activePicture();
        PIX_STORE* store = picture ? picture->viewCurrentStore() : nullptr;
        if (!store) return out;
        std::int32_t w = 0, h = 0;
        const std::vector<std::uint8_t> argb = pixelsOf(store, RGBA8, &w, &h);
        for (std::size_t i = 0; i + 3 < argb.size(); i += 4) out.insert(out.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
        return out;
    }
    ::testing::AssertionResult same(const PlugRgb& actual, const PlugRgb& expected, const std::string& name) {
        if (actual.size() != expected.size())
            return ::testing::AssertionFailure() << name << ": " << actual.size() << " bytes, not " << expected.size();
        return imagesMatch(GOLDEN_VIEW::of(actual.data(), PLUG_WIDTH, PLUG_HEIGHT, 3),
                           GOLDEN_VIEW::of(expected.data(), PLUG_WIDTH, PLUG_HEIGHT, 3), 0, name);
    }
    // The Plug-ins submenu of the menu bar (null when it has none).
    QMenu* plugInsMenu() const {
        QMenuBar* bar = frame() ? frame()->menuBar() : nullptr;
        if (!bar) return nullptr;
        for (QAction* top : bar->actions()) {
            if (top->text() != PLUG_EFFECTS || !top->menu()) continue;
            for (QAction* item : top->menu()->actions())
                if (item->text() == PLUG_SUBMENU) return item->menu();
        }
        return nullptr;
    }
    // The Effects menu opened with a click and closed again: its items as
    // a person sees them then, with their commands; *enabled whether the
    // submenu can be opened.
    std::vector<std::pair<std::string, int>> lookAtPlugIns(bool* enabled) {
        std::vector<std::pair<std::string, int>> items;
        QMenuBar* bar = frame()->menuBar();
        QAction* effects = nullptr;
        for (QAction* top : bar->actions())
            if (top->text() == PLUG_EFFECTS) effects = top;
        EXPECT_NE(effects, nullptr);
        if (!effects) return items;
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(effects).center());
        settle();
        QMenu* menu = plugInsMenu();
        EXPECT_NE(menu, nullptr);
        if (menu) {
            *enabled = menu->menuAction()->isEnabled();
            for (QAction* item : menu->actions())
                items.emplace_back(item->text().toStdString(), platform::ui::CommandRouter::commandIdOf(item));
        }
        closeMenus(bar);
        return items;
    }
    PlugRgb inverted() const {
        PlugRgb out = fixture_;
        for (std::uint8_t& v : out) v = static_cast<std::uint8_t>(255 - v);
        return out;
    }

    TempFolder work_;
    std::string picture_;
    PlugRgb fixture_;
};

TEST_F(PlugInWalkTest, TheSubmenuFollowsThePlugInFolder) {
    ASSERT_TRUE(startProgram());
    ASSERT_NE(frame(), nullptr);
    bool enabled = true;
    EXPECT_TRUE(lookAtPlugIns(&enabled).empty());
    EXPECT_FALSE(enabled) << "greyed without plug-ins";
    ASSERT_NO_FATAL_FAILURE(openPicture());

    // The General Preferences dialog's OK: the session's values with
    // another plug-in folder.
    const std::string folder = work_ / "filters/";
    std::filesystem::create_directories(folder);
    install("two_filters.so", folder);
    install("probe.so", folder);
    install("invert.so", folder, "a_invert.so");
    writeFileBytes(folder + "notes.txt", "not a plug-in\n");
    SESSION* session = theSession;
    ASSERT_NE(session, nullptr);
    session->setPreferences(static_cast<float>(session->reveal_layer_percent),
                            static_cast<float>(session->mask_layer_percent), session->isAntialiasOn(),
                            static_cast<std::uint32_t>(session->pressure), session->brush_preview, 0, folder.c_str(),
                            session->scratch_dir.c_str());
    ASSERT_EQ(session->plug_in_dir, folder);
    const std::vector<std::pair<std::string, int>> want = {
        {"Invert", 56001}, {"Probe", 56002}, {"Sepia Tone", 56004}, {"Wash", 56003}};
    EXPECT_EQ(lookAtPlugIns(&enabled), want);
    EXPECT_TRUE(enabled);
    // The commands run the filters their items name.
    const PlugRgb before = picturePixels();
    ASSERT_TRUE(same(before, fixture_, "plug-in-opened"));
    ASSERT_TRUE(chooseMenu({PLUG_EFFECTS, PLUG_SUBMENU, QStringLiteral("Invert")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(same(picturePixels(), inverted(), "plug-in-inverted"));
}

TEST_F(PlugInWalkTest, TheInvertFilterInvertsThePictureFromItsMenuItem) {
    install("invert.so", userPlugInFolder());
    ASSERT_TRUE(startProgram());
    bool enabled = false;
    EXPECT_EQ(lookAtPlugIns(&enabled), (std::vector<std::pair<std::string, int>>{{"Invert", 56001}}));
    EXPECT_TRUE(enabled);
    ASSERT_NO_FATAL_FAILURE(openPicture());
    ASSERT_TRUE(same(picturePixels(), fixture_, "invert-opened"));
    ASSERT_TRUE(chooseMenu({PLUG_EFFECTS, PLUG_SUBMENU, QStringLiteral("Invert")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(same(picturePixels(), inverted(), "invert-picture"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(same(picturePixels(), fixture_, "invert-undone"));
}

// A plug-in's request to choose a colour: the Colors dialog in its modal
// form, starting from the plug-in's colour; a click in its field chooses.
TEST_F(PlugInWalkTest, ColourServicesPickInTheColorsDialog) {
    ASSERT_TRUE(startProgram());
    struct Seen {
        bool dialog = false;
        float start[3] = {};
    } seen;
    // The field's column 200 and row 10 (inside its two-pixel edge): green
    // 200 and blue 10, red kept.
    const auto answer = [&seen](const QString& button) {
        return [&seen, button](QWidget* modal) {
            auto* dialog = dynamic_cast<CColorsDlg*>(modal);
            seen.dialog = dialog != nullptr;
            ASSERT_NE(dialog, nullptr);
            dialog->foregroundResult()->getRGB(&seen.start[0], &seen.start[1], &seen.start[2]);
            QTest::mouseClick(dialog->field(), Qt::LeftButton, Qt::NoModifier, QPoint(202, 12));
            QAbstractButton* close = uitest::buttonLabelled(modal, {button});
            ASSERT_NE(close, nullptr);
            QTest::mouseClick(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
        };
    };
    PlugInColorServicesInfo info{};
    info.infoSize = sizeof info;
    info.selector = PLUG_IN_COLOR_CHOOSE;
    info.sourceSpace = PLUG_IN_SPACE_RGB;
    info.resultSpace = PLUG_IN_SPACE_CMYK;
    info.colorComponents[0] = 51;
    info.colorComponents[1] = 102;
    info.colorComponents[2] = 255;
    expectModal("the Colors dialog, OK", answer(QStringLiteral("OK")));
    EXPECT_EQ(colorServices(&info), 0);
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(seen.dialog);
    EXPECT_FLOAT_EQ(seen.start[0], 0.2f);
    EXPECT_FLOAT_EQ(seen.start[1], 0.4f);
    EXPECT_FLOAT_EQ(seen.start[2], 1.0f);
    // The chosen colour as the dialog holds it, x 255 truncated, then CMYK.
    RGB_COLOR chosen;
    chosen.setRGB(0.2f, 200.0f / 255.0f, 10.0f / 255.0f);
    float r = 0, g = 0, b = 0;
    chosen.getRGB(&r, &g, &b);
    const std::uint8_t rgb[4] = {255, static_cast<std::uint8_t>(r * 255.0f), static_cast<std::uint8_t>(g * 255.0f),
                                 static_cast<std::uint8_t>(b * 255.0f)};
    EXPECT_EQ(rgb[2], 200);
    EXPECT_EQ(rgb[3], 10);
    std::uint8_t cmyk[5] = {};
    rgbaToCmyka(rgb, cmyk);
    EXPECT_EQ(info.resultSpace, PLUG_IN_SPACE_CMYK);
    EXPECT_EQ(info.resultGamutInfoValid, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(info.colorComponents[i], cmyk[1 + i]) << i;

    PlugInColorServicesInfo cancelled = info;
    cancelled.sourceSpace = PLUG_IN_SPACE_CMYK;
    cancelled.resultSpace = PLUG_IN_SPACE_RGB;
    cancelled.resultGamutInfoValid = 0;
    expectModal("the Colors dialog, Cancel", answer(QStringLiteral("Cancel")));
    EXPECT_EQ(colorServices(&cancelled), 0);
    ASSERT_TRUE(modalsAsExpected());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cancelled.colorComponents[i], info.colorComponents[i]) << i;
    EXPECT_EQ(cancelled.resultSpace, PLUG_IN_SPACE_RGB);
    EXPECT_EQ(cancelled.resultGamutInfoValid, 0);
}

// The pixels a plug-in displays, drawn by the program with the painter the
// plug-in hands over as its platform context, against the picture they
// must make: a grey canvas with the rectangle's pixels at row 3, column 4.
TEST_F(PlugInWalkTest, DisplayedPixelsAreDrawnWithThePaintersContext) {
    ASSERT_TRUE(startProgram());
    struct Case {
        std::int32_t mode;
        bool planar;
    };
    for (const Case c : {Case{PLUG_IN_MODE_RGB, false}, Case{PLUG_IN_MODE_RGB, true}, Case{PLUG_IN_MODE_CMYK, true},
                         Case{PLUG_IN_MODE_GRAY, false}}) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.planar ? " planar" : ""));
        constexpr int W = 6, H = 5;
        const int bytes = c.mode == PLUG_IN_MODE_GRAY ? 1 : c.mode == PLUG_IN_MODE_RGB ? 3 : 4;
        std::vector<std::uint8_t> data(static_cast<std::size_t>(W * H * bytes));
        PlugInPixelMap map{};
        map.version = 1;
        map.bounds = PlugInVRect{0, 0, H, W};
        map.imageMode = c.mode;
        map.rowBytes = c.planar ? W : W * bytes;
        map.colBytes = c.planar ? 1 : bytes;
        map.planeBytes = c.planar ? W * H : 1;
        map.baseAddr = data.data();
        auto value = [](int x, int y, int p) { return static_cast<std::uint8_t>(31 * x + 47 * y + 89 * p); };
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int p = 0; p < bytes; ++p)
                    data[static_cast<std::size_t>(y * map.rowBytes + x * map.colBytes + p * map.planeBytes)] =
                        value(x, y, p);
        QImage canvas(16, 12, QImage::Format_RGB32);
        canvas.fill(QColor(128, 128, 128));
        QImage want = canvas;
        // Rows 1 to 3 and columns 2 to 5 of the map.
        const PlugInVRect rect{1, 2, 4, 6};
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x) {
                std::uint8_t rgb[3];
                if (c.mode == PLUG_IN_MODE_GRAY) {
                    rgb[0] = rgb[1] = rgb[2] = value(x, y, 0);
                } else if (c.mode == PLUG_IN_MODE_RGB) {
                    for (int p = 0; p < 3; ++p) rgb[p] = value(x, y, p);
                } else {
                    cmykToRgbStraight(value(x, y, 0), value(x, y, 1), value(x, y, 2), value(x, y, 3), rgb);
                }
                want.setPixel(4 + x - rect.left, 3 + y - rect.top, qRgb(rgb[0], rgb[1], rgb[2]));
            }
        {
            QPainter painter(&canvas);
            EXPECT_EQ(displayPixels(&map, &rect, 3, 4, &painter), 0);
            const PlugInVRect empty{2, 2, 2, 6};
            EXPECT_EQ(displayPixels(&map, &empty, 0, 0, &painter), 0);
        }
        EXPECT_EQ(canvas, want);
    }
    // Without a painter nothing is drawn and nothing fails.
    PlugInPixelMap map{};
    std::uint8_t pixel[3] = {1, 2, 3};
    map.bounds = PlugInVRect{0, 0, 1, 1};
    map.imageMode = PLUG_IN_MODE_RGB;
    map.rowBytes = 3;
    map.colBytes = 3;
    map.planeBytes = 1;
    map.baseAddr = pixel;
    const PlugInVRect one{0, 0, 1, 1};
    EXPECT_EQ(displayPixels(&map, &one, 0, 0, nullptr), 0);
}

}  // namespace
