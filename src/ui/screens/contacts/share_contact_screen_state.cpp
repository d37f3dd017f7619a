/*
 * Passes a contact's type, name and key to the share view and derives the link and the short key
 * from them. Neither derived text is stored: both are computed on each read, and the setters raise
 * the one shared signal that tells bindings to read them again.
 */
#include "ui/screens/contacts/share_contact_screen_state.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/hex_util.h"
#include "services/utils/contact_util.h"
#include "services/utils/quorvane_url_util.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"

QString ShareContactScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("ShareContactScreen")); }

QCoro::Task<std::optional<QVariant>> ShareContactScreen::open(int type, QString name, QByteArray publicKey)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ShareContactScreen")));
    const QVariantMap properties{{QStringLiteral("type"), type},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("publicKeyHex"), HexUtil::bytesToHex(publicKey)}};
    // The push itself is the task: no temporary lives inside a co_await.
    return NavigationHost::instance()->push(view, properties, routeName());
}

void ShareContactScreenState::setType(int type)
{
    if (type == m_type)
        return;
    m_type = type;
    Q_EMIT changed();
}

void ShareContactScreenState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void ShareContactScreenState::setPublicKeyHex(const QString &hex)
{
    // Lower-casing before the comparison makes "A1B2" and "a1b2" the same key, so a change of case
    // alone raises no signal, and link() gets the lower-case form.
    const QString lower = hex.toLower();
    if (lower == m_publicKeyHex)
        return;
    m_publicKeyHex = lower;
    Q_EMIT changed();
}

QString ShareContactScreenState::link() const { return QuorvaneUrlUtil::addContact(m_name, m_publicKeyHex, m_type); }

QString ShareContactScreenState::shortKey() const
{
    // A key that is not valid hex yields an empty text, which keeps the FormatError from leaving a
    // property getter that QML calls.
    try {
        return ContactUtil::formatPublicKeyShort(HexUtil::hexToBytes(m_publicKeyHex));
    } catch (const FormatError &) {
        return QString();
    }
}
