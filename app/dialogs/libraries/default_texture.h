// The default texture and the scratch stores of the library dialogs.
//
// 1. GetDefaultTexture guarantees a texture to show when the session has no
//    usable texture library: the library "Default" (string 5003) of the
//    session's texture-library folder and its texture "Default" (string
//    5013), whichever is missing made. Three forms differ in where the
//    texture is looked for and which library receives a new one:
//    - TextureDialog: the library named "Default" ignoring case (not opened
//      by the search) is asked; it receives a new texture, created in the
//      folder first when there is none. Answers FALSE when no texture
//      results (an engine failure shown, the bitmap missing).
//    - ListDialog: every library named "Default" exactly, in folder order,
//      is opened and asked, the first hit wins; otherwise the folder's last
//      texture library receives the texture (opened first), the library
//      "Default" made and opened only when the folder holds no library.
//    - TexturePage: as ListDialog but every library of the folder is
//      asked; the results then become the session's current texture
//      library and texture.
//    The libraries opened by a search stay open.
// 2. CreateDefaultTexture (library L): L's texture "Default" (exact name)
//    when there is one, else a new one made from bitmap 6325 (63 x 63):
//    each pixel's grey = trunc(COLOR::getGray of (r, g, b) / 255 x 255), a
//    GRAY8 scratch store, an ARGB thumbnail of the same size (63 x 63),
//    added to L (stored as new textures are: JPEG at level 100) and
//    committed. L stays open when a texture results; when
//    none does, L is closed unless it is the session's current library.
//    The scratch stores are released also after a failure.
// 3. ReleaseScratchStore(&store): nothing for a null store; otherwise the
//    store's data removed, the store taken off the scratch manager's list,
//    deleted and the pointer cleared. A failure of the scratch manager is
//    left for the caller's error check, the store neither deleted nor
//    cleared.
//
// Engine failures are shown (endCommandIfEngineFailed) inside the default
// texture routines, which then return without a texture. GUI thread only.
#pragma once

#include <string>

class PIX_STORE;
class QPixmap;
class TEXTURE;
class TEXTURE_LIBRARY;

namespace app::dialogs::libraries {

inline constexpr int STR_DEFAULT_LIBRARY = 5003;
inline constexpr int STR_DEFAULT_TEXTURE = 5013;
inline constexpr int IDB_DEFAULT_TEXTURE = 6325;
inline constexpr int DEFAULT_TEXTURE_SIDE = 63;

enum class DefaultTextureForm { TextureDialog, ListDialog, TexturePage };

struct DefaultTexture {
    TEXTURE_LIBRARY* library = nullptr;
    TEXTURE* texture = nullptr;
    std::string name;  // the texture's name ("" without one)
};

// The strings and bitmap the library dialogs use (once).
void installLibraryDialogResources();

void ReleaseScratchStore(PIX_STORE** store);
// Form TextureDialog: FALSE when no texture results.
bool GetDefaultTexture(DefaultTextureForm form, DefaultTexture* out);
TEXTURE* CreateDefaultTexture(TEXTURE_LIBRARY* library);

// Bitmap 6325 as the program draws it.
QPixmap drawDefaultTextureBitmap();

// The grey bytes of bitmap 6325 by the formula of CreateDefaultTexture, rows
// from the top (empty when the bitmap is missing).
std::string defaultTextureGrey(int* width, int* height);

}  // namespace app::dialogs::libraries
