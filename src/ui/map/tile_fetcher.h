#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkCacheMetaData>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>

#include <functional>
#include <optional>

class TileFetcher;
class QNetworkReply;

/** How a tile request ended. */
enum class TileResult {
    /**
     * A tile the service gave (a 2xx, or a 304 that renewed the cached copy's lifetime), or one from
     * the cache within its lifetime.
     */
    Fresh,
    /**
     * No tile from the service this time (unreachable, a server error, a broken answer, or no ask at
     * all); the image is the cached copy, past its lifetime.
     */
    Stale,
    /** The service has no such tile: a client error status, or a body that is no image while nothing is cached. */
    Missing,
    /** No tile from the service this time and nothing cached. */
    Unreachable,
};

/** One wanted tile. It reports once; deleting it before then cancels the download. */
class TileRequest : public QObject
{
    Q_OBJECT
public:
    ~TileRequest() override;

Q_SIGNALS:
    /** The decoded tile (null for Missing and Unreachable) and how it was had. */
    void finished(const QImage &image, TileResult result);

private:
    friend class TileFetcher;
    TileRequest(TileFetcher *fetcher, QUrl url, QString logName, QObject *parent);

    QPointer<TileFetcher> m_fetcher;
    QUrl m_url;
    QString m_logName;
    QPointer<QNetworkReply> m_reply;
    /** The cached entry as it stood when the service's answer began, before Qt stores that answer over it. */
    struct Kept {
        QNetworkCacheMetaData metaData;
        QByteArray bytes;
    };
    std::optional<Kept> m_kept;
};

/**
 * Downloads map tiles over HTTPS with a network manager of its own (never the API's), through a
 * bounded disk cache in the cache directory. A cached tile within its lifetime comes without a
 * request (Qt's PreferCache); one past it is asked for again, and when the service cannot be
 * reached or gives no tile the cached copy comes as Stale, whatever its age, until the size limit
 * drops it; a broken answer never takes that copy's place in the cache. Fresh is only a 2xx from
 * the service or a copy whose lifetime runs (a 304 renews it): any other copy Qt hands back is Stale. A few run
 * at once; the rest wait in order. A tile's address is never logged: it may hold a key.
 * A tile that stalls past its bound takes the network manager with it, since a connection stuck in
 * its handshake stays in the manager's pool and holds up later tiles: the tiles running beside it
 * start again on a fresh manager.
 */
class TileFetcher : public QObject
{
    Q_OBJECT
public:
    struct Options {
        /** Certificate authorities trusted in addition to the system's; only tests set any. */
        QList<QSslCertificate> extraCaCertificates;
        qint64 cacheBytes = 200 * 1024 * 1024;
        int maxParallel = 4;
        /** Makes each network manager; a plain one when empty. Tests hand replies through their own. */
        std::function<QNetworkAccessManager *(QObject *parent)> network;
    };

    explicit TileFetcher(QObject *parent = nullptr);
    explicit TileFetcher(Options options, QObject *parent = nullptr);

    /**
     * The process-wide fetcher, made on first use; tests install their own. QUORVANE_TILE_CA_FILE
     * names a PEM file of further authorities to trust (the tile stand-in's, for trying by hand).
     */
    static TileFetcher *instance();
    static void setInstance(TileFetcher *fetcher);

    /** `logName` names the tile in log lines ("layer z/x/y"); `parent` owns the request. */
    TileRequest *fetch(const QUrl &url, const QString &logName, QObject *parent);

    int runningCount() const { return int(m_running.size()); }
    int queuedCount() const { return int(m_queue.size()); }

private:
    friend class TileRequest;
    void cancel(TileRequest *request);
    void startNext();
    void onReplyFinished(QNetworkReply *reply, QPointer<TileRequest> request);
    void keepCachedEntry(QNetworkReply *reply, TileRequest *request);
    void putBack(const TileRequest::Kept &entry);
    /** The cached entry's lifetime, given or guessed from its Last-Modified, has not run out. */
    bool withinLifetime(const QUrl &url) const;
    /** The cached copy of a tile, whatever its age; null when there is none. */
    QImage cachedCopy(const QUrl &url);
    /** A manager with the disk cache, in place of the one before (deleted once it has no reply running). */
    void renewNetwork();

    Options m_options;
    QNetworkAccessManager *m_network = nullptr;
    QList<QPointer<TileRequest>> m_queue;
    QList<QNetworkReply *> m_running;
    QHash<QNetworkReply *, QPointer<TileRequest>> m_asking;
};
