#pragma once

#include "remote_login_screen_state.h"

#include "radio/connection/exchange_queue.h"
#include "radio/packets/remote_records.h"
#include "store/api/response/v1/config/suggested_radio_settings/suggested_radio_setting.h"
#include "store/database/database.h"
#include "ui/screens/settings/radio_inputs.h"
#include "ui/screens/screen_util.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <variant>

/** The "Extra Tools" rows of a remote settings tab. */
enum class RemoteTool {
    Advert,
    AdvertIntervals,
    Position,
    SyncClock,
    AccessControl,
    AdminPassword,
    GuestPassword,
    Neighbours,
    RepeatSettings,
    ReadOnlySettings,
    Telemetry,
    Reboot,
    Version,
};

struct RemoteToolRow {
    RemoteTool tool;
    /** The row's name for the view ("advert", "accessControl", ...). */
    QString key;
    QString title;
    QString subtitle;
    QString iconName;
};

/** What a tool screen is opened with. */
struct RemoteToolRequest {
    RemoteNodeKind kind = RemoteNodeKind::Repeater;
    QByteArray publicKey;
    /** The position, admin or guest password text of the kind; empty for the other tools. */
    QString explanation;
    /** The neighbours screen's first list, in the reply's order. */
    QList<NeighbourInfo> neighbours;
    bool paginated = false;
    int totalNeighbours = 0;
};

/** Where the three kinds' tabs differ. */
struct RemoteSettingsKind {
    QList<RemoteToolRow> rows;
    QString positionText;
    QString adminPasswordText;
    QString guestPasswordText;
    QString clockAlreadySynced;
    QString rebootTitle;
    QString rebootText;
    QString loggedOut;
    /** The "Not Supported" text of the access-control gate; none for a kind that is never gated. */
    std::optional<QString> accessControlNotSupported;
};

/**
 * The settings tab of the three management screens and the tools it opens. Tool screens are reached
 * through openers that their own screens install; a row whose screen has no opener is not shown.
 */
class RemoteSettingsTab
{
public:
    RemoteSettingsTab() = delete;
    using Opener = std::function<void(const RemoteToolRequest &)>;

    static const RemoteSettingsKind &kindOf(RemoteNodeKind kind);
    /** Installs (or with an empty function removes) the screen a tool row opens. */
    static void setOpener(RemoteTool tool, Opener opener);
    static const Opener &opener(RemoteTool tool);
    /** The tab's own actions need no opener; every other row needs its screen's. */
    static bool isShown(RemoteTool tool);
    static QList<RemoteToolRow> shownRows(RemoteNodeKind kind);

    /** "Not Supported" text, title and whether the feature may run, for a firmware level (absent: none). */
    struct Gate {
        bool open = false;
        QString title;
        QString text;
    };
    static Gate accessControlGate(RemoteNodeKind kind, std::optional<int> firmwareLevel);
    /** The binary neighbours request from level 1, the text command below it and when absent. */
    static bool usesBinaryNeighbours(std::optional<int> firmwareLevel);
    /**
     * The first page of the binary request (offset 0, newest first) as a paged request; none once a
     * failure or an empty list has been shown.
     */
    static QCoro::Task<std::optional<RemoteToolRequest>> firstNeighboursPage(QByteArray publicKey, std::stop_token closing);

    /** Exactly four comma-separated numbers, the frequency then with three decimals; otherwise the message and its title. */
    struct ParseFailure {
        QString text;
        std::optional<QString> title;
    };
    static std::variant<RadioInputs, ParseFailure> parseRadio(const QString &reply);
    /** "set radio" with the frequency as typed and the bandwidth always with a decimal point. */
    static QString setRadioCommand(const QString &frequency, double bandwidth, int spreadingFactor, int codingRate);
};

/**
 * The state of one remote settings tab: the name and radio inputs, a busy flag per action, and the
 * actions. Each action takes the connection when it starts and reports to the user through messages;
 * results that come after the tab has gone change nothing. RemoteSettingsTab.qml lays it out.
 */
class RemoteSettingsTabState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int kind READ kindValue WRITE setKindValue NOTIFY openingChanged)
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY openingChanged)
    /** -1 when the login did not report it. */
    Q_PROPERTY(int firmwareLevel READ firmwareLevelValue WRITE setFirmwareLevelValue NOTIFY openingChanged)
    /** Maps of key, title, subtitle and iconName, in order. */
    Q_PROPERTY(QVariantList toolRows READ toolRows NOTIFY openingChanged)
    Q_PROPERTY(QString nameInput READ nameInput WRITE setNameInput NOTIFY changed)
    Q_PROPERTY(QString frequencyInput READ frequencyInput WRITE setFrequencyInput NOTIFY changed)
    /** Index into the list, -1 for none (also for a value read off the list, which is kept). */
    Q_PROPERTY(int bandwidthIndex READ bandwidthIndex WRITE setBandwidthIndex NOTIFY changed)
    Q_PROPERTY(int spreadingFactorIndex READ spreadingFactorIndex WRITE setSpreadingFactorIndex NOTIFY changed)
    Q_PROPERTY(int codingRateIndex READ codingRateIndex WRITE setCodingRateIndex NOTIFY changed)
    /** What each list shows: its entry, a value read off the list, or nothing. */
    Q_PROPERTY(QString bandwidthText READ bandwidthText NOTIFY changed)
    Q_PROPERTY(QString spreadingFactorText READ spreadingFactorText NOTIFY changed)
    Q_PROPERTY(QString codingRateText READ codingRateText NOTIFY changed)
    Q_PROPERTY(QStringList bandwidthLabels READ bandwidthLabels CONSTANT)
    Q_PROPERTY(QStringList spreadingFactorLabels READ spreadingFactorLabels CONSTANT)
    Q_PROPERTY(QStringList codingRateLabels READ codingRateLabels CONSTANT)
    /** The names of the running actions (a row's action under the row's key): advert, syncClock, getName, setName, getRadio, setRadio, neighbours, reboot, version. */
    Q_PROPERTY(QStringList busyActions READ busyActions NOTIFY busyChanged)
    Q_PROPERTY(bool getNameBusy READ getNameBusy NOTIFY busyChanged)
    Q_PROPERTY(bool setNameBusy READ setNameBusy NOTIFY busyChanged)
    Q_PROPERTY(bool getRadioBusy READ getRadioBusy NOTIFY busyChanged)
    Q_PROPERTY(bool setRadioBusy READ setRadioBusy NOTIFY busyChanged)

public:
    enum class Action { Advert, ClockSync, GetName, SetName, GetRadio, SetRadio, Neighbours, Reboot, Version };

    explicit RemoteSettingsTabState(QObject *parent = nullptr);

    RemoteNodeKind kind() const { return m_kind; }
    int kindValue() const { return int(m_kind); }
    void setKindValue(int kind);
    QString publicKeyHex() const;
    void setPublicKeyHex(const QString &hex);
    std::optional<int> firmwareLevel() const { return m_firmwareLevel; }
    int firmwareLevelValue() const { return m_firmwareLevel.value_or(-1); }
    void setFirmwareLevelValue(int level);
    QVariantList toolRows() const;

    QString nameInput() const { return m_nameInput; }
    void setNameInput(const QString &text);
    QString frequencyInput() const { return m_radio.frequency; }
    /** Keeps only digits and ".". */
    void setFrequencyInput(const QString &text);
    const RadioInputs &radio() const { return m_radio; }
    int bandwidthIndex() const { return m_radio.bandwidthIndex(); }
    void setBandwidthIndex(int index);
    int spreadingFactorIndex() const { return m_radio.spreadingFactorIndex(); }
    void setSpreadingFactorIndex(int index);
    int codingRateIndex() const { return m_radio.codingRateIndex(); }
    void setCodingRateIndex(int index);
    /** "7.8 kHz", "125 kHz": the shortest digits that read back as the value. */
    static QString kilohertzText(double bandwidth);
    static QStringList bandwidthLabels();
    static QStringList spreadingFactorLabels();
    static QStringList codingRateLabels();
    QString bandwidthText() const;
    QString spreadingFactorText() const;
    QString codingRateText() const;
    bool isBusy(Action action) const;
    QStringList busyActions() const;
    bool getNameBusy() const { return isBusy(Action::GetName); }
    bool setNameBusy() const { return isBusy(Action::SetName); }
    bool getRadioBusy() const { return isBusy(Action::GetRadio); }
    bool setRadioBusy() const { return isBusy(Action::SetRadio); }

    QCoro::Task<> getName();
    QCoro::Task<> setName();
    QCoro::Task<> getRadioSettings();
    QCoro::Task<> setRadioSettings();
    QCoro::Task<> sendFloodAdvert();
    QCoro::Task<> syncClock();
    QCoro::Task<> reboot();
    QCoro::Task<> getFirmwareVersion();
    /** The neighbours gate, then the text command or the binary request, then the neighbours screen. */
    QCoro::Task<> openNeighbours();
    QCoro::Task<> getNeighbours();
    QCoro::Task<> getNeighboursPaginated();
    QCoro::Task<> choosePreset();
    /** What a picked preset does: checks, then fills the radio inputs; nothing is sent. */
    QCoro::Task<> applyPreset(SuggestedRadioSetting entry);
    /** A row's tap: its action, or its gate and screen. */
    QCoro::Task<> openTool(RemoteTool tool);

    Q_INVOKABLE void toolPressed(const QString &key);
    Q_INVOKABLE void getNamePressed();
    Q_INVOKABLE void setNamePressed();
    Q_INVOKABLE void getRadioPressed();
    Q_INVOKABLE void setRadioPressed();
    Q_INVOKABLE void choosePresetPressed();
    Q_INVOKABLE void copyPublicKey();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void openingChanged();
    void changed();
    void busyChanged();
    /** The view takes the focus from its inputs (the keyboard goes). */
    void keyboardDismissRequested();

private:
    enum class ReplyRule { AnySuccess, OkPrefix, Clock, Version };
    /** Sets an action's busy flag and clears it when the action ends, however it ends, while the tab lives. */
    class BusyScope
    {
    public:
        BusyScope(RemoteSettingsTabState *state, Action action);
        ~BusyScope();
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        QPointer<RemoteSettingsTabState> m_state;
        Action m_action;
    };
    /**
     * The reply on the connection of this moment, or none once its failure has been shown. A read ends
     * with the tab; a change keeps its answer (AnswerKept), so the node's outcome is told after it closed.
     */
    QCoro::Task<std::optional<QString>> ask(QString command, int extraMillis, OnceTaken onceTaken);
    /** The common pattern of an action whose reply only becomes a message. */
    QCoro::Task<> runCommand(Action action, QString command, int extraMillis, ReplyRule rule, OnceTaken onceTaken);
    /** Needs nothing of the tab, so a change's reply is told after the tab closed. */
    static QCoro::Task<> showReply(ReplyRule rule, QString reply, QString clockAlreadySynced);
    void setBusy(Action action, bool busy);
    void openWith(RemoteTool tool, RemoteToolRequest request) const;
    RemoteToolRequest requestFor(RemoteTool tool) const;

    RemoteNodeKind m_kind = RemoteNodeKind::Repeater;
    QByteArray m_publicKey;
    std::optional<int> m_firmwareLevel;
    QString m_nameInput;
    RadioInputs m_radio;
    QList<Action> m_busy;
    Subscription m_nameSubscription;
    bool m_nameFilled = false;
    ScreenClosing m_closing;
};
