/*
 * Drives whole message sends and checks three results: the commands the radio received, the row
 * left in the database and the errors shown to the user. A request goes from the sender over the
 * fake link to the radio's responder. Acknowledgements come back as pushed frames, and a handler
 * marks the message with that code as delivered. A test shapes its case through preferences, the
 * radio's delays and failures, or a responder wrapped around the radio's own. The managers are
 * shared instances, so set-up and tear-down have to keep a strict order.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "fake_radio_server.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "unreadable_preferences.h"

#include "radio/connection/tcp_connection.h"
#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/contact_message_sender.h"
#include "services/manager/request_manager.h"
#include "services/ui/dialogs.h"
#include "store/manager/ack_code_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"

#include <QTimer>

#include <memory>

namespace {
using C = Constants::CommandCodes;

/** Records every message as "title: text". */
class RecordingDialogs : public Dialogs
{
public:
    QStringList shown;
    // An error without a title is recorded under "Error", so the expected texts can tell a given
    // title from the default.
    QCoro::Task<> showErrorMessage(QString text, std::optional<QString> title, Duration) override
    {
        shown << title.value_or(QStringLiteral("Error")) + QStringLiteral(": ") + text;
        co_return;
    }
    // Success and info messages are not recorded. An empty list therefore means that no error was
    // shown, not that nothing was shown at all.
    QCoro::Task<> showSuccessMessage(QString, std::optional<QString>, Duration) override { co_return; }
    QCoro::Task<> showInfoMessage(QString, std::optional<QString>, Duration) override { co_return; }
    // Exceptions are turned into text here, which is why some expected lines carry the wording of
    // the error itself after the title.
    QCoro::Task<> showErrorException(std::exception_ptr error, std::optional<QString> title, Duration) override
    {
        shown << title.value_or(QStringLiteral("Error")) + QStringLiteral(": ") + errorText(error);
        co_return;
    }
    QCoro::Task<bool> showConfirmDialog(QString, QString, QString, QString) override { co_return false; }
};

// A length of -1 stands for no path, while 0 already counts as having one, as the rows for
// protocol 4 show. The path field has its full size in either case.
ContactResponse aliceRecord(int outPathLen)
{
    ContactResponse c;
    c.publicKey = QByteArray(32, '\x21');
    c.type = 1;
    c.outPathLen = outPathLen;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = QStringLiteral("Alice");
    c.lastAdvert = c.lastMod = 1767225600;
    return c;
}
} // namespace

/**
 * The direct-message send loop against an in-process fake radio: attempts, one timestamp, the path
 * reset before the last attempt, acknowledgements, failures and the replaced row of a retry.
 */
class ContactMessageSenderTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<FakeRadio> m_radio;
    // The radio, the link and the managers are tied together by plain pointers. tearDown therefore
    // releases them explicitly, from the users down to the things used.
    std::unique_ptr<FakeConnection> m_link;
    std::unique_ptr<ConnectionManager> m_connections;
    std::unique_ptr<RequestManager> m_requests;
    RecordingDialogs m_dialogs;
    static constexpr int ackDelay = 2000;

    void setUp() override
    {
        // Real waits: an acknowledgement heard 2 s after the radio took a text (ackDelay) comes
        // after the row is stored and inside the wait, as a real one does, on a loaded machine too.
        AckCodeManager::clear();
        m_radio = std::make_unique<FakeRadio>();
        m_radio->contacts = {aliceRecord(0)};
        m_link = std::make_unique<FakeConnection>();
        m_link->responder = m_radio->responder();
        // Frames the radio sends on its own, acknowledgements among them, reach the link only
        // through this connection. With the link as context, the connection ends when the link is
        // destroyed.
        connect(m_radio.get(), &FakeRadio::pushed, m_link.get(), [this](const QByteArray &f) { m_link->inject(f); });
        // The home screen's delivery handler, as the running application has it.
        m_link->on<SendConfirmedPush>(Constants::pushCodes.sendConfirmed, [](const SendConfirmedPush &push) {
            // A push may arrive while no database is open and is then ignored. The handler is no
            // coroutine and cannot wait, so the update runs as a detached task.
            if (auto database = DatabaseManager::database())
                detachTask(database->setMessageDeliveredByAckCode(push.ackCode), QStringLiteral("a delivery"));
        });
        m_connections = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(m_connections.get());
        m_connections->setCurrentConnection(m_link.get());
        // Passing true opens the database for this radio, so db() can be used only from here on.
        // The manager already has its link at this point.
        await(m_connections->setCurrentSelfInfo(m_radio->self, true));
        m_requests = std::make_unique<RequestManager>();
        RequestManager::setInstance(m_requests.get());
        // The dialogs object lives as long as the test class, so the texts of the previous test
        // are cleared here.
        m_dialogs = RecordingDialogs();
        Dialogs::setInstance(&m_dialogs);
        // storedAlice() dereferences what it finds, so the contact has to be in the table before
        // the first request is built.
        await(db().upsertContact(m_radio->contacts.first()));
    }

    void tearDown() override
    {
        // A loop that still runs would go on using the managers and the database released below,
        // so nothing is taken down until the shared sender has none left.
        QTRY_COMPARE(ContactMessageSender::instance().runningCount(), 0);
        Dialogs::setInstance(nullptr);
        RequestManager::setInstance(nullptr);
        m_requests.reset();
        await(DatabaseManager::shutdown());
        ConnectionManager::setInstance(nullptr);
        m_connections.reset();
        m_link.reset();
        m_radio.reset();
    }

    // Looks up the open database on each call. After a change of identity the same call gives the
    // other file, and it must not be used while none is open.
    Database &db() { return *DatabaseManager::database(); }
    QByteArray alice() const { return m_radio->contacts.first().publicKey; }
    Contact storedAlice() { return *await(db().getContact(alice())); }

    // The contact is read afresh each time, so a request carries the path length stored at that
    // moment. Without replacesMessageId it is a new message; a retry sets the id of the failed
    // row.
    ContactMessageSender::Request request(const QString &text = QStringLiteral("hello"))
    {
        return {.publicKey = alice(), .text = text, .contact = storedAlice(), .replacesMessageId = std::nullopt};
    }
    // Returns only when the loop has ended, after its last attempt or its failure, so the rows can
    // be checked right away. No screen and no callbacks are involved.
    void sendAndWait(ContactMessageSender::Request r)
    {
        await(ContactMessageSender::instance().send(std::move(r), nullptr, {}, {}));
    }
    QList<ContactMessage> rows() { return await(db().select(db().contactMessages())); }
    /** The codes of the commands written, in order, leaving out the device queries. */
    QList<int> commandCodes() const
    {
        QList<int> codes;
        // The first byte of a command is its code. The cast matters because char may be signed,
        // and codes from 128 upwards would then turn negative.
        for (const QByteArray &command : std::as_const(m_radio->commands))
            if (quint8(command.at(0)) != C::deviceQuery)
                codes << quint8(command.at(0));
        return codes;
    }

private Q_SLOTS:
    void attemptsFollowTheSettingsFirmwareAndPath_data()
    {
        QTest::addColumn<bool>("autoRetry");
        QTest::addColumn<bool>("resetOnLast");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("outPathLen");
        QTest::addColumn<QList<int>>("commands");
        // A setting edited by hand into something that is no boolean: its default (on) holds.
        QTest::addColumn<QString>("unreadable");

        // In these lists t is a text sent, r a path reset and g a fetch of the contact by its key.
        // So t, t, r, g, t means two attempts, the reset, the contact read again from the radio,
        // and the last attempt.
        const int t = C::sendTxtMsg, r = C::resetPath, g = C::getContactByKey;
        QTest::newRow("retry off: one attempt, no reset") << false << true << 4 << 0 << QList<int>{t} << QString();
        QTest::newRow("protocol 3: three, reset before the third") << true << true << 3 << 0 << QList<int>{t, t, r, g, t}
                                                                   << QString();
        QTest::newRow("protocol 4 without a path: three") << true << true << 4 << -1 << QList<int>{t, t, r, g, t} << QString();
        // Five attempts take both protocol 4 and a path: the row above has no path (-1), and the
        // one before it has protocol 3. The reset still comes only before the last attempt, after
        // four texts.
        QTest::newRow("protocol 4 with a path: five") << true << true << 4 << 0 << QList<int>{t, t, t, t, r, g, t} << QString();
        QTest::newRow("reset turned off") << true << false << 3 << 2 << QList<int>{t, t, t} << QString();
        // The regular value is false, which would mean a single attempt. Three attempts can only
        // come from the default taking the place of the unreadable text. In the same way, the next
        // row gets its reset although false was set.
        QTest::newRow("retry unreadable: three") << false << false << 3 << 2 << QList<int>{t, t, t}
                                                 << Preferences::shouldAutoRetryFailedMessages().key();
        QTest::newRow("reset unreadable: reset before the third") << true << false << 3 << 2 << QList<int>{t, t, r, g, t}
                                                                  << Preferences::shouldResetPathOnLastMessageAttempt().key();
    }
    void attemptsFollowTheSettingsFirmwareAndPath()
    {
        QFETCH(bool, autoRetry);
        QFETCH(bool, resetOnLast);
        QFETCH(int, protocol);
        QFETCH(int, outPathLen);
        QFETCH(QList<int>, commands);
        QFETCH(QString, unreadable);
        await(Preferences::shouldAutoRetryFailedMessages().set(autoRetry));
        await(Preferences::shouldResetPathOnLastMessageAttempt().set(resetOnLast));
        // Comes after the regular set calls, because it replaces the value one of them has stored.
        if (!unreadable.isEmpty())
            UnreadablePreferences::store(unreadable, QStringLiteral("maybe"));
        // Emptied after the settings are in place, so the count at the end covers only what the
        // send itself logged.
        MemoryLogger::clear();
        m_radio->device.firmwareProtocolVersion = protocol;
        // The path length has to change on both sides: the radio answers the fetch by key from its
        // own list, while the request takes the contact from the database.
        m_radio->contacts = {aliceRecord(outPathLen)};
        await(db().upsertContact(m_radio->contacts.first()));
        Clock::setTimeoutScale(0.1);   // no attempt is acknowledged: every wait runs out

        sendAndWait(request());

        QCOMPARE(commandCodes(), commands);
        // The number of attempts is taken from the expected commands: t, t, r, g, t gives 3.
        const int attempts = int(commands.count(C::sendTxtMsg));
        QCOMPARE(m_radio->sentTexts.size(), attempts);
        for (int i = 0; i < attempts; ++i) {
            // Attempts are numbered from 0, in the order sent.
            QCOMPARE(m_radio->sentTexts.at(i).attempt, i);
            QCOMPARE(m_radio->sentTexts.at(i).senderTimestamp, m_radio->sentTexts.first().senderTimestamp);
            QCOMPARE(m_radio->sentTexts.at(i).text, QStringLiteral("hello"));
        }
        const QList<ContactMessage> stored = rows();
        // All attempts share one row, which follows the latest of them. After five attempts it
        // holds attempt 4, a maximum of 5 and the acknowledgement code of the fifth text.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().status, QStringLiteral("failed"));
        QCOMPARE(stored.first().error, std::optional<QString>(QStringLiteral("timeout")));
        QCOMPARE(stored.first().attempt, std::optional<qint64>(attempts - 1));
        QCOMPARE(stored.first().maxAttempts, std::optional<qint64>(attempts));
        QCOMPARE(stored.first().expectedAckCrc, std::optional<qint64>(m_radio->sentTexts.last().expectedAckCrc));
        // Running out of attempts is recorded in the row alone; no error dialog opens.
        QVERIFY(m_dialogs.shown.isEmpty());
        // The unreadable setting is logged once for the whole send, although three attempts are
        // made.
        if (!unreadable.isEmpty())
            QCOMPARE(UnreadablePreferences::logged(unreadable), 1);
    }

    void anEarlierAttemptsAcknowledgementEndsTheLoop()
    {
        // Attempt 0's acknowledgement arrives while the loop waits after attempt 1.
        m_link->responder = [this, radio = m_radio->responder()](FakeConnection &c, const QByteArray &frame) {
            // The radio's own responder runs first, so sentTexts already contains this text. A
            // size of 2 then means that the second attempt has just been taken.
            radio(c, frame);
            if (quint8(frame.at(0)) == C::sendTxtMsg && m_radio->sentTexts.size() == 2)
                m_radio->acknowledge(m_radio->sentTexts.first().expectedAckCrc);
        };
        sendAndWait(request());
        // The code belongs to attempt 0, though the loop is already at attempt 1. It still counts
        // for the message, so no third text goes out and the row ends as delivered.
        QCOMPARE(m_radio->sentTexts.size(), 2);
        QCOMPARE(rows().first().status, QStringLiteral("delivered"));
        QCOMPARE(rows().first().error, std::optional<QString>());
    }

    void aConfirmationInTheSentResponsesChunkIsNotLost_data()
    {
        QTest::addColumn<bool>("autoRetry");
        QTest::addColumn<int>("confirmedAttempt");
        QTest::newRow("retries on, first attempt") << true << 0;
        QTest::newRow("retries off") << false << 0;
        QTest::newRow("retries on, second attempt") << true << 1;
    }
    void aConfirmationInTheSentResponsesChunkIsNotLost()
    {
        QFETCH(bool, autoRetry);
        QFETCH(int, confirmedAttempt);
        await(Preferences::shouldAutoRetryFailedMessages().set(autoRetry));
        // Over loopback TCP the radio's answer, sent response and confirmation, is one write: the
        // transport decodes both frames before the loop has stored its row.
        FakeRadioServer server;
        // The server has a radio of its own. It gets the same identity and contacts as m_radio,
        // since the open database and the request are built on those.
        server.radio.self = m_radio->self;
        server.radio.contacts = m_radio->contacts;
        server.radio.acknowledgedWithSentResponse = {confirmedAttempt};
        TCPConnection tcp(QStringLiteral("127.0.0.1"), server.port());
        await(tcp.connect());
        // The handler from setUp listens on the fake link only, so this transport needs one too.
        // It is added before the link becomes the current one and any text is sent.
        tcp.on<SendConfirmedPush>(Constants::pushCodes.sendConfirmed, [](const SendConfirmedPush &push) {
            if (auto database = DatabaseManager::database())
                detachTask(database->setMessageDeliveredByAckCode(push.ackCode), QStringLiteral("a delivery"));
        });
        m_connections->setCurrentConnection(&tcp);

        sendAndWait(request());

        // Attempts before the confirmed one stay unacknowledged: with confirmedAttempt 1, attempt
        // 0 runs out and two texts are sent.
        QCOMPARE(server.radio.sentTexts.size(), confirmedAttempt + 1);
        const QList<ContactMessage> stored = rows();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().status, QStringLiteral("delivered"));
        QCOMPARE(stored.first().attempt, std::optional<qint64>(confirmedAttempt));
        QVERIFY(m_dialogs.shown.isEmpty());
        // The TCP link is a local object, so the manager has to be pointed back at the fake link
        // before this one disconnects and goes out of scope.
        m_connections->setCurrentConnection(m_link.get());
        await(tcp.disconnect());
    }

    void twoLoopsRunSideBySideWithTheirOwnRows()
    {
        // No value means that the text is never acknowledged. "first" therefore runs through all
        // its attempts, while "second" is confirmed after ackDelay.
        m_radio->acknowledgementDelay = [](const FakeRadio::SentText &text) {
            return text.text == QStringLiteral("second") ? std::optional<int>(ackDelay) : std::nullopt;
        };
        auto first = probe(ContactMessageSender::instance().send(request(QStringLiteral("first")), nullptr, {}, {}));
        // Once the first row is stored, its loop is waiting for an acknowledgement that will not
        // come. The second send thus surely starts while the first is still running.
        QTRY_COMPARE(rows().size(), 1);
        auto second = probe(ContactMessageSender::instance().send(request(QStringLiteral("second")), nullptr, {}, {}));
        // The waits are not shortened here and the first loop has to exhaust its attempts, which
        // needs far more than the usual time limit.
        QTRY_VERIFY_WITH_TIMEOUT(first->done && second->done, 30000);
        // Keyed by text, so the result does not depend on the order of the rows.
        QHash<QString, QString> statuses;
        for (const ContactMessage &row : rows())
            statuses.insert(row.text_, row.status);
        QCOMPARE(statuses, (QHash<QString, QString>{{"first", "failed"}, {"second", "delivered"}}));
    }

    void aLinkLostDuringTheWaitsFailsTheStoredRow()
    {
        m_link->responder = [this, radio = m_radio->responder()](FakeConnection &c, const QByteArray &frame) {
            radio(c, frame);
            // The drop is put off to the event loop, so the responder returns before the link goes
            // down.
            if (quint8(frame.at(0)) == C::sendTxtMsg && m_radio->sentTexts.size() == 2)
                QTimer::singleShot(0, m_link.get(), [this] { m_link->dropLink(); });
        };
        sendAndWait(request());
        QCOMPARE(m_radio->sentTexts.size(), 2);
        // The row stored by the first attempt is kept and marked as failed. Unlike a plain
        // timeout, a lost link is also shown to the user.
        QCOMPARE(rows().first().status, QStringLiteral("failed"));
        QCOMPARE(m_dialogs.shown, QStringList{QStringLiteral("Failed to send message!: Device is not connected")});
    }

    void anotherIdentityOpenedDuringTheWaitsEndsTheLoop()
    {
        auto sending = probe(ContactMessageSender::instance().send(request(), nullptr, {}, {}));
        // The stored row shows that the radio has taken the first text, so the identity changes
        // while the loop waits.
        QTRY_COMPARE(rows().size(), 1);
        // Another radio is connected: its file opens, where the same row id is another message.
        await(DatabaseManager::setCurrentIdentity(QByteArray(32, '\x77')));
        const QString other = HexUtil::bytesToHex(QByteArray(32, '\x77'));
        // db() already gives the newly opened file here, so this row, and the rows read from now
        // on, belong to the other identity.
        const qint64 theirs = await(db().insert(db().contactMessages(),
                                                ContactMessagesCompanion::insert(QStringLiteral("received"),
                                                                                 HexUtil::bytesToHex(alice()), other, 0,
                                                                                 1, QStringLiteral("theirs"), 1000)));
        QCOMPARE(theirs, rows().first().id);
        QTRY_VERIFY_WITH_TIMEOUT(sending->done, 30000);
        QCOMPARE(m_radio->sentTexts.size(), 1);
        QCOMPARE(rows().size(), 1);
        // The other identity's message keeps its status and its empty attempt: the loop has
        // written nothing into the file that is open now.
        QCOMPARE(rows().first().status, QStringLiteral("received"));
        QCOMPARE(rows().first().attempt, std::optional<qint64>());
        QCOMPARE(m_dialogs.shown, QStringList{QStringLiteral("Failed to send message!: Database is closed")});
    }

    void aRefusedFirstAttemptStoresNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("radio");   // "takes", "refuses", or "silent" till the exchange bound
        QTest::addColumn<QString>("shown");
        // The limit counts bytes, not characters: 149 letters plus one accented letter are 150
        // characters, but that letter takes two bytes in UTF-8, which makes 151.
        QTest::newRow("151 bytes") << QString(149, QLatin1Char('a')) + QStringLiteral("\u00e9") << "takes"
                                   << QStringLiteral("Failed to send message!: Exception: Message too long. 151/150");
        QTest::newRow("the radio's error") << QStringLiteral("hello") << "refuses"
                                           << QStringLiteral("Failed to send message!: error");
        QTest::newRow("no answer till the exchange bound") << QStringLiteral("hello") << "silent"
                                                           << QStringLiteral("Failed to send message!: timeout: the radio did not "
                                                                             "answer, but it may have sent the message");
    }
    void aRefusedFirstAttemptStoresNothing()
    {
        QFETCH(QString, text);
        QFETCH(QString, radio);
        QFETCH(QString, shown);
        if (radio == QLatin1String("refuses"))
            m_radio->failingCommands.insert(C::sendTxtMsg, 1);
        if (radio == QLatin1String("silent")) {
            Clock::setTimeoutScale(0.01);   // the 30 s bound in 300 ms
            m_radio->silentCommands.insert(C::sendTxtMsg);
        }
        bool accepted = false, ended = false;
        // The screen has to live through the send, because callbacks are not made for a screen
        // that is gone; the checks on both flags would then mean nothing.
        QObject screen;
        await(ContactMessageSender::instance().send(request(text), &screen, [&] { accepted = true; }, [&] { ended = true; }));
        QVERIFY(!accepted);
        // The end is reported even though the text was never accepted, so a caller can rely on it
        // to finish its waiting state.
        QVERIFY(ended);
        QVERIFY(rows().isEmpty());
        QCOMPARE(m_dialogs.shown, QStringList{shown});
    }

    void aRetryReplacesTheFailedRowOnlyOnceTheRadioTookIt()
    {
        // With a single attempt the unacknowledged message fails after one wait, which gives the
        // failed row the retry starts from.
        await(Preferences::shouldAutoRetryFailedMessages().set(false));
        sendAndWait(request());
        const ContactMessage failed = rows().first();
        QCOMPARE(failed.status, QStringLiteral("failed"));
        ContactMessageSender::Request retry = request();
        retry.replacesMessageId = failed.id;

        // With the link down the radio cannot take the text. The failed row has to stay exactly as
        // it was, and no second row may appear.
        m_link->connected = false;
        sendAndWait(retry);
        QCOMPARE(rows(), QList<ContactMessage>{failed});

        m_link->connected = true;
        m_radio->acknowledgementDelay = [](const FakeRadio::SentText &) { return std::optional<int>(ackDelay); };
        sendAndWait(retry);
        const QList<ContactMessage> after = rows();
        QCOMPARE(after.size(), 1);
        // The retry stores a row with a new id and removes the old one; it does not rewrite the
        // failed row in place.
        QVERIFY(after.first().id != failed.id);
        QCOMPARE(after.first().status, QStringLiteral("delivered"));
    }

    void aClosedScreenIsNotCalledButTheLoopGoesOn()
    {
        // Attempt 0 stays unacknowledged, which leaves time to close the screen. Attempt 1 is
        // confirmed, so the loop has to go on without the screen to reach it.
        m_radio->acknowledgementDelay = [](const FakeRadio::SentText &text) {
            return text.attempt == 1 ? std::optional<int>(ackDelay) : std::nullopt;
        };
        int calls = 0;
        auto screen = std::make_unique<QObject>();
        // Both callbacks raise the same counter: 1 after the acceptance, and 2 if the end were
        // reported as well.
        auto sending = probe(ContactMessageSender::instance().send(request(), screen.get(), [&] { ++calls; }, [&] { ++calls; }));
        QTRY_COMPARE(calls, 1);   // the first attempt was accepted
        screen.reset();
        QTRY_VERIFY_WITH_TIMEOUT(sending->done, 30000);
        // Destroying the screen stops its callbacks but not the send: the count stays at 1, and
        // the message is still delivered.
        QCOMPARE(calls, 1);
        QCOMPARE(rows().first().status, QStringLiteral("delivered"));
    }
};

QTEST_GUILESS_MAIN(ContactMessageSenderTest)
#include "tst_contact_message_sender.moc"
