#pragma once

#include <QString>

/**
 * The files of a database on disk: SQLite's journals beside it, the copies kept of a damaged one
 * ("quorvane_<key>.sqlite.damaged", then ".damaged-2" ...) and of one a newer version wrote before
 * it is lowered (".sqlite.v22", then ".v22-2" ...), each with its "-journal" when the file had one,
 * and who may read them (the owner only).
 */
namespace DatabaseFiles {

/** An identity's database file, a journal of it, or a copy kept of it (or the copy's journal). */
bool isDatabaseFileName(const QString &fileName);

/** The name a database file's n-th kept copy of its damage has (n from 1). */
QString copyPath(const QString &path, int n);
/** The name the n-th copy kept of a database file of a newer version has (n from 1). */
QString versionCopyPath(const QString &path, int version, int n);

/**
 * Keeps the file's bytes (and its "-journal", if there is one) under the first copy name that is
 * free, owner-only, and gives the copy's path; a copy already holding the same bytes is kept instead
 * of a second one. Never writes over an earlier copy. Throws StoreError when the copy cannot be made.
 */
QString keepDamagedCopy(const QString &path);
/** As keepDamagedCopy, for a file of a newer version before its version is lowered. */
QString keepVersionCopy(const QString &path, int version);

/** Whether SQLite would roll back a journal beside the file before reading it (a write). */
bool hasHotJournal(const QString &path);

/**
 * Makes room for a new file under the damaged one's name: once a copy holds its bytes, the file and
 * its journal are removed. Gives the copy's path.
 */
QString setDamagedFileAside(const QString &path);

/**
 * Keeps a file's bytes (and a journal beside it) under the first of its copy names that is free, owner-only, and
 * gives the copy's path; a copy already holding the same bytes is kept instead. Never writes over an
 * earlier copy. Throws StoreError when the copy cannot be made.
 */
QString keepCopy(const QString &path);

/** Takes group and other access away from the file and its journals; logs what it cannot change. */
void makeOwnerOnly(const QString &path);

} // namespace DatabaseFiles
