// Arbitrary bytes read as a movie project file and as a cached preview
// record. A refused preview leaves the archive failed and the record as
// constructed; a read one, stored again, reads back to the same bytes.
//
// As a project file: A refused file leaves the
// archive failed and no clips; a read one, stored again, takes no more bytes
// than it was read from (a long length form may become a short one) and reads
// back to the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "moviemaker/records/movie_record.h"
#include "moviemaker/records/preview_record.h"
#include "platform/archive.h"

namespace {

void projectCheck(bool ok, const char* what) { fuzz::require(ok, "project reader", what); }

std::string asString(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::uint8_t* textRecord(const std::string& text) {
    auto* r = new std::uint8_t[104 + text.size()]();
    r[96] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) r[100 + i] = static_cast<std::uint8_t>(text[i]);
    return r;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    CMovieProject empty;
    fuzz::writeSeed(dir, "empty", asString(empty.Store()));
    CMovieProject project;
    project.musicPath = "/music/tune.wav";
    for (int i = 0; i < 2; ++i) {
        auto clip = std::make_unique<CMovieRecord>();
        clip->kind = i;
        clip->path = i ? "/p/a.jpg" : "/p/m.avi";
        clip->length = clip->baseLength = 10.0;
        clip->PlaceEffect(1, 1, "/lib/scene.alb", 2.0, 3.0, 3.0);
        project.clips.push_back(std::move(clip));
    }
    CLibReplaceInfo info;
    CTextInfoExt* texts = info.AllocTextGroups(2);
    texts[0].group.record = textRecord("Title");
    texts[0].group.count = 1;
    texts[0].group.positions = new std::int32_t[1]{4};
    texts[1].group.record = textRecord("");
    info.AllocSourceInfos(2);
    for (int i = 0; i < 2; ++i) info.source_infos[i]->setRecord(new std::uint8_t[CSourceInfoExt::RECORD_SIZE]());
    project.clips[1]->SetEffectInfo(1, info);
    fuzz::writeSeed(dir, "two_clips_texts_sources", asString(project.Store()));
    CPreviewRec preview;
    preview.key = 0x10002;
    preview.width = 5;
    preview.height = 3;
    preview.name = "preview";
    preview.CreatePictures();
    std::vector<std::uint8_t> picture(5 * 3 * 3, 0x80);
    for (int i = 0; i < 5; ++i) preview.pictures->Add(picture.data());
    preview.soundCues = {0x30001};
    platform::Archive out;
    preview.Serialize(out);
    fuzz::writeSeed(dir, "preview_five_pictures", asString(out.bytes()));
}

namespace {

void readPreview(const std::uint8_t* data, std::size_t size) {
    platform::Archive ar(data, size);
    CPreviewRec rec;
    if (!rec.Serialize(ar)) {
        projectCheck(ar.failed() && rec.key == -1 && !rec.pictures, "a refused preview kept something");
        return;
    }
    platform::Archive again;
    rec.Serialize(again);
    platform::Archive in(again.bytes().data(), again.bytes().size());
    CPreviewRec back;
    projectCheck(back.Serialize(in), "a preview stored again was refused");
    platform::Archive third;
    back.Serialize(third);
    projectCheck(third.bytes() == again.bytes(), "a preview stored again reads back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    readPreview(data, size);
    platform::Archive ar(data, size);
    CMovieProject project;
    if (!project.Serialize(ar)) {
        projectCheck(ar.failed(), "a refusal without a failure");
        projectCheck(project.clips.empty(), "a refused file kept clips");
        return 0;
    }
    const std::size_t used = size - ar.bytesLeft();
    const std::vector<std::uint8_t> again = project.Store();
    projectCheck(again.size() <= used, "a project stored again grew");
    CMovieProject back;
    projectCheck(back.Load(again.data(), again.size()), "a project stored again was refused");
    projectCheck(back.Store() == again, "a project stored again reads back otherwise");
    return 0;
}
