/*
 * Keeps the project's clip list and answers the pages' questions about clips, effects and movie
 * format. Adding, trimming and emptying change the records first and then send the views a hint;
 * removal calls the pages directly. A transition is stored twice, in slot 2 of one clip and slot 0
 * of the next, so an operation that drops a clip's effects must first clear the neighbours'
 * halves. Readers go through GetClip, whose range check turns a bad index into null and then into
 * a neutral answer.
 */
#include "moviemaker/document/zephyra_doc.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "moviemaker/entry/zephyra_module.h"
#include "moviemaker/media/kestrels_user.h"
#include "platform/ui/message_box.h"

namespace moviemaker {

namespace {

// In seconds. TrimClip leaves effects and views alone when neither end moves by more than this.
constexpr double MOVE_EPSILON = 0.001;

bool holdsTransition(const CEffectRecord& slot) { return slot.type == EFFECT_TRANSITION; }

}  // namespace

// --- CMediaItem ---

CMediaItem::CMediaItem(QImage* first, int is_still, const std::string& item_path)
    : isStill(is_still), path(item_path) {
    const std::size_t slash = item_path.rfind('/');
    fileName = slash == std::string::npos ? item_path : item_path.substr(slash + 1);
    // A null first picture is stored too, so GetPictureCount answers 1 for it.
    pictures_.push_back(first);
}

CMediaItem::~CMediaItem() {
    for (QImage* picture : pictures_) delete picture;
}

void CMediaItem::AddPicture(QImage* picture) { pictures_.push_back(picture); }

QImage* CMediaItem::GetCurrentPicture() const {
    if (current < 0 || current >= static_cast<int>(pictures_.size())) return nullptr;
    return pictures_[static_cast<std::size_t>(current)];
}

// All or nothing: a short buffer gets no pictures. After success the caller must delete them, as
// the destructor no longer sees them. An item without pictures also answers 0.
int CMediaItem::TakePictures(QImage** buffer, int size) {
    const int count = GetPictureCount();
    if (buffer == nullptr || size < count) return 0;
    std::copy(pictures_.begin(), pictures_.end(), buffer);
    pictures_.clear();
    current = 0;
    return count;
}

// --- CZephyraDoc: clips ---

CZephyraDoc::CZephyraDoc() = default;

// Clears the list without a notification, so no view is called while the document is being
// destroyed.
CZephyraDoc::~CZephyraDoc() { DeleteAllClips(); }

void CZephyraDoc::notify(int code, CProjectHint* hint) {
    // Lives on the stack and travels as an integer, so a view must not keep the address after the
    // call.
    ProjectUpdate update{code, hint};
    updateAllViews(nullptr, reinterpret_cast<std::intptr_t>(&update));
}

double CZephyraDoc::stillDuration() const { return frame_ != nullptr ? frame_->GetStillDuration() : 15.0; }

bool CZephyraDoc::onNewDocument() {
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

void CZephyraDoc::DeleteContents() {
    // Emptied before the notification, so that views asking back find no clips.
    DeleteAllClips();
    notify(PROJECT_EMPTIED, nullptr);
}

void CZephyraDoc::DeleteAllClips() { project_.clips.clear(); }

CMovieRecord* CZephyraDoc::GetClip(int index) const {
    if (index < 0 || index >= GetClipCount()) return nullptr;
    return project_.clips[static_cast<std::size_t>(index)].get();
}

// Clears only the neighbours' halves; the clip's own slots are left to the caller. It must run
// while the clip is still in place with its slots filled: for clip 3 with a transition in slot 0,
// it empties slot 2 of clip 2. At either end of the list the missing neighbour is skipped.
void CZephyraDoc::clearSharedTransitions(int index) {
    CMovieRecord* clip = GetClip(index);
    if (clip == nullptr) return;
    if (holdsTransition(clip->effects[0])) {
        if (CMovieRecord* previous = GetClip(index - 1)) previous->ClearEffect(2);
    }
    if (holdsTransition(clip->effects[2])) {
        if (CMovieRecord* next = GetClip(index + 1)) next->ClearEffect(0);
    }
}

// An index equal to the clip count appends, and an existing index replaces that record in place. A
// null item gives an empty path and counts as a movie.
void CZephyraDoc::AddClip(int index, CMediaItem* item) {
    const std::string path = item != nullptr ? item->path : std::string();
    const bool still = item != nullptr && item->isStill != 0;
    std::int32_t width = 0, height = 0;
    float rate = 0.0f, length = 0.0f;
    {
        CKestrelsUser kestrels;  // keeps the library loaded for the call
        kestrels.GetVideoInfo(path, &width, &height, &rate, &length);
    }
    // The sign is dropped: a reported height of -480 is stored as 480.
    height = std::abs(height);
    double frame_rate = rate;
    // A file that reports no rate takes the project's default, so later frame counts do not become
    // zero for that reason.
    if (frame_rate == 0.0) frame_rate = project_.frameRate;
    double duration = length;
    // A still has no running time of its own, so the preference replaces whatever length was
    // reported.
    if (still) duration = stillDuration();

    auto fill = [&](CMovieRecord& record) {
        record.path = path;
        record.kind = still ? CMovieRecord::STILL : CMovieRecord::MOVIE;
        record.width = width;
        record.height = height;
        record.start = 0.0;
        record.length = duration;
        record.baseLength = duration;
        record.frameRate = frame_rate;
    };
    if (index == GetClipCount()) {
        if (CMovieRecord* last = GetClip(index - 1); last != nullptr && last->effects[2].type != -1) {
            last->ClearEffect(2);  // an ending effect only closes the last clip
        }
        auto record = std::make_unique<CMovieRecord>();
        fill(*record);
        project_.clips.push_back(std::move(record));
    } else if (CMovieRecord* record = GetClip(index)) {
        // Has to come before the slots are cleared, because the slot types tell which neighbours
        // share a transition.
        clearSharedTransitions(index);
        fill(*record);
        for (CEffectRecord& slot : record->effects) slot.Clear();
    }
    CProjectHint hint;
    hint.index = index;
    hint.item = item;
    notify(PROJECT_CLIP_SET, &hint);
    SetModifiedFlag(true);
}

void CZephyraDoc::RemoveClip(int index) {
    if (GetClip(index) == nullptr) return;
    // Done before the erase, while index - 1 and index + 1 still name the neighbours.
    clearSharedTransitions(index);
    project_.clips.erase(project_.clips.begin() + index);
    SetModifiedFlag(true);
    // Loops over a copy, so a page may change the view list from its handler. Pages get the old
    // index, and later clips have already moved down: after removing clip 2, the former clip 3 is
    // clip 2.
    for (platform::ui::View* view : std::vector<platform::ui::View*>(views())) {
        if (auto* page = dynamic_cast<IProjectPage*>(view)) page->OnClipRemoved(index);
    }
}

void CZephyraDoc::TrimClip(int index, double new_start, double new_end, CMediaItem* item) {
    CMovieRecord* clip = GetClip(index);
    if (clip == nullptr) return;
    // The old ends are read before the record is overwritten, to tell afterwards whether the range
    // really moved.
    const double old_start = clip->start;
    const double old_end = clip->start + clip->length;
    clip->start = new_start;
    clip->length = new_end - new_start;
    clip->baseLength = clip->length;
    if (std::fabs(new_start - old_start) > MOVE_EPSILON || std::fabs(new_end - old_end) > MOVE_EPSILON) {
        double spans = 0.0;
        for (const CEffectRecord& slot : clip->effects) spans += slot.span;
        // All effects go or all stay. Spans of 2, 1.5 and 1 s need 4.5 s: a trim to 4 s drops all
        // three after the message, while one to 5 s keeps them. An exact fit is kept.
        if (spans > clip->length) {
            platform::ui::messageBox(QString::fromUtf8(ZephyraString(IDS_TRIM_TOO_SHORT)));
            clearSharedTransitions(index);
            for (int slot = 0; slot < 3; ++slot) clip->ClearEffect(slot);
        } else {
            for (int slot = 0; slot < 3; ++slot) {
                CEffectRecord& effect = clip->effects[static_cast<std::size_t>(slot)];
                // Aligned only after the new start and length are stored; the span is unchanged
                // and empty slots (type -1) are skipped.
                if (effect.type != -1) effect.start = clip->GetAlignedStart(slot, effect.span);
            }
        }
        CProjectHint hint;
        hint.index = index;
        hint.item = item;
        // Read after the effects were dropped or realigned, so the flags describe the slots as
        // they now stand.
        for (int slot = 0; slot < 3; ++slot) hint.slots[slot] = clip->effects[static_cast<std::size_t>(slot)].path.empty() ? 0 : 1;
        notify(PROJECT_CLIP_TRIMMED, &hint);
    }
    SetModifiedFlag(true);
}

// --- readers ---

CEffectRecord* CZephyraDoc::GetEffect(int index, int slot) const {
    CMovieRecord* clip = GetClip(index);
    return clip != nullptr ? clip->GetEffect(slot) : nullptr;
}

int CZephyraDoc::GetClipWidth(int index) const {
    const CMovieRecord* clip = GetClip(index);
    return clip != nullptr ? clip->width : 0;
}

int CZephyraDoc::GetClipHeight(int index) const {
    const CMovieRecord* clip = GetClip(index);
    return clip != nullptr ? clip->height : 0;
}

std::string CZephyraDoc::GetClipPath(int index) const {
    const CMovieRecord* clip = GetClip(index);
    return clip != nullptr ? clip->path : std::string();
}

double CZephyraDoc::GetClipFrameRate(int index) const {
    const CMovieRecord* clip = GetClip(index);
    return clip != nullptr ? clip->frameRate : 0.0;
}

const char* CZephyraDoc::GetEffectPath(int index, int slot) const {
    const CEffectRecord* effect = GetEffect(index, slot);
    // Points into the record's own string, so it is valid only until that path changes or the clip
    // is removed.
    return effect != nullptr && !effect->path.empty() ? effect->path.c_str() : nullptr;
}

std::string CZephyraDoc::GetEffectFolder(int index, int slot) const {
    const CEffectRecord* effect = GetEffect(index, slot);
    return effect != nullptr ? effect->GetFolder() : std::string();
}

double CZephyraDoc::GetEffectStart(int index, int slot) const {
    const CEffectRecord* effect = GetEffect(index, slot);
    return effect != nullptr ? effect->start : 0.0;
}

double CZephyraDoc::GetEffectEnd(int index, int slot) const {
    const CEffectRecord* effect = GetEffect(index, slot);
    // Uses the effect's duration, not the span that TrimClip adds up.
    return effect != nullptr ? effect->start + effect->duration : 0.0;
}

int CZephyraDoc::GetEffectFrameCount(int index, int slot) const {
    const CEffectRecord* effect = GetEffect(index, slot);
    // Rounded down, at the clip's own rate: 1.5 s at 29.97 frames a second gives 44.
    return effect != nullptr ? static_cast<int>(effect->duration * GetClipFrameRate(index)) : 0;
}

// --- project-wide ---

void CZephyraDoc::SetMusicPath(const char* path) {
    project_.musicPath = path != nullptr ? path : "";
    SetModifiedFlag(true);
}

const char* CZephyraDoc::GetMusicPath() const {
    return project_.musicPath.empty() ? nullptr : project_.musicPath.c_str();
}

void CZephyraDoc::SetMusicVolume(float volume) {
    project_.musicVolume = volume;
    SetModifiedFlag(true);
}

bool CZephyraDoc::GetProjectFrameRate(double& rate) const {
    if (project_.clips.empty()) return false;
    bool movie = false;
    double highest = 0.0;
    for (const auto& clip : project_.clips) {
        if (clip->kind == CMovieRecord::MOVIE) movie = true;
        // Stills take part in the maximum once there is a movie: a movie at 25 and a still at 30
        // give 30. An empty project leaves rate untouched.
        highest = std::max(highest, clip->frameRate);
    }
    rate = movie ? highest : 10.0;
    return true;
}

bool CZephyraDoc::GetMovieSize(int& width, int& height) const {
    if (project_.clips.empty()) return false;
    bool movie = false;
    for (const auto& clip : project_.clips) {
        if (clip == nullptr) return false;
        if (clip->kind == CMovieRecord::MOVIE) movie = true;
    }
    int w = std::numeric_limits<int>::max(), h = std::numeric_limits<int>::max();
    for (const auto& clip : project_.clips) {
        // With at least one movie, stills have no say in the size; without one, all clips are
        // stills and all count.
        if ((clip->kind == CMovieRecord::MOVIE) != movie) continue;
        // The smallest width and height are found separately and may come from different clips:
        // 720 x 480 and 640 x 512 give 640 x 480.
        w = std::min(w, static_cast<int>(clip->width));
        h = std::min(h, static_cast<int>(clip->height));
    }
    if (!movie) {
        // Stills alone get a 4:3 frame of at most 640 x 480. Within that limit the short side
        // grows: 400 x 200 becomes 400 x 300, and 200 x 300 becomes 400 x 300.
        if (w > 640 || h > 480) {
            w = 640;
            h = 480;
        } else if (static_cast<long long>(h) * 640 < static_cast<long long>(w) * 480) {
            h = static_cast<int>(static_cast<long long>(w) * 480 / 640);
        } else {
            w = static_cast<int>(static_cast<long long>(h) * 640 / 480);
        }
    }
    width = w;
    height = h;
    return true;
}

int CZephyraDoc::CountEffects() const {
    int count = 0;
    for (std::size_t i = 0; i < project_.clips.size(); ++i) {
        // Slot 0 is counted for the first clip only; in later clips it is the second half of a
        // transition already counted in slot 2. One transition between two clips thus counts once.
        for (std::size_t slot = i == 0 ? 0 : 1; slot < 3; ++slot) {
            if (project_.clips[i]->effects[slot].type != -1) ++count;
        }
    }
    return count;
}

void CZephyraDoc::UpdateStillDurations(double duration) {
    for (const auto& clip : project_.clips) {
        if (clip->kind != CMovieRecord::STILL) continue;
        // Stored before the recompute, which takes no argument and has to work from the record.
        clip->baseLength = duration;
        clip->RecomputeStillLength();
    }
    SetModifiedFlag(true);
}

bool CZephyraDoc::IsMovieFile(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    // The cast matters: tolower is undefined for negative values, which bytes outside ASCII can
    // have as plain char.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Judged by the name alone: "clip.AVI" passes, "clip.mpeg" does not. A dot in a folder name
    // does no harm, as "b/clip" from "/a.b/clip" matches nothing.
    return extension == "avi" || extension == "mpg" || extension == "asf" || extension == "wmv" || extension == "mov";
}

}  // namespace moviemaker
