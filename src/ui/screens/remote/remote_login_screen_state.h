#pragma once

#include "radio/packets/pushes.h"
#include "store/database/contact_tables.h"
#include "store/database/database.h"
#include "ui/screens/screen_util.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>

#include <functional>
#include <optional>

/** The three kinds of remote node the application administers; QML sees them as 0, 1 and 2. */
enum class RemoteNodeKind { Repeater, Room, Sensor };

/** Opens the login screens of repeaters, room servers and sensors. */
class RemoteLoginScreen
{
public:
    RemoteLoginScreen() = delete;
    /** Runs after a successful repeater login in place of opening its management screen. */
    using AfterLogin = std::function<void(const LoginSuccessPush &)>;

    struct Opening {
        RemoteNodeKind kind = RemoteNodeKind::Repeater;
        Contact contact;
        AfterLogin afterLogin{};
        std::optional<QString> prompt{};
        std::optional<QString> hint{};
    };

    /** "/RepeaterLoginScreen", "/RoomLoginScreen" or "/SensorLoginScreen". */
    static QString routeName(RemoteNodeKind kind);
    /** Completes when the screen closes. */
    static QCoro::Task<std::optional<QVariant>> open(Opening opening);
    /** The opening handed to the view under a token, taken once by its state. */
    static std::optional<Opening> takeOpening(qint64 token);
};

/**
 * One login screen for the three kinds: the watched contact, the remembered password, the repeater's
 * guest policy, the login and what opens after it. RemoteLoginScreen.qml lays it out.
 */
class RemoteLoginScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(double openingToken READ openingToken WRITE setOpeningToken NOTIFY changed)
    Q_PROPERTY(int kind READ kindValue NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString iconName READ iconName NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString loginLabel READ loginLabel NOTIFY changed)
    Q_PROPERTY(QString directSubtitle READ directSubtitle NOTIFY changed)
    Q_PROPERTY(bool isRoom READ isRoom NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool showPassword READ showPassword WRITE setShowPassword NOTIFY changed)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)

public:
    enum class LoginPath { Current, Direct, Flood };
    Q_ENUM(LoginPath)

    explicit RemoteLoginScreenState(QObject *parent = nullptr);

    static constexpr std::chrono::milliseconds refusalDuration{15000};

    /** Sets what the screen logs in to; the first contact row and its remembered password. */
    void setOpening(RemoteLoginScreen::Opening opening);
    double openingToken() const { return double(m_token); }
    void setOpeningToken(double token);

    RemoteNodeKind kind() const { return m_opening.kind; }
    int kindValue() const { return int(m_opening.kind); }
    const Contact &contact() const { return m_opening.contact; }
    QString title() const;
    QString subtitle() const;
    QString heading() const;
    QString iconName() const;
    QString prompt() const;
    QString hint() const;
    QString loginLabel() const;
    QString directSubtitle() const;
    bool isRoom() const { return m_opening.kind == RemoteNodeKind::Room; }
    bool busy() const { return m_busy; }
    bool showPassword() const { return m_showPassword; }
    void setShowPassword(bool show);
    bool remember() const { return m_remember; }
    void setRemember(bool remember);
    QString password() const { return m_password; }
    void setPassword(const QString &password);

    /** The path change of a long-press entry (its failure does not stop the login), then the login. */
    QCoro::Task<> login(LoginPath path = LoginPath::Current);

    Q_INVOKABLE void loginPressed(int path = 0);
    Q_INVOKABLE void detailsPressed();
    Q_INVOKABLE void setPathPressed();
    Q_INVOKABLE void resetPathPressed();
    Q_INVOKABLE void viewOfflinePressed();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runLogin();
    /** The refusal text of the repeater's guest policy, or none when the login may go out. */
    QCoro::Task<std::optional<QString>> guestRefusal(QString password);
    QCoro::Task<> afterSuccess(LoginSuccessPush login, QString password, bool remember);
    QString timeoutText() const;
    void setBusy(bool busy);
    QString name() const;

    qint64 m_token = 0;
    quint64 m_route = 0;
    RemoteLoginScreen::Opening m_opening;
    std::shared_ptr<Database> m_database;
    Subscription m_contactSubscription;
    bool m_busy = false;
    bool m_showPassword = false;
    bool m_remember = false;
    QString m_password;
    ScreenClosing m_closing;
};
