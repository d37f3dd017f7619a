#include "store/preferences/preference.h"

#include "radio/logging/app_logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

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
    // The rewrite drops the lines that did not parse: the file as it was stays beside it.
    const QString copy = path + QStringLiteral(".damaged");
    QFile::remove(copy);
    if (QFile::copy(path, copy))
        AppLogger::logDebug(QStringLiteral("[Preferences] %1 could not be read whole; the file as it was is kept in %2")
                                .arg(QFileInfo(path).fileName(), copy));
    else
        AppLogger::logDebug(QStringLiteral("[Preferences] %1 could not be read whole, and no copy of it could be kept in %2")
                                .arg(QFileInfo(path).fileName(), copy));
}
} // namespace

QString PreferenceStore::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.ini");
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
