#pragma once

#include "radio/exceptions/errors.h"
#include "services/api/response/v1/api_response.h"
#include "services/api/response/v1/config/config_response.h"
#include "services/api/response/v1/map/nodes_response.h"
#include "services/api/response/v1/tools/generate_coverage_layer_response.h"
#include "services/services/app_info_service.h"
#include "services/services/device_info_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkRequest;

/** An HTTP answer as bytes. */
struct HttpResponse {
    /** 0 when no HTTP answer arrived. */
    int statusCode = 0;
    /** The status line's text ("Internal Server Error"); may be empty. */
    QString reasonPhrase;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    /** The first header of that name, compared without case; empty when there is none. */
    QByteArray header(const QByteArray &name) const;
};

/**
 * A failure of the HTTP client as it happened, before it is turned into what the user sees. Its
 * text is the client's own description.
 */
class HttpClientException : public QuorvaneError
{
public:
    enum class Kind {
        /** The server answered with an error status; the response is there. */
        BadResponse,
        /** No connection within the connect time-out, or a silence of the silence time-out after it. */
        ConnectTimeout,
        /** The server's answer broke the HTTP protocol. */
        Protocol,
        /** The connection could not be made or was lost. */
        Socket,
        /** Anything else (TLS failures, cancelled requests). */
        Other,
    };

    HttpClientException(Kind kind, QString text, std::optional<HttpResponse> response,
                        QNetworkReply::NetworkError error)
        : QuorvaneError(std::move(text)), m_kind(kind), m_response(std::move(response)), m_error(error) {}

    Kind kind() const { return m_kind; }
    const std::optional<HttpResponse> &response() const { return m_response; }
    QNetworkReply::NetworkError networkError() const { return m_error; }

private:
    Kind m_kind;
    std::optional<HttpResponse> m_response;
    QNetworkReply::NetworkError m_error;
};

/**
 * Stamps every request with the user agent: package name, "/", version, " (", the four device
 * values joined by "; ", ")". The values are asked again for every request.
 */
class UserAgentInterceptor
{
public:
    UserAgentInterceptor(std::unique_ptr<AppInfoService> appInfo, std::unique_ptr<DeviceInfoService> deviceInfo);

    QString userAgent();
    void onRequest(QNetworkRequest &request);

private:
    std::unique_ptr<AppInfoService> m_appInfo;
    std::unique_ptr<DeviceInfoService> m_deviceInfo;
};

/**
 * The client of the project's HTTP API, over HTTPS at the host in the `api_host` preference under
 * "/api/". The client (base URL and user agent) is built at the first request that finds a host set
 * and kept from then on. Each request opens a connection of its own and closes it when it ends,
 * so requests in flight never wait on one another's connection. Every failure reaches the caller as
 * customResponseException makes it.
 */
class API : public QObject
{
    Q_OBJECT
public:
    /** A connection that is not made within this fails. */
    static constexpr std::chrono::seconds connectTimeout{30};
    /** After the request is sent, a server that sends nothing for this long fails it; a slow answer that keeps coming is waited for. */
    static constexpr std::chrono::seconds silenceTimeout{60};

    struct Options {
        /** Made once, when the client is built; default: the platform's services. */
        std::function<std::unique_ptr<AppInfoService>()> appInfoService;
        std::function<std::unique_ptr<DeviceInfoService>()> deviceInfoService;
        /** Certificate authorities trusted in addition to the system's; only tests set any. */
        QList<QSslCertificate> extraCaCertificates;
    };

    explicit API(Options options = {}, QObject *parent = nullptr);
    ~API() override;

    /** The process-wide client, made on first use. */
    static API &instance();
    /** Installs a client (nullptr: the next instance() makes its own); not owned. */
    static void setInstance(API *api);

    QCoro::Task<ConfigResponse> config();
    QCoro::Task<NodesResponse> mapNodes();
    QCoro::Task<ApiResponse> mapAdd(QString data, QString publicKey, QString signature);
    QCoro::Task<ApiResponse> mapRemove(QString data, QString publicKey, QString signature);
    /** Heights as decimal integer texts, the point as decimal real texts. */
    QCoro::Task<GenerateCoverageLayerResponse> generateCoverageLayer(QString antennaHeightA, QString antennaHeightB,
                                                                     QString latitudeA, QString longitudeA);
    QCoro::Task<ApiResponse> deleteCoverageLayer(QString coverageLayerId);
    /** GET of an absolute URL, or of a path under the base URL; the body is kept as bytes. */
    QCoro::Task<HttpResponse> get(QString url);

    /** What a failure inside an operation reaches the caller as. */
    static std::exception_ptr customResponseException(std::exception_ptr failure);

private:
    /** One query item; an absent value is written as the key alone. */
    using QueryItem = QPair<QString, std::optional<QString>>;

    QCoro::Task<> setupHttpClient();
    QUrl resolve(const QString &path, const QList<QueryItem> &query) const;
    QCoro::Task<HttpResponse> send(QByteArray verb, QString path, QList<QueryItem> query,
                                   std::optional<QByteArray> body);
    QCoro::Task<QJsonObject> sendJson(QByteArray verb, QString path, QList<QueryItem> query = {},
                                      std::optional<QByteArray> body = std::nullopt);
    template <typename T>
    QCoro::Task<T> call(QByteArray verb, QString path, QList<QueryItem> query = {},
                        std::optional<QByteArray> body = std::nullopt);

    Options m_options;
    std::optional<QUrl> m_baseUrl;
    std::unique_ptr<UserAgentInterceptor> m_interceptor;
};
