/*
 * Turns a caller's options into a form, checks what was entered and adds the channel. The
 * coroutine open waits on the pushed view, and create() closes that view with the new Channel,
 * which open then returns to its caller. In between, the state object holds the name and secret:
 * setUp picks the starting secret once the options are in place and switches on the rule that a
 * hashtag name determines its secret. The static check decides on the input alone, before the
 * database or the radio is asked.
 */
#include "ui/screens/channels/create_channel_screen_state.h"

#include "radio/utils/channel_util.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/random_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/request_manager.h"
#include "services/utils/validation_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>
#include <QRegularExpression>

using namespace std::chrono_literals;

QString CreateChannelScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("CreateChannelScreen")); }

QCoro::Task<std::optional<Channel>> CreateChannelScreen::open(CreateChannelOptions options)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("CreateChannelScreen")));
    QVariantMap properties{{QStringLiteral("showNameInput"), options.showNameInput.value_or(false)},
                           {QStringLiteral("showSecretInput"), options.showSecretInput.value_or(false)},
                           {QStringLiteral("generateSecretKey"), options.generateSecretKey.value_or(false)},
                           {QStringLiteral("isHashtagChannel"), options.isHashtagChannel.value_or(false)},
                           {QStringLiteral("autoCreateChannel"), options.autoCreateChannel.value_or(false)},
                           {QStringLiteral("readOnlyName"), options.readOnlyName.value_or(false)},
                           {QStringLiteral("icon"), options.icon},
                           {QStringLiteral("title"), options.title}};
    // The flags above are always passed, absent ones as false. The optional values from here on
    // are inserted only when given, so the view can tell an absent text from an empty one.
    if (options.name)
        properties.insert(QStringLiteral("name"), *options.name);
    if (options.channelSecret)
        properties.insert(QStringLiteral("channelSecretHex"), HexUtil::bytesToHex(*options.channelSecret));
    if (options.subtitle)
        properties.insert(QStringLiteral("subtitle"), *options.subtitle);
    if (options.helpText)
        properties.insert(QStringLiteral("helpText"), *options.helpText);
    if (options.buttonText)
        properties.insert(QStringLiteral("buttonText"), *options.buttonText);
    QCoro::Task<std::optional<QVariant>> pushed = NavigationHost::instance()->push(view, properties, routeName());
    const std::optional<QVariant> result = co_await std::move(pushed);
    // Closing without a value and closing with a value of another type both count as no channel.
    // Without the type test, value<Channel>() would quietly turn a foreign type into a
    // default-constructed Channel.
    if (!result || result->metaType() != QMetaType::fromType<Channel>())
        co_return std::nullopt;
    co_return result->value<Channel>();
}

CreateChannelScreenState::CreateChannelScreenState(QObject *parent) : QObject(parent) {}

int CreateChannelScreenState::maxNameLength() { return ValidationUtil::maxNameBytes; }

void CreateChannelScreenState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    // Before setUp has run the name is only stored, because the hashtag flag may not have been set
    // yet; setUp derives the key itself. The secret is written directly, so one signal covers both
    // fields.
    if (m_watching && m_isHashtagChannel)
        m_secretText = ChannelUtil::getHashtagChannelKey(m_name);
    Q_EMIT changed();
}

void CreateChannelScreenState::setSecretText(const QString &text)
{
    if (text == m_secretText)
        return;
    m_secretText = text;
    Q_EMIT changed();
}

void CreateChannelScreenState::setUp()
{
    // Runs once. A repeated call would replace a secret the user has typed since, or draw another
    // random one.
    if (m_watching)
        return;
    // The steps go from weakest to strongest, each overwriting the one before: a generated key
    // replaces a given secret, and the key of a hashtag name replaces both.
    if (!m_channelSecretHex.isEmpty())
        m_secretText = m_channelSecretHex.toLower();
    if (m_generateSecretKey)
        m_secretText = HexUtil::bytesToHex(RandomUtil::randomBytes());
    m_watching = true;
    if (m_isHashtagChannel) {
        if (m_name.isEmpty())
            m_name = QStringLiteral("#");
        m_secretText = ChannelUtil::getHashtagChannelKey(m_name);
    }
    Q_EMIT changed();
}

QString CreateChannelScreenState::filterHashtagInput(const QString &text)
{
    // Each match starts at a "#" and ends at the first character outside the set, so "ab#cd ef#gh"
    // becomes "#cd#gh" and "#Room" becomes "#". Text without a "#" gives nothing. Several "#" can
    // remain, which check() refuses later.
    static const QRegularExpression allowed(QStringLiteral("#[a-z0-9-]*"));
    QString kept;
    for (QRegularExpressionMatchIterator it = allowed.globalMatch(text); it.hasNext();)
        kept += it.next().captured();
    return kept;
}

std::optional<CreateChannelScreenState::Refusal>
CreateChannelScreenState::check(const QString &trimmedName, const QString &secretText, bool hashtag)
{
    const QString error = QStringLiteral("Error");
    const QString invalidSecret = QStringLiteral("Invalid Secret Key");
    const QString secretLength = QStringLiteral("Must be 32 hex characters. (16 bytes)");
    if (trimmedName.isEmpty())
        return Refusal{QStringLiteral("Name is required"), error};
    if (secretText.isEmpty())
        return Refusal{QStringLiteral("Secret Key is required"), error};
    // Checked before decoding, so no stray character is skipped into a shorter key.
    static const QRegularExpression hex(QStringLiteral("\\A(?:[0-9a-fA-F]{2})+\\z"));
    // Only whole pairs of hex digits pass, so an odd count fails here. Any even length gets
    // through and is measured after decoding.
    if (!hex.match(secretText).hasMatch())
        return Refusal{secretLength, invalidSecret};
    if (const std::optional<QString> tooLong = ValidationUtil::checkNameBytes(trimmedName))
        return Refusal{*tooLong, error};
    const QByteArray secret = QByteArray::fromHex(secretText.toLatin1());
    // 32 digits decode to the required 16 bytes; 30 digits pass the pattern but give 15 and are
    // refused.
    if (secret.size() != 16)
        return Refusal{secretLength, invalidSecret};
    if (secret.count('\0') == secret.size())
        return Refusal{QStringLiteral("Secret key can not be all zeros."), invalidSecret};
    if (!hashtag)
        return std::nullopt;

    // The rules from here on apply to hashtag channels only. The specific ones come first so that
    // the user gets the most precise message, and the pattern at the end catches what is left,
    // such as the capital in "#Room". A name like "#my-room" passes them all.
    const QString invalidName = QStringLiteral("Invalid Name");
    if (!trimmedName.startsWith(QLatin1Char('#')))
        return Refusal{QStringLiteral("Channel name must start with #"), invalidName};
    if (trimmedName.size() == 1)
        return Refusal{QStringLiteral("Channel name must be at least 2 characters."), invalidName};
    if (trimmedName.contains(QStringLiteral("--")))
        return Refusal{QStringLiteral("Channel name must not contain consecutive dashes."), invalidName};
    if (trimmedName.count(QLatin1Char('#')) >= 2)
        return Refusal{QStringLiteral("Channel name must not contain multiple #."), invalidName};
    if (trimmedName.startsWith(QStringLiteral("#-")))
        return Refusal{QStringLiteral("Channel name must not start with a dash."), invalidName};
    if (trimmedName.endsWith(QLatin1Char('-')))
        return Refusal{QStringLiteral("Channel name must not end with a dash."), invalidName};
    static const QRegularExpression body(QStringLiteral("\\A#[a-z0-9-]+\\z"));
    if (!body.match(trimmedName).hasMatch())
        return Refusal{QStringLiteral("Only a-z, 0-9 and hyphens allowed."), invalidName};
    return std::nullopt;
}

QCoro::Task<> CreateChannelScreenState::create()
{
    // The flag stays set across the waits below, so a second press cannot add the same channel
    // twice.
    if (m_isLoading)
        co_return;
    QPointer<CreateChannelScreenState> self(this);
    m_isLoading = true;
    Q_EMIT changed();

    // The fields are copied before the first wait: the user may edit them while it lasts, and this
    // object may be gone afterwards. What is checked is therefore exactly what is added.
    const QString name = m_name.trimmed();
    const QString secretText = m_secretText;
    const std::optional<Refusal> refusal = check(name, secretText, m_isHashtagChannel);
    std::exception_ptr failure;
    bool exists = false;
    std::optional<Channel> added;
    if (!refusal) {
        try {
            const QByteArray secret = HexUtil::hexToBytes(secretText);
            // With no database open the lookup is skipped and the request goes straight to
            // addChannel.
            if (const std::shared_ptr<Database> db = DatabaseManager::database()) {
                QCoro::Task<std::optional<Channel>> lookup = db->getChannelBySecret(secret);
                const std::optional<Channel> stored = co_await std::move(lookup);
                exists = stored.has_value();
            }
            if (!exists) {
                QCoro::Task<Channel> adding = RequestManager::instance().addChannel(name, secret);
                added = co_await std::move(adding);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Cleared before any message is shown, so the form is not held as loading while a dialog is
    // open. The code after this uses only local values, since the object may no longer exist.
    if (self) {
        self->m_isLoading = false;
        Q_EMIT self->changed();
    }

    if (refusal) {
        const std::optional<QString> title = refusal->title;
        QCoro::Task<> shown = DialogUtil::showErrorMessage(refusal->text, title);
        co_await std::move(shown);
    } else if (failure) {
        const std::optional<QString> title = QStringLiteral("Failed to create channel!");
        const std::optional<std::chrono::milliseconds> duration = std::chrono::milliseconds(10s);
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, title, duration);
        co_await std::move(shown);
    } else if (exists) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(QStringLiteral("A channel with this secret key already exists."));
        co_await std::move(shown);
    } else if (added) {
        // The row is wrapped as a Channel, the exact type open() tests for before it accepts the
        // result.
        ScreenUtil::closeIfOnTop(CreateChannelScreen::routeName(), QVariant::fromValue(*added));
    }
}

void CreateChannelScreenState::createPressed() { detachTask(create(), QStringLiteral("the channel create")); }
