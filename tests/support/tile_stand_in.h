#pragma once

#include "https_stand_in.h"

#include <QByteArray>
#include <QSet>

/**
 * A tile service on 127.0.0.1 over HTTPS: every GET gives a 256-pixel PNG (its colour follows the
 * path's last numbers, with a grid line at its edges) that may be cached for a day (`cacheHeaders`). Paths in
 * `missing` answer 404; `answerDelayMs` below 0 stalls every answer. Requests are recorded with
 * their headers.
 */
class TileStandIn : public HttpsStandIn
{
    Q_OBJECT
public:
    explicit TileStandIn(TestCertificate certificate, QObject *parent = nullptr);

    QSet<QByteArray> missing;
    /** The caching header lines of every tile it serves. */
    QList<QByteArray> cacheHeaders{"Cache-Control: public, max-age=86400"};

    /** The paths asked for, in order. */
    QList<QByteArray> paths() const;
    /** A PNG of the size, filled with the colour (0xRRGGBB) and a darker one-pixel line on its edges. */
    static QByteArray png(int size, quint32 rgb);
};
