/*
 * Turns a loaded configuration into checkbox rows and keeps one flag per section for the export
 * and import screens. sectionRows asks shownSections which parts the configuration holds, then
 * titleOf and subtitleOf for their texts; those two dereference the optionals without a test, so
 * they may be called just for sections that shownSections returned. The flags are independent of
 * the configuration, and a change to either ends in emitSectionsChanged, which makes the view read
 * the rows again.
 */
#include "ui/screens/settings/config_sections_state.h"

#include "radio/utils/hex_util.h"
#include "radio/utils/json_util.h"
#include "services/utils/contact_util.h"

#include <QVariantMap>

namespace {
QString integerLine(const QString &label, const std::optional<qint64> &value)
{
    // An empty optional shows as a dash; a stored 0 shows as 0.
    return label + (value ? QString::number(*value) : QStringLiteral("-"));
}

// A key the file holds in a form that does not decode is shown as it is written.
QString shortKeyText(const QString &hex)
{
    try {
        return ContactUtil::formatPublicKeyShort(HexUtil::hexToBytes(hex), 3);
    } catch (const std::exception &) {
        return hex;
    }
}
} // namespace

QList<ConfigSection> ConfigSectionsState::shownSections(const CompanionConfig &config)
{
    QList<ConfigSection> shown;
    if (config.name)
        shown << ConfigSection::name;
    // The row prints the public key and stands for the private one, so a configuration with just
    // one of them gets no row.
    if (config.publicKey && config.privateKey)
        shown << ConfigSection::identityKey;
    if (config.radioSettings)
        shown << ConfigSection::radioSettings;
    if (config.positionSettings)
        shown << ConfigSection::positionSettings;
    if (config.otherSettings)
        shown << ConfigSection::otherSettings;
    if (config.channels)
        shown << ConfigSection::channels;
    if (config.contacts)
        shown << ConfigSection::contacts;
    return shown;
}

// Divides as a double to keep the fraction: 869525 kHz gives 869.525 MHz, where an integer
// division would give 869.
QString ConfigSectionsState::thousandsText(qint64 value) { return JsonUtil::realText(double(value) / 1000.0); }

QVariantList ConfigSectionsState::sectionRows() const
{
    QVariantList rows;
    if (!m_config)
        return rows;
    // The order here is the order of the rows; section goes out as the enum's number, which
    // setChecked takes back.
    for (ConfigSection section : shownSections(*m_config))
        rows.append(QVariantMap{{QStringLiteral("section"), int(section)},
                                {QStringLiteral("title"), titleOf(section)},
                                {QStringLiteral("subtitle"), subtitleOf(section).join(QLatin1Char('\n'))},
                                {QStringLiteral("checked"), isChecked(section)}});
    return rows;
}

QString ConfigSectionsState::titleOf(ConfigSection section) const
{
    switch (section) {
    case ConfigSection::name:
        return QStringLiteral("Name");
    case ConfigSection::identityKey:
        return QStringLiteral("Private Identity Key");
    case ConfigSection::radioSettings:
        return QStringLiteral("Radio Settings");
    case ConfigSection::positionSettings:
        return QStringLiteral("Position Settings");
    case ConfigSection::otherSettings:
        return QStringLiteral("Other Settings");
    case ConfigSection::channels:
        return QStringLiteral("Channels (%1)").arg(m_config->channels->size());
    case ConfigSection::contacts:
        return QStringLiteral("Contacts (%1)").arg(m_config->contacts->size());
    }
    // Reached only by a number outside the enum. With no default case, a compiler can warn when a
    // new section lacks its text.
    return {};
}

QStringList ConfigSectionsState::subtitleOf(ConfigSection section) const
{
    const CompanionConfig &config = *m_config;
    const bool exporting = m_purpose == Purpose::exporting;
    switch (section) {
    case ConfigSection::name:
        return {*config.name};
    case ConfigSection::identityKey:
        // The private key is not read here; the public key tells which identity the row is about.
        return {exporting ? QStringLiteral("Your private key must be kept secret. It should only be exported as a backup.")
                          : QStringLiteral("Importing this private key will overwrite your current identity."),
                QStringLiteral("Public Key: ") + shortKeyText(*config.publicKey), QStringLiteral("Private Key: <hidden>")};
    case ConfigSection::radioSettings: {
        const RadioSettings &radio = *config.radioSettings;
        return {QStringLiteral("Frequency: ") + (radio.frequency ? thousandsText(*radio.frequency) : QStringLiteral("-"))
                    + QStringLiteral(" MHz"),
                QStringLiteral("Bandwidth: ") + (radio.bandwidth ? thousandsText(*radio.bandwidth) : QStringLiteral("-"))
                    + QStringLiteral(" kHz"),
                integerLine(QStringLiteral("Spreading Factor: "), radio.spreadingFactor),
                integerLine(QStringLiteral("Coding Rate: "), radio.codingRate),
                integerLine(QStringLiteral("TX Power: "), radio.txPower)};
    }
    case ConfigSection::positionSettings: {
        const PositionSettings &position = *config.positionSettings;
        // Coordinates are kept as text and shown as written, so one that is no number appears too.
        return {position.latitude.value_or(QStringLiteral("-")) + QStringLiteral(", ")
                + position.longitude.value_or(QStringLiteral("-"))};
    }
    case ConfigSection::otherSettings:
        return {integerLine(QStringLiteral("Manual Add Contacts: "), config.otherSettings->manualAddContacts),
                integerLine(QStringLiteral("Share Position in Advert: "), config.otherSettings->advertLocationPolicy)};
    case ConfigSection::channels:
        if (exporting)
            return {QStringLiteral("All channels will be exported.")};
        return {QStringLiteral("New channels will be added."), QStringLiteral("Existing channels will not change.")};
    case ConfigSection::contacts:
        if (exporting)
            return {QStringLiteral("All contacts will be exported.")};
        return {QStringLiteral("New contacts will be added."), QStringLiteral("Existing contacts will be updated.")};
    }
    return {};
}

void ConfigSectionsState::selectAll()
{
    // Sets the flags of sections without a row as well; code that reads the flags must still test
    // whether the configuration holds the section.
    m_flags.fill(true);
    emitSectionsChanged();
}

void ConfigSectionsState::deselectAll()
{
    m_flags.fill(false);
    emitSectionsChanged();
}

void ConfigSectionsState::setChecked(int section, bool checked)
{
    // The number comes from QML. Without this test, -1 cast to size_t would index far outside
    // m_flags.
    if (section < 0 || section >= sectionCount)
        return;
    m_flags[size_t(section)] = checked;
    emitSectionsChanged();
}

void ConfigSectionsState::setConfig(CompanionConfig config)
{
    // The flags are left as they are; they start as false, so the boxes come up unticked unless
    // they were set before the load.
    m_config = std::move(config);
    emitSectionsChanged();
}

void ConfigSectionsState::emitSectionsChanged()
{
    // sectionRows listens to the first signal and isLoaded to the second, so a load needs both.
    Q_EMIT sectionsChanged();
    Q_EMIT changed();
}
