#include "ui/map/tile_fetcher.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "ui/map/map_tile_layer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QStandardPaths>

#include <algorithm>
#include <memory>
#include <utility>

namespace {
QPointer<TileFetcher> &slot()
{
    static QPointer<TileFetcher> fetcher;
    return fetcher;
}
} // namespace

TileRequest::TileRequest(TileFetcher *fetcher, QUrl url, QString logName, QObject *parent)
    : QObject(parent), m_fetcher(fetcher), m_url(std::move(url)), m_logName(std::move(logName))
{
}

TileRequest::~TileRequest()
{
    if (m_fetcher)
        m_fetcher->cancel(this);
}

TileFetcher::TileFetcher(QObject *parent) : TileFetcher(Options{}, parent) {}

TileFetcher::TileFetcher(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    renewNetwork();
}

void TileFetcher::renewNetwork()
{
    if (QNetworkAccessManager *old = std::exchange(m_network, nullptr)) {
        // Its other tiles start again, in their order: deleting the manager is what closes a stuck connection.
        const QList<QNetworkReply *> running = std::exchange(m_running, {});
        for (auto reply = running.crbegin(); reply != running.crend(); ++reply) {
            const QPointer<TileRequest> request = m_asking.take(*reply);
            (*reply)->disconnect(this);
            (*reply)->abort();
            if (request && request->m_reply == *reply) {
                request->m_reply = nullptr;
                request->m_kept.reset();
                m_queue.prepend(request);
            }
        }
        old->deleteLater();
        QMetaObject::invokeMethod(this, &TileFetcher::startNext, Qt::QueuedConnection);
    }
    m_network = m_options.network ? m_options.network(this) : new QNetworkAccessManager(this);
    auto *cache = new QNetworkDiskCache(m_network);
    cache->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map_tiles"));
    cache->setMaximumCacheSize(m_options.cacheBytes);
    m_network->setCache(cache);
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

TileFetcher *TileFetcher::instance()
{
    if (!slot()) {
        Options options;
        const QString authorities = qEnvironmentVariable("QUORVANE_TILE_CA_FILE");
        if (!authorities.isEmpty())
            options.extraCaCertificates = QSslCertificate::fromPath(authorities);
        slot() = new TileFetcher(options, QCoreApplication::instance());
    }
    return slot();
}

namespace {
// A tile that stalls this long gives way to the next.
constexpr std::chrono::milliseconds transferTimeout{30000};
} // namespace

void TileFetcher::setInstance(TileFetcher *fetcher) { slot() = fetcher; }

TileRequest *TileFetcher::fetch(const QUrl &url, const QString &logName, QObject *parent)
{
    auto *request = new TileRequest(this, url, logName, parent);
    m_queue.append(request);
    QMetaObject::invokeMethod(this, &TileFetcher::startNext, Qt::QueuedConnection);
    return request;
}

void TileFetcher::cancel(TileRequest *request)
{
    m_queue.removeIf([request](const QPointer<TileRequest> &queued) { return !queued || queued == request; });
    if (QNetworkReply *reply = request->m_reply) {
        request->m_reply = nullptr;
        reply->abort();   // finished() follows; the request is gone by then
    }
}

void TileFetcher::startNext()
{
    while (m_running.size() < m_options.maxParallel && !m_queue.isEmpty()) {
        QPointer<TileRequest> request = m_queue.takeFirst();
        if (!request)
            continue;
        QNetworkRequest networkRequest(request->m_url);
        networkRequest.setHeader(QNetworkRequest::UserAgentHeader, MapConstants::userAgent());
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        networkRequest.setTransferTimeout(int(Clock::scaled(transferTimeout).count()));
        if (!m_options.extraCaCertificates.isEmpty()) {
            QSslConfiguration ssl = networkRequest.sslConfiguration();
            ssl.addCaCertificates(m_options.extraCaCertificates);
            networkRequest.setSslConfiguration(ssl);
        }
        QNetworkReply *reply = m_network->get(networkRequest);
        request->m_reply = reply;
        m_running.append(reply);
        m_asking.insert(reply, request);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, request] { keepCachedEntry(reply, request); });
        QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, request] { onReplyFinished(reply, request); });
    }
}

void TileFetcher::onReplyFinished(QNetworkReply *reply, QPointer<TileRequest> request)
{
    m_running.removeOne(reply);
    m_asking.remove(reply);
    reply->deleteLater();
    QMetaObject::invokeMethod(this, &TileFetcher::startNext, Qt::QueuedConnection);
    if (!request || request->m_reply != reply)
        return;   // cancelled
    request->m_reply = nullptr;
    const std::optional<TileRequest::Kept> kept = std::exchange(request->m_kept, std::nullopt);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool answered = reply->error() == QNetworkReply::NoError;
    const QImage image = answered ? QImage::fromData(reply->readAll()) : QImage();
    const bool fromCache = reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
    if (!image.isNull()) {
        const bool fresh = fromCache ? withinLifetime(request->m_url) : status >= 200 && status < 300;
        if (!fresh)
            AppLogger::logDebug(QStringLiteral("[TileFetcher] tile %1 came past its lifetime, status %2").arg(request->m_logName).arg(status));
        Q_EMIT request->finished(image, fresh ? TileResult::Fresh : TileResult::Stale);
        return;
    }
    if (answered) {
        AppLogger::logDebug(QStringLiteral("[TileFetcher] tile %1 could not be decoded, status %2")
                                .arg(request->m_logName)
                                .arg(status));
    } else {
        // The reply's own error text holds the address, so only its code and status are logged.
        AppLogger::logDebug(QStringLiteral("[TileFetcher] tile %1 failed: error %2, status %3")
                                .arg(request->m_logName)
                                .arg(int(reply->error()))
                                .arg(status));
        // The bound passed (the only cancel that reaches here): its connection may be stuck in the pool.
        const bool stalled = reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError;
        if (stalled && reply->manager() == m_network)
            renewNetwork();
    }
    // A client error is the service's answer; anything else may pass once the network is back.
    if (status >= 400 && status < 500 && status != 408 && status != 429) {
        Q_EMIT request->finished(QImage(), TileResult::Missing);
        return;
    }
    const QImage cached = kept ? QImage::fromData(kept->bytes) : cachedCopy(request->m_url);
    // Over a cached copy Qt may report that copy's status for a broken answer, so only a broken
    // 200 from the service itself, with nothing cached, says the tile is not there.
    if (answered && status == 200 && !fromCache && cached.isNull()) {
        Q_EMIT request->finished(QImage(), TileResult::Missing);
        return;
    }
    if (kept && !cached.isNull())
        putBack(*kept);
    Q_EMIT request->finished(cached, cached.isNull() ? TileResult::Unreachable : TileResult::Stale);
}

void TileFetcher::keepCachedEntry(QNetworkReply *reply, TileRequest *request)
{
    QAbstractNetworkCache *cache = m_network->cache();
    if (!cache || !request || request->m_reply != reply || request->m_kept
        || reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool())
        return;
    const QNetworkCacheMetaData metaData = cache->metaData(request->m_url);
    const std::unique_ptr<QIODevice> data(metaData.isValid() ? cache->data(request->m_url) : nullptr);
    if (data)
        request->m_kept = TileRequest::Kept{metaData, data->readAll()};
}

void TileFetcher::putBack(const TileRequest::Kept &entry)
{
    QAbstractNetworkCache *cache = m_network->cache();
    if (QIODevice *device = cache ? cache->prepare(entry.metaData) : nullptr) {
        device->write(entry.bytes);
        cache->insert(device);
    }
}

QImage TileFetcher::cachedCopy(const QUrl &url)
{
    QAbstractNetworkCache *cache = m_network->cache();
    const std::unique_ptr<QIODevice> data(cache ? cache->data(url) : nullptr);
    return data ? QImage::fromData(data->readAll()) : QImage();
}

namespace {
// Qt's own reading of an HTTP date (the three forms HTTP allows), through a header it parses.
QDateTime httpDate(const QByteArray &text)
{
    QNetworkRequest parsed;
    parsed.setRawHeader("If-Modified-Since", text);
    return parsed.header(QNetworkRequest::IfModifiedSinceHeader).toDateTime();
}
} // namespace

bool TileFetcher::withinLifetime(const QUrl &url) const
{
    // Qt counts a lifetime in whole seconds and so hands back a copy up to a second past it; a 304
    // renews the lifetime before the copy comes.
    QAbstractNetworkCache *cache = m_network->cache();
    const QNetworkCacheMetaData metaData = cache ? cache->metaData(url) : QNetworkCacheMetaData();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (metaData.expirationDate().isValid())
        return metaData.expirationDate() > now;
    // No lifetime given: a tenth of how long the tile had gone unchanged when it was sent, as caches
    // guess; a copy with nothing to guess from is asked for again.
    QDateTime date;
    QDateTime lastModified = metaData.lastModified();
    qint64 age = 0;
    for (const QNetworkCacheMetaData::RawHeader &header : metaData.rawHeaders()) {
        if (header.first.compare("Date", Qt::CaseInsensitive) == 0)
            date = httpDate(header.second);
        else if (header.first.compare("Last-Modified", Qt::CaseInsensitive) == 0 && !lastModified.isValid())
            lastModified = httpDate(header.second);
        else if (header.first.compare("Age", Qt::CaseInsensitive) == 0)
            age = std::max(qint64(0), header.second.trimmed().toLongLong());
    }
    if (!date.isValid() || !lastModified.isValid() || lastModified >= date)
        return false;
    const qint64 lifetime = lastModified.secsTo(date) / 10;
    return std::max(date.secsTo(now), age) < lifetime;
}
