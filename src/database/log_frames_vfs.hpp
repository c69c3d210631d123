#pragma once
// A layer under SQLite that writes each frame of a write-ahead log with one system call.
//
// SQLite appends a frame to the log as two writes: the frame's 24-byte header, then its page at
// the next offset. A sale's commits append about sixty frames, so half of their writes are
// headers. This layer holds a header back until the write that follows it: when that write is
// the page right behind it, both go to the file as one write; any other call on the log (a
// read, a sync, a size, a truncation, a control call, the close, a write elsewhere) writes the
// header on its own first. The file's bytes, their order on the disk and every promise of
// durability are SQLite's own:
//   - a header held back has no page yet, so a process killed then leaves what a process killed
//     just before SQLite wrote that header leaves: a frame that is not there, after the last
//     commit frame;
//   - the log is read, synced or measured only after what was written before is in the file.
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

namespace dorvant::database {

const char* log_frames_vfs();

// Registers a frame-joining layer named `name` over `below` (not as the default); false when
// SQLite refused it. `name` and `below` must outlive every connection opened with it.
bool register_log_frames_vfs(const char* name, sqlite3_vfs* below);

}  // namespace dorvant::database
