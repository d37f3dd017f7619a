/*
 * Puts a thin layer between SQLite and its default file system so that a test can make writes fail
 * on demand. install copies the default VFS, swaps in its own xOpen and registers the copy as the
 * new default, so files opened before that are not affected. open places the real file behind a
 * small header and hands SQLite a method table whose entries forward to the real file. One shared
 * State holds the copied VFS, the table and the switch. xWrite reads the switch at each call, so a
 * flip also reaches files that are already open.
 */
#pragma once

// Header only: the support library does not link SQLite.

#include <sqlite3.h>

#include <atomic>

/**
 * SQLite's own file system with one switch: while writes fail, every write to any file of any
 * connection fails with SQLITE_IOERR_WRITE ("disk I/O error"), as a failing disk's do. Installed as
 * the default before the files under test are opened; with the switch off it only passes calls on.
 */
class FailingVfs
{
public:
    static void install()
    {
        // The initializer runs once per process, so later calls change nothing. A second run would
        // find this VFS as the default and take it for the real one, and open would then call
        // itself without end.
        static const bool installed = [] {
            State &s = state();
            s.real = sqlite3_vfs_find(nullptr);
            s.vfs = *s.real;
            s.vfs.zName = "quorvane-test-failing-writes";
            // SQLite allocates szOsFile bytes for a file object, so the size has to cover the
            // header and the real file. With 8-byte pointers File takes 16 bytes, and the real
            // file starts at byte 16.
            s.vfs.szOsFile = int(sizeof(File)) + s.real->szOsFile;
            s.vfs.xOpen = &open;
            return sqlite3_vfs_register(&s.vfs, 1) == SQLITE_OK;
        }();
        (void)installed;
    }
    static void failWrites(bool fail) { state().failing = fail; }

private:
    struct State {
        sqlite3_vfs vfs{};
        sqlite3_vfs *real = nullptr;
        sqlite3_io_methods methods{};
        std::atomic<bool> failing{false};
    };
    // The real file lives right behind this one.
    struct File {
        sqlite3_file base;
        sqlite3_file *real;
    };
    static State &state()
    {
        // SQLite keeps pointers to the VFS and the method table, so both have to live until the
        // process ends.
        static State s;
        return s;
    }
    static sqlite3_file *real(sqlite3_file *file) { return reinterpret_cast<File *>(file)->real; }

    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *shim = reinterpret_cast<File *>(file);
        shim->real = reinterpret_cast<sqlite3_file *>(shim + 1);
        shim->base.pMethods = nullptr;
        State &s = state();
        const int rc = s.real->xOpen(s.real, name, shim->real, flags, outFlags);
        if (rc != SQLITE_OK || !shim->real->pMethods)
            return rc;
        // The real table is reached through an open file, so the first successful open fills this
        // one; iVersion 0 marks it as still empty. Copying the whole table first keeps the real
        // iVersion, which tells SQLite which of the later methods it may call.
        if (s.methods.iVersion == 0) {
            s.methods = *shim->real->pMethods;
            s.methods.xClose = [](sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); };
            s.methods.xRead = [](sqlite3_file *f, void *data, int amount, sqlite3_int64 offset) {
                return real(f)->pMethods->xRead(real(f), data, amount, offset);
            };
            s.methods.xWrite = [](sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
                if (state().failing)
                    return SQLITE_IOERR_WRITE;
                return real(f)->pMethods->xWrite(real(f), data, amount, offset);
            };
            s.methods.xTruncate = [](sqlite3_file *f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); };
            s.methods.xSync = [](sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
            s.methods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); };
            s.methods.xLock = [](sqlite3_file *f, int level) { return real(f)->pMethods->xLock(real(f), level); };
            s.methods.xUnlock = [](sqlite3_file *f, int level) { return real(f)->pMethods->xUnlock(real(f), level); };
            s.methods.xCheckReservedLock = [](sqlite3_file *f, int *out) {
                return real(f)->pMethods->xCheckReservedLock(real(f), out);
            };
            s.methods.xFileControl = [](sqlite3_file *f, int op, void *arg) {
                return real(f)->pMethods->xFileControl(real(f), op, arg);
            };
            s.methods.xSectorSize = [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); };
            s.methods.xDeviceCharacteristics = [](sqlite3_file *f) {
                return real(f)->pMethods->xDeviceCharacteristics(real(f));
            };
            s.methods.xShmMap = [](sqlite3_file *f, int region, int size, int extend, void volatile **out) {
                return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
            };
            s.methods.xShmLock = [](sqlite3_file *f, int offset, int n, int flags) {
                return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
            };
            s.methods.xShmBarrier = [](sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); };
            s.methods.xShmUnmap = [](sqlite3_file *f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); };
            s.methods.xFetch = [](sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
                return real(f)->pMethods->xFetch(real(f), offset, amount, out);
            };
            s.methods.xUnfetch = [](sqlite3_file *f, sqlite3_int64 offset, void *data) {
                return real(f)->pMethods->xUnfetch(real(f), offset, data);
            };
        }
        shim->base.pMethods = &s.methods;
        return rc;
    }
};
