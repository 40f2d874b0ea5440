// A file layer for the tests that counts how often the engine waits for a write-ahead log to reach the
// disk: the process's default layer, wrapped, with every call passed through and the syncs of files
// whose name ends in "-wal" counted. Every connection opened after the first count (encrypted ones too)
// goes through it; a connection opened before keeps the layer it had.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <string_view>

namespace kelvatro::testing {

namespace sync_counting_detail {

struct CountedFile {
  sqlite3_file base;
  bool is_log;
  sqlite3_file* real;  // the wrapped layer's file, right after this struct
};

inline sqlite3_vfs*& wrapped() {
  static sqlite3_vfs* vfs = nullptr;
  return vfs;
}
inline std::atomic<int>& log_syncs() {
  static std::atomic<int> count = 0;
  return count;
}

inline sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<CountedFile*>(file)->real; }

inline int close_file(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
inline int read_file(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
  return real(f)->pMethods->xRead(real(f), out, n, at);
}
inline int write_file(sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
  return real(f)->pMethods->xWrite(real(f), in, n, at);
}
inline int truncate_file(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
inline int sync_file(sqlite3_file* f, int flags) {
  if (reinterpret_cast<CountedFile*>(f)->is_log) ++log_syncs();
  return real(f)->pMethods->xSync(real(f), flags);
}
inline int file_size(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
inline int lock_file(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
inline int unlock_file(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
inline int check_lock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
inline int file_control(sqlite3_file* f, int op, void* arg) {
  return real(f)->pMethods->xFileControl(real(f), op, arg);
}
inline int sector_size(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
inline int device_traits(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
inline int shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
inline int shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
inline void shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
inline int shm_unmap(sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); }
inline int fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  return real(f)->pMethods->xFetch(real(f), at, n, out);
}
inline int unfetch(sqlite3_file* f, sqlite3_int64 at, void* page) {
  return real(f)->pMethods->xUnfetch(real(f), at, page);
}

inline const sqlite3_io_methods* methods_like(const sqlite3_io_methods* real_methods) {
  static sqlite3_io_methods v1{
      1,         close_file,  read_file,  write_file,   truncate_file, sync_file,     file_size,
      lock_file, unlock_file, check_lock, file_control, sector_size,   device_traits, nullptr,
      nullptr,   nullptr,     nullptr,    nullptr,      nullptr};
  static sqlite3_io_methods v3{
      3,         close_file,  read_file,  write_file,   truncate_file, sync_file,     file_size,
      lock_file, unlock_file, check_lock, file_control, sector_size,   device_traits, shm_map,
      shm_lock,  shm_barrier, shm_unmap,  fetch,        unfetch};
  return real_methods->iVersion >= 3 ? &v3 : &v1;
}

inline int open_file(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* counted = reinterpret_cast<CountedFile*>(file);
  counted->real = reinterpret_cast<sqlite3_file*>(counted + 1);
  const std::string_view path = name == nullptr ? std::string_view{} : std::string_view(name);
  counted->is_log = path.size() >= 4 && path.substr(path.size() - 4) == "-wal";
  const int rc = wrapped()->xOpen(wrapped(), name, counted->real, flags, out_flags);
  // The engine calls xClose only on a file whose methods are set.
  counted->base.pMethods = counted->real->pMethods == nullptr ? nullptr : methods_like(counted->real->pMethods);
  return rc;
}

inline int delete_file(sqlite3_vfs*, const char* name, int sync_dir) {
  return wrapped()->xDelete(wrapped(), name, sync_dir);
}
inline int access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return wrapped()->xAccess(wrapped(), name, flags, out);
}
inline int full_path(sqlite3_vfs*, const char* name, int n, char* out) {
  return wrapped()->xFullPathname(wrapped(), name, n, out);
}
inline void* dl_open(sqlite3_vfs*, const char* name) { return wrapped()->xDlOpen(wrapped(), name); }
inline void dl_error(sqlite3_vfs*, int n, char* out) { wrapped()->xDlError(wrapped(), n, out); }
inline void (*dl_sym(sqlite3_vfs*, void* handle, const char* name))(void) {
  return wrapped()->xDlSym(wrapped(), handle, name);
}
inline void dl_close(sqlite3_vfs*, void* handle) { wrapped()->xDlClose(wrapped(), handle); }
inline int randomness(sqlite3_vfs*, int n, char* out) { return wrapped()->xRandomness(wrapped(), n, out); }
inline int sleep(sqlite3_vfs*, int micros) { return wrapped()->xSleep(wrapped(), micros); }
inline int current_time(sqlite3_vfs*, double* out) { return wrapped()->xCurrentTime(wrapped(), out); }
inline int last_error(sqlite3_vfs*, int n, char* out) { return wrapped()->xGetLastError(wrapped(), n, out); }
inline int current_time_64(sqlite3_vfs*, sqlite3_int64* out) { return wrapped()->xCurrentTimeInt64(wrapped(), out); }

}  // namespace sync_counting_detail

// Makes the counting layer the process's default (once; it stays so until the process ends, passing
// every call through) and gives the count of log syncs so far; the difference of two counts is what the
// work between them synced.
inline int log_syncs_counted() {
  namespace d = sync_counting_detail;
  static sqlite3_vfs* const installed = [] {
    sqlite3_initialize();
    d::wrapped() = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs vfs;
    std::memset(&vfs, 0, sizeof vfs);
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(sizeof(d::CountedFile)) + d::wrapped()->szOsFile;
    vfs.mxPathname = d::wrapped()->mxPathname;
    vfs.zName = "sync-counting";
    vfs.xOpen = d::open_file;
    vfs.xDelete = d::delete_file;
    vfs.xAccess = d::access;
    vfs.xFullPathname = d::full_path;
    vfs.xDlOpen = d::dl_open;
    vfs.xDlError = d::dl_error;
    vfs.xDlSym = d::dl_sym;
    vfs.xDlClose = d::dl_close;
    vfs.xRandomness = d::randomness;
    vfs.xSleep = d::sleep;
    vfs.xCurrentTime = d::current_time;
    vfs.xGetLastError = d::last_error;
    vfs.xCurrentTimeInt64 = d::current_time_64;
    sqlite3_vfs_register(&vfs, 1);
    return &vfs;
  }();
  (void)installed;
  return d::log_syncs();
}

}  // namespace kelvatro::testing
