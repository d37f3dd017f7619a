/*
 * Asks the desktop portal over D-Bus for a save or open dialog and turns its reply into an Answer.
 * saveFile and openFile build the options, and both go through ask, which subscribes to the
 * request's Response signal, sends the call and waits on a completer. The wait ends through
 * onResponse with the user's choice, or through the call's watcher when the call itself fails.
 * m_pending marks the one request in progress.
 */
#include "ui/host/desktop_file_chooser.h"

#include "radio/logging/app_logger.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QUrl>

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The portal's filter list: a(sa(us)), each pattern a glob (kind 0).
using Pattern = std::pair<uint, QString>;
struct Filter {
    QString name;
    QList<Pattern> patterns;
};
} // namespace

// Declared outside the anonymous namespace because the macro specialises a Qt template;
// QVariant::fromValue in openFile needs the list type.
Q_DECLARE_METATYPE(Filter)
Q_DECLARE_METATYPE(QList<Filter>)

namespace {
// Writes one filter as (sa(us)). The begin and end calls must stay paired in this order, since
// they produce the signature that is sent.
QDBusArgument &operator<<(QDBusArgument &argument, const Filter &filter)
{
    argument.beginStructure();
    argument << filter.name;
    // The element type is named up front, so even a filter without patterns has a complete array
    // signature.
    argument.beginArray(qMetaTypeId<std::pair<uint, QString>>());
    for (const Pattern &pattern : filter.patterns) {
        argument.beginStructure();
        argument << pattern.first << pattern.second;
        argument.endStructure();
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}
// Mirrors the writer field by field. Registering the type with QtDBus takes both directions,
// although this class only sends filters.
const QDBusArgument &operator>>(const QDBusArgument &argument, Filter &filter)
{
    argument.beginStructure();
    argument >> filter.name;
    argument.beginArray();
    filter.patterns.clear();
    while (!argument.atEnd()) {
        Pattern pattern;
        argument.beginStructure();
        argument >> pattern.first >> pattern.second;
        argument.endStructure();
        filter.patterns.append(pattern);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// The portal reads folders as nul-terminated bytes.
QByteArray folderBytes(const QString &folder) { return folder.toUtf8() + '\0'; }
} // namespace

DesktopFileChooser::DesktopFileChooser(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    // QtDBus can marshal the "filters" option only once its element types are registered, so this
    // comes before any call.
    qDBusRegisterMetaType<std::pair<uint, QString>>();
    qDBusRegisterMetaType<Filter>();
    qDBusRegisterMetaType<QList<Filter>>();
}

QCoro::Task<DesktopFileChooser::Answer> DesktopFileChooser::saveFile(QString title, QString folder, QString suggestedName)
{
    QVariantMap options;
    options.insert(QStringLiteral("current_name"), suggestedName);
    options.insert(QStringLiteral("current_folder"), folderBytes(folder));
    options.insert(QStringLiteral("accept_label"), QStringLiteral("Save"));
    QCoro::Task<Answer> asking = ask(QStringLiteral("SaveFile"), title, options);
    co_return co_await std::move(asking);
}

QCoro::Task<DesktopFileChooser::Answer> DesktopFileChooser::openFile(QString title, QString folder, QString filterName,
                                                                     QStringList patterns)
{
    Filter filter{filterName, {}};
    // "Images" with "*.png" and "*.jpg" becomes ("Images", [(0, "*.png"), (0, "*.jpg")]).
    for (const QString &pattern : std::as_const(patterns))
        filter.patterns.append({0u, pattern});
    QVariantMap options;
    options.insert(QStringLiteral("current_folder"), folderBytes(folder));
    options.insert(QStringLiteral("filters"), QVariant::fromValue(QList<Filter>{filter}));
    QCoro::Task<Answer> asking = ask(QStringLiteral("OpenFile"), title, options);
    co_return co_await std::move(asking);
}

QCoro::Task<DesktopFileChooser::Answer> DesktopFileChooser::ask(QString method, QString title, QVariantMap options)
{
    // m_pending and m_requestPath have room for one request. A second one gets shown = false at
    // once, just as without a bus, so its caller falls back to another dialog.
    if (!m_bus.isConnected() || m_pending)
        co_return Answer{};
    // The request's object path is known from our token, so its answer is listened for before the
    // call: a fast portal cannot answer before we listen.
    const QString token = QStringLiteral("quorvane%1").arg(++m_tokens);
    // The unique bus name ":1.42" becomes "1_42", so the first request's path ends in
    // "request/1_42/quorvane1".
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    m_requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    m_bus.connect(portalService, m_requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                  QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    Completer<Answer> answer;
    // The member copy lets onResponse complete the same wait that the watcher's lambda can
    // complete.
    m_pending = answer;

    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath,
                                                       QStringLiteral("org.freedesktop.portal.FileChooser"), method);
    // The empty first argument is the parent window: none is named.
    call << QString() << title << options;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, answer](QDBusPendingCallWatcher *finished) mutable {
        // The watcher is a child of the chooser and would otherwise stay until the chooser is
        // destroyed.
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError()) {
            AppLogger::logDebug(QStringLiteral("[DesktopFileChooser] no portal: %1").arg(reply.error().name()));
            // After a failed call no Response comes, so the wait has to be ended here.
            answer.complete(Answer{});
        } else if (reply.value().path() != m_requestPath) {
            // An older portal picks its own path; its answer comes there.
            m_bus.disconnect(portalService, m_requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                             QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
            m_requestPath = reply.value().path();
            m_bus.connect(portalService, m_requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                          QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
        }
    });
    // The chooser may be destroyed during the wait; after that no member may be touched.
    QPointer<DesktopFileChooser> self(this);
    const std::optional<Answer> answered = co_await answer.wait();
    if (!self)
        co_return Answer{};
    // m_requestPath is read again here because the watcher may have changed it to the portal's own
    // path.
    m_bus.disconnect(portalService, m_requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                     QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    // From here on the next request is accepted.
    m_pending.reset();
    co_return answered.value_or(Answer{});
}

// Completes the waiting ask() but leaves m_pending set; ask() clears it when it resumes. A
// cancelled dialog still counts as shown.
void DesktopFileChooser::onResponse(uint response, const QVariantMap &results)
{
    if (!m_pending)
        return;
    Completer<Answer> answer = *m_pending;
    // 0 chosen; 1 cancelled, 2 ended another way: both write nothing, and no second dialog follows.
    const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
    // Only the first URI is used. An empty list gives an empty URL, which is not a local file and
    // so ends as cancelled.
    const QUrl chosen = uris.isEmpty() ? QUrl() : QUrl(uris.first());
    if (response != 0 || !chosen.isLocalFile()) {
        answer.complete(Answer{true, std::nullopt});
        return;
    }
    answer.complete(Answer{true, chosen.toLocalFile()});
}
