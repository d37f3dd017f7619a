#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

/** How an SNR reads at the own radio's spreading factor. */
class SnrSignalBarUtil
{
    Q_GADGET
public:
    enum class SignalLevel { strong, okay, weak };
    Q_ENUM(SignalLevel)

    /** The spreading factor the thresholds follow when no radio is known. */
    static constexpr int defaultSpreadingFactor = 11;

    static SignalLevel determineSignalLevel(int spreadingFactor, double snr);
    /** "Strong", "Okay" or "Weak". */
    static QString levelWord(SignalLevel level);
    /** The SNR in its shortest exact form with "dB": 10 reads "10.0dB". */
    static QString snrText(double snr);
    /** The spreading factor of ConnectionManager's self info, 11 without one. */
    static int currentSpreadingFactor();
};

/** What SnrSignalBar.qml shows of one SNR and says on a tap. */
class SnrSignalBarState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double snr READ snr WRITE setSnr NOTIFY changed)
    /** "strong", "okay" or "weak". */
    Q_PROPERTY(QString level READ level NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)

public:
    explicit SnrSignalBarState(QObject *parent = nullptr);

    double snr() const { return m_snr; }
    void setSnr(double snr);
    QString level() const;
    QString label() const { return SnrSignalBarUtil::snrText(m_snr); }

    /** The info message "SNR: …dB" titled with the level. */
    Q_INVOKABLE void tap();

Q_SIGNALS:
    void changed();

private:
    double m_snr = 0;
};
