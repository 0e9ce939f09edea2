#include "convert/output_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include "common/interrupt_cleanup.h"
#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "common/path_text.h"
#include "common/platform_file.h"
#include "common/platform_folder.h"
#include "common/platform_path.h"
#include "common/platform_process.h"

namespace quorlin {
namespace {

std::uint64_t UniqueNumber() {
    static std::atomic<std::uint64_t> counter{0};
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (now * 1000003u) ^ counter.fetch_add(1);
}

// A hidden name in the destination's folder, so the rename never crosses file systems.
std::string TempCandidate(const std::string& folder, const std::string& name) {
    return TemporaryName(folder, name, ".tmp");
}

// The tails of what this program and GDAL name after a temporary name's number: the file, the
// overviews and mask GDAL's COG driver writes beside it, its statistics, a mosaic's folder.
constexpr std::string_view kTemporaryTails[] = {".tmp.msk.ovr.tmp", ".tmp.ovr.tmp", ".tmp.aux.xml", ".tmp", ".parts"};

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process that made `name`, a name TemporaryName gave (with a tail of kTemporaryTails);
// 0 when it is no such name.
std::uint64_t TemporaryOwner(std::string_view name) {
    if (!name.starts_with('.')) return 0;
    for (const std::string_view tail : kTemporaryTails) {
        if (!name.ends_with(tail)) continue;
        const std::string_view rest = name.substr(0, name.size() - tail.size());
        const std::size_t dot = rest.rfind('.');
        if (dot == std::string_view::npos || dot == 0) return 0;
        const std::string_view number = rest.substr(dot + 1);
        const std::size_t dash = number.find('-');
        if (dash == std::string_view::npos || !AllDigits(number.substr(0, dash)) ||
            !AllDigits(number.substr(dash + 1)) || dash > 18) {
            return 0;
        }
        std::uint64_t owner = 0;
        for (const char digit : number.substr(0, dash)) owner = owner * 10 + static_cast<std::uint64_t>(digit - '0');
        return owner;
    }
    return 0;
}

// The destination as the file it replaces: a link's target, with its full path, so that the
// temporary file lies in the destination's own folder ("X:tile.csv" has no folder part, and a
// temporary name put before it would name a file on the current drive). A folder would only
// fail at the rename, and a device or a FIFO would be renamed over.
Status ResolveTarget(const std::string& finalPath, std::string& targetPath) {
    targetPath = FullPath(FollowLinks(finalPath));
    if (const std::string why = NotAFileToRead(targetPath); !why.empty()) {
        return Status::Failure(Format(Tr("cannot create {0}: {1}"), finalPath, why));
    }
    return Status::Success();
}

// A new file under a free temporary name beside targetPath, listed before it exists so that an
// interruption while it is made still removes it.
Status CreateTemporaryBeside(const std::string& targetPath, const std::string& finalPath, FileHandle& file,
                             std::string& tempPath, int& listed) {
    const std::string folder = FolderOf(targetPath);
    const std::string name = BaseName(targetPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TempCandidate(folder, name);
        const int token = ListTemporaryFile(candidate);
        int error = 0;
        file = CreateExclusive(candidate, error);
        if (file) {
            tempPath = std::move(candidate);
            listed = token;
            return Status::Success();
        }
        UnlistTemporaryFile(token);
        if (error != EEXIST) {
            return Status::Failure(Format(Tr("cannot create {0}: {1}"), finalPath, SystemErrorText(error)));
        }
    }
    return Status::Failure(Format(Tr("cannot create {0}: no free temporary name in its folder"), finalPath));
}

// The replacement keeps who may read the file it replaces; a new one has the umask's mode.
Status KeepTargetMode(const std::string& targetPath, const std::string& finalPath, FileHandle& file) {
    int error = 0;
    if (unsigned mode = 0; ReadFileMode(targetPath, mode) && !SetFileMode(file.get(), mode, error)) {
        return Status::Failure(Format(Tr("cannot create {0}: {1}"), finalPath, SystemErrorText(error)));
    }
    return Status::Success();
}

// Renames the finished temporary file over the destination and takes it off the list an
// interruption removes.
Status ReplaceTarget(std::string& tempPath, int& listed, const std::string& targetPath, const std::string& finalPath) {
    int renameError = 0;
    if (!RenameOver(tempPath, targetPath, renameError)) {
        return Status::Failure(Format(Tr("cannot replace {0}: {1}"), finalPath, SystemErrorText(renameError)));
    }
    UnlistTemporaryFile(listed);
    listed = -1;
    tempPath.clear();
    return Status::Success();
}

}  // namespace

std::string TemporaryName(const std::string& folder, const std::string& name, std::string_view suffix) {
    return folder + "." + TempNameStem(name) + "." + FormatInt(static_cast<std::int64_t>(CurrentProcessId())) + "-" +
           FormatInt(static_cast<std::int64_t>(UniqueNumber() & 0x7fffffffffffULL)) + std::string(suffix);
}

void RemoveStaleTemporaries(const std::string& folder) {
    const Result<std::vector<FolderEntry>> entries = ListFolder(folder.empty() ? std::string(".") : folder);
    if (!entries.ok()) return;
    const std::uint64_t self = CurrentProcessId();
    for (const FolderEntry& entry : entries.value()) {
        const std::uint64_t owner = entry.nameConverts && !entry.isLink ? TemporaryOwner(entry.name) : 0;
        if (owner == 0 || owner == self || ProcessIsRunning(owner)) continue;
        const std::string path = WithTrailingSeparator(folder) + entry.name;
        if (!entry.isFolder) {
            RemoveFile(path);
        } else if (entry.name.ends_with(".parts")) {
            // a mosaic's scratch folder holds files only
            if (const Result<std::vector<FolderEntry>> inside = ListFolder(path); inside.ok()) {
                for (const FolderEntry& file : inside.value()) {
                    if (!file.isFolder) RemoveFile(WithTrailingSeparator(path) + file.name);
                }
            }
            RemoveEmptyFolder(path);
        }
    }
}

std::string TempNameStem(const std::string& name) {
    constexpr std::size_t kKeep = 100;
    if (name.size() <= kKeep) return name;
    std::size_t cut = kKeep;
    // never split a UTF-8 sequence: back up over its continuation bytes
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

AtomicOutputFile::~AtomicOutputFile() { Abandon(); }

Status AtomicOutputFile::Create(const std::string& finalPath) {
    Abandon();
    finalPath_ = finalPath;
    if (Status s = ResolveTarget(finalPath, targetPath_); !s.ok()) return s;
    int error = 0;
    if (FileHandle file = CreateUnnamed(FolderOf(targetPath_), error); file) {
        file_ = std::move(file);
    } else if (Status named = CreateTemporaryBeside(targetPath_, finalPath_, file_, tempPath_, listed_); !named.ok()) {
        return named;
    }
    size_ = 0;
    if (Status s = KeepTargetMode(targetPath_, finalPath_, file_); !s.ok()) {
        Abandon();
        return s;
    }
    return Status::Success();
}

void AtomicOutputFile::ForgetTempPath() {
    UnlistTemporaryFile(listed_);
    listed_ = -1;
    tempPath_.clear();
}

Status AtomicOutputFile::Write(std::string_view bytes) {
    if (!file_) return Status::Failure(Format(Tr("cannot write {0}: the file is not open"), finalPath_));
    if (bytes.empty()) return Status::Success();
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        const int error = errno != 0 ? errno : EIO;
        Abandon();
        return Status::Failure(Format(Tr("cannot write {0}: {1}"), finalPath_, SystemErrorText(error)));
    }
    size_ += bytes.size();
    return Status::Success();
}

Status AtomicOutputFile::Truncate(std::uint64_t size) {
    if (!file_) return Status::Failure(Format(Tr("cannot write {0}: the file is not open"), finalPath_));
    if (size >= size_) return Status::Success();
    errno = 0;
    const bool done = std::fflush(file_.get()) == 0 && TruncateAt(file_.get(), size);
    if (!done) {
        const int error = errno != 0 ? errno : EIO;
        Abandon();
        return Status::Failure(Format(Tr("cannot write {0}: {1}"), finalPath_, SystemErrorText(error)));
    }
    size_ = size;
    return Status::Success();
}

Status AtomicOutputFile::Commit() {
    if (!file_) return Status::Failure(Format(Tr("cannot write {0}: the file is not open"), finalPath_));
    errno = 0;
    const bool flushed = std::fflush(file_.get()) == 0;
    int error = errno;
    if (flushed && tempPath_.empty()) {
        // the unnamed file takes a temporary name first: a name cannot be linked over a file
        for (int attempt = 0; attempt < 100 && tempPath_.empty(); ++attempt) {
            std::string candidate = TempCandidate(FolderOf(targetPath_), BaseName(targetPath_));
            const int token = ListTemporaryFile(candidate);
            int linkError = 0;
            if (NameUnnamed(file_.get(), candidate, linkError)) {
                tempPath_ = std::move(candidate);
                listed_ = token;
                break;
            }
            UnlistTemporaryFile(token);
            if (linkError != EEXIST) {
                file_.Close();
                return Status::Failure(Format(Tr("cannot write {0}: {1}"), finalPath_, SystemErrorText(linkError)));
            }
        }
        if (tempPath_.empty()) {
            file_.Close();
            return Status::Failure(Format(Tr("cannot write {0}: no free temporary name in its folder"), finalPath_));
        }
    }
    const bool closed = file_.Close();
    if (flushed && !closed) error = errno;
    if (!flushed || !closed) {
        Abandon();
        return Status::Failure(
            Format(Tr("cannot write {0}: {1}"), finalPath_, SystemErrorText(error != 0 ? error : EIO)));
    }
    if (Status s = ReplaceTarget(tempPath_, listed_, targetPath_, finalPath_); !s.ok()) {
        Abandon();
        return s;
    }
    return Status::Success();
}

void AtomicOutputFile::Abandon() {
    file_.Close();
    if (!tempPath_.empty()) {
        RemoveFile(tempPath_);
        ForgetTempPath();
    }
}

AtomicOutputPath::~AtomicOutputPath() { Abandon(); }

Status AtomicOutputPath::Create(const std::string& finalPath) {
    Abandon();
    finalPath_ = finalPath;
    if (Status s = ResolveTarget(finalPath, targetPath_); !s.ok()) return s;
    FileHandle file;
    if (Status s = CreateTemporaryBeside(targetPath_, finalPath_, file, tempPath_, listed_); !s.ok()) return s;
    // the mode waits for the commit: a library opens the name again for writing, which a
    // read-only mode (the replaced file's, or the umask's) would refuse
    keepsMode_ = ReadFileMode(targetPath_, mode_) || ReadFileMode(tempPath_, mode_);
    int error = 0;
    if (keepsMode_ && !SetFileMode(file.get(), mode_ | 0600u, error)) {
        file.Close();
        Abandon();
        return Status::Failure(Format(Tr("cannot create {0}: {1}"), finalPath, SystemErrorText(error)));
    }
    if (!file.Close()) {
        const int closeError = errno != 0 ? errno : EIO;
        Abandon();
        return Status::Failure(Format(Tr("cannot create {0}: {1}"), finalPath, SystemErrorText(closeError)));
    }
    return Status::Success();
}

Status AtomicOutputPath::Commit() {
    if (tempPath_.empty()) return Status::Failure(Format(Tr("cannot write {0}: the file is not open"), finalPath_));
    if (keepsMode_) {
        // a descriptor opened for reading may change the mode of a file it cannot write
        int error = 0;
        const FileHandle written = OpenForReading(tempPath_);
        if (!written) error = errno;
        if (!written || !SetFileMode(written.get(), mode_, error)) {
            Abandon();
            return Status::Failure(Format(Tr("cannot write {0}: {1}"), finalPath_, SystemErrorText(error)));
        }
    }
    if (Status s = ReplaceTarget(tempPath_, listed_, targetPath_, finalPath_); !s.ok()) {
        Abandon();
        return s;
    }
    return Status::Success();
}

void AtomicOutputPath::Abandon() {
    if (tempPath_.empty()) return;
    RemoveFile(tempPath_);
    UnlistTemporaryFile(listed_);
    listed_ = -1;
    tempPath_.clear();
}

bool IsSameFile(const std::string& a, const std::string& b) { return a == b || SameFile(a, b); }

}  // namespace quorlin
