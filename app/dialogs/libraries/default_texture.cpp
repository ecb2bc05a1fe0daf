/*
 * Finds or builds the texture the library dialogs fall back on. GetDefaultTexture walks the
 * libraries of the session's texture folder, remembers one as receiver, and when the walk yields
 * no texture has a new one made in it. The pixels go from a painted bitmap through
 * defaultTextureGrey into scratch stores and from there into the library, which is committed and
 * searched again. The engine calls of this path run inside runAbsorbingUserException, so a failure
 * comes back as a false result or a null texture and the cleanup after it still runs.
 */
#include "app/dialogs/libraries/default_texture.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/dialogs/libraries/texture_library_walk.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/bbox.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::dialogs::libraries {

namespace {

using app::dialogs::libraries::forEachTextureLibrary;
using app::dialogs::libraries::textureLibraryName;

constexpr platform::ui::StringEntry LIBRARY_DIALOG_STRINGS[] = {
    {STR_DEFAULT_LIBRARY, "Default"},
    {STR_DEFAULT_TEXTURE, "Default"},
    {5293, "Original texture:"},
    {5294, "Current texture:"},
    {4012, "Operation\nThis operation already has a Mask.\nRemove the Mask in order to add a Texture.\nOK\t"},
    {4116,
     "Texture\nThere are no texture librarys to be used to replace in current texture library folder.\nOK\t"},
    {4035, "Library\nThis File name already exists.\nPlease select a different name for the File.\nOK\t"},
    {10018, "Performing Changes..."},
};

}  // namespace

// Bitmap 6325: a grey paper of 63 x 63 in an 8-bit palette, a soft grain
// of light and dark fibres over a mid grey, drawn the same on every run.
QPixmap drawDefaultTextureBitmap() {
    QImage image(DEFAULT_TEXTURE_SIDE, DEFAULT_TEXTURE_SIDE, QImage::Format_Indexed8);
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i) palette.append(qRgb(i, i, i));
    image.setColorTable(palette);
    std::uint32_t seed = 6325;
    // A linear congruential step: the unsigned product wraps modulo 2^32 by the language's rules,
    // and bits 16 to 30 are taken because the low bits of such a generator repeat quickly. The
    // order of calls, row by row, is part of the pattern.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int y = 0; y < DEFAULT_TEXTURE_SIDE; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < DEFAULT_TEXTURE_SIDE; ++x) {
            // The light test comes first and wins when both hold. Point (0, 0) gives 0 % 11 = 0
            // and so +40; (13, 0) gives 91 % 11 = 3, then 13 % 13 = 0, and so -30. With a grain of
            // -20 to 20 the level stays between 78 and 188, inside the clamp's limits.
            const int fibre = ((x * 7 + y * 3) % 11 == 0) ? 40 : ((x + y * 5) % 13 == 0 ? -30 : 0);
            const int grain = static_cast<int>(next() % 41) - 20;
            row[x] = static_cast<uchar>(std::clamp(128 + fibre + grain, 0, 255));
        }
    }
    return QPixmap::fromImage(image);
}

namespace {

const char* textOf(int id) {
    const char* text = platform::ui::findString(id);
    return text ? text : "Default";
}

TEXTURE_LIB_DIRECTORY* folder() {
    TEXTURE_LIB_DIRECTORY* dir = theSession ? theSession->viewCurrentTextureLibDir() : nullptr;
    endCommandIfEngineFailed();
    return dir;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// A null library is accepted. The status is checked even when nothing was opened, so a failure
// left by an earlier call ends the command here too.
void openIfClosed(TEXTURE_LIBRARY* library) {
    if (library && !library->isOpen()) library->open(FALSE);
    endCommandIfEngineFailed();
}

// The library "Default" made in the folder and opened.
TEXTURE_LIBRARY* makeDefaultLibrary(TEXTURE_LIB_DIRECTORY* dir) {
    TEXTURE_LIBRARY* made = nullptr;
    dir->createTextureLib(textOf(STR_DEFAULT_LIBRARY), &made);
    endCommandIfEngineFailed();
    openIfClosed(made);
    return made;
}

// Null means no such texture; a failed search does not return at all but ends the command.
// CreateDefaultTexture relies on that difference.
TEXTURE* find(TEXTURE_LIBRARY* library, const char* name) {
    TEXTURE* found = nullptr;
    library->findTexture(name, &found);
    endCommandIfEngineFailed();
    return found;
}

// The new texture "Default" made in the open library L (steps 3 to 13).
TEXTURE* makeDefaultTexture(TEXTURE_LIBRARY* library) {
    int width = 0, height = 0;
    std::string grey_bytes = defaultTextureGrey(&width, &height);
    if (grey_bytes.empty()) return nullptr;
    // Declared outside the lambda so that the second block can release whichever stores were made
    // before a failure; those still null are skipped.
    SCRATCH_MANAGER* scratch = nullptr;
    PIX_STORE* grey = nullptr;
    PIX_STORE* thumb = nullptr;
    PIX_STORE* colour = nullptr;
    TEXTURE* result = nullptr;
    bool colour_open = false;
    const bool done = platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        theSession->viewScratchManager(&scratch);
        endCommandIfEngineFailed();
        if (!scratch) return;
        scratch->viewTmpStore(&grey, FALSE);
        endCommandIfEngineFailed();
        grey->createBlank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), GRAY8, 0, 0, 0);
        endCommandIfEngineFailed();
        BBOX grey_box;
        grey->viewBBox(&grey_box);
        grey->writeBuffer(grey_bytes.data(), grey_box, PIX_STORE::WRITE_WHOLE);
        endCommandIfEngineFailed();
        std::uint32_t w = 0, h = 0;
        grey->viewSize(&w, &h);
        endCommandIfEngineFailed();
        const double ratio = static_cast<double>(h) / static_cast<double>(w);
        std::uint32_t tw = static_cast<std::uint32_t>(width), th = static_cast<std::uint32_t>(height);
        if (ratio >= 1.0) tw = static_cast<std::uint32_t>(width / ratio);
        else th = static_cast<std::uint32_t>(height * ratio);
        scratch->viewTmpStore(&thumb, FALSE);
        endCommandIfEngineFailed();
        thumb->createBlank(tw, th, RGBA8, tw, th, 0);
        endCommandIfEngineFailed();
        scratch->viewTmpStore(&colour, FALSE);
        endCommandIfEngineFailed();
        // The thumbnail is an RGBA8 store and is filled from an RGB copy of the grey one; the copy
        // is opened for that, and colour_open records that it must be closed again.
        colour->createRgbFromGray(grey);
        endCommandIfEngineFailed();
        colour->open(TRUE);
        endCommandIfEngineFailed();
        colour_open = true;
        BBOX thumb_box;
        thumb->viewBBox(&thumb_box);
        thumb->bitCopyFrom(colour, grey_box, thumb_box);
        endCommandIfEngineFailed();
        TEXTURE* added = nullptr;
        library->addTexture(grey, grey_box, textOf(STR_DEFAULT_TEXTURE), thumb, 0, &added);
        endCommandIfEngineFailed();
        library->commit();
        endCommandIfEngineFailed();
        // Looked up again by name after the commit. As the last step it leaves result null when a
        // step before it fails.
        result = find(library, textOf(STR_DEFAULT_TEXTURE));
    });
    // The scratch stores go also after a failure (shown already).
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        // A leftover error would make the next endCommandIfEngineFailed stop the cleanup, so it is
        // cleared first, and again after the close and before the stores are released.
        if (statusFailed()) clearError();
        if (colour && colour_open) colour->close(TRUE);
        if (statusFailed()) clearError();
        ReleaseScratchStore(&grey);
        ReleaseScratchStore(&thumb);
        ReleaseScratchStore(&colour);
        endCommandIfEngineFailed();
    });
    // A failure in the cleanup alone does not take back a texture that was made.
    return done ? result : nullptr;
}

// A library without a resulting texture closed unless current.
void closeUnlessCurrent(TEXTURE_LIBRARY* library) {
    if (!library || !theSession) return;
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        if (statusFailed()) clearError();
        // The session may still be working with its current library, so that one is left open. A
        // failure is shown here and does not reach the caller.
        if (library != theSession->viewCurrentTextureLib() && library->isOpen()) library->close(FALSE);
        endCommandIfEngineFailed();
    });
}

}  // namespace

// The initialiser of a function-local static runs once, so repeated calls cost next to nothing and
// the routines that need a string or the bitmap can call this themselves first.
void installLibraryDialogResources() {
    static const bool installed = [] {
        platform::ui::addStrings(LIBRARY_DIALOG_STRINGS);
        platform::ui::registerBitmap(IDB_DEFAULT_TEXTURE, drawDefaultTextureBitmap);
        return true;
    }();
    (void)installed;
}

std::string defaultTextureGrey(int* width, int* height) {
    installLibraryDialogResources();
    *width = *height = 0;
    const QPixmap bitmap = platform::ui::loadBitmap(IDB_DEFAULT_TEXTURE);
    if (bitmap.isNull()) return {};
    // The device bitmap's layout: blue, green and red in a pixel's first
    // three bytes.
    const QImage bits = bitmap.toImage().convertToFormat(QImage::Format_RGB32);
    const int w = bits.width(), h = bits.height();
    std::string out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), '\0');
    RGB_COLOR colour;
    for (int y = 0; y < h; ++y) {
        const uchar* row = bits.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uchar* p = row + x * 4;
            colour.setRGB(p[2] * 0.003921569f, p[1] * 0.003921569f, p[0] * 0.003921569f);
            float gray = 0.0f;
            colour.getGray(&gray);
            // The cast cuts the fraction off: a grey of 0.5 gives 127.5 and is stored as 127.
            // Going through uint8_t keeps levels above 127 as the same bit pattern in a char.
            out[static_cast<std::size_t>(y) * w + x] = static_cast<char>(static_cast<std::uint8_t>(gray * 255.0f));
        }
    }
    *width = w;
    *height = h;
    return out;
}

void ReleaseScratchStore(PIX_STORE** store) {
    if (!store || !*store) return;
    ENGINE_ROUTINE;
    (*store)->removeData();
    SCRATCH_MANAGER* scratch = nullptr;
    if (theSession) theSession->viewScratchManager(&scratch);
    if (scratch) scratch->removeTmpStore(*store);
    // The check stands between the removal from the manager's list and the delete, so a store that
    // the manager may still list is not freed.
    endCommandIfEngineFailed();
    delete *store;
    *store = nullptr;
}

TEXTURE* CreateDefaultTexture(TEXTURE_LIBRARY* library) {
    if (!library || !theSession) return nullptr;
    installLibraryDialogResources();
    TEXTURE* result = nullptr;
    bool searched = platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        openIfClosed(library);
        result = find(library, textOf(STR_DEFAULT_TEXTURE));
    });
    // A new texture is made only after a search that ran to its end without a hit; after a failed
    // search there might be one already, and a second would be added beside it.
    if (searched && !result) result = makeDefaultTexture(library);
    if (!result) closeUnlessCurrent(library);
    return result;
}

bool GetDefaultTexture(DefaultTextureForm form, DefaultTexture* out) {
    installLibraryDialogResources();
    *out = DefaultTexture{};
    if (!theSession) return false;
    const std::string default_name = textOf(STR_DEFAULT_LIBRARY);
    const std::string texture_name = textOf(STR_DEFAULT_TEXTURE);
    TEXTURE_LIBRARY* receiver = nullptr;
    const bool searched = platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        TEXTURE_LIB_DIRECTORY* dir = folder();
        if (!dir) return;
        if (form == DefaultTextureForm::TextureDialog) {
            forEachTextureLibrary(dir, [&](TEXTURE_LIBRARY* library) {
                if (!sameIgnoringCase(textureLibraryName(library), default_name)) return true;
                receiver = library;
                return false;
            });
            if (!receiver) receiver = makeDefaultLibrary(dir);
            return;
        }
        TEXTURE_LIBRARY* last = nullptr;
        forEachTextureLibrary(dir, [&](TEXTURE_LIBRARY* library) {
            // Noted before the name is tested, so that without a hit last is the folder's final
            // library whatever its name; it stays null only when the walk finds no library.
            last = library;
            if (form == DefaultTextureForm::ListDialog && textureLibraryName(library) != default_name) return true;
            openIfClosed(library);
            if (TEXTURE* found = find(library, texture_name.c_str())) {
                out->library = library;
                out->texture = found;
                return false;
            }
            return true;
        });
        if (out->texture) return;
        receiver = last ? last : makeDefaultLibrary(dir);
        // The receiving library is opened before the texture is added.
        openIfClosed(receiver);
    });
    // The two other forms answer true even without a texture, so their callers have to look at
    // out->texture.
    if (!searched) return form != DefaultTextureForm::TextureDialog;
    if (!out->texture && receiver) {
        // The TextureDialog search went by library names alone, so CreateDefaultTexture first
        // looks inside the receiver for the texture.
        if (form == DefaultTextureForm::TextureDialog) {
            out->texture = CreateDefaultTexture(receiver);
        } else {
            // Already searched: straight to the creation.
            out->texture = makeDefaultTexture(receiver);
            if (!out->texture) closeUnlessCurrent(receiver);
        }
        if (out->texture) out->library = receiver;
    }
    if (out->texture) out->name = out->texture->viewName() ? out->texture->viewName() : "";
    if (form == DefaultTextureForm::TexturePage && out->texture) {
        // A failure to set either one is shown, but the answer stays true and out keeps its
        // values.
        theSession->setCurrentTexture(out->texture);
        theSession->setCurrentTextureLib(out->library);
        platform::ui::runAbsorbingUserException([] { endCommandIfEngineFailed(); });
    }
    return form != DefaultTextureForm::TextureDialog || out->texture != nullptr;
}

}  // namespace app::dialogs::libraries
