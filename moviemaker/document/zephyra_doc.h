// CZephyraDoc, the movie maker's one document: the project (its clips in
// movie order, the background music and the default frame rate), kept
// consistent while the pages add, replace, trim and remove clips; and the
// items and hints it exchanges with the pages.
//
//  1. Notifications reach the views through Document::updateAllViews (no
//     sender) with the hint the address of a ProjectUpdate: code 1 a clip
//     added or replaced (or, index -1 with the slot flags, a clip of an
//     opened project shown again), code 2 the clip list emptied (no hint
//     object), code 3 a clip trimmed (index, item, one flag a slot: it
//     holds an effect path). Both live only during the call.
//  2. A removed clip is told to every view that is an IProjectPage, by
//     OnClipRemoved (index), after the record is gone.
//  3. What the document needs of the movie maker's frame (the still
//     duration, the work folder) comes through IProjectFrame; without a
//     frame the still duration is 15.0 and the work folder the program's
//     data folder (zephyraWorkFolder).
//  4. Closing saves the project as "MyMovieProject.zqy" in the work folder,
//     every time. Every save replaces the file whole (platform replaceFile:
//     a crash leaves the old or the new file); a failed save is shown and
//     the old file kept.
//  5. SaveModified asks nothing for an unnamed project or one named
//     "MyMovieProject.zqy" (any case) unless it was opened through the
//     menu (openedViaMenu, never reset); otherwise a modified project asks
//     whether to save it.
//  6. Every change to the project sets the modified flag.
//  7. A CMediaItem owns its pictures until they are handed over
//     (TakePictures); what it still holds goes with it.
//
// GUI thread only (message boxes, views).
#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "moviemaker/document/render_segment.h"
#include "moviemaker/records/movie_record.h"
#include "platform/ui/documents.h"

namespace moviemaker {

// The work folder: $XDG_DATA_HOME/Tallowin, made when missing (empty when
// no data folder can be named).
std::string zephyraWorkFolder();

// What the document asks of the frame (the frame implements it).
class IProjectFrame {
public:
    virtual ~IProjectFrame() = default;
    // The still-duration preference ("StillRenderTime"), in seconds.
    virtual double GetStillDuration() const = 0;
    // The folder the interrupted project lives in (no trailing '/').
    virtual std::string GetCurrentWorkDirectory() const = 0;
};

// A page that hears of removed clips (the pages implement it).
class IProjectPage {
public:
    virtual ~IProjectPage() = default;
    virtual void OnClipRemoved(int index) = 0;
};

// A clip as the pages show it: its thumbnails, its kind and its file.
class CMediaItem {
public:
    // Made with one picture (owned until handed over; may be null).
    CMediaItem(QImage* first, int is_still, const std::string& path);
    ~CMediaItem();
    CMediaItem(const CMediaItem&) = delete;
    CMediaItem& operator=(const CMediaItem&) = delete;

    void AddPicture(QImage* picture);
    // The current picture (null without pictures).
    QImage* GetCurrentPicture() const;
    int GetPictureCount() const { return static_cast<int>(pictures_.size()); }
    // When size >= the count: the pictures copied into buffer, the item
    // empty (nothing freed), the current index 0, the count answered;
    // otherwise 0 and the item unchanged.
    int TakePictures(QImage** buffer, int size);

    int isStill = 0;
    std::string fileName;  // the path's part after its last '/'
    std::string path;
    int current = 0;

private:
    std::vector<QImage*> pictures_;
};

// The object sent with notifications 1 and 3.
class CProjectHint {
public:
    int index = 0;
    CMediaItem* item = nullptr;
    int slots[3] = {0, 0, 0};
};

inline constexpr int PROJECT_CLIP_SET = 1;
inline constexpr int PROJECT_EMPTIED = 2;
inline constexpr int PROJECT_CLIP_TRIMMED = 3;

// The hint of View::onUpdate from the project document (1).
struct ProjectUpdate {
    int code = 0;
    CProjectHint* hint = nullptr;
};

// The effect types of a slot.
inline constexpr int EFFECT_OPENING = 0;
inline constexpr int EFFECT_SCENE = 1;
inline constexpr int EFFECT_TRANSITION = 2;
inline constexpr int EFFECT_ENDING = 3;

// The library's strings the document shows.
inline constexpr int IDS_UNKNOWN_EFFECT = 500;  // 501 to 504: the four kinds
inline constexpr int IDS_NO_ROOM = 1001;
inline constexpr int IDS_CLIP_MISSING = 1002;
inline constexpr int IDS_EFFECT_MISSING = 1005;
inline constexpr int IDS_TRIM_TOO_SHORT = 1013;

class CZephyraDoc : public platform::ui::Document {
public:
    CZephyraDoc();
    ~CZephyraDoc() override;

    void SetFrame(IProjectFrame* frame) { frame_ = frame; }
    IProjectFrame* GetFrame() const { return frame_; }

    // The framework's roads.
    // An empty, unmodified project (the one document is reused).
    bool onNewDocument() override;
    // Reads the file, then ValidateProject: 0 keeps it, 1 empties the
    // project (notification 2) and succeeds, 2 fails.
    bool onOpenDocument(const std::string& path) override;
    // Writes the project (4); clears the modified flag on success.
    bool onSaveDocument(const std::string& path) override;
    bool saveModified() override;  // 5
    bool saveChanges() override { return saveModified(); }
    // Saves to the work folder's interrupted-project file (4).
    void onCloseDocument() override;
    // DeleteAllClips and notification 2.
    void DeleteContents();
    // Writes or reads the project (rate, music path, volume, clips).
    bool Serialize(platform::Archive& ar) { return project_.Serialize(ar); }
    void SetModifiedFlag(bool modified = true) { setModified(modified); }
    bool IsModified() const { return isModified(); }

    // Clip operations (indices from 0 in movie order).
    void AddClip(int index, CMediaItem* item);
    void RemoveClip(int index);
    void TrimClip(int index, double new_start, double new_end, CMediaItem* item);
    void DeleteAllClips();

    // Readers: null, 0, 0.0 or empty when the clip or slot does not exist.
    int GetClipCount() const { return static_cast<int>(project_.clips.size()); }
    CMovieRecord* GetClip(int index) const;
    CEffectRecord* GetEffect(int index, int slot) const;
    int GetClipWidth(int index) const;
    int GetClipHeight(int index) const;
    std::string GetClipPath(int index) const;
    double GetClipFrameRate(int index) const;
    const char* GetEffectPath(int index, int slot) const;  // null: empty slot
    std::string GetEffectFolder(int index, int slot) const;
    double GetEffectStart(int index, int slot) const;
    double GetEffectEnd(int index, int slot) const;
    int GetEffectFrameCount(int index, int slot) const;

    // Project-wide.
    void SetMusicPath(const char* path);
    const char* GetMusicPath() const;  // null when none
    void SetMusicVolume(float volume);
    float GetMusicVolume() const { return project_.musicVolume; }
    double GetDefaultFrameRate() const { return project_.frameRate; }
    // 0 for an empty project; 10.0 for stills only; else the highest rate.
    bool GetProjectFrameRate(double& rate) const;
    bool GetMovieSize(int& width, int& height) const;
    int CountEffects() const;
    void UpdateStillDurations(double duration);
    static bool IsMovieFile(const std::string& path);

    // Effects in slots (through the host, g_pBackDoor).
    // The library's texts and sources (options 0x40003) into info, whose
    // flags gain bits 0 and 1; false on a failed or missing host.
    bool GetEffectInfo(const char* path, CLibReplaceInfo& info);
    // Places the library at path as an effect of type in slot of clip:
    // its length from the library's running time, scaled to the free gap
    // of a movie clip; a transition (type 2) takes slot 0 of the next
    // clip too, both halves or neither. 1 when placed; 0 when the slot
    // already holds the path (nothing changes), the clip (or, for a
    // transition, the next clip) does not exist, the host fails (nothing
    // shown) or the effect does not fit (message 1001, the slot empty).
    int AddEffect(int clip, int slot, const char* path, int type);
    // Empties the slot (and for type 2 the next clip's slot 0); a still's
    // length is recomputed. An empty slot changes nothing.
    void RemoveEffect(int clip, int slot, int type);

    // The render's walk: a new segment the caller owns, or null after the
    // last (segments in movie order, render_segment.h).
    CRenderSegment* GetFirstSegment() const;
    CRenderSegment* GetNextSegment(const CRenderSegment* previous) const;

    // Opening's check: 0 keep, 1 new project, 2 fail.
    int ValidateProject();
    // Message 1001 for the effect kind type in clip (nothing without it).
    void ShowNoRoomMessage(int clip, int type);

    // Set by the menu's Open (SetIsOpenedViaClientMenu); never reset.
    void SetOpenedViaMenu(int flag) { openedViaMenu = flag; }
    int openedViaMenu = 0;

    // The project's records (tests read and fill them).
    CMovieProject& project() { return project_; }

private:
    void notify(int code, CProjectHint* hint);
    void clearSharedTransitions(int index);
    double stillDuration() const;

    CMovieProject project_;
    IProjectFrame* frame_ = nullptr;
};

}  // namespace moviemaker
