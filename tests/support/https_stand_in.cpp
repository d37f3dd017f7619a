/*
 * Accepts loopback connections, encrypts them with the test certificate and gathers each one's
 * bytes until a whole HTTP request is there. The request is then recorded and matched to a canned
 * response, and the finished bytes go out after a delay, or once the held answers are released.
 * The settings are read as each connection, request or write is handled, so a test can change them
 * while the server runs.
 */
#include "https_stand_in.h"

#include <QSslSocket>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

HttpsStandIn::HttpsStandIn(TestCertificate certificate, QObject *parent)
    : QTcpServer(parent), m_certificate(std::move(certificate))
{
}

bool HttpsStandIn::start(quint16 port) { return listen(QHostAddress::LocalHost, port); }

QString HttpsStandIn::host() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }

void HttpsStandIn::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    // Deleting the socket on disconnect is what turns its guarded pointers in `unanswered` and
    // `m_held` null.
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    ++connectionCount;
    // The list's length is the counter: closed sockets keep their null entry, so with
    // `unansweredHandshakes` at 2 the third connection is served even if the first two are gone.
    if (!answerHandshakes || unanswered.size() < unansweredHandshakes) {
        unanswered.append(socket);
        return;   // the client's hello is read by nobody
    }
    socket->setLocalCertificate(m_certificate.certificate);
    socket->setPrivateKey(m_certificate.privateKey);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // A client that refuses the certificate ends the handshake; that is the client's business.
    QObject::connect(socket, &QSslSocket::sslErrors, socket, [](const QList<QSslError> &) {});
    // One buffer per connection, kept alive by the lambda, because a request may arrive over
    // several reads.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        serve(socket, *buffer);
    });
    socket->startServerEncryption();
}

void HttpsStandIn::serve(QSslSocket *socket, QByteArray &buffer)
{
    // Without the blank line the headers are incomplete; the bytes stay in the buffer and the next
    // read tries again.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // removes.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's own bytes: with `headerEnd` at 100 and a length of 20, the request
    // is whole at 124 bytes.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    // Emptied so that a later read on this connection does not serve the same request twice.
    buffer.clear();
    requests.append(request);

    const QByteArray path = request.target.left(request.target.indexOf('?') < 0 ? request.target.size()
                                                                                 : request.target.indexOf('?'));
    // The query is cut off first, so "GET /a?x=1" looks up "GET /a"; the fallback still gets the
    // full target.
    const QByteArray route = request.method + ' ' + path;
    std::optional<Response> found;
    if (m_responses.contains(route))
        found = m_responses.value(route);
    else if (fallback)
        found = fallback(request);
    const Response response = found.value_or(Response{404, "text/plain", "no such route", {}});
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                     + response.reason.value_or(reasonPhrase(response.status)) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const QByteArray &header : response.headers)
        out += header + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    // The request is already in `requests` by now, so a test can see it arrived even though no
    // answer follows.
    if (answerDelayMs < 0)
        return;   // stalled: the client waits until it gives up
    if (holdAnswers) {
        m_held.append({socket, out});
        return;
    }
    // With the socket as context, the timer is dropped if the client goes first.
    QTimer::singleShot(answerDelayMs, socket, [this, socket, out] { send(socket, out); });
}

void HttpsStandIn::send(QSslSocket *socket, const QByteArray &out)
{
    // The count covers the status line and headers too, so a small value cuts the answer off
    // before its body.
    if (stallAfterBytes >= 0) {
        socket->write(out.left(stallAfterBytes));
        return;
    }
    if (dripGapMs <= 0 || out.size() <= dripBytes) {
        socket->write(out);
        socket->disconnectFromHost();
        return;
    }
    // Each call sends one piece and schedules the rest: 40 bytes at 16 a piece go out as 16, 16
    // and 8, and the last call closes the connection.
    socket->write(out.left(dripBytes));
    QTimer::singleShot(dripGapMs, socket, [this, socket, rest = out.mid(dripBytes)] { send(socket, rest); });
}

void HttpsStandIn::releaseHeldAnswers()
{
    holdAnswers = false;
    // The list is emptied before anything is sent; entries whose client has left are null and
    // skipped.
    const QList<std::pair<QPointer<QSslSocket>, QByteArray>> held = std::exchange(m_held, {});
    for (const auto &[socket, out] : held)
        if (socket)
            send(socket, out);
}
