/*
 * Runs OnlineMapManager from call to HTTPS request, with a scripted radio on one side and a local
 * HTTPS server on the other. A test calls one operation; the manager asks the user through
 * FakeDialogs, takes adverts and signatures from the radio's handlers and posts the signed data,
 * and the test then compares dialogs, radio commands and request bodies. The radio's handlers
 * share m_signed, so a test can tell exactly which bytes were signed. setUp builds server, API,
 * radio and connection before the manager that uses them, and tearDown releases them in the
 * opposite order.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "https_stand_in.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/hex_util.h"
#include "services/api/api.h"
#include "services/manager/online_map_manager.h"
#include "services/ui/dialogs.h"
#include "store/preferences.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace {

const QByteArray ownKey(32, '\x0a');
// 32 bytes like ownKey, but with a different first byte and fill, so a body that mixes up the
// sender and the node concerned fails the comparison.
const QByteArray otherKey = QByteArray::fromHex("77") + QByteArray(31, '\x3c');
// The two adverts differ in content and length, so the link in a request shows which of the two
// exports it came from.
const QByteArray selfAdvert = QByteArray::fromHex("0a0b0c");
const QByteArray contactAdvert = QByteArray::fromHex("c0ffee01");

/** Records what the user was shown and answers questions as told. */
class FakeDialogs : public Dialogs
{
public:
    // Holds messages and questions in the order they came. Tests compare the list as a whole, so
    // an unexpected extra dialog fails them too.
    QStringList shown;
    bool answer = true;

    QCoro::Task<> showErrorMessage(QString text, std::optional<QString>, Duration) override
    {
        shown << "error: " + text;
        co_return;
    }
    QCoro::Task<> showSuccessMessage(QString text, std::optional<QString>, Duration) override
    {
        shown << "success: " + text;
        co_return;
    }
    // The title is added in brackets when there is one, so an entry such as "info: Node removed"
    // also proves that no title was passed.
    QCoro::Task<> showInfoMessage(QString text, std::optional<QString> title, Duration) override
    {
        shown << "info: " + text + (title ? " [" + *title + "]" : QString());
        co_return;
    }
    QCoro::Task<> showErrorException(std::exception_ptr error, std::optional<QString>, Duration) override
    {
        shown << "exception: " + errorText(error);
        co_return;
    }
    QCoro::Task<bool> showConfirmDialog(QString message, QString title, QString confirm, QString cancel) override
    {
        // The text puts the title before the message, unlike the parameters. The arguments are
        // filled in by one arg call, so a percent sign inside a message is not taken for a
        // placeholder.
        shown << QStringLiteral("confirm: %1 | %2 | %3/%4").arg(title, message, confirm, cancel);
        co_return answer;
    }
};

/** The signature a radio of these tests gives: the digest of the bytes it signed, twice. */
QByteArray signatureOf(const QByteArray &signedBytes)
{
    // The result is 64 bytes and depends on nothing but the input, so a test can compute the
    // expected signature from the bytes it expects to be signed.
    const QByteArray digest = QCryptographicHash::hash(signedBytes, QCryptographicHash::Sha256);
    return digest + digest;
}

using Operation = std::function<QCoro::Task<bool>(OnlineMapManager &)>;

} // namespace

// Lets QTest carry the operation as a column value. The macro specialises a Qt template, so it has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class OnlineMapManagerTest : public TestBase
{
    Q_OBJECT

    TestCertificate m_certificate;
    std::unique_ptr<HttpsStandIn> m_server;
    std::unique_ptr<API> m_api;
    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_connection;
    std::unique_ptr<OnlineMapManager> m_manager;
    FakeDialogs m_dialogs;
    QByteArray m_signed;   // what the radio was last asked to sign
    // Read by the manager's callbacks at each call, so a test can take the radio away after the
    // manager has been built.
    bool m_connected = true;

    void setUp() override
    {
        m_certificate = TestCertificate::generate();
        m_server = std::make_unique<HttpsStandIn>(m_certificate);
        QVERIFY(m_server->start());
        // The host is read after start() has succeeded, and the API finds the local server through
        // this stored preference.
        await(Preferences::apiHost().set(m_server->host()));
        // Both default replies are a JSON object without a "message", which is why a successful
        // addSelfMarker leaves no dialog. Tests that need another reply set the same key again.
        m_server->setResponse("POST /api/v1/map/add", {200, "application/json", "{}"});
        m_server->setResponse("POST /api/v1/map/remove", {200, "application/json", "{}"});
        API::Options options;
        // The certificate is generated for the test and known to no system authority, so the API
        // has to be given it or the TLS connection would be refused.
        options.extraCaCertificates = {m_certificate.certificate};
        m_api = std::make_unique<API>(options);

        m_radio = std::make_unique<FakeRadio>();
        m_radio->self.publicKey = ownKey;
        m_radio->self.name = QStringLiteral("Me");
        // The frequency is held in kHz and the bandwidth in Hz. Dividing each by 1000 gives the
        // 868.125 and 250.0 seen in the request data.
        m_radio->self.radioFreq = 868125;
        m_radio->self.radioBw = 250000;
        m_radio->self.radioCr = 5;
        m_radio->self.radioSf = 11;
        // Together with firmware 8 this lets addSelfMarker pass its position check unless a test
        // changes one of the two.
        m_radio->self.advertLocationPolicy = 1;
        m_radio->device.firmwareProtocolVersion = 8;
        installSigningAndExport();
        m_connection = std::make_unique<FakeConnection>();
        m_connection->responder = m_radio->responder();

        // The test object is shared by its test functions, so what an earlier one changed in these
        // members has to be put back here.
        m_connected = true;
        m_signed.clear();
        m_dialogs.shown.clear();
        m_dialogs.answer = true;
        Dialogs::setInstance(&m_dialogs);
        // The callbacks look at m_connected and the radio when they are called, not now.
        // Connection and self info vanish together, as they do when no radio is connected, and
        // changes a test makes to m_radio->self are seen by the next operation.
        m_manager = std::make_unique<OnlineMapManager>(
            *m_api, RadioAccess{[this]() -> Connection * { return m_connected ? m_connection.get() : nullptr; },
                                [this]() -> std::optional<SelfInfoResponse> {
                                    return m_connected ? std::optional(m_radio->self) : std::nullopt;
                                }});
    }

    void tearDown() override
    {
        // The registered pointer is cleared because m_dialogs belongs to this object and must not
        // be reachable after it. The manager goes next, before the connection, radio and API it
        // works with.
        Dialogs::setInstance(nullptr);
        m_manager.reset();
        m_connection.reset();
        m_radio.reset();
        m_api.reset();
        m_server.reset();
    }

    // Scripts one signing session over three commands: signStart empties m_signed, signData
    // appends to it and signFinish signs what has gathered. The last content stays in m_signed for
    // the test to inspect.
    void installSigningAndExport()
    {
        using C = Constants::CommandCodes;
        m_radio->setHandler(C::signStart, [this](FakeRadio &, const QByteArray &) {
            m_signed.clear();
            return QList<QByteArray>{QByteArray::fromHex("1300") + QByteArray::fromHex("00200000")};
        });
        m_radio->setHandler(C::signData, [this](FakeRadio &, const QByteArray &command) {
            // Drops the command byte and appends, so data sent in several frames is joined in the
            // order of arrival.
            m_signed += command.mid(1);
            return QList<QByteArray>{FakeRadio::okFrame()};
        });
        m_radio->setHandler(C::signFinish, [this](FakeRadio &, const QByteArray &) {
            return QList<QByteArray>{QByteArray(1, char(20)) + signatureOf(m_signed)};
        });
        m_radio->setHandler(C::exportContact, [](FakeRadio &, const QByteArray &command) {
            // A command of one byte asks for the radio's own advert; anything longer names a
            // contact. The key itself is not looked at, so a contact need not be stored on the
            // radio first.
            return QList<QByteArray>{QByteArray(1, char(11)) + (command.size() > 1 ? contactAdvert : selfAdvert)};
        });
    }

    // Needs a request at that index. A body that is not a JSON object gives an empty object, so
    // the comparisons that follow fail on missing values.
    QJsonObject sentBody(int index = 0) const
    {
        return QJsonDocument::fromJson(m_server->requests.at(index).body).object();
    }

    QList<QByteArray> exportCommands() const
    {
        QList<QByteArray> found;
        for (const QByteArray &command : m_radio->commands)
            if (command.at(0) == char(Constants::CommandCodes::exportContact))
                found << command;
        return found;
    }

private Q_SLOTS:
    void contactMarkerAsksThenPublishesTheSignedAdvert()
    {
        Contact contact;
        contact.publicKey = otherKey;
        contact.advName = QStringLiteral("Peak");
        QVERIFY(await(m_manager->addContactMarker(contact)));

        QCOMPARE(m_dialogs.shown,
                 QStringList{"confirm: Add Map Marker | Are you sure you want to add this node to the internet map? "
                             "The following information will be shared publicly:\n- Name.\n- Public Key.\n"
                             "- Position (Latitude/Longitude)\n- Radio Settings. | Confirm/Dismiss"});
        // The command byte is followed by the full key of the contact, which is what sets this
        // export apart from the radio's own.
        QCOMPARE(exportCommands(), QList<QByteArray>{QByteArray(1, char(17)) + otherKey});
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(m_server->requests[0].target, QByteArray("/api/v1/map/add"));
        // Spelled out byte by byte because the signature covers exactly this text: a space,
        // another key order or 250 instead of 250.0 would change the digest.
        const QByteArray data = "{\"links\":[\"quorvane://c0ffee01\"],\"params\":{\"freq\":868.125,\"bw\":250.0,\"cr\":5,\"sf\":11}}";
        const QJsonObject body = sentBody();
        QCOMPARE(body.value("data").toString().toUtf8(), data);
        // The sender is the radio's owner, who signs, although the marker is for another node.
        QCOMPARE(body.value("public_key").toString(), HexUtil::bytesToHex(ownKey));
        // The radio signed the digest of the data, and that signature was sent.
        QCOMPARE(m_signed, QCryptographicHash::hash(data, QCryptographicHash::Sha256));
        QCOMPARE(body.value("signature").toString(), HexUtil::bytesToHex(signatureOf(m_signed)));
    }

    void declinedQuestionSendsNothing()
    {
        m_dialogs.answer = false;
        // An empty contact is enough, since a refusal ends the operation before the contact is
        // exported.
        QVERIFY(!await(m_manager->addContactMarker(Contact{})));
        QCOMPARE(m_dialogs.shown.size(), 1);
        QVERIFY(m_radio->commands.isEmpty());
        QVERIFY(m_server->requests.isEmpty());
    }

    void addRequestDataCarriesTheRadioSettings_data()
    {
        QTest::addColumn<uint>("kHz");
        QTest::addColumn<uint>("hz");
        QTest::addColumn<QByteArray>("params");
        QTest::newRow("868.125 MHz, 250 kHz") << 868125u << 250000u << QByteArray("{\"freq\":868.125,\"bw\":250.0,\"cr\":5,\"sf\":11}");
        QTest::newRow("narrow") << 869618u << 62500u << QByteArray("{\"freq\":869.618,\"bw\":62.5,\"cr\":5,\"sf\":11}");
        // Whole numbers keep one decimal: 915000 becomes 915.0, not 915. The next row checks that
        // 7800 comes out as 7.8, without rounding noise.
        QTest::newRow("whole numbers") << 915000u << 125000u << QByteArray("{\"freq\":915.0,\"bw\":125.0,\"cr\":5,\"sf\":11}");
        QTest::newRow("fine steps") << 433175u << 7800u << QByteArray("{\"freq\":433.175,\"bw\":7.8,\"cr\":5,\"sf\":11}");
    }
    void addRequestDataCarriesTheRadioSettings()
    {
        QFETCH(uint, kHz);
        QFETCH(uint, hz);
        QFETCH(QByteArray, params);
        // Works on a copy and calls a static function, so neither the radio nor the server takes
        // part. The cr and sf values come from setUp.
        SelfInfoResponse self = m_radio->self;
        self.radioFreq = kHz;
        self.radioBw = hz;
        QCOMPARE(OnlineMapManager::addRequestData({"quorvane://ab"}, self),
                 "{\"links\":[\"quorvane://ab\"],\"params\":" + params + "}");
    }

    void removingSignsTheKeyTextWithTheOwnKeyAsSender_data()
    {
        QTest::addColumn<bool>("other");
        // In this row "data" and "public_key" differ, which shows that the key to remove and the
        // signing key are kept apart; for the own node they are equal.
        QTest::newRow("another user's node") << true;
        QTest::newRow("the own node") << false;
    }
    void removingSignsTheKeyTextWithTheOwnKeyAsSender()
    {
        QFETCH(bool, other);
        m_server->setResponse("POST /api/v1/map/remove", {200, "application/json", R"({"message":"Node removed"})"});
        const bool removed = await(other ? m_manager->removeMarker(otherKey) : m_manager->removeSelfMarker());
        QVERIFY(removed);
        // The 32-byte key becomes 64 hex characters, and it is this text, not the raw key, that is
        // sent and signed.
        const QString data = HexUtil::bytesToHex(other ? otherKey : ownKey);
        const QJsonObject body = sentBody();
        QCOMPARE(m_server->requests[0].target, QByteArray("/api/v1/map/remove"));
        QCOMPARE(body.value("data").toString(), data);
        QCOMPARE(body.value("public_key").toString(), HexUtil::bytesToHex(ownKey));
        QCOMPARE(m_signed, data.toUtf8());   // the text itself, no digest
        QCOMPARE(body.value("signature").toString(), HexUtil::bytesToHex(signatureOf(data.toUtf8())));
        // The text comes from the server's reply. Being the sole entry, it also shows that
        // removing asks no question.
        QCOMPARE(m_dialogs.shown, QStringList{"info: Node removed"});
    }

    void selfMarkerNeedsThePositionSharedWhereTheFirmwareKnowsIt_data()
    {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("published");
        QTest::newRow("sharing") << 6 << 1 << true;
        QTest::newRow("not sharing") << 6 << 0 << false;
        // Firmware 5 with policy 0 is published while firmware 6 with policy 0 is refused, so the
        // check begins at version 6.
        QTest::newRow("older firmware, no check") << 5 << 0 << true;
    }
    void selfMarkerNeedsThePositionSharedWhereTheFirmwareKnowsIt()
    {
        QFETCH(int, firmware);
        QFETCH(int, policy);
        QFETCH(bool, published);
        m_radio->device.firmwareProtocolVersion = firmware;
        m_radio->self.advertLocationPolicy = policy;
        QCOMPARE(await(m_manager->addSelfMarker()), published);
        if (published) {
            QVERIFY(m_dialogs.shown.isEmpty());
            QCOMPARE(exportCommands(), QList<QByteArray>{QByteArray(1, char(17))});
            QVERIFY(sentBody().value("data").toString().startsWith("{\"links\":[\"quorvane://0a0b0c\"]"));
        } else {
            QCOMPARE(m_dialogs.shown, QStringList{"error: 'Share Position in Advert' must be enabled in the settings "
                                                  "screen to be able to add yourself to the internet map."});
            // The refusal comes before the radio is asked for its advert, not just before the
            // request is sent.
            QVERIFY(exportCommands().isEmpty());
            QVERIFY(m_server->requests.isEmpty());
        }
    }

    void withoutARadioEveryOperationShowsTheFailure_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QStringList>("shown");
        const QString failure = QStringLiteral("exception: Device is not connected");
        // This operation asks its question before it looks for the radio, so two entries are
        // expected here and one in the other rows.
        QTest::newRow("contact marker, asked first")
            << Operation([](OnlineMapManager &m) { return m.addContactMarker(Contact{}); })
            << QStringList{QStringLiteral("confirm: Add Map Marker"), failure};
        QTest::newRow("self marker") << Operation([](OnlineMapManager &m) { return m.addSelfMarker(); }) << QStringList{failure};
        QTest::newRow("markers") << Operation([](OnlineMapManager &m) { return m.addMarkers({"quorvane://ab"}); })
                                 << QStringList{failure};
        QTest::newRow("remove") << Operation([](OnlineMapManager &m) { return m.removeMarker(otherKey); })
                                << QStringList{failure};
    }
    void withoutARadioEveryOperationShowsTheFailure()
    {
        QFETCH(Operation, operation);
        QFETCH(QStringList, shown);
        m_connected = false;
        QVERIFY(!await(operation(*m_manager)));
        // Comparing the sizes first catches extra dialogs and keeps the index below within both
        // lists.
        QCOMPARE(m_dialogs.shown.size(), shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i)
            QVERIFY2(m_dialogs.shown[i].startsWith(shown[i]), qPrintable(m_dialogs.shown[i]));
        QVERIFY(m_server->requests.isEmpty());
    }

    void failuresOfTheRadioOrTheApiAreShown_data()
    {
        QTest::addColumn<int>("refusedCommand");   // 0: none
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        // An HTML reply has no message to show, so the status line is used; the JSON reply in the
        // next row supplies its own text.
        QTest::newRow("API refuses with a page") << 0 << 403 << QByteArray("<h1>no</h1>") << "exception: 403 Forbidden";
        QTest::newRow("API says why") << 0 << 400 << QByteArray(R"({"message":"Bad signature"})")
                                      << "exception: Bad signature";
        QTest::newRow("radio refuses to sign") << int(Constants::CommandCodes::signStart) << 200 << QByteArray("{}")
                                               << "exception: error";
    }
    void failuresOfTheRadioOrTheApiAreShown()
    {
        QFETCH(int, refusedCommand);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        if (refusedCommand)
            m_radio->failingCommands.insert(refusedCommand, 1);
        // The content type follows from the body: one that starts with a brace is sent as JSON,
        // anything else as HTML.
        m_server->setResponse("POST /api/v1/map/add",
                              {status, body.startsWith('{') ? QByteArray("application/json") : QByteArray("text/html"), body});
        QVERIFY(!await(m_manager->addMarkers({"quorvane://ab"})));
        QCOMPARE(m_dialogs.shown, QStringList{shown});
    }
};

// Gives the tests an event loop for network and coroutines without needing a display.
QTEST_GUILESS_MAIN(OnlineMapManagerTest)
#include "tst_online_map_manager.moc"
