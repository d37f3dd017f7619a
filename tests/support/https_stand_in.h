#pragma once

#include "test_certificate.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>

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
    };

    explicit HttpsStandIn(TestCertificate certificate, QObject *parent = nullptr);

    /** Listens on 127.0.0.1 on a free port. */
    bool start();
    /** "127.0.0.1:port", the form the API host setting takes. */
    QString host() const;

    void setResponse(const QByteArray &route, Response response) { m_responses.insert(route, std::move(response)); }

    /** False: connections are taken but the TLS handshake is never answered. */
    bool answerHandshakes = true;
    /** How long each answer is held back after its request has arrived. */
    int answerDelayMs = 0;
    QList<Request> requests;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void serve(class QSslSocket *socket, QByteArray &buffer);

    TestCertificate m_certificate;
    QHash<QByteArray, Response> m_responses;
};
