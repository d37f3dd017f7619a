#include "store/own_files.h"

#include "store/database/database.h"
#include "store/database/database_files.h"
#include "store/journal/message_journal.h"
#include "store/preferences/preference.h"
#include "store/secrets/password_key_store.h"

#include <QDir>
#include <QFileInfo>

namespace {
/** The file a write to the path lands in; for one not there yet, its name in its folder resolved. */
QString resolved(const QString &path, int links = 0)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // A dangling link: writing it makes its target.
    if (info.isSymLink() && links < 16)
        return resolved(info.symLinkTarget(), links + 1);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + info.fileName();
}

/**
 * Whether the target is one of the folder's files of ours (by name), also one not there yet, or
 * reached through a link the folder holds.
 */
bool heldIn(const QString &folderPath, const QString &target, bool (*ours)(const QString &name))
{
    if (folderPath.isEmpty())
        return false;
    const QFileInfo chosen(target);
    if (chosen.absolutePath() == QFileInfo(folderPath).canonicalFilePath() && ours(chosen.fileName()))
        return true;
    const QDir folder(folderPath);
    for (const QString &name : folder.entryList(QDir::Files | QDir::System | QDir::Hidden))
        if (ours(name) && resolved(folder.filePath(name)) == target)
            return true;
    return false;
}

bool isLockFileName(const QString &name)
{
    return name == OwnFiles::instanceLockName || name == OwnFiles::instanceLockName + QStringLiteral(".rmlock");
}
} // namespace

bool OwnFiles::holds(const QString &path)
{
    const QString target = resolved(path);
    if (target.isEmpty())
        return false;
    // A database file or journal that is not there now would be taken as one when the database next opens.
    // A lock replaced by other text would stop every later start.
    if (heldIn(Database::directory(), target, DatabaseFiles::isDatabaseFileName)
        || heldIn(Database::directory(), target, isLockFileName)
        || heldIn(MessageJournal::directory(), target, MessageJournal::isJournalFileName))
        return true;
    const QString preferences = PreferenceStore::filePath();
    if (heldIn(QFileInfo(preferences).absolutePath(), target, PreferenceStore::isPreferenceFileName))
        return true;
    return resolved(PasswordKeyStore::defaultKeyFilePath()) == target;
}
