#pragma once

#include "store/objects/companion_config.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <array>
#include <optional>

/** The seven parts of a saved configuration that the user ticks, in their row order. */
enum class ConfigSection { name, identityKey, radioSettings, positionSettings, otherSettings, channels, contacts };

/**
 * What the export and import screens share: the loaded configuration, one flag per section, the two
 * bulk buttons and the checkbox rows of the sections the configuration holds.
 */
class ConfigSectionsState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
    /** One map per shown row: section (its number), title, subtitle (lines joined by newlines), checked. */
    Q_PROPERTY(QVariantList sectionRows READ sectionRows NOTIFY sectionsChanged)

public:
    static constexpr int sectionCount = 7;
    /** Whose texts the rows carry: the export's or the import's. */
    enum class Purpose { exporting, importing };

    explicit ConfigSectionsState(Purpose purpose, QObject *parent = nullptr) : QObject(parent), m_purpose(purpose) {}

    bool isLoaded() const { return m_config.has_value(); }
    const std::optional<CompanionConfig> &config() const { return m_config; }
    bool isChecked(ConfigSection section) const { return m_flags[size_t(section)]; }
    QVariantList sectionRows() const;

    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deselectAll();
    /** A box changed: the section's flag takes the new value. */
    Q_INVOKABLE void setChecked(int section, bool checked);

    /** The sections a configuration shows rows for, in row order. */
    static QList<ConfigSection> shownSections(const CompanionConfig &config);
    /** A frequency in kHz or bandwidth in Hz as thousands: 915.0, 62.5. */
    static QString thousandsText(qint64 value);

Q_SIGNALS:
    void changed();
    /** The rows changed (a file loaded, a flag set), not a status text: the view rebuilds them only then. */
    void sectionsChanged();

protected:
    void setConfig(CompanionConfig config);

private:
    void emitSectionsChanged();

    QString titleOf(ConfigSection section) const;
    QStringList subtitleOf(ConfigSection section) const;

    Purpose m_purpose;
    std::optional<CompanionConfig> m_config;
    std::array<bool, sectionCount> m_flags{};
};
