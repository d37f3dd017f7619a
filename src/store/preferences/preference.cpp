#include "store/preferences/preference.h"

#include "radio/logging/app_logger.h"
#include "store/database/database_files.h"
#include "store/database/store_errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct FileStamp {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? FileStamp{info.size(), info.lastModified()} : FileStamp{};
}

// Files that did not parse whole, as they were when read; QSettings shares one parsed copy of a file
// among its instances, so only the instance that parsed it hears of the damage.
QHash<QString, FileStamp> &damagedFiles()
{
    static QHash<QString, FileStamp> files;
    return files;
}

std::unique_ptr<QSettings> openSettings(const QString &path)
{
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

void keepDamagedCopy(const QString &fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    const auto found = damagedFiles().constFind(path);
    if (found == damagedFiles().constEnd())
        return;
    const bool unchanged = *found == stampOf(path);
    damagedFiles().erase(found);
    if (!unchanged)
        return;
    // The rewrite drops the lines that did not parse: the file as it was stays beside it, never over an earlier copy.
    try {
        const QString copy = DatabaseFiles::keepCopy(path);
        AppLogger::logDebug(QStringLiteral("[Preferences] %1 could not be read whole; the file as it was is kept in %2")
                                .arg(QFileInfo(path).fileName(), copy));
    } catch (const StoreError &e) {
        AppLogger::logDebug(QStringLiteral("[Preferences] %1 could not be read whole, and no copy of it could be kept: %2")
                                .arg(QFileInfo(path).fileName(), errorText(e)));
    }
}

/**
 * The file holds the radio's name and position: made owner-only before QSettings first writes it (its
 * atomic rewrite keeps the mode it finds), and narrowed when an earlier run left it readable by others.
 */
void makeOwnerOnly(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const int made = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made >= 0) {
        ::close(made);
        return;
    }
    struct stat info {};
    if (errno != EEXIST || ::stat(file.constData(), &info) != 0 || (info.st_mode & 077) == 0)
        return;
    if (::chmod(file.constData(), info.st_mode & 07700) != 0)
        AppLogger::logDebug(QStringLiteral("[Preferences] %1 stays readable by others: %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}
} // namespace

QString PreferenceStore::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.ini");
}

bool PreferenceStore::isPreferenceFileName(const QString &fileName)
{
    static const QRegularExpression name(QStringLiteral("\\Asettings\\.ini(\\.damaged(-[1-9][0-9]*)?)?\\z"));
    return name.match(fileName).hasMatch();
}

std::unique_ptr<QSettings> PreferenceStore::open()
{
    const QString path = filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::unique_ptr<QSettings> store = openSettings(path);
    store->allKeys();   // parses every section now, so damage is heard of here and not at a later write
    if (store->status() != QSettings::FormatError)
        return store;
    damagedFiles().insert(QFileInfo(path).absoluteFilePath(), stampOf(path));
    // A second instance shares the parsed values but not the first one's status, which would
    // otherwise make every later write of this instance look failed.
    std::unique_ptr<QSettings> clean = openSettings(path);
    return clean;
}

void PreferenceStore::commit(QSettings &store)
{
    keepDamagedCopy(store.fileName());
    makeOwnerOnly(store.fileName());
    store.sync();
    // A FormatError tells of the file as it was read, not of this write.
    if (store.status() == QSettings::AccessError)
        throw PreferenceWriteError(QStringLiteral("Could not write the preferences to %1").arg(store.fileName()));
}

void logUnreadablePreference(const QString &key, std::exception_ptr failure)
{
    AppLogger::logDebug(QStringLiteral("[Preferences] \"%1\" could not be read (%2); its default is used")
                            .arg(key, errorText(failure)));
}

std::optional<QString> PreferenceStore::readString(QSettings &store, const QString &key)
{
    const QVariant value = store.value(key);
    if (!value.isValid())
        return std::nullopt;
    // an unquoted list in a hand-edited file reads as QStringList: not a text we wrote
    if (value.typeId() != QMetaType::QString)
        throw FormatError(QStringLiteral("The preference \"%1\" does not hold a string").arg(key));
    return value.toString();
}
