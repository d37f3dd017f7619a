#pragma once

#include "test_certificate.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>

#include <functional>
#include <optional>

/**
 * An HTTPS server on 127.0.0.1 for the API tests: canned answers per "METHOD /path" (the query is not
 * part of the route), every request recorded with its lower-cased headers. One request per connection.
 */
class HttpsStandIn : public QTcpServer
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        /** Path and query as sent. */
        QByteArray target;
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        /** Further header lines, each "Name: value". */
        QList<QByteArray> headers{};
        /** The status line's text in place of the usual one ("" for none). */
        std::optional<QByteArray> reason{};
    };

    explicit HttpsStandIn(TestCertificate certificate, QObject *parent = nullptr);

    /** Listens on 127.0.0.1 on that port, 0 for a free one. */
    bool start(quint16 port = 0);
    /** "127.0.0.1:port", the form the API host setting takes. */
    QString host() const;

    void setResponse(const QByteArray &route, Response response) { m_responses.insert(route, std::move(response)); }

    /** False: connections are taken but the TLS handshake is never answered. */
    bool answerHandshakes = true;
    /** This many of the first connections are taken and their handshake is never answered; later ones are. */
    int unansweredHandshakes = 0;
    /** The connections whose handshake was left unanswered; null once the client has closed one. */
    QList<QPointer<QSslSocket>> unanswered;
    /** Every connection taken so far. */
    int connectionCount = 0;
    /** How long each answer is held back after its request has arrived; below 0, for ever. */
    int answerDelayMs = 0;
    /** At or above 0: only this many bytes of each answer go out, and the connection stays open. */
    int stallAfterBytes = -1;
    /** Above 0: each answer goes out in pieces of `dripBytes`, this many ms apart. */
    int dripGapMs = 0;
    int dripBytes = 16;
    /** True: each answer waits for `releaseHeldAnswers`, so a test acts while a request is open. */
    bool holdAnswers = false;
    /** Sends every held answer and stops holding. */
    void releaseHeldAnswers();
    /** Asked for a request that no route answers; none gives the 404. */
    std::function<std::optional<Response>(const Request &)> fallback;
    QList<Request> requests;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void serve(class QSslSocket *socket, QByteArray &buffer);
    /** Writes an answer as the stall and drip settings say, then closes unless it stalls. */
    void send(class QSslSocket *socket, const QByteArray &out);

    TestCertificate m_certificate;
    QHash<QByteArray, Response> m_responses;
    QList<std::pair<QPointer<QSslSocket>, QByteArray>> m_held;
};
