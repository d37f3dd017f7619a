/*
 * Drives the API client against a local HTTPS server and checks both what goes out and what comes
 * back. setUp creates a certificate, starts an HttpsStandIn with it and stores its host in the
 * preferences, from where the client takes the address. A test prepares answers or stalls on the
 * server, builds a client with makeApi and awaits an operation, or starts it with probe to watch
 * it while it runs. Failures are compared by kind and text. The last test hands failures to the
 * client's conversion directly, without a request.
 */
#include "https_stand_in.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "unreadable_preferences.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "services/api/api.h"
#include "store/preferences.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Call = std::function<QCoro::Task<>(API &)>;

/** Which of the failures the user can be shown a failure is. */
QString kindOf(std::exception_ptr failure)
{
    // failure must not be null, since rethrowing a null pointer is undefined. Handlers are tried
    // from top to bottom, so a type derived from another one in this chain has to stand above its
    // base or it would be reported as the base.
    try {
        std::rethrow_exception(failure);
    } catch (const APIException &) {
        return QStringLiteral("api");
    } catch (const NetworkException &) {
        return QStringLiteral("network");
    } catch (const PlainException &) {
        return QStringLiteral("plain");
    } catch (const HttpClientException &) {
        return QStringLiteral("client");
    } catch (const CustomException &) {
        return QStringLiteral("custom");
    } catch (...) {
        return QStringLiteral("other");
    }
}

// Wraps an operation so that its result is dropped, which lets operations with different answer
// types share one Call column. T has to be named by the caller: it cannot be deduced from a lambda
// passed as a std::function.
template <typename T>
Call discard(std::function<QCoro::Task<T>(API &)> operation)
{
    // The returned lambda is a coroutine, and its capture lives in the lambda object, not in the
    // coroutine's frame. The Call must therefore outlive the task it starts; failureOf ensures
    // this by awaiting while it holds the reference.
    return [operation](API &api) -> QCoro::Task<> {
        co_await operation(api);
    };
}

// No failure gives an empty text, so this can also serve as the message of a check that expects a
// null pointer.
QString failureText(std::exception_ptr failure) { return failure ? errorText(failure) : QString(); }

} // namespace

Q_DECLARE_METATYPE(Call)

class ApiTest : public TestBase
{
    Q_OBJECT

    TestCertificate m_certificate;
    std::unique_ptr<HttpsStandIn> m_server;

    // The steps build on each other: the server needs the certificate, and its host is stored once
    // it has started. A failing QVERIFY returns at once, so m_server can stay empty, and tearDown
    // then has nothing to release.
    void setUp() override
    {
        m_certificate = TestCertificate::generate();
        QVERIFY(!m_certificate.certificate.isNull());
        m_server = std::make_unique<HttpsStandIn>(m_certificate);
        QVERIFY(m_server->start());
        await(Preferences::apiHost().set(m_server->host()));
    }

    void tearDown() override { m_server.reset(); }

    // Without arguments this gives a client that accepts the server's certificate and knows its
    // package. An empty package function stands for the known package; a test that wants the
    // lookup to fail passes a function that throws.
    std::unique_ptr<API> makeApi(bool trustTheServer = true, AppInfoServiceImpl::Platform package = {})
    {
        API::Options options;
        if (!package)
            package = [] { return PackageInfo{QStringLiteral("org.quorvane.app"), QStringLiteral("1.4.2")}; };
        options.appInfoService = [package] { return std::make_unique<AppInfoServiceImpl>(package); };
        // The certificate is generated by the test itself, so without this entry the client has no
        // reason to trust it and the handshake is refused.
        if (trustTheServer)
            options.extraCaCertificates = {m_certificate.certificate};
        return std::make_unique<API>(options);
    }

    /** Runs the call and gives its failure, or none. */
    static std::exception_ptr failureOf(API &api, const Call &call)
    {
        try {
            await(call(api));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

private Q_SLOTS:
    // When the package lookup throws, name and version read as unknown and the request still goes
    // out.
    void everyRequestCarriesAcceptAndTheUserAgent_data()
    {
        QTest::addColumn<bool>("packageKnown");
        QTest::addColumn<QString>("userAgent");
        QTest::newRow("known package") << true << "org.quorvane.app/1.4.2 (unknown; unknown; unknown; unknown)";
        QTest::newRow("platform cannot say") << false << "unknown/unknown (unknown; unknown; unknown; unknown)";
    }
    void everyRequestCarriesAcceptAndTheUserAgent()
    {
        QFETCH(bool, packageKnown);
        QFETCH(QString, userAgent);
        m_server->setResponse("GET /api/v1/config", {200, "application/json", "{}"});
        // The return type is spelled out because a lambda that does nothing but throw would be
        // deduced to return void.
        auto api = packageKnown ? makeApi() : makeApi(true, []() -> PackageInfo { throw TextError("no package"); });
        await(api->config());
        await(api->config());
        QCOMPARE(m_server->requests.size(), 2);
        for (const auto &request : m_server->requests) {
            QCOMPARE(request.headers.value("user-agent"), userAgent.toUtf8());
            QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
        }
    }

    // The route is the key under which the server holds its answer, method and path without the
    // query; the target is the path with the query as sent. An empty body means that the request
    // carries none.
    void operationsSendTheirRequests_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("config") << discard<ConfigResponse>([](API &a) { return a.config(); }) << QByteArray("GET /api/v1/config")
                                << QByteArray("/api/v1/config") << QByteArray();
        QTest::newRow("map nodes") << discard<NodesResponse>([](API &a) { return a.mapNodes(); })
                                   << QByteArray("GET /api/v1/map/nodes") << QByteArray("/api/v1/map/nodes") << QByteArray();
        // data holds the JSON as a string, so its quotes are escaped once more inside the body.
        // The bodies are compared byte by byte, which also fixes the order of the keys.
        QTest::newRow("map add") << discard<ApiResponse>([](API &a) { return a.mapAdd("{\"links\":[]}", "ab", "cd"); })
                                 << QByteArray("POST /api/v1/map/add") << QByteArray("/api/v1/map/add")
                                 << QByteArray("{\"public_key\":\"ab\",\"signature\":\"cd\",\"data\":\"{\\\"links\\\":[]}\"}");
        QTest::newRow("map remove") << discard<ApiResponse>([](API &a) { return a.mapRemove("ef", "ab", "cd"); })
                                    << QByteArray("POST /api/v1/map/remove") << QByteArray("/api/v1/map/remove")
                                    << QByteArray(R"({"public_key":"ab","signature":"cd","data":"ef"})");
        // The argument order differs from the query: 5 and 1 become ant_a and ant_b, 10.5 and
        // 20.25 become lat_a and lon_a. The last key is sent without an equals sign or a value.
        QTest::newRow("coverage layer")
            << discard<GenerateCoverageLayerResponse>([](API &a) { return a.generateCoverageLayer("5", "1", "10.5", "20.25"); })
            << QByteArray("GET /api/v1/tools/generate-coverage-layer")
            << QByteArray("/api/v1/tools/generate-coverage-layer?lat_a=10.5&lon_a=20.25&ant_a=5&ant_b=1&previous_coverage_layer_id")
            << QByteArray();
        // Unencoded, 5&x=1 would end ant_a after the 5 and add a parameter x; encoded it stays one
        // value, 5%26x%3D1. The space after -36.8 is kept too and sent as %20.
        QTest::newRow("coverage layer, values encoded")
            << discard<GenerateCoverageLayerResponse>([](API &a) { return a.generateCoverageLayer("5&x=1", "1", "-36.8 ", "1"); })
            << QByteArray("GET /api/v1/tools/generate-coverage-layer")
            << QByteArray("/api/v1/tools/generate-coverage-layer?lat_a=-36.8%20&lon_a=1&ant_a=5%26x%3D1&ant_b=1&previous_coverage_layer_id")
            << QByteArray();
        QTest::newRow("delete coverage layer") << discard<ApiResponse>([](API &a) { return a.deleteCoverageLayer("layer-7"); })
                                               << QByteArray("POST /api/v1/tools/delete-coverage-layer")
                                               << QByteArray("/api/v1/tools/delete-coverage-layer")
                                               << QByteArray(R"({"coverage_layer_id":"layer-7"})");
        QTest::newRow("get, relative") << discard<HttpResponse>([](API &a) { return a.get("/v1/tools/generate-los-image?a=1"); })
                                       << QByteArray("GET /api/v1/tools/generate-los-image")
                                       << QByteArray("/api/v1/tools/generate-los-image?a=1") << QByteArray();
    }
    void operationsSendTheirRequests()
    {
        QFETCH(Call, call);
        QFETCH(QByteArray, route);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        // An empty object suffices as the answer for each of these operations, so a missing field
        // is no failure.
        m_server->setResponse(route, {200, "application/json", "{}"});
        auto api = makeApi();
        const std::exception_ptr failure = failureOf(*api, call);
        QVERIFY2(!failure, qPrintable(failureText(failure)));
        QCOMPARE(m_server->requests.size(), 1);
        const auto &request = m_server->requests.first();
        // Rebuilds the route from the recorded request by cutting the target at the question mark.
        // indexOf gives -1 when there is no query, and then the full length is taken.
        QCOMPARE(request.method + ' ' + request.target.left(request.target.indexOf('?') < 0 ? request.target.size()
                                                                                            : request.target.indexOf('?')),
                 route);
        QCOMPARE(request.target, target);
        QCOMPARE(request.body, body);
        if (!body.isEmpty())
            QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    }

    void getOfAnAbsoluteUrlKeepsTheBodyAsBytes()
    {
        // The length is given because the data contains a zero byte, at which a plain literal
        // would end. 0x89 and 0xff are not valid UTF-8 here either, so a detour through text would
        // change the bytes.
        const QByteArray png("\x89PNG\r\n\x1a\n\0\xff", 10);
        m_server->setResponse("GET /api/v1/tools/generate-los-image", {200, "image/png", png});
        auto api = makeApi();
        // The address already contains /api; the target checked below shows that it is not added a
        // second time.
        const QString url = QStringLiteral("https://%1/api/v1/tools/generate-los-image?lat_a=1").arg(m_server->host());
        const HttpResponse response = await(api->get(url));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(response.header("content-type"), QByteArray("image/png"));
        QCOMPARE(response.body, png);
        QCOMPARE(m_server->requests.first().target, QByteArray("/api/v1/tools/generate-los-image?lat_a=1"));
    }

    // The integer 12 fills a double, while 5.9 and 1700000000123.7 lose their fraction to fit a
    // qint64; 5.9 becomes 5, not 6. A key that is absent, here the public key, stays without a
    // value.
    void answersAreReadIntoTheirTypes()
    {
        m_server->setResponse("GET /api/v1/map/nodes",
                              {200, "application/json",
                               R"({"nodes":[{"type":2,"name":"Gipfel – Nord","latitude":12,"longitude":-1.5,)"
                               R"("params":{"freq":869.525,"bw":250,"cr":5.9,"sf":11},"updated_at":1700000000123.7}]})"});
        auto api = makeApi();
        const NodesResponse response = await(api->mapNodes());
        QVERIFY(response.nodes);
        QCOMPARE(response.nodes->size(), 1);
        const MapNode &node = response.nodes->first();
        QCOMPARE(node.name, std::optional<QString>(QStringLiteral("Gipfel – Nord")));   // UTF-8, not one char per byte
        QCOMPARE(node.latitude, std::optional<double>(12.0));
        QCOMPARE(node.params->cr, std::optional<qint64>(5));
        QCOMPARE(node.updatedAt, std::optional<qint64>(1700000000123));
        QVERIFY(!node.publicKey);
    }

    // An empty text means that the exact wording is not compared; the plain rows then check just
    // the prefix. The api rows show which source wins: a message in a JSON body comes first, a
    // JSON body without a usable one reads as Unknown Error, and another content type falls back
    // to the status.
    void failuresBecomeWhatTheUserSees_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("asBytes");   // through get, which keeps bodies as bytes
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("403 with a page") << 403 << QByteArray("text/html") << QByteArray("<h1>Forbidden</h1>") << false
                                         << "api" << "403 Forbidden";
        QTest::newRow("403 with JSON without a message") << 403 << QByteArray("application/json")
                                                         << QByteArray(R"({"error":1})") << false << "api" << "Unknown Error";
        // The charset parameter must not keep the content type from being recognised as JSON.
        QTest::newRow("JSON message of a 500") << 500 << QByteArray("application/json; charset=utf-8")
                                               << QByteArray(R"({"message":"Schlüssel ungültig"})") << false << "api"
                                               << "Schlüssel ungültig";
        // get leaves the body undecoded, yet the message has to come out as UTF-8 text and not as
        // one character per byte.
        QTest::newRow("JSON message, body as bytes") << 400 << QByteArray("application/json")
                                                     << QByteArray(R"({"message":"Größe – zu groß"})") << true << "api"
                                                     << "Größe – zu groß";
        QTest::newRow("JSON error body that is not JSON") << 500 << QByteArray("application/json") << QByteArray("<oops>")
                                                          << false << "api" << "Unknown Error";
        QTest::newRow("503 page") << 503 << QByteArray("text/plain") << QByteArray("down") << false << "api"
                                  << "503 Service Unavailable";
        // 500 and 404 read as their text with the number behind it, while the 403 and 503 pages
        // above put the number first.
        QTest::newRow("500 page reads as its status") << 500 << QByteArray("text/html") << QByteArray("<p>x</p>")
                                                      << false << "api" << "Internal Server Error (500)";
        QTest::newRow("404 page, body as bytes") << 404 << QByteArray("text/html") << QByteArray("<h1>Not Found</h1>")
                                                 << true << "api" << "Not Found (404)";
        QTest::newRow("success that is not JSON") << 200 << QByteArray("application/json") << QByteArray("oops")
                                                  << false << "plain" << "";
        QTest::newRow("success of the wrong shape") << 200 << QByteArray("application/json")
                                                    << QByteArray(R"({"config":{"connect_screen":"x"}})") << false << "plain"
                                                    << "";
    }
    void failuresBecomeWhatTheUserSees()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, asBytes);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        m_server->setResponse("GET /api/v1/config", {status, contentType, body});
        auto api = makeApi();
        const Call call = asBytes ? discard<HttpResponse>([](API &a) { return a.get("/v1/config"); })
                                  : discard<ConfigResponse>([](API &a) { return a.config(); });
        const std::exception_ptr failure = failureOf(*api, call);
        QVERIFY(failure);
        QCOMPARE(kindOf(failure), kind);
        if (!text.isEmpty())
            QCOMPARE(failureText(failure), text);
        if (kind == QStringLiteral("plain"))
            QVERIFY2(failureText(failure).startsWith(QStringLiteral("Exception: ")), qPrintable(failureText(failure)));
        if (kind == QStringLiteral("client"))
            QVERIFY2(failureText(failure).contains(QStringLiteral("Internal Server Error")), qPrintable(failureText(failure)));
    }

    void aStatusWithoutItsTextReadsAsTheNumber()
    {
        // The empty last value leaves the status without its text. The usual form for a 500,
        // Internal Server Error (500), then has nothing to show but the number.
        m_server->setResponse("GET /api/v1/config", {500, "text/html", "<p>x</p>", {}, QByteArray()});
        auto api = makeApi();
        const std::exception_ptr failure = failureOf(*api, discard<ConfigResponse>([](API &a) { return a.config(); }));
        QCOMPARE(kindOf(failure), QStringLiteral("api"));
        QCOMPARE(failureText(failure), QStringLiteral("HTTP 500"));
    }

    // The user gets the short text, while the log line holds the address and the server's reply.
    // The query, which carries the coordinates here, must not reach the log.
    void aFailureIsLoggedInFullWithoutItsQuery()
    {
        MemoryLogger::clear();
        m_server->setResponse("GET /api/v1/tools/generate-coverage-layer", {500, "text/html", "<p>x</p>", {}});
        auto api = makeApi();
        const std::exception_ptr failure = failureOf(*api, discard<GenerateCoverageLayerResponse>([](API &a) {
            return a.generateCoverageLayer(QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("-41.2865"), QStringLiteral("174.7762"));
        }));
        QCOMPARE(failureText(failure), QStringLiteral("Internal Server Error (500)"));
        const QStringList logged = MemoryLogger::lines().filter(QStringLiteral("[API]"));
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().endsWith(QStringLiteral("[API] GET /api/v1/tools/generate-coverage-layer failed: Error transferring https://")
                                         + m_server->host() + QStringLiteral("/api/v1/tools/generate-coverage-layer - server replied: Internal Server Error")),
                 qPrintable(logged.first()));
        QVERIFY(!logged.first().contains(QStringLiteral("41.2865")));
    }

    void aValueOfTheWrongKindFailsTheWholeAnswer()
    {
        // The first node is valid and the second has its latitude as a string. The answer is not
        // cut down to the good node: the whole call fails, and the text names the field.
        m_server->setResponse("GET /api/v1/map/nodes",
                              {200, "application/json", R"({"nodes":[{"latitude":1},{"latitude":"12"}]})"});
        auto api = makeApi();
        const std::exception_ptr failure = failureOf(*api, discard<NodesResponse>([](API &a) { return a.mapNodes(); }));
        QCOMPARE(kindOf(failure), QStringLiteral("plain"));
        QVERIFY2(failureText(failure).contains(QStringLiteral("latitude")), qPrintable(failureText(failure)));
    }

    void aConnectThatGetsNoAnswerTimesOut()
    {
        // The connect bound is 750 ms at a scale of 0.025, so 0.01 brings it to 300 ms.
        Clock::setTimeoutScale(0.01);
        m_server->answerHandshakes = false;   // TCP is accepted, TLS never completes
        auto api = makeApi();
        const std::exception_ptr failure = failureOf(*api, discard<ConfigResponse>([](API &a) { return a.config(); }));
        QCOMPARE(kindOf(failure), QStringLiteral("network"));
        QCOMPARE(failureText(failure), QStringLiteral("Connection to server timed out."));
        QVERIFY(m_server->requests.isEmpty());
    }

    // Two requests run side by side on one client. The first stalls in its handshake and is given
    // up; the second must not be disturbed by that, and a later request must not wait on the dead
    // connection.
    void aStalledHandshakeGoesWithTheRequestThatGaveUpOnIt()
    {
        m_server->unansweredHandshakes = 1;   // the first connection stalls for the rest of the test
        m_server->setResponse("GET /api/v1/config", {200, "application/json", R"({"config":{}})"});
        m_server->setResponse("GET /api/v1/map/nodes", {200, "application/json", R"({"nodes":[{"name":"beside"}]})"});
        const auto requestsTo = [this](const QByteArray &path) {
            return std::count_if(m_server->requests.cbegin(), m_server->requests.cend(),
                                 [&path](const HttpsStandIn::Request &r) { return r.target == path; });
        };
        auto api = makeApi();

        // Only the stalled request's connect bound is short: its timer is running once its connection is taken.
        Clock::setTimeoutScale(0.01);
        const auto stalled = probe(api->config());
        QTRY_COMPARE(m_server->connectionCount, 1);
        // Back to full length before the second request starts, or its own connect could time out
        // too.
        Clock::setTimeoutScale(1.0);

        // Holding the answers back keeps the second request in flight while the first one times
        // out.
        m_server->holdAnswers = true;
        const auto beside = probe(api->mapNodes());
        QTRY_COMPARE(requestsTo("/api/v1/map/nodes"), 1);

        QTRY_VERIFY(stalled->done);
        QCOMPARE(kindOf(stalled->exception), QStringLiteral("network"));
        QCOMPARE(stalled->error, QStringLiteral("Connection to server timed out."));
        QTRY_VERIFY(m_server->unanswered.first().isNull());   // the client closed it
        QCOMPARE(requestsTo("/api/v1/config"), 0);

        QVERIFY(!beside->done);
        m_server->releaseHeldAnswers();
        QTRY_VERIFY(beside->done);
        QVERIFY2(!beside->exception, qPrintable(beside->error));
        QCOMPARE(beside->value->nodes->first().name.value_or(QString()), QStringLiteral("beside"));

        const int connections = m_server->connectionCount;
        const ConfigResponse again = await(api->config());
        QVERIFY(again.config);
        QCOMPARE(m_server->connectionCount, connections + 1);
        // The stalled attempt never got as far as sending its request, so the one counted here is
        // the repeat.
        QCOMPARE(requestsTo("/api/v1/config"), 1);
    }

    void aSlowAnswerAfterTheConnectIsWaitedFor()
    {
        // Connect time-out 750 ms, silence time-out 1.5 s: the answer comes between the two.
        Clock::setTimeoutScale(0.025);
        // 900 ms is beyond the 750 ms connect bound, so this passes only if that bound ends once
        // the connection stands.
        m_server->answerDelayMs = 900;
        m_server->setResponse("GET /api/v1/config", {200, "application/json", R"({"config":{}})"});
        auto api = makeApi();
        const ConfigResponse response = await(api->config());
        QVERIFY(response.config);
    }

    void aServerThatFallsSilentAfterTheRequestTimesOut_data()
    {
        QTest::addColumn<int>("stallAfterBytes");   // below 0: nothing at all is answered
        QTest::newRow("not a byte") << -1;
        QTest::newRow("the headers and part of the body, then nothing") << 120;
    }
    void aServerThatFallsSilentAfterTheRequestTimesOut()
    {
        QFETCH(int, stallAfterBytes);
        Clock::setTimeoutScale(0.02);   // silence time-out 1.2 s
        if (stallAfterBytes < 0)
            m_server->answerDelayMs = -1;
        m_server->stallAfterBytes = stallAfterBytes;
        // The body is 202 bytes long, so stopping after 120 bytes leaves the answer incomplete.
        // Spaces before an object are allowed in JSON, so the filling itself is no cause of
        // failure.
        m_server->setResponse("GET /api/v1/config", {200, "application/json", QByteArray(200, ' ') + "{}"});
        auto api = makeApi();
        const auto asking = probe(api->config());
        QTRY_VERIFY_WITH_TIMEOUT(asking->done, 15000);
        QCOMPARE(m_server->requests.size(), 1);   // the request was taken: no connect failure
        QCOMPARE(kindOf(asking->exception), QStringLiteral("network"));
        QCOMPARE(asking->error, QStringLiteral("Connection to server timed out."));
    }

    void anAnswerThatKeepsComingIsWaitedForPastTheSilenceBound()
    {
        Clock::setTimeoutScale(0.02);   // silence time-out 1.2 s
        // About 2.4 s in all, a piece every 300 ms.
        const QByteArray body = R"({"config":{"connect_screen":{"info_message":"slow but steady"}}})";
        m_server->setResponse("GET /api/v1/config", {200, "application/json", body});
        // Each gap of 300 ms is shorter than the 1.2 s bound, but their sum is longer. The answer
        // arrives whole only if the bound starts again when data comes in, instead of covering the
        // request in total.
        m_server->dripGapMs = 300;
        m_server->dripBytes = 24;
        auto api = makeApi();
        QElapsedTimer took;
        took.start();
        const ConfigResponse response = await(api->config());
        QVERIFY(response.config);
        QVERIFY2(took.elapsed() > 1200, "the answer came faster than the silence bound: nothing was shown");
    }

    void unreachableServers_data()
    {
        QTest::addColumn<QString>("host");   // "refused": a port nobody listens on
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("no host set") << "" << "network" << "No API host is set.";
        QTest::newRow("not a host") << "exa mple/api" << "network" << "The API host \"exa mple/api\" is not a host name.";
        QTest::newRow("connection refused") << "refused" << "network" << "";
    }
    void unreachableServers()
    {
        QFETCH(QString, host);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        if (host == QStringLiteral("refused")) {
            // Listening on port 0 makes the system pick a free port. closed is destroyed at the
            // end of this block, so the number stays known while the test no longer listens there.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            host = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
        }
        await(Preferences::apiHost().set(host));
        auto api = makeApi();
        const std::exception_ptr failure = failureOf(*api, discard<ConfigResponse>([](API &a) { return a.config(); }));
        QCOMPARE(kindOf(failure), kind);
        if (!text.isEmpty())
            QCOMPARE(failureText(failure), text);
        else
            QVERIFY(!failureText(failure).isEmpty());
        QVERIFY(m_server->requests.isEmpty());
    }

    void aHostSetLaterIsUsedByTheNextRequest()
    {
        // The client is built while no host is set and its first request fails; the same client
        // then succeeds, so the host is read for the request and not kept from construction.
        await(Preferences::apiHost().clear());
        auto api = makeApi();
        QVERIFY(failureOf(*api, discard<ConfigResponse>([](API &a) { return a.config(); })));
        m_server->setResponse("GET /api/v1/config", {200, "application/json", "{}"});
        await(Preferences::apiHost().set(m_server->host()));
        await(api->config());
        QCOMPARE(m_server->requests.size(), 1);
    }

    // A stored value that cannot be read counts as a missing one and is logged once. Setting a
    // readable host afterwards is enough for the same client to work.
    void aHostThatCannotBeReadIsNoHostUntilOneIsSet()
    {
        UnreadablePreferences::store(Preferences::apiHost());
        MemoryLogger::clear();
        auto api = makeApi();
        const std::exception_ptr failure = failureOf(*api, discard<ConfigResponse>([](API &a) { return a.config(); }));
        QVERIFY(failure);
        QCOMPARE(errorText(failure), QStringLiteral("No API host is set."));
        QCOMPARE(UnreadablePreferences::logged(Preferences::apiHost().key()), 1);
        m_server->setResponse("GET /api/v1/config", {200, "application/json", "{}"});
        await(Preferences::apiHost().set(m_server->host()));
        await(api->config());
        QCOMPARE(m_server->requests.size(), 1);
    }

    void aCertificateNobodyTrustsIsRefused()
    {
        m_server->setResponse("GET /api/v1/config", {200, "application/json", "{}"});
        // Without the extra certificate the handshake fails before a request is sent. The kind is
        // client and not network, unlike a refused connection or a time-out.
        auto api = makeApi(false);
        const std::exception_ptr failure = failureOf(*api, discard<ConfigResponse>([](API &a) { return a.config(); }));
        QVERIFY(failure);
        QCOMPARE(kindOf(failure), QStringLiteral("client"));
        QVERIFY(m_server->requests.isEmpty());
    }

    void failuresOutsideTheHttpClient_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        using Kind = HttpClientException::Kind;
        const auto client = [](Kind kind, QString text) {
            return std::make_exception_ptr(HttpClientException(kind, std::move(text), std::nullopt, QNetworkReply::UnknownNetworkError));
        };
        QTest::newRow("type error") << std::make_exception_ptr(FormatError("\"name\" must be a string")) << "plain"
                                    << "Exception: \"name\" must be a string";
        QTest::newRow("range error") << std::make_exception_ptr(RangeError("past the end")) << "plain" << "Exception: past the end";
        QTest::newRow("our own failure") << std::make_exception_ptr(CustomException("as it is")) << "custom" << "as it is";
        QTest::newRow("something that is no exception") << std::make_exception_ptr(42) << "plain" << "Exception: Unexpected error";
        QTest::newRow("protocol error") << client(Kind::Protocol, "bad header") << "api" << "bad header";
        QTest::newRow("socket error") << client(Kind::Socket, "Connection refused") << "network" << "Connection refused";
        // An empty socket text would show the user nothing, so a fixed sentence takes its place; a
        // connect time-out gets its own sentence even when it has a text.
        QTest::newRow("socket error without a text") << client(Kind::Socket, "") << "network" << "No network connection.";
        QTest::newRow("connect time-out") << client(Kind::ConnectTimeout, "cancelled") << "network"
                                          << "Connection to server timed out.";
        QTest::newRow("other client failure") << client(Kind::Other, "SSL handshake failed") << "client"
                                              << "SSL handshake failed";
    }
    void failuresOutsideTheHttpClient()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        // The conversion takes the failure and returns the one to show, without throwing, so the
        // rows need neither an answer from the server nor a client object.
        const std::exception_ptr shown = API::customResponseException(failure);
        QCOMPARE(kindOf(shown), kind);
        QCOMPARE(failureText(shown), text);
    }
};

QTEST_GUILESS_MAIN(ApiTest)
#include "tst_api.moc"
