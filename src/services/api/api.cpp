/*
 * Talks to an HTTPS API through Qt's network classes in QCoro coroutines. The endpoint methods go
 * through call(), which sends, parses the JSON body and builds the typed result; get() hands back
 * the raw response instead. Both pass failures to customResponseException(), which picks the
 * exception and text the caller sees. Underneath, send() first awaits setupHttpClient(), which
 * reads the host setting and sets the base address and the interceptor that later requests reuse,
 * then runs the request under a connect timer and a silence timer.
 */
#include "services/api/api.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/completer.h"
#include "radio/utils/json_util.h"
#include "radio/utils/ordered_json.h"
#include "store/preferences.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace {

// The closing slash matters: resolve() appends the relative path directly to the base address.
const QString basePath = QStringLiteral("/api/");

// Asked only when no status arrived and neither timer fired. customResponseException() gives
// Protocol and Socket failures a new exception, while Other is passed on unchanged.
HttpClientException::Kind kindOf(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::ProtocolUnknownError:
    case E::ProtocolInvalidOperationError:
    case E::ProtocolFailure:
        return HttpClientException::Kind::Protocol;
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
    case E::HostNotFoundError:
    case E::TimeoutError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::UnknownNetworkError:
        return HttpClientException::Kind::Socket;
    default:
        return HttpClientException::Kind::Other;
    }
}

/** The "message" of a JSON error body, read as UTF-8; absent when there is none. */
std::optional<QString> jsonMessage(const QByteArray &body)
{
    // Text that does not parse gives a null document, so the object test covers broken JSON as
    // well.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue message = document.object().value(QStringLiteral("message"));
    if (!message.isString())
        return std::nullopt;
    return message.toString();
}

/** An error status in one line: "Internal Server Error (500)", "HTTP 500" without a reason. */
QString failureStatusText(const HttpResponse &response)
{
    // A server's reason phrase is outside text: one short line of it at most.
    QString reason = response.reasonPhrase.simplified();
    // 79 characters and the ellipsis make 80 at most.
    if (reason.size() > 80)
        reason = reason.left(79) + QChar(0x2026);
    return reason.isEmpty() ? QStringLiteral("HTTP %1").arg(response.statusCode)
                            : QStringLiteral("%1 (%2)").arg(reason).arg(response.statusCode);
}

/** Qt's failure text names the whole address; its query (points' positions) stays out of the log. */
QString withoutQueries(QString text, const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        if (!url.hasQuery())
            continue;
        const QUrl bare = url.adjusted(QUrl::RemoveQuery);
        // The same address can be spelt with its query decoded or percent-encoded, so each form is
        // replaced in turn; a form that does not occur changes nothing.
        text.replace(url.toString(), bare.toString());
        text.replace(url.toString(QUrl::FullyEncoded), bare.toString(QUrl::FullyEncoded));
        text.replace(url.toDisplayString(), bare.toDisplayString());
    }
    return text;
}

// Only packs the three values, in this fixed order; the signature has to be made by the caller
// beforehand.
OrderedJson signedRequest(const QString &data, const QString &publicKey, const QString &signature)
{
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("public_key"), publicKey);
    body.insert(QStringLiteral("signature"), signature);
    body.insert(QStringLiteral("data"), data);
    return body;
}

} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const
{
    // HTTP header names ignore case. The first match wins when a header is repeated, and an absent
    // one gives an empty value.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

UserAgentInterceptor::UserAgentInterceptor(std::unique_ptr<AppInfoService> appInfo,
                                           std::unique_ptr<DeviceInfoService> deviceInfo)
    : m_appInfo(std::move(appInfo)), m_deviceInfo(std::move(deviceInfo))
{
}

QString UserAgentInterceptor::userAgent()
{
    // The result reads "package/version (manufacturer; model; system; system version)" and is put
    // together anew for each request.
    const QStringList device{m_deviceInfo->getManufacturer(), m_deviceInfo->getModel(), m_deviceInfo->getOsName(),
                             m_deviceInfo->getOsVersion()};
    return m_appInfo->getPackageName() + QLatin1Char('/') + m_appInfo->getPackageVersion() + QStringLiteral(" (")
           + device.join(QStringLiteral("; ")) + QLatin1Char(')');
}

void UserAgentInterceptor::onRequest(QNetworkRequest &request)
{
    request.setRawHeader("user-agent", userAgent().toUtf8());
}

API::API(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    // Fills in only the factories the caller left empty. They are not called here but in
    // setupHttpClient(), once the host has been accepted.
    if (!m_options.appInfoService)
        m_options.appInfoService = [] { return std::make_unique<AppInfoServiceImpl>(); };
    if (!m_options.deviceInfoService)
        m_options.deviceInfoService = [] { return std::make_unique<DeviceInfoServiceImpl>(); };
}

API::~API() = default;

namespace {
QPointer<API> &installedApi()
{
    // The QPointer clears itself when the API is destroyed, so instance() then creates a new one
    // instead of returning a dangling reference.
    static QPointer<API> api;
    return api;
}
} // namespace

API &API::instance()
{
    QPointer<API> &api = installedApi();
    // The application object becomes the parent and deletes the API with itself.
    if (!api)
        api = new API({}, QCoreApplication::instance());
    return *api;
}

// Takes no ownership: the pointer is only watched, and an API installed before is not deleted.
// Null makes the next instance() create a default one.
void API::setInstance(API *api) { installedApi() = api; }

QCoro::Task<> API::setupHttpClient()
{
    if (m_baseUrl)
        co_return;
    // The object may be destroyed while the setting is being read, so after the wait no member may
    // be touched until this pointer has been checked.
    QPointer<API> self(this);
    QCoro::Task<std::optional<QString>> reading = readOrDefault(Preferences::apiHost());
    const std::optional<QString> setting = co_await std::move(reading);
    if (!self)
        throw NetworkException(QStringLiteral("The API client is gone."));
    if (m_baseUrl)
        co_return;   // another request built it meanwhile
    // A setting that is absent and one of nothing but spaces both end up empty and are refused
    // below.
    const QString host = setting.value_or(QString()).trimmed();
    if (host.isEmpty())
        throw NetworkException(QStringLiteral("No API host is set."));
    QUrl base;
    base.setScheme(QStringLiteral("https"));
    base.setAuthority(host, QUrl::StrictMode);
    base.setPath(basePath);
    // An authority may also hold a user name, as in "name@host", which is refused here; a port is
    // let through.
    if (!base.isValid() || base.host().isEmpty() || !base.userInfo().isEmpty())
        throw NetworkException(QStringLiteral("The API host \"%1\" is not a host name.").arg(host));
    m_interceptor = std::make_unique<UserAgentInterceptor>(m_options.appInfoService(), m_options.deviceInfoService());
    // Set last because it marks the setup as done: a failure further up leaves it empty, and the
    // next request tries again.
    m_baseUrl = base;
}

// Needs a finished setupHttpClient(), since a relative path is joined to m_baseUrl. An address
// with its own scheme, which get() may be given, is used as it stands.
QUrl API::resolve(const QString &path, const QList<QueryItem> &query) const
{
    QUrl url(path);
    if (url.isRelative()) {
        // "/v1/config" lands under the base path; the doubled slash is folded.
        QString relative = path;
        while (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
        url = QUrl(m_baseUrl->toString() + relative);
    }
    // With no items, a query already in the address stays; otherwise setQuery() replaces it.
    if (!query.isEmpty()) {
        QStringList parts;
        for (const auto &[key, value] : query) {
            // Keys and values are encoded one by one, so a value "a&b" becomes "a%26b" and cannot
            // split the query. An item without a value is sent as its bare key, with no "=".
            QString part = QString::fromLatin1(QUrl::toPercentEncoding(key));
            if (value)
                part += QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(*value));
            parts << part;
        }
        url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return url;
}

// Gives the response on success and otherwise throws HttpClientException, or NetworkException when
// the setup fails or the reply is destroyed. The parameters are values because the coroutine still
// needs them after it has been suspended, when a caller's temporaries may be gone.
QCoro::Task<HttpResponse> API::send(QByteArray verb, QString path, QList<QueryItem> query,
                                    std::optional<QByteArray> body)
{
    co_await setupHttpClient();

    QNetworkRequest request(resolve(path, query));
    request.setRawHeader("Accept", "application/json");
    // The connect time-out ends at requestSent, which the HTTP/1.1 path reports for new and reused connections.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    m_interceptor->onRequest(request);
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!m_options.extraCaCertificates.isEmpty()) {
        // The extra certificates join those already in the configuration and do not replace them.
        QSslConfiguration ssl = request.sslConfiguration();
        ssl.addCaCertificates(m_options.extraCaCertificates);
        request.setSslConfiguration(ssl);
    }

    // A connection of its own: one the server leaves hanging in its handshake is pooled by no
    // manager that a later request could queue on, and goes when this request gives up.
    auto *network = new QNetworkAccessManager(this);
    QNetworkReply *reply = body ? network->sendCustomRequest(request, verb, *body)
                                : network->sendCustomRequest(request, verb);
    // Tells after the wait whether the reply still exists: the manager is a child of this object,
    // so destroying the API takes the reply with it.
    const QPointer<QNetworkReply> guard(reply);

    // The connect time-out ends once the request is on its way; from then on the server may take its
    // time as long as it keeps sending, but a silence of silenceTimeout ends the request.
    auto timedOut = std::make_shared<bool>(false);
    const auto giveUp = [reply, timedOut] {
        *timedOut = true;
        // The flag has to be set before this, because abort() finishes the reply and the code
        // after the wait reads the flag to tell a time-out from other errors.
        reply->abort();
    };
    // Both timers are children of the reply, so neither can fire after it is gone.
    auto *connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    QObject::connect(connectTimer, &QTimer::timeout, reply, giveUp);
    auto *silenceTimer = new QTimer(reply);
    silenceTimer->setSingleShot(true);
    silenceTimer->setInterval(Clock::scaled(silenceTimeout));
    QObject::connect(silenceTimer, &QTimer::timeout, reply, giveUp);
    // Each sign of life ends the connect phase for good and gives the server a full new silence
    // period.
    const auto heard = [connectTimer, silenceTimer] {
        connectTimer->stop();
        silenceTimer->start();
    };
    for (auto signal : {&QNetworkReply::encrypted, &QNetworkReply::requestSent, &QNetworkReply::metaDataChanged})
        QObject::connect(reply, signal, silenceTimer, heard);
    QObject::connect(reply, &QIODevice::readyRead, silenceTimer, heard);
    QObject::connect(reply, &QNetworkReply::uploadProgress, silenceTimer, [silenceTimer] {
        // Upload progress extends a silence period already running but cannot begin one, so it
        // never ends the connect phase.
        if (silenceTimer->isActive())
            silenceTimer->start();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, silenceTimer, heard);
    // Only this timer starts now; the silence timer waits for the first call of heard.
    connectTimer->start(Clock::scaled(connectTimeout));

    Completer<bool> finished;
    QObject::connect(reply, &QNetworkReply::finished, reply, [finished]() mutable { finished.complete(true); });
    // Without this, a reply destroyed before it finished would leave the coroutine waiting
    // forever.
    QObject::connect(reply, &QObject::destroyed, [finished]() mutable {
        finished.fail(NetworkException(QStringLiteral("The request was dropped.")));
    });
    co_await finished.wait();
    if (!guard)
        throw NetworkException(QStringLiteral("The request was dropped."));
    // Deletion is put off until control returns to the event loop. No co_await follows, so the
    // reply can still be read down to the end of this function; adding one would break that.
    network->deleteLater();   // the reply with it

    HttpResponse response;
    // Stays 0 when no status line arrived, which is what the test for an answer further down
    // relies on.
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    response.headers = reply->rawHeaderPairs();
    // An aborted reply is closed and has nothing to read.
    if (reply->isOpen())
        response.body = reply->readAll();

    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError && !*timedOut)
        co_return response;

    // A server that fell silent in the middle of its answer timed out too: what came is no answer.
    const bool answered = response.statusCode != 0 && !*timedOut;
    // A 404 has a status and becomes BadResponse with its response attached. A refused connection
    // has status 0 and becomes Socket through kindOf(). Either timer gives ConnectTimeout, even
    // when a status had already arrived.
    HttpClientException::Kind kind = answered ? HttpClientException::Kind::BadResponse
                                     : *timedOut ? HttpClientException::Kind::ConnectTimeout
                                                 : kindOf(error);
    // The reply's address can differ from the request's after a redirect, so the queries of both
    // are taken out.
    AppLogger::logDebug(QStringLiteral("[API] %1 %2 failed: %3")
                            .arg(QString::fromLatin1(verb), request.url().path(),
                                 withoutQueries(reply->errorString(), {request.url(), reply->url()})));
    throw HttpClientException(kind, reply->errorString(), answered ? std::optional(response) : std::nullopt, error);
}

QCoro::Task<QJsonObject> API::sendJson(QByteArray verb, QString path, QList<QueryItem> query,
                                       std::optional<QByteArray> body)
{
    const HttpResponse response = co_await send(std::move(verb), std::move(path), std::move(query), std::move(body));
    co_return JsonUtil::parseObject(response.body);
}

// T needs a static fromJson() that takes the parsed object. It runs inside the try block, so an
// answer of the wrong shape is converted just like a failed request.
template <typename T>
QCoro::Task<T> API::call(QByteArray verb, QString path, QList<QueryItem> query, std::optional<QByteArray> body)
{
    try {
        const QJsonObject json = co_await sendJson(std::move(verb), std::move(path), std::move(query), std::move(body));
        co_return T::fromJson(json);
    } catch (...) {
        std::rethrow_exception(customResponseException(std::current_exception()));
    }
}

QCoro::Task<ConfigResponse> API::config() { return call<ConfigResponse>("GET", QStringLiteral("/v1/config")); }

QCoro::Task<NodesResponse> API::mapNodes() { return call<NodesResponse>("GET", QStringLiteral("/v1/map/nodes")); }

QCoro::Task<ApiResponse> API::mapAdd(QString data, QString publicKey, QString signature)
{
    // The body is complete before call() starts, so the strings need not outlive this function.
    return call<ApiResponse>("POST", QStringLiteral("/v1/map/add"), {},
                             signedRequest(data, publicKey, signature).toJson());
}

QCoro::Task<ApiResponse> API::mapRemove(QString data, QString publicKey, QString signature)
{
    return call<ApiResponse>("POST", QStringLiteral("/v1/map/remove"), {},
                             signedRequest(data, publicKey, signature).toJson());
}

QCoro::Task<GenerateCoverageLayerResponse> API::generateCoverageLayer(QString antennaHeightA, QString antennaHeightB,
                                                                      QString latitudeA, QString longitudeA)
{
    // All four arguments are strings, so a swapped pair would still compile: the antenna heights
    // come first in the parameters but last among the values here. The final key has no value and
    // is sent bare.
    return call<GenerateCoverageLayerResponse>(
        "GET", QStringLiteral("/v1/tools/generate-coverage-layer"),
        {{QStringLiteral("lat_a"), latitudeA},
         {QStringLiteral("lon_a"), longitudeA},
         {QStringLiteral("ant_a"), antennaHeightA},
         {QStringLiteral("ant_b"), antennaHeightB},
         {QStringLiteral("previous_coverage_layer_id"), std::nullopt}});
}

QCoro::Task<ApiResponse> API::deleteCoverageLayer(QString coverageLayerId)
{
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("coverage_layer_id"), coverageLayerId);
    return call<ApiResponse>("POST", QStringLiteral("/v1/tools/delete-coverage-layer"), {}, body.toJson());
}

// Takes a full address or a path below the base and leaves the body unparsed. Error statuses still
// arrive as exceptions, converted as in call().
QCoro::Task<HttpResponse> API::get(QString url)
{
    try {
        const QByteArray verb = "GET";
        // An empty list leaves a query inside the given address untouched.
        const QList<QueryItem> noQuery;
        const std::optional<QByteArray> noBody;
        QCoro::Task<HttpResponse> sending = send(verb, std::move(url), noQuery, noBody);
        HttpResponse response = co_await std::move(sending);
        co_return response;
    } catch (...) {
        std::rethrow_exception(customResponseException(std::current_exception()));
    }
}

// Rethrows the failure to learn its type, so the pointer must not be null. An answer from the
// server is judged first, by its JSON message and then by its status; only without a usable one
// does the kind of failure decide.
std::exception_ptr API::customResponseException(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpClientException &e) {
        using Kind = HttpClientException::Kind;
        // The type is matched by its beginning, so "application/json; charset=utf-8" counts too. A
        // JSON body without a "message" string gives "Unknown Error" and hides the status.
        if (const auto &response = e.response()) {
            // A JSON error body speaks for itself, whatever the status.
            if (response->header("Content-Type").trimmed().toLower().startsWith("application/json"))
                return std::make_exception_ptr(
                    APIException(jsonMessage(response->body).value_or(QStringLiteral("Unknown Error"))));
            // This status and 503 have fixed texts, whatever reason the server sent; the general
            // rule below would write "Forbidden (403)".
            if (response->statusCode == 403)
                return std::make_exception_ptr(APIException(QStringLiteral("403 Forbidden")));
            if (response->statusCode == 503)
                return std::make_exception_ptr(APIException(QStringLiteral("503 Service Unavailable")));
            // Qt's own text is the whole address over lines ("Error transferring https://...?f=..."):
            // the status says as much.
            if (response->statusCode >= 400)
                return std::make_exception_ptr(APIException(failureStatusText(*response)));
        }
        // Also reached when an answer with a status below 400 broke off: its kind is BadResponse,
        // so the default returns the failure unchanged.
        switch (e.kind()) {
        case Kind::ConnectTimeout:
            return std::make_exception_ptr(NetworkException(QStringLiteral("Connection to server timed out.")));
        case Kind::Protocol:
            return std::make_exception_ptr(APIException(e.text()));
        case Kind::Socket:
            return std::make_exception_ptr(
                NetworkException(e.text().isEmpty() ? QStringLiteral("No network connection.") : e.text()));
        default:
            return failure;
        }
    } catch (const FormatError &e) {
        // Keeps the text and changes only the type the caller has to catch.
        return std::make_exception_ptr(PlainException(e.text()));
    } catch (const RangeError &e) {
        return std::make_exception_ptr(PlainException(e.text()));
    } catch (const std::exception &) {
        // Exceptions not named above, which already carry their own text, go back as they came.
        return failure;
    } catch (...) {
        // Something thrown that is no std::exception has no text to pass on.
        return std::make_exception_ptr(PlainException(QStringLiteral("Unexpected error")));
    }
}
