// CAviCompressorDlg: "Save As AVI", the choice of a video compressor when the
// AVI writer's is refused (what the system's compressor choice was).
//
// 1. The compressor list (1401) holds the rows of the encoder table
//    (platform/media/avi_file.h) whose encoders the installed FFmpeg has, by
//    their names; the row of the handler given is selected, else the first.
// 2. Quality: the check box 1404 "&Default quality" (on for a quality of -1)
//    and the slider 1402 (0 to 100, the quality / 100), whose value the text
//    1403 shows; the slider is greyed while the default is chosen.
// 3. OK ends with the selected row's handler and the quality (-1 by
//    default, else the slider x 100); Cancel changes nothing.
//
// CAviCompressorChooser is the session's chooser (AviCompressorChooser):
// it runs the dialog over the program's main window.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "engine/model/session/avi_compressor_chooser.h"
#include "platform/ui/dialog.h"

class CAviCompressorDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6540;
    static constexpr int ID_COMPRESSOR = 1401;
    static constexpr int ID_QUALITY = 1402;
    static constexpr int ID_QUALITY_TEXT = 1403;
    static constexpr int ID_DEFAULT_QUALITY = 1404;

    CAviCompressorDlg(const char* title, std::uint32_t handler, std::int32_t quality, QWidget* parent = nullptr);

    int DoModal() { return runModal(); }
    std::uint32_t viewHandler() const noexcept { return handler_; }
    std::int32_t viewQuality() const noexcept { return quality_; }

    void ok() override;

protected:
    bool initDialog() override;

private:
    void showQuality();

    std::uint32_t handler_;
    std::int32_t quality_;
};

class CAviCompressorChooser : public AviCompressorChooser {
public:
    bool chooseCompressor(const char* title, std::uint32_t* handler, std::int32_t* quality) override;
};
