// Entries of the open folder reached without leaving it, and the one writer of workspace
// files.
//
// WorkspaceRoot holds a descriptor of the open folder (as the guard resolves it: links to
// the folder followed). dir(path) opens a folder of the workspace: the path's canonical
// form must lie inside the root, and the folder is then reached from the root's descriptor
// one plain component at a time without following any symbolic link. A component swapped
// for a link after the check is refused with OutsideWorkspace instead of followed, so
// nothing done through the descriptor can land outside the folder; links inside the folder
// that lead inside it keep working, since the canonical form has followed them already.
// entry(path) opens the folder holding the path's last component and keeps that name,
// which is never followed: a symbolic link there is the entry itself.
//
// Entry locks serialise the writers of one entry (keyed by its folder's device and inode
// and its name): each writer holds the entry's lock only around the step that changes it
// (a rename, an unlink, and the check just before it), never while it reads, converts or
// writes a temporary file, so a writer on the main thread waits microseconds at most.
//
// replace_entry writes the bytes to a temporary sibling in the same folder descriptor,
// fsyncs it and renames it over the entry under the entry's lock (a link there is
// replaced, never written through; the old file's permission bits are kept). When
// `expected` is given, the entry must still be that file when the lock is held, otherwise
// nothing changes and the answer is Io(ESTALE): a writer that read the file first never
// puts back text older than a save made since. When the folder refuses a new entry
// (EACCES) but the file itself is writable, it is rewritten in place under the lock after
// its space is reserved. Answers the written file's final status.
//
// Thread-safe; blocking I/O on the calling thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "services/error.h"
#include "services/fs/unique_fd.h"

namespace quillet::services {

// What identifies one state of a file: a save (a new inode) or any write changes it.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const struct stat& st);

// A workspace entry: an open folder and a plain name inside it.
struct Entry {
    UniqueFd dir;
    std::string name;
};

class WorkspaceRoot {
  public:
    // Opens the folder; Io with the system's error when it cannot be opened.
    static SvcResult<WorkspaceRoot> open(const std::string& folder);

    SvcResult<UniqueFd> dir(const std::string& path) const;
    // EISDIR when the path has no plain last name (or is the folder itself).
    SvcResult<Entry> entry(const std::string& path) const;

  private:
    WorkspaceRoot(UniqueFd fd, std::string real) : m_fd(std::move(fd)), m_real(std::move(real)) {}
    UniqueFd m_fd;
    std::string m_real;
};

// The two entries of a rename or move, from one root.
struct EntryPair {
    Entry from;
    Entry to;
};
SvcResult<EntryPair> entry_pair(const std::string& folder, const std::string& from,
                                const std::string& to);

// Holds the locks of one or two entries (taken in a fixed order; one lock when they share it).
class EntryLock {
  public:
    explicit EntryLock(const Entry& e);
    EntryLock(const Entry& a, const Entry& b);

  private:
    std::unique_lock<std::mutex> m_first;
    std::unique_lock<std::mutex> m_second;
};

struct EntryText {
    std::string bytes;
    FileStamp stamp;
};

// Reads a regular file (never through a link: ELOOP) of at most max_bytes (FileTooLarge).
SvcResult<EntryText> read_entry(const Entry& e, std::uint64_t max_bytes);

SvcResult<FileStamp> replace_entry(const Entry& e, std::string_view bytes,
                                   const std::optional<FileStamp>& expected = std::nullopt);

// fsyncs a folder descriptor's directory (best effort).
void sync_dir_fd(int dir_fd);

}  // namespace quillet::services
