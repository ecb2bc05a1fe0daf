// Arbitrary bytes read as a cached effect preview file (".prv"), through the
// reader the preview cache uses. A refused file gives no record; a record
// read has as many pictures as its list says, each of the list's size, and,
// stored again, reads back to the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "moviemaker/records/preview_cache.h"
#include "platform/archive.h"

namespace {

void check(bool ok, const char* what) { fuzz::require(ok, "preview file reader", what); }

std::string stored(CPreviewRec& rec) {
    platform::Archive out;
    rec.Serialize(out);
    return std::string(out.bytes().begin(), out.bytes().end());
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    CPreviewRec empty;
    empty.key = 0;
    empty.width = 160;
    empty.height = 120;
    empty.name = "Preview";
    fuzz::writeSeed(dir, "no_frames", stored(empty));
    CPreviewRec rec;
    rec.key = (2 << 16) | 1;
    rec.width = 6;
    rec.height = 4;
    rec.imageCount = 5;
    rec.name = "Effect Preview";
    rec.CreatePictures();
    std::vector<std::uint8_t> picture(6 * 4 * 3);
    for (int i = 0; i < 5; ++i) {
        for (std::size_t b = 0; b < picture.size(); ++b) picture[b] = static_cast<std::uint8_t>(i * 40 + b);
        rec.pictures->Add(picture.data());
    }
    rec.soundCues = {(1 << 16) | 3, (4 << 16) | 12};
    fuzz::writeSeed(dir, "five_frames_two_cues", stored(rec));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<CPreviewRec> rec = ReadPreviewFile(data, size);
    if (!rec) return 0;
    check(rec->pictures != nullptr, "a record without its picture list");
    const CPreviewImages& list = *rec->pictures;
    check(rec->imageCount == list.viewCount(), "a frame count other than the list's");
    if (list.viewWidth() != 0 && list.viewHeight() != 0)
        for (std::size_t i = 0; i < list.viewCount(); ++i) check(list.viewPicture(i) != nullptr, "a missing picture");
    check(list.viewPicture(list.viewCount()) == nullptr, "a picture past the count");
    const std::string again = stored(*rec);
    std::unique_ptr<CPreviewRec> back =
        ReadPreviewFile(reinterpret_cast<const std::uint8_t*>(again.data()), again.size());
    check(back != nullptr, "a record stored again was refused");
    check(stored(*back) == again, "a record stored again reads back otherwise");
    return 0;
}
