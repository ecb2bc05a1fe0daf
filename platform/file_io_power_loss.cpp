// The power-loss simulation of the file layer (tests only).
//
// While armed for one folder, every file of that folder that changes is
// followed by an id of its own (inode numbers are reused once a file is
// deleted): its content as last synced and the changes made since, in the
// order they were made. Name changes (made, deleted, renamed) are kept per
// folder until the folder is synced. A cut computes, for every name the
// changes touched, which file it names and what that file holds, and writes
// exactly that (with plain system calls the recorder does not see).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace platform {

namespace power_loss {
bool armed = false;
}

namespace {

using INODE = std::pair<dev_t, ino_t>;

// A write or a size change of one file.
struct CHANGE {
    std::uint64_t seq = 0;
    bool truncate = false;
    std::int64_t offset = 0;  // write: where; truncate: the new length
    std::string data;
};

struct TRACKED_FILE {
    std::string synced;  // the content as last synced
    std::vector<CHANGE> pending;
    std::string path;  // a name it had
};

struct NAME_CHANGE {
    enum Kind { Made, Deleted, Renamed };
    std::uint64_t seq = 0;
    Kind kind = Made;
    std::string from, to;  // Made and Deleted: from
    int file = -1;         // the file made, deleted or moved
    int replaced = -1;     // Renamed: the file the new name held before, or -1
};

struct RECORDER {
    std::string folder;  // canonical, without a trailing '/'
    int events = 0;
    int cut_at = -1;
    PowerCut kind = PowerCut::LoseAll;
    std::uint64_t seed = 0;
    std::uint64_t seq = 0;
    std::vector<TRACKED_FILE> files;
    std::map<INODE, int> live;                           // inode -> file id
    std::map<std::string, std::vector<NAME_CHANGE>> names;  // folder -> changes
    std::map<std::string, int> seen;                     // path -> file id before a name change
};

RECORDER* recorder = nullptr;

std::uint64_t nextRandom(std::uint64_t* state) {
    // splitmix64
    std::uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string canonicalFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved)) return resolved;
    return folder;
}

std::string canonicalPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return canonicalFolderOf(path) + "/" + name;
}

bool inFolder(const std::string& canonical) {
    return canonical.size() > recorder->folder.size() + 1 &&
           canonical.compare(0, recorder->folder.size() + 1, recorder->folder + "/") == 0 &&
           canonical.find('/', recorder->folder.size() + 1) == std::string::npos;
}

// The path an open descriptor names (empty when it cannot be told).
std::string pathOfDescriptor(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return std::string();
    return std::string(target, static_cast<std::size_t>(n));
}

std::optional<INODE> inodeOfDescriptor(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return INODE{st.st_dev, st.st_ino};
}

std::optional<INODE> inodeOfPath(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return INODE{st.st_dev, st.st_ino};
}

std::string readAll(int fd) {
    std::string out;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return out;
}

// The content of the file open on fd, also when fd is open for writing only.
std::string readDescriptor(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const int reader = ::open(link, O_RDONLY | O_CLOEXEC);
    if (reader < 0) return readAll(fd);
    std::string out = readAll(reader);
    ::close(reader);
    return out;
}

std::string readPath(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::string();
    std::string out = readAll(fd);
    ::close(fd);
    return out;
}

// One event; the power is cut instead when the cut is due.
void countEvent() {
    if (recorder->cut_at >= 0 && recorder->events >= recorder->cut_at) {
        powerCut(recorder->kind, recorder->seed);
        ::_exit(POWER_CUT_EXIT_CODE);
    }
    ++recorder->events;
}

// The id of the file open on fd when it lies in the folder (followed from now
// on, its present content counting as synced), or -1.
int fileOfDescriptor(int fd, bool track) {
    const std::optional<INODE> inode = inodeOfDescriptor(fd);
    if (!inode) return -1;
    auto it = recorder->live.find(*inode);
    if (it != recorder->live.end()) return it->second;
    if (!track) return -1;
    const std::string path = pathOfDescriptor(fd);
    if (path.empty() || !inFolder(path)) return -1;
    recorder->files.push_back(TRACKED_FILE{readDescriptor(fd), {}, path});
    const int id = static_cast<int>(recorder->files.size()) - 1;
    recorder->live[*inode] = id;
    return id;
}

int fileOfPath(const std::string& canonical) {
    const std::optional<INODE> inode = inodeOfPath(canonical);
    if (!inode) return -1;
    auto it = recorder->live.find(*inode);
    if (it != recorder->live.end()) return it->second;
    recorder->files.push_back(TRACKED_FILE{readPath(canonical), {}, canonical});
    const int id = static_cast<int>(recorder->files.size()) - 1;
    recorder->live[*inode] = id;
    return id;
}

bool descriptorInFolder(int fd) {
    if (fileOfDescriptor(fd, false) >= 0) return true;
    const std::string path = pathOfDescriptor(fd);
    return !path.empty() && inFolder(path);
}

// A write or size change of the file open on fd, when it is followed.
void addChange(int fd, bool truncate, std::int64_t offset, std::string data) {
    if (!recorder) return;
    const int id = fileOfDescriptor(fd, false);
    if (id < 0) return;
    CHANGE change;
    change.seq = ++recorder->seq;
    change.truncate = truncate;
    change.offset = offset;
    change.data = std::move(data);
    recorder->files[static_cast<std::size_t>(id)].pending.push_back(std::move(change));
}

// The file no longer has a name (deleted, or renamed over): its inode may
// come back as another file.
void forgetInode(int id) {
    for (auto live = recorder->live.begin(); live != recorder->live.end(); ++live) {
        if (live->second == id) {
            recorder->live.erase(live);
            return;
        }
    }
}

void addNameChange(const std::string& folder, NAME_CHANGE change) {
    change.seq = ++recorder->seq;
    recorder->names[folder].push_back(std::move(change));
}

// What a file holds after the cut: its synced content and the changes kept.
std::string contentAfterCut(const TRACKED_FILE& file, const std::map<std::uint64_t, std::int64_t>& kept) {
    std::string content = file.synced;
    for (const CHANGE& change : file.pending) {
        auto it = kept.find(change.seq);
        if (it == kept.end()) continue;
        if (change.truncate) {
            content.resize(static_cast<std::size_t>(change.offset), '\0');
            continue;
        }
        const std::int64_t landed = std::min<std::int64_t>(it->second, static_cast<std::int64_t>(change.data.size()));
        if (landed <= 0) continue;
        const std::size_t end = static_cast<std::size_t>(change.offset + landed);
        if (content.size() < end) content.resize(end, '\0');
        content.replace(static_cast<std::size_t>(change.offset), static_cast<std::size_t>(landed), change.data, 0,
                        static_cast<std::size_t>(landed));
    }
    return content;
}

void writeWhole(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace

void armPowerLoss(const char* folder) {
    delete recorder;
    recorder = new RECORDER;
    std::string f = folder ? folder : ".";
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    char resolved[PATH_MAX];
    recorder->folder = ::realpath(f.c_str(), resolved) ? resolved : f;
    power_loss::armed = true;
}

void disarmPowerLoss() {
    power_loss::armed = false;
    delete recorder;
    recorder = nullptr;
}

int viewPowerLossEvents() { return recorder ? recorder->events : 0; }

int viewPendingChanges() {
    if (!recorder) return 0;
    std::size_t n = 0;
    for (const auto& [inode, id] : recorder->live) n += recorder->files[static_cast<std::size_t>(id)].pending.size();
    for (const auto& [folder, changes] : recorder->names) n += changes.size();
    return static_cast<int>(n);
}

void setPowerCutAt(int events, PowerCut kind, std::uint64_t seed) {
    if (!recorder) return;
    recorder->cut_at = events;
    recorder->kind = kind;
    recorder->seed = seed;
}

void powerCut(PowerCut kind, std::uint64_t seed) {
    if (!recorder) return;
    power_loss::armed = false;
    if (kind == PowerCut::KeepAll) {
        // A killed process: the folder holds what was written, as it is.
        delete recorder;
        recorder = nullptr;
        return;
    }
    RECORDER& r = *recorder;
    std::uint64_t rng = seed ^ 0x5EEDull;

    // Which file changes land, and how much of each: the bytes kept of a
    // write (all of it, or a torn part), anything for a size change.
    std::map<std::uint64_t, std::int64_t> kept;
    std::uint64_t last_write = 0;
    for (const TRACKED_FILE& file : r.files) {
        for (const CHANGE& change : file.pending) {
            if (!change.truncate) last_write = std::max(last_write, change.seq);
        }
    }
    for (const TRACKED_FILE& file : r.files) {
        for (const CHANGE& change : file.pending) {
            const std::int64_t whole = change.truncate ? 0 : static_cast<std::int64_t>(change.data.size());
            switch (kind) {
                case PowerCut::LoseAll: break;
                case PowerCut::KeepAll: kept[change.seq] = whole; break;
                case PowerCut::LoseSome:
                    if (nextRandom(&rng) & 1) kept[change.seq] = whole;
                    break;
                case PowerCut::TearLast:
                    if (change.seq != last_write) {
                        kept[change.seq] = whole;
                    } else {
                        // The write lands up to a sector boundary inside it (at
                        // its start: not at all).
                        std::vector<std::int64_t> cuts{change.offset};
                        for (std::int64_t b = (change.offset / 512 + 1) * 512; b < change.offset + whole; b += 512) {
                            cuts.push_back(b);
                        }
                        kept[change.seq] = cuts[nextRandom(&rng) % cuts.size()] - change.offset;
                    }
                    break;
            }
        }
    }

    // Which name changes are lost: all of them, a random last part of each
    // folder's, or none.
    std::vector<const NAME_CHANGE*> lost;
    for (const auto& [folder, changes] : r.names) {
        std::size_t keep = 0;
        if (kind == PowerCut::TearLast) keep = changes.size();
        if (kind == PowerCut::LoseSome) keep = static_cast<std::size_t>(nextRandom(&rng) % (changes.size() + 1));
        for (std::size_t i = keep; i < changes.size(); ++i) lost.push_back(&changes[i]);
    }
    std::sort(lost.begin(), lost.end(), [](const NAME_CHANGE* a, const NAME_CHANGE* b) { return a->seq > b->seq; });

    // Every name the recorder knows of, with the file it names now (-2: a
    // file the recorder never followed, left as it is; -1: none) ...
    std::map<std::string, int> names;
    const auto note = [&](const std::string& path) {
        if (path.empty() || names.count(path)) return;
        const std::optional<INODE> inode = inodeOfPath(path);
        if (!inode) {
            names[path] = ::access(path.c_str(), F_OK) == 0 ? -2 : -1;
            return;
        }
        auto it = r.live.find(*inode);
        names[path] = it == r.live.end() ? -2 : it->second;
    };
    for (const TRACKED_FILE& file : r.files) note(file.path);
    for (const auto& [folder, changes] : r.names) {
        for (const NAME_CHANGE& change : changes) {
            note(change.from);
            note(change.to);
        }
    }
    // ... then the lost name changes undone, newest first.
    for (const NAME_CHANGE* change : lost) {
        switch (change->kind) {
            case NAME_CHANGE::Made: names[change->from] = -1; break;
            case NAME_CHANGE::Deleted: names[change->from] = change->file; break;
            case NAME_CHANGE::Renamed:
                names[change->from] = change->file;
                names[change->to] = change->replaced;
                break;
        }
    }

    // The contents, computed before anything is written.
    std::map<int, std::string> contents;
    for (const auto& [path, id] : names) {
        if (id >= 0 && !contents.count(id)) contents[id] = contentAfterCut(r.files[static_cast<std::size_t>(id)], kept);
    }
    for (const auto& [path, id] : names) {
        if (id == -2) continue;
        if (id == -1) {
            ::unlink(path.c_str());
            continue;
        }
        writeWhole(path, contents[id]);
    }
    delete recorder;
    recorder = nullptr;
}

// ---------------------------------------------------------------------------
// The hooks

namespace power_loss {

void beforeFileChange(int fd) {
    if (!recorder || !descriptorInFolder(fd)) return;
    countEvent();
    (void)fileOfDescriptor(fd, true);
}

void noteWrite(int fd, std::int64_t offset, const void* data, std::size_t length) {
    addChange(fd, false, offset, std::string(static_cast<const char*>(data), length));
}

void noteTruncate(int fd, std::int64_t length) { addChange(fd, true, length, std::string()); }

void beforeFileSync(int fd) {
    if (!recorder || !descriptorInFolder(fd)) return;
    countEvent();
}

void noteFileSync(int fd) {
    if (!recorder) return;
    const int id = fileOfDescriptor(fd, false);
    if (id < 0) return;
    TRACKED_FILE& file = recorder->files[static_cast<std::size_t>(id)];
    file.synced = readDescriptor(fd);
    file.pending.clear();
}

void beforeFolderSync(const std::string& folder) {
    if (!recorder) return;
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved) || recorder->folder != resolved) return;
    countEvent();
}

void noteFolderSync(const std::string& folder) {
    if (!recorder) return;
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved)) return;
    recorder->names.erase(resolved);
}

void beforeNameChange(const char* path, bool event) {
    if (!recorder || !path) return;
    const std::string canonical = canonicalPath(path);
    if (!inFolder(canonical)) return;
    if (event) countEvent();
    const int id = fileOfPath(canonical);
    if (id >= 0) {
        recorder->seen[canonical] = id;
    } else {
        recorder->seen.erase(canonical);
    }
}

void noteCreated(const char* path) {
    if (!recorder || !path) return;
    const std::string canonical = canonicalPath(path);
    if (!inFolder(canonical)) return;
    const std::optional<INODE> inode = inodeOfPath(canonical);
    if (!inode) return;
    // A new file: nothing of it is synced yet.
    recorder->files.push_back(TRACKED_FILE{std::string(), {}, canonical});
    const int id = static_cast<int>(recorder->files.size()) - 1;
    recorder->live[*inode] = id;
    NAME_CHANGE change;
    change.kind = NAME_CHANGE::Made;
    change.from = canonical;
    change.file = id;
    addNameChange(canonicalFolderOf(canonical), change);
}

void noteRemoved(const char* path) {
    if (!recorder || !path) return;
    const std::string canonical = canonicalPath(path);
    auto it = recorder->seen.find(canonical);
    if (!inFolder(canonical) || it == recorder->seen.end()) return;
    const int id = it->second;
    recorder->seen.erase(it);
    forgetInode(id);
    NAME_CHANGE change;
    change.kind = NAME_CHANGE::Deleted;
    change.from = canonical;
    change.file = id;
    addNameChange(canonicalFolderOf(canonical), change);
}

void noteRenamed(const char* from, const char* to) {
    if (!recorder || !from || !to) return;
    const std::string source = canonicalPath(from);
    const std::string target = canonicalPath(to);
    auto moved = recorder->seen.find(source);
    if (!inFolder(target) || moved == recorder->seen.end()) return;
    NAME_CHANGE change;
    change.kind = NAME_CHANGE::Renamed;
    change.from = source;
    change.to = target;
    change.file = moved->second;
    auto replaced = recorder->seen.find(target);
    if (replaced != recorder->seen.end()) {
        change.replaced = replaced->second;
        forgetInode(change.replaced);
        recorder->seen.erase(replaced);
    }
    recorder->seen.erase(source);
    // (Kept with the folder of the new name: the tests move within one folder.)
    addNameChange(canonicalFolderOf(target), change);
}

}  // namespace power_loss

}  // namespace platform
