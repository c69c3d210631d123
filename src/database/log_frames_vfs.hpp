#pragma once
// A layer under SQLite that writes the frames of a write-ahead log a commit appends with one
// system call.
//
// SQLite appends a frame to the log as two writes: the frame's 24-byte header, then its page at
// the next offset; a commit appends one frame per page it changed, its last frame marked as the
// commit's. A sale's commits append about seventy frames: even one write a frame is seventy
// system calls, each of them touching two pages of the kernel's cache of the file (a frame is
// 4120 bytes). This layer holds back the frames written one right behind the other and writes them
// as one, at their place: once the commit's own frame is whole, once 128 KiB are held, or
// before any other call on the log (a read, a sync, a size, a truncation, a control call, the
// close, a write elsewhere), which so finds them in the file. The file's bytes, their order on
// the disk and every promise of durability are SQLite's own:
//   - frames held back belong to a commit whose last frame has not been written yet, so a
//     process killed then leaves what a process killed before SQLite wrote them leaves: frames
//     that are not there, after the last commit frame;
//   - the log is read, synced or measured only after what was written before is in the file;
//   - SQLite's call to write the commit frame returns only once the commit's frames are all in
//     the file, before it tells other connections of the commit.
// Every file that is not a write-ahead log, and every other call of the layer, goes to the
// layer below unchanged.
//
//   SQLite::Database db(path, flags, 0, database::log_frames_vfs());  // nullptr: SQLite's default
//
// log_frames_vfs() registers the layer once, over SQLite's default layer, and names it; it
// answers nullptr (SQLite's default) when the layer could not be registered.
// register_log_frames_vfs() puts one over a given layer, under a given name, for tests that
// watch what reaches the layer below.

#include <sqlite3.h>

#include <cstdint>

namespace dorvant::database {

const char* log_frames_vfs();

// The bytes the layer has written to write-ahead logs so far, over every log the process opened
// through it: a count that only grows, read without a lock (log_writeback.hpp gathers a commit's
// frames by it).
std::uint64_t log_bytes_put();

// Registers a frame-gathering layer named `name` over `below` (not as the default); false when
// SQLite refused it. `name` and `below` must outlive every connection opened with it.
bool register_log_frames_vfs(const char* name, sqlite3_vfs* below);

}  // namespace dorvant::database
