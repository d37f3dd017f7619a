#pragma once

#include <QString>

/**
 * The files the application keeps its own data in: every identity's database in the documents
 * folder with SQLite's journal files and the copies kept of damaged ones, the one-instance lock beside
 * them, every identity's journal of kept messages, the password key file and the preferences with the
 * copies kept of damaged ones.
 */
namespace OwnFiles {
/** The one-instance lock's file in the database files' folder; taking it also makes "<name>.rmlock" there. */
inline const QString instanceLockName = QStringLiteral(".quorvane.lock");

/**
 * True when writing to the path would write one of them, however it is spelled: "..", a symbolic
 * link, or a name of a file that is not there yet.
 */
bool holds(const QString &path);
} // namespace OwnFiles
