#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** What the coverage settings return when saved; none where a field held no whole number. */
struct CoverageMapToolSettings {
    std::optional<int> pointAntennaHeight;
    std::optional<int> receivingAntennaHeight;
};

/** Opens the coverage settings. */
class CoverageMapToolSettingsScreen
{
public:
    CoverageMapToolSettingsScreen() = delete;
    static QString routeName();
    /** The saved values, or none when the screen was left by back. */
    static QCoro::Task<std::optional<CoverageMapToolSettings>> open(int pointAntennaHeight, int receivingAntennaHeight);
};

/** The two antenna heights of the coverage tool, edited as texts. */
class CoverageMapToolSettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pointAntennaHeightText MEMBER m_pointText NOTIFY textsChanged)
    Q_PROPERTY(QString receivingAntennaHeightText MEMBER m_receivingText NOTIFY textsChanged)

public:
    explicit CoverageMapToolSettingsScreenState(QObject *parent = nullptr) : QObject(parent) {}

    /** Sets both texts from the heights the screen was opened with. */
    Q_INVOKABLE void setUp(int pointAntennaHeight, int receivingAntennaHeight);
    CoverageMapToolSettings result() const;
    /** Closes with the result (the view hides the keyboard first). */
    Q_INVOKABLE void save();

    static QVariantMap toVariant(const CoverageMapToolSettings &settings);
    static std::optional<CoverageMapToolSettings> fromVariant(const QVariant &value);

Q_SIGNALS:
    void textsChanged();

private:
    QString m_pointText;
    QString m_receivingText;
};

/** What the line-of-sight settings return when saved; none where a field held no number of its kind. */
struct LosMapToolSettings {
    std::optional<double> frequency;
    QString pointAName;
    std::optional<int> pointAAntennaHeight;
    QString pointBName;
    std::optional<int> pointBAntennaHeight;
};

/** Opens the line-of-sight settings. */
class LosMapToolSettingsScreen
{
public:
    LosMapToolSettingsScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<LosMapToolSettings>> open(double frequency, QString pointAName, int pointAAntennaHeight,
                                                               QString pointBName, int pointBAntennaHeight);
};

/** The frequency, names and heights of the line-of-sight image, edited as texts. */
class LosMapToolSettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /** A "," typed or pasted becomes ".": the field holds one decimal number. */
    Q_PROPERTY(QString frequencyText READ frequencyText WRITE setFrequencyText NOTIFY textsChanged)
    Q_PROPERTY(QString pointANameText MEMBER m_nameA NOTIFY textsChanged)
    Q_PROPERTY(QString pointAAntennaHeightText MEMBER m_heightA NOTIFY textsChanged)
    Q_PROPERTY(QString pointBNameText MEMBER m_nameB NOTIFY textsChanged)
    Q_PROPERTY(QString pointBAntennaHeightText MEMBER m_heightB NOTIFY textsChanged)

public:
    static constexpr int maxNameLength = 32;

    explicit LosMapToolSettingsScreenState(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE void setUp(double frequency, const QString &pointAName, int pointAAntennaHeight, const QString &pointBName,
                           int pointBAntennaHeight);
    LosMapToolSettings result() const;
    Q_INVOKABLE void save();
    QString frequencyText() const { return m_frequencyText; }
    void setFrequencyText(const QString &text);

    static QVariantMap toVariant(const LosMapToolSettings &settings);
    static std::optional<LosMapToolSettings> fromVariant(const QVariant &value);

Q_SIGNALS:
    void textsChanged();

private:
    QString m_frequencyText;
    QString m_nameA;
    QString m_heightA;
    QString m_nameB;
    QString m_heightB;
};
