// CTextureChoiceDlg (template 6345, "Texture"): a texture picked from the
// texture libraries of the session's folder: "Texture &Library:" combo 1246
// (every library of the folder), the selected library's textures as
// thumbnails in strip 1247 (a click picks one), OK and Cancel.
//
// Before DoModal the caller sets the library (null: the first of the
// folder), the current texture and its name; the library's texture of that
// name is selected when there is one. After IDOK the dialog holds the
// chosen texture (the current one when none was clicked) and the library it
// came from. A library the dialog opened stays open for the caller (which
// closes it when it is not the session's current texture library).
//
// GUI thread only.
#pragma once

#include <string>

#include "app/controls/thumbnail_strip.h"
#include "platform/ui/dialog.h"

class TEXTURE;
class TEXTURE_LIBRARY;

namespace app::library_dialogs {

class CTextureChoiceDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6345;
    static constexpr int ID_LIBRARY = 1246;
    static constexpr int ID_STRIP = 1247;
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    // in_picture_file: the texture is for an operation of a picture file.
    explicit CTextureChoiceDlg(bool in_picture_file, QWidget* parent = nullptr);
    ~CTextureChoiceDlg() override;

    int DoModal() { return runModal(); }

    void setLibrary(TEXTURE_LIBRARY* library) { library_ = library; }
    void setTexture(TEXTURE* texture) { texture_ = texture; }
    void setTextureName(const std::string& name) { name_ = name; }
    TEXTURE_LIBRARY* library() const { return library_; }
    TEXTURE* texture() const { return texture_; }
    bool inPictureFile() const { return in_picture_file_; }
    app::controls::CThumbnailStrip& strip() { return strip_; }
    // The library's textures shown (the library opened when closed).
    void ShowLibrary(TEXTURE_LIBRARY* library);
    // Texture i of the shown library (null past the end).
    TEXTURE* textureAt(int i) const;

protected:
    bool initDialog() override;

private:
    void OnLibrary();

    bool in_picture_file_;
    TEXTURE_LIBRARY* library_ = nullptr;
    TEXTURE* texture_ = nullptr;
    std::string name_;
    app::controls::CThumbnailStrip strip_;
};

}  // namespace app::library_dialogs
