#include "database/log_frames_vfs.hpp"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace dorvant::database {

namespace {

constexpr int kFrameHeader = 24;  // the size of a log frame's header (SQLite's file format)
// The most a run of frames holds before it goes to the file (a shop sale's commit is under 20
// frames of 4 KiB; a larger transaction goes in runs of this size).
constexpr int kRunRoom = 128 * 1024;

constexpr std::size_t round_up(std::size_t n) { return (n + 7) / 8 * 8; }

std::atomic<std::uint64_t> bytes_put{0};

// A write to the log below, counted once it is made.
int put(sqlite3_file* below, const void* data, int amount, sqlite3_int64 offset) {
  const int rc = below->pMethods->xWrite(below, data, amount, offset);
  if (rc == SQLITE_OK) bytes_put.fetch_add(static_cast<std::uint64_t>(amount), std::memory_order_relaxed);
  return rc;
}

// A write-ahead log opened through the layer; the layer below's file lies right behind it.
// `run` holds frames written one after the other from `run_offset` on and not yet in the file:
// whole frames, and last a header whose page has not come yet when `awaiting_page`.
struct HeldLog {
  sqlite3_file base;  // its methods: kLogMethods
  sqlite3_file* below;
  sqlite3_int64 run_offset;
  int run_size;
  bool awaiting_page;
  int page_size;       // the size of the last page held (a header is held only with room for one)
  unsigned char* run;  // made at the first frame, grown up to kRunRoom
  int run_room;
};

constexpr std::size_t kHeldLogRoom = round_up(sizeof(HeldLog));

HeldLog* held(sqlite3_file* f) { return reinterpret_cast<HeldLog*>(f); }
sqlite3_file* below(sqlite3_file* f) { return held(f)->below; }
const sqlite3_io_methods& below_methods(sqlite3_file* f) { return *below(f)->pMethods; }
sqlite3_vfs* below(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// Writes the frames held back, in one write at their place.
int put_run(HeldLog& log) {
  if (log.run_size == 0) return SQLITE_OK;
  const int size = log.run_size;
  log.run_size = 0;
  log.awaiting_page = false;
  return put(log.below, log.run, size, log.run_offset);
}

// Room for `more` bytes behind the run; false when there is none (the run is full, or no memory).
bool make_room(HeldLog& log, int more) {
  const int wanted = log.run_size + more;
  if (wanted > kRunRoom) return false;
  if (wanted <= log.run_room) return true;
  int room = log.run_room == 0 ? 8 * (kFrameHeader + 4096) : log.run_room;
  while (room < wanted) room *= 2;
  if (room > kRunRoom) room = kRunRoom;
  auto* grown = static_cast<unsigned char*>(sqlite3_realloc(log.run, room));
  if (grown == nullptr) return false;
  log.run = grown;
  log.run_room = room;
  return true;
}

void append(HeldLog& log, const void* data, int amount) {
  std::memcpy(log.run + log.run_size, data, static_cast<std::size_t>(amount));
  log.run_size += amount;
}

// A frame header's commit field (the database's size in pages after a commit, else 0).
bool commits(const unsigned char* header) { return (header[4] | header[5] | header[6] | header[7]) != 0; }

// SQLite writes a frame as its header, then its page right behind it. Frames that follow each
// other are held and go to the file together: once the commit's frame is whole (nothing of the
// transaction is left to come), when the run is full, or before anything else reaches the log.
int log_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  HeldLog& log = *held(f);
  const bool behind_run = log.run_size > 0 && offset == log.run_offset + log.run_size;
  if (behind_run && log.awaiting_page && amount > 0 && make_room(log, amount)) {
    append(log, data, amount);
    log.awaiting_page = false;
    log.page_size = amount;
    const bool whole_commit = commits(log.run + log.run_size - amount - kFrameHeader);
    return whole_commit ? put_run(log) : SQLITE_OK;
  }
  if (amount == kFrameHeader && behind_run && !log.awaiting_page && make_room(log, amount + log.page_size)) {
    append(log, data, amount);
    log.awaiting_page = true;
    return SQLITE_OK;
  }
  if (const int rc = put_run(log); rc != SQLITE_OK) return rc;
  if (amount == kFrameHeader && make_room(log, amount)) {
    log.run_offset = offset;
    append(log, data, amount);
    log.awaiting_page = true;
    return SQLITE_OK;
  }
  // Not a frame's header, or no room: as SQLite made it.
  return put(log.below, data, amount, offset);
}

int log_close(sqlite3_file* f) {
  HeldLog& log = *held(f);
  const int put = put_run(log);
  const int closed = log.below->pMethods->xClose(log.below);
  sqlite3_free(log.run);
  log.run = nullptr;
  log.run_room = 0;
  return put != SQLITE_OK ? put : closed;
}

int log_read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
  if (const int rc = put_run(*held(f)); rc != SQLITE_OK) return rc;
  return below_methods(f).xRead(below(f), data, amount, offset);
}

int log_truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (const int rc = put_run(*held(f)); rc != SQLITE_OK) return rc;
  return below_methods(f).xTruncate(below(f), size);
}

int log_sync(sqlite3_file* f, int flags) {
  if (const int rc = put_run(*held(f)); rc != SQLITE_OK) return rc;
  return below_methods(f).xSync(below(f), flags);
}

int log_file_size(sqlite3_file* f, sqlite3_int64* size) {
  if (const int rc = put_run(*held(f)); rc != SQLITE_OK) return rc;
  return below_methods(f).xFileSize(below(f), size);
}

int log_file_control(sqlite3_file* f, int op, void* arg) {
  if (const int rc = put_run(*held(f)); rc != SQLITE_OK) return rc;
  return below_methods(f).xFileControl(below(f), op, arg);
}

int log_lock(sqlite3_file* f, int level) { return below_methods(f).xLock(below(f), level); }
int log_unlock(sqlite3_file* f, int level) { return below_methods(f).xUnlock(below(f), level); }
int log_check_reserved(sqlite3_file* f, int* out) { return below_methods(f).xCheckReservedLock(below(f), out); }
int log_sector_size(sqlite3_file* f) { return below_methods(f).xSectorSize(below(f)); }
int log_device(sqlite3_file* f) { return below_methods(f).xDeviceCharacteristics(below(f)); }

int log_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  if (below_methods(f).iVersion < 2) return SQLITE_IOERR_SHMMAP;
  return below_methods(f).xShmMap(below(f), region, size, extend, out);
}
int log_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  if (below_methods(f).iVersion < 2) return SQLITE_IOERR_SHMLOCK;
  return below_methods(f).xShmLock(below(f), offset, n, flags);
}
void log_shm_barrier(sqlite3_file* f) {
  if (below_methods(f).iVersion >= 2) below_methods(f).xShmBarrier(below(f));
}
int log_shm_unmap(sqlite3_file* f, int remove) {
  if (below_methods(f).iVersion < 2) return SQLITE_OK;
  return below_methods(f).xShmUnmap(below(f), remove);
}
int log_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  *out = nullptr;
  if (below_methods(f).iVersion < 3) return SQLITE_OK;
  if (const int rc = put_run(*held(f)); rc != SQLITE_OK) return rc;
  return below_methods(f).xFetch(below(f), offset, amount, out);
}
int log_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  if (below_methods(f).iVersion < 3) return SQLITE_OK;
  return below_methods(f).xUnfetch(below(f), offset, page);
}

const sqlite3_io_methods kLogMethods = {
    3,
    log_close,
    log_read,
    log_write,
    log_truncate,
    log_sync,
    log_file_size,
    log_lock,
    log_unlock,
    log_check_reserved,
    log_file_control,
    log_sector_size,
    log_device,
    log_shm_map,
    log_shm_lock,
    log_shm_barrier,
    log_shm_unmap,
    log_fetch,
    log_unfetch,
};

int vfs_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* out_flags) {
  sqlite3_vfs* lower = below(vfs);
  // Every other file is the layer below's own, in the room SQLite made for it.
  if ((flags & SQLITE_OPEN_WAL) == 0) return lower->xOpen(lower, name, f, flags, out_flags);
  HeldLog& log = *held(f);
  log.base.pMethods = nullptr;
  log.below = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kHeldLogRoom);
  log.below->pMethods = nullptr;
  log.run_offset = 0;
  log.run_size = 0;
  log.awaiting_page = false;
  log.page_size = 4096;
  log.run = nullptr;
  log.run_room = 0;
  const int rc = lower->xOpen(lower, name, log.below, flags, out_flags);
  // SQLite closes a file whose methods are set even when its opening failed.
  if (log.below->pMethods != nullptr) log.base.pMethods = &kLogMethods;
  return rc;
}

int vfs_delete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
  return below(vfs)->xDelete(below(vfs), name, sync_dir);
}
int vfs_access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return below(vfs)->xAccess(below(vfs), name, flags, out);
}
int vfs_full_pathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return below(vfs)->xFullPathname(below(vfs), name, size, out);
}
void* vfs_dl_open(sqlite3_vfs* vfs, const char* name) { return below(vfs)->xDlOpen(below(vfs), name); }
void vfs_dl_error(sqlite3_vfs* vfs, int size, char* out) { below(vfs)->xDlError(below(vfs), size, out); }
void (*vfs_dl_sym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return below(vfs)->xDlSym(below(vfs), handle, symbol);
}
void vfs_dl_close(sqlite3_vfs* vfs, void* handle) { below(vfs)->xDlClose(below(vfs), handle); }
int vfs_randomness(sqlite3_vfs* vfs, int size, char* out) { return below(vfs)->xRandomness(below(vfs), size, out); }
int vfs_sleep(sqlite3_vfs* vfs, int micros) { return below(vfs)->xSleep(below(vfs), micros); }
int vfs_current_time(sqlite3_vfs* vfs, double* out) { return below(vfs)->xCurrentTime(below(vfs), out); }
int vfs_last_error(sqlite3_vfs* vfs, int size, char* out) { return below(vfs)->xGetLastError(below(vfs), size, out); }
int vfs_current_time_int64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return below(vfs)->xCurrentTimeInt64(below(vfs), out);
}
int vfs_set_system_call(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
  return below(vfs)->xSetSystemCall(below(vfs), name, call);
}
sqlite3_syscall_ptr vfs_get_system_call(sqlite3_vfs* vfs, const char* name) {
  return below(vfs)->xGetSystemCall(below(vfs), name);
}
const char* vfs_next_system_call(sqlite3_vfs* vfs, const char* name) {
  return below(vfs)->xNextSystemCall(below(vfs), name);
}

}  // namespace

bool register_log_frames_vfs(const char* name, sqlite3_vfs* lower) {
  if (lower == nullptr || name == nullptr) return false;
  // Registered layers live as long as the process: SQLite keeps a pointer to each.
  auto* vfs = new sqlite3_vfs{};
  vfs->iVersion = lower->iVersion < 3 ? lower->iVersion : 3;
  vfs->szOsFile = static_cast<int>(kHeldLogRoom) + lower->szOsFile;
  vfs->mxPathname = lower->mxPathname;
  vfs->zName = name;
  vfs->pAppData = lower;
  vfs->xOpen = vfs_open;
  vfs->xDelete = vfs_delete;
  vfs->xAccess = vfs_access;
  vfs->xFullPathname = vfs_full_pathname;
  vfs->xDlOpen = vfs_dl_open;
  vfs->xDlError = vfs_dl_error;
  vfs->xDlSym = vfs_dl_sym;
  vfs->xDlClose = vfs_dl_close;
  vfs->xRandomness = vfs_randomness;
  vfs->xSleep = vfs_sleep;
  vfs->xCurrentTime = vfs_current_time;
  vfs->xGetLastError = vfs_last_error;
  if (vfs->iVersion >= 2) vfs->xCurrentTimeInt64 = vfs_current_time_int64;
  if (vfs->iVersion >= 3) {
    vfs->xSetSystemCall = vfs_set_system_call;
    vfs->xGetSystemCall = vfs_get_system_call;
    vfs->xNextSystemCall = vfs_next_system_call;
  }
  if (sqlite3_vfs_register(vfs, 0) != SQLITE_OK) {
    delete vfs;
    return false;
  }
  return true;
}

std::uint64_t log_bytes_put() { return bytes_put.load(std::memory_order_relaxed); }

const char* log_frames_vfs() {
  static constexpr const char* kName = "dorvant-log-frames";
  static const bool registered =
      sqlite3_initialize() == SQLITE_OK && register_log_frames_vfs(kName, sqlite3_vfs_find(nullptr));
  return registered ? kName : nullptr;
}

}  // namespace dorvant::database
