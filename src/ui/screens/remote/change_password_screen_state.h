#pragma once

#include "ui/screens/remote/remote_node_screen_state.h"

#include <optional>

/** Opens the screen that sets a node's admin password. */
class ChangeAdminPasswordScreen
{
public:
    ChangeAdminPasswordScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(QByteArray publicKey, QString explanation);
};

/** Opens the screen that sets a node's guest password. */
class ChangeGuestPasswordScreen
{
public:
    ChangeGuestPasswordScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(QByteArray publicKey, QString explanation);
};

/**
 * Both password screens: the text as typed (spaces included), checked for emptiness (admin only) and
 * for its UTF-8 length, then sent in the command of its kind. The node's reply is shown as it comes.
 * ChangePasswordScreen.qml lays it out.
 */
class ChangePasswordScreenState : public RemoteNodeScreenState
{
    Q_OBJECT
    QML_ELEMENT
    /** Set once by the view: the admin password, else the guest password. */
    Q_PROPERTY(bool admin READ admin WRITE setAdmin NOTIFY kindChanged)
    Q_PROPERTY(QString fieldLabel READ fieldLabel NOTIFY kindChanged)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool hidePassword READ hidePassword WRITE setHidePassword NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)

public:
    static constexpr int maxBytes = 15;

    explicit ChangePasswordScreenState(QObject *parent = nullptr);

    /** Why the text may not be sent, or none. */
    static std::optional<QString> refusal(bool admin, const QString &password);
    static QString command(bool admin, const QString &password);

    bool admin() const { return m_admin; }
    void setAdmin(bool admin);
    QString fieldLabel() const;
    static int maxLength() { return maxBytes; }
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    bool hidePassword() const { return m_hidePassword; }
    void setHidePassword(bool hide);
    bool isSaving() const { return m_isSaving; }

    QCoro::Task<> save();
    Q_INVOKABLE void savePressed();

Q_SIGNALS:
    void kindChanged();

private:
    bool m_admin = true;
    QString m_password;
    bool m_hidePassword = true;
    bool m_isSaving = false;
};
