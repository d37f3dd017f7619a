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

} // namespace

bool OwnFiles::holds(const QString &path)
{
    const QString target = resolved(path);
    if (target.isEmpty())
        return false;
    const QString documents = Database::directory();
    if (!documents.isEmpty()) {
        // A journal that is not there now would be taken as one when the database next opens.
        const QFileInfo chosen(target);
        if (chosen.absolutePath() == QFileInfo(documents).canonicalFilePath() && DatabaseFiles::isDatabaseFileName(chosen.fileName()))
            return true;
        const QDir folder(documents);
        for (const QString &name : folder.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
            if (DatabaseFiles::isDatabaseFileName(name) && resolved(folder.filePath(name)) == target)
                return true;
        }
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty()) {
        // Every identity's journal of kept messages, also one not there yet.
        const QFileInfo chosen(target);
        if (chosen.absolutePath() == QFileInfo(data).canonicalFilePath() && MessageJournal::isJournalFileName(chosen.fileName()))
            return true;
        const QDir folder(data);
        for (const QString &name : folder.entryList(QDir::Files | QDir::System | QDir::Hidden))
            if (MessageJournal::isJournalFileName(name) && resolved(folder.filePath(name)) == target)
                return true;
    }
    return resolved(PasswordKeyStore::defaultKeyFilePath()) == target || resolved(PreferenceStore::filePath()) == target;
}
