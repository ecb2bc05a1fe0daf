// The web page of a frame sequence (anim_applet.h).
#include "app/animation/anim_applet.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/animation/anim_file_dialog.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "platform/ui/resources.h"

namespace app::animation {

namespace {

constexpr int MSG_CLASS_NOT_WRITTEN = 4226;
constexpr int MSG_PAGE_NOT_WRITTEN = 4232;

constexpr platform::ui::StringEntry APPLET_STRINGS[] = {
    {7000, "<html>\n<head>\n<title>"},
    {7001, "</title>\n</head>\n<body>\n<applet\n      code=AnimPlayer.class\n     name=AnimPlayer\n     width="},
    {7002, "\n    height="},
    {7003, " >\n    <param name=ImageName value=\""},
    {7004, "\">\n    <param name=ImageType value=\""},
    {7005, "\">\n    <param name=Width value="},
    {7006, ">\n    <param name=Height value="},
    {7007, ">\n    <param name=NumImages value="},
    {7008, ">\n    <param name=FPS value="},
    {7009, ">\n    <param name=Repeat value="},
    {7010, ">\n    <param name=Pause value="},
    {7011, ">\n</applet>\n</body>\n</html>"},
    {7012, "</title>\n</head>\n<body>\n<applet\n    archive="},
    {7013, "\n  code= AnimPlayer.class\n   name=AnimPlayer\n   width="},
    {MSG_CLASS_NOT_WRITTEN, "Generate JAVA Applet\n Could not be written the JAVA applet to the disk.\nOK\t"},
    {MSG_PAGE_NOT_WRITTEN, "Generate HTML\n Could not be written the HTML file to the disk\nOK\t"},
};

// An id without a string gives an empty text, because a std::string must not be built from a null
// pointer.
std::string str(int id) {
    const char* text = platform::ui::findString(id);
    return text ? text : "";
}

void show(const std::string& text) {
    if (theSession) theSession->viewMessageService()->showMessage(text);
}

// Line breaks as CR LF.
std::string crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        // The input must use bare LF: a CR LF already present would come out as CR CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool writeWhole(const std::string& path, const void* bytes, std::size_t size) {
    // Binary mode keeps the bytes as given; text mode on Windows would turn the page's CR LF into
    // CR CR LF.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    // Closing flushes the buffered bytes, so a full disk may show up only here; the stream state
    // is therefore tested afterwards. A failed open also ends as false.
    out.close();
    return static_cast<bool>(out);
}

// The archive; an empty answer when it was written, else the reason.
std::string writeArchive(const std::string& archive, const std::string& class_file,
                         const std::vector<std::string>& frames) {
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        std::string reason = zip_error_strerror(&e);
        zip_error_fini(&e);
        return reason;
    }
    static const char MANIFEST[] = "Manifest-Version: 1.0\r\nCreated-By: Glimmora\r\n\r\n";
    // The reason has to be copied before zip_discard, which frees the archive and with it the text
    // zip_strerror points to.
    auto fail = [zip] {
        std::string reason = zip_strerror(zip);
        zip_discard(zip);
        return reason;
    };
    // libzip keeps a pointer to this buffer and reads it in zip_close, hence the static array; the
    // minus 1 leaves out the terminating zero.
    zip_source_t* manifest = zip_source_buffer(zip, MANIFEST, sizeof MANIFEST - 1, 0);
    if (!manifest || zip_file_add(zip, "META-INF/MANIFEST.MF", manifest, ZIP_FL_ENC_UTF_8) < 0) {
        // zip_file_add takes the source over only when it succeeds, so after a failure it is freed
        // here.
        if (manifest) zip_source_free(manifest);
        return fail();
    }
    std::vector<std::string> entries{class_file};
    entries.insert(entries.end(), frames.begin(), frames.end());
    for (const std::string& file : entries) {
        // 0 and -1 mean the whole file. Its data is read in zip_close, so the class file and the
        // frames must stay on disk until then.
        zip_source_t* source = zip_source_file(zip, file.c_str(), 0, -1);
        const std::string name = std::filesystem::path(file).filename().string();
        if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (source) zip_source_free(source);
            return fail();
        }
    }
    // The archive is written here, and a failed close leaves the handle open, so fail still has to
    // discard it.
    if (zip_close(zip) < 0) return fail();
    return {};
}

}  // namespace

std::string appletPageText(const AnimExportParams& params, const std::string& title, const std::string& image_type,
                           int width, int height, int image_count, bool archived) {
    platform::ui::addStrings(APPLET_STRINGS);
    std::string page = str(7000) + title + " Animation";
    if (archived) page += str(7012) + title + ".jar" + str(7013) + std::to_string(width);
    else page += str(7001) + std::to_string(width);
    page += str(7002) + std::to_string(height);
    page += str(7003) + title;
    page += str(7004) + image_type;
    page += str(7005) + std::to_string(width);
    page += str(7006) + std::to_string(height);
    page += str(7007) + std::to_string(image_count);
    page += str(7008) + std::to_string(params.frame_rate);
    page += str(7009) + std::to_string(params.play_count);
    // Seconds become milliseconds: a pause of 3 is written as 3000.
    page += str(7010) + std::to_string(static_cast<long>(params.loop_pause) * 1000);
    page += str(7011);
    return crlf(page);
}

void writeAppletPage(const AnimExportParams& params, const std::string& base, const std::string& ext,
                     int image_count, const std::vector<std::string>& written, PICTURE* picture) {
    platform::ui::addStrings(APPLET_STRINGS);
    // 1.
    if (!params.html) return;
    // "out/cat" splits into folder "out/" and title "cat"; without a slash the folder is empty and
    // the files go to the current directory.
    const std::size_t slash = base.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    const std::string title = slash == std::string::npos ? base : base.substr(slash + 1);
    const std::string class_file = folder + "AnimPlayer.class";
    const std::string archive = base + ".jar";
    const std::string page_path = base + ".html";
    const std::string whole = base + ext;
    const std::string image_type = whole.size() >= 3 ? whole.substr(whole.size() - 3) : whole;
    std::int16_t width = 0, height = 0;
    if (picture) picture->viewSize(&width, &height);
    // 2.
    const std::span<const unsigned char> bytes = animPlayerClass();
    // The class goes to disk before the archive is built because writeArchive reads it from there.
    if (!writeWhole(class_file, bytes.data(), bytes.size())) {
        show(str(MSG_CLASS_NOT_WRITTEN));
        return;
    }
    // 3.
    const std::string reason = writeArchive(archive, class_file, written);
    const bool archived = reason.empty();
    if (!archived) {
        std::error_code ec;
        // filesystem::remove would also delete an empty directory of that name, so directories are
        // left alone.
        if (!std::filesystem::is_directory(archive, ec)) std::filesystem::remove(archive, ec);
        show("JAR Archive\n" + archive + ": " + reason + "\nOK\t");
    }
    // 4.
    const std::string page = appletPageText(params, title, image_type, width, height, image_count, archived);
    if (!writeWhole(page_path, page.data(), page.size())) {
        show(str(MSG_PAGE_NOT_WRITTEN));
        return;
    }
    // 5.
    if (archived) {
        // Without an archive the page needs the loose class file and frames, so they stay in that
        // case. The error code is ignored: a file that cannot be deleted remains, and the page and
        // archive are still complete.
        std::error_code ec;
        std::filesystem::remove(class_file, ec);
        for (const std::string& frame : written) std::filesystem::remove(frame, ec);
    }
}

}  // namespace app::animation
