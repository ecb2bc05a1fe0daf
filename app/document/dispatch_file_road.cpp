// The documents' file road over the program's file-kind dispatcher. Kept in
// a file of its own: only the program (and tests of the whole road) link it.
#include "app/document/document_services.h"

#include "engine/foundation/core/vl_path.h"
#include "engine/formats/dispatch/custom_file_select.h"

namespace app::document {

namespace {

class DispatchFileRoad final : public PictureFileRoad {
public:
    void open(const std::string& path, PICTURE** picture) override {
        *picture = nullptr;
        // The pixels are read now rather than at the first paint: a file
        // that turns out damaged half-way fails here, before a window is
        // made for it, and leaves no picture behind. The first paint reads
        // the whole file anyway.
        theCustomFileSelect().open(path.c_str(), picture, 0.0, FALSE, 0, 0);
    }
    void setFile(const std::string& path, std::int16_t kind, std::uint8_t open_mode_option) override {
        theCustomFileSelect().setFile(path.c_str(), kind, open_mode_option);
    }
    void exportFile(const std::string& path, std::int16_t kind, PICTURE* picture,
                    EXPORT_OPTIONS* settings) override {
        VL_PATH target(path.c_str());
        theCustomFileSelect().exportFile(&target, kind, picture, settings);
    }
    PICTURE* previewPicture() override { return ::previewPicture(); }
};

}  // namespace

PictureFileRoad* dispatchFileRoad() {
    static DispatchFileRoad road;
    return &road;
}

}  // namespace app::document
