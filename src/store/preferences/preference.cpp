#include "store/preferences/preference.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString PreferenceStore::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.ini");
}

std::unique_ptr<QSettings> PreferenceStore::open()
{
    const QString path = filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

void PreferenceStore::commit(QSettings &store)
{
    store.sync();
    if (store.status() != QSettings::NoError)
        throw PreferenceWriteError(QStringLiteral("Could not write the preferences to %1").arg(store.fileName()));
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
