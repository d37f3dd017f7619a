#include "fake_connection.h"
#include "fake_radio.h"
#include "radio/constants.h"
#include "radio/io/buffer_writer.h"
#include "radio/utils/clock.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include <stop_token>

namespace {
/** Asks the radio with the operation of that command code, its value dropped. */
QCoro::Task<> askFor(Connection *link, int command)
{
    const auto &c = Constants::commandCodes;
    if (command == c.deviceQuery) {
        QCoro::Task<DeviceInfoResponse> asking = link->getDeviceInfo();
        co_await std::move(asking);
    } else if (command == c.getContactByKey) {
        QCoro::Task<ContactResponse> asking = link->getContact(QByteArray(32, '\x21'));
        co_await std::move(asking);
    } else if (command == c.setDeviceTime) {
        QCoro::Task<> asking = link->setDeviceTime(1767225600);
        co_await std::move(asking);
    } else {
        QCoro::Task<BatteryAndStorageResponse> asking = link->getBatteryAndStorage();
        co_await std::move(asking);
    }
}
} // namespace

/**
 * A command whose asker stopped before the radio answered it: the radio still owes that answer, and
 * nothing it hands over meanwhile is lost. Through the fake radio on an in-process link.
 */
class StoppedCommandsTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_link;

    void setUp() override
    {
        m_radio = std::make_unique<FakeRadio>();
        m_link = std::make_unique<FakeConnection>();
        m_link->responder = m_radio->responder();
        connect(m_radio.get(), &FakeRadio::pushed, m_link.get(), [this](const QByteArray &frame) { m_link->inject(frame); });
    }
    void tearDown() override
    {
        m_link.reset();
        m_radio.reset();
    }

    int commandsOf(int code) const
    {
        int count = 0;
        for (const QByteArray &command : std::as_const(m_radio->commands))
            count += command.at(0) == char(code);
        return count;
    }
    QList<int> commandCodes() const
    {
        QList<int> codes;
        for (const QByteArray &command : std::as_const(m_radio->commands))
            codes << quint8(command.at(0));
        return codes;
    }
    std::shared_ptr<TaskProbe<bool>> sendChannelText()
    {
        return probe(m_link->sendChannelTextMessage(0, 1767225600, QStringLiteral("after")));
    }
    /** Reads the battery and stops the read once the radio has it; the radio stays silent to it and to the read behind it. */
    void stopABatteryReadToASilentRadio()
    {
        m_radio->silentCommands = {Constants::commandCodes.getBatteryVoltage, Constants::commandCodes.deviceQuery};
        std::stop_source closing;
        const auto read = probe(m_link->getBatteryAndStorage(closing.get_token()));
        QTRY_COMPARE(commandsOf(Constants::commandCodes.getBatteryVoltage), 1);
        closing.request_stop();
        QTRY_VERIFY(read->done);
        QCOMPARE(read->error, QStringLiteral("cancelled"));
        QTRY_COMPARE(commandsOf(Constants::commandCodes.deviceQuery), 1);
    }

private Q_SLOTS:
    void aMessageHandedOverWhileAnswersAreOwedReachesItsFetch()
    {
        // The exchange bound scaled to 3 s: the read behind the stopped one gives up, the fetch goes.
        Clock::setTimeoutScale(0.1);
        stopABatteryReadToASilentRadio();
        ContactMessageRecvResponse message;
        message.pubKeyPrefix = QByteArray(6, '\x21');
        message.senderTimestamp = 1767225600;
        message.text = QStringLiteral("kept");
        m_radio->queueContactMessage(message);
        const auto fetched = probe(m_link->syncNextMessage());
        QTRY_VERIFY_WITH_TIMEOUT(fetched->done, 20000);
        QVERIFY2(fetched->value, qPrintable(fetched->error));
        const auto *contactMessage = std::get_if<ContactMessageRecvResponse>(&*fetched->value);
        QVERIFY(contactMessage);
        QCOMPARE(contactMessage->text, QStringLiteral("kept"));
    }

    void aLateAnswerToATimedOutCommandReachesNoOtherCommand_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("fence");
        // When the refusal comes: this long after the command, or (-1) once the test lets it go,
        // either while the read behind it waits or after that read's bound passed too.
        QTest::addColumn<int>("answeredAtMs");
        QTest::addColumn<bool>("afterTheFencesBound");
        const auto &c = Constants::commandCodes;
        QTest::newRow("the device query, 3 s after its 5 s") << int(c.deviceQuery) << int(c.getBatteryVoltage) << 8000 << false;
        QTest::newRow("an ok command, 3 s after the exchange bound")
            << int(c.setDeviceTime) << int(c.getBatteryVoltage) << 33000 << false;
        QTest::newRow("the device query's 5 s") << int(c.deviceQuery) << int(c.getBatteryVoltage) << -1 << false;
        QTest::newRow("one contact's 5 s") << int(c.getContactByKey) << int(c.getBatteryVoltage) << -1 << false;
        QTest::newRow("the exchange bound of an ok command") << int(c.setDeviceTime) << int(c.getBatteryVoltage) << -1 << false;
        QTest::newRow("the exchange bound of a battery read") << int(c.getBatteryVoltage) << int(c.deviceQuery) << -1 << false;
        QTest::newRow("the device query, answered after the read behind it gave up")
            << int(c.deviceQuery) << int(c.getBatteryVoltage) << -1 << true;
        QTest::newRow("a battery read, answered after the read behind it gave up")
            << int(c.getBatteryVoltage) << int(c.deviceQuery) << -1 << true;
    }
    void aLateAnswerToATimedOutCommandReachesNoOtherCommand()
    {
        QFETCH(int, command);
        QFETCH(int, fence);
        QFETCH(int, answeredAtMs);
        QFETCH(bool, afterTheFencesBound);
        // The radio refuses the command once its time-out has passed, and answers what it is asked
        // after it behind that refusal.
        const QList<QByteArray> refusal{FakeRadio::errorFrame(Constants::errorCodes.badState)};
        m_radio->lateAnswers.insert(command, {.delayMs = std::max(answeredAtMs, 0), .frames = refusal, .held = answeredAtMs < 0});
        // The time-outs are the point here: 5 s as 50 ms, 30 s as 300 ms; the read behind it's bound
        // only in the rows about that bound.
        Clock::setTimeoutScale(0.01);
        const auto asked = probe(askFor(m_link.get(), command));
        // Queued behind it: the turn goes on the moment its time-out passes.
        const auto sent = sendChannelText();
        if (!afterTheFencesBound)
            Clock::setTimeoutScale(1.0);
        QTRY_VERIFY(asked->done);
        QCOMPARE(asked->error, QStringLiteral("timeout"));
        Clock::setTimeoutScale(1.0);
        // Whatever goes out next waits for its answer behind the refusal; with the read's bound
        // passed, the send is out before the radio answers anything.
        if (afterTheFencesBound)
            QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Constants::commandCodes.sendChannelTxtMsg) == 1, 20000);
        else if (answeredAtMs < 0)
            QTRY_COMPARE(m_radio->commands.size(), 2);
        if (answeredAtMs < 0)
            m_radio->releaseLateAnswers();
        QTRY_VERIFY_WITH_TIMEOUT(sent->done, 20000);
        QVERIFY2(sent->value, qPrintable(sent->error));
        QCOMPARE(commandCodes(), (QList<int>{command, fence, Constants::commandCodes.sendChannelTxtMsg}));
    }

    void sendsAfterAReadThatGaveUpTakeTheirOwnAnswers()
    {
        // The exchange bound as 3 s: the read behind the stopped one gives up, and neither answer ever comes.
        Clock::setTimeoutScale(0.1);
        stopABatteryReadToASilentRadio();
        Clock::setTimeoutScale(1.0);
        const auto channelSent = sendChannelText();
        QTRY_VERIFY_WITH_TIMEOUT(channelSent->done, 20000);
        QVERIFY2(channelSent->value, qPrintable(channelSent->error));
        const auto directSent = probe(m_link->sendTextMessage(QByteArray(32, '\x21'), QStringLiteral("direct")));
        QTRY_VERIFY_WITH_TIMEOUT(directSent->done, 20000);
        QVERIFY2(directSent->value, qPrintable(directSent->error));
        QCOMPARE(directSent->value->expectedAckCrc, m_radio->nextAckCode - 1);
    }

    void aMessageFetchedAfterItsFetchGaveUpIsHandedOverOnce()
    {
        ContactMessageRecvResponse late;
        late.pubKeyPrefix = QByteArray(6, '\x21');
        late.senderTimestamp = 1767225600;
        late.text = QStringLiteral("late");
        ContactMessageRecvResponse behind = late;
        behind.text = QStringLiteral("behind");
        m_radio->queueContactMessage(late);
        m_radio->queueContactMessage(behind);
        m_radio->lateAnswers.insert(Constants::commandCodes.syncNextMessage, {.held = true});
        int handedOver = 0;
        m_link->on(Connection::lateMessageEvent, [&handedOver](const std::any &) { ++handedOver; });
        int reachedListeners = 0;
        m_link->on(Constants::responseCodes.contactMsgRecv, [&reachedListeners](const std::any &) { ++reachedListeners; });
        // The time-out is the point: 15 s as 150 ms.
        Clock::setTimeoutScale(0.01);
        const auto fetched = probe(m_link->syncNextMessage());
        QTRY_VERIFY(fetched->done);
        QCOMPARE(fetched->error, QStringLiteral("timeout"));
        Clock::setTimeoutScale(1.0);
        QTRY_COMPARE(m_radio->commands.size(), 2);
        m_radio->releaseLateAnswers();
        QTRY_COMPARE(handedOver, 1);
        // The next fetches hand it over first, once, and then what the radio still holds.
        QStringList texts;
        for (int i = 0; i < 3; ++i) {
            const auto next = probe(m_link->syncNextMessage());
            QTRY_VERIFY(next->done);
            QVERIFY2(next->value, qPrintable(next->error));
            if (const auto *message = std::get_if<ContactMessageRecvResponse>(&*next->value))
                texts << message->text;
        }
        QCOMPARE(texts, (QStringList{"late", "behind"}));
        QCOMPARE(handedOver, 1);
        QCOMPARE(commandsOf(Constants::commandCodes.syncNextMessage), 3);
        // Each reached the message listeners once (a remote command waits there), the late one when handed over.
        QCOMPARE(reachedListeners, 2);
    }

    void aDownloadAnsweredAfterItsSilenceLeavesItsRecordsToNoLookup()
    {
        const ContactResponse carol = FakeRadio::numberedContact(3);
        m_radio->contacts = {carol};
        ContactResponse older = carol;
        older.advName = QStringLiteral("as the download had it");
        // The radio falls silent in the download and sends all of it once its 10 s have passed.
        const QList<QByteArray> download{BufferWriter().writeByte(Constants::responseCodes.contactsStart).writeUInt32LE(3).toBytes(),
                                         FakeRadio::contactFrame(FakeRadio::numberedContact(1)),
                                         FakeRadio::contactFrame(FakeRadio::numberedContact(2)),
                                         FakeRadio::contactFrame(older),
                                         BufferWriter().writeByte(Constants::responseCodes.endOfContacts).writeUInt32LE(0).toBytes()};
        m_radio->lateAnswers.insert(Constants::commandCodes.getContacts, {.frames = download, .held = true});
        // The time-out is the point: 10 s of silence as 100 ms.
        Clock::setTimeoutScale(0.01);
        const auto downloaded = probe(m_link->getContacts());
        QTRY_VERIFY(downloaded->done);
        QCOMPARE(downloaded->error, QStringLiteral("timeout"));
        Clock::setTimeoutScale(1.0);
        const auto lookup = probe(m_link->getContact(carol.publicKey));
        QTRY_COMPARE(m_radio->commands.size(), 2);
        // The download's start and first records; a lookup let go now would take the older record next.
        int records = 0;
        m_link->on(Constants::responseCodes.contact, [&records](const std::any &) { ++records; });
        m_radio->releaseLateAnswers(3);
        QTRY_COMPARE(records, 2);
        m_radio->releaseLateAnswers();
        QTRY_VERIFY_WITH_TIMEOUT(lookup->done, 20000);
        QVERIFY2(lookup->value, qPrintable(lookup->error));
        QCOMPARE(lookup->value->advName, carol.advName);
        QCOMPARE(commandCodes(), (QList<int>{Constants::commandCodes.getContacts, Constants::commandCodes.getBatteryVoltage,
                                             Constants::commandCodes.getContactByKey}));
    }

    void aRadioSilentToEverythingTakesTheNextCommandWithinTheFencesBound()
    {
        const auto &c = Constants::commandCodes;
        // Nothing is answered until the radio wakes up, and then everything in order, a refusal first.
        m_radio->lateAnswers.insert(
            c.deviceQuery, {.frames = QList<QByteArray>{FakeRadio::errorFrame(Constants::errorCodes.badState)}, .held = true});
        // The time-outs are the point: 5 s as 500 ms, the read behind it gives up after 3 s.
        Clock::setTimeoutScale(0.1);
        const auto first = probe(m_link->getDeviceInfo());
        QTRY_VERIFY(first->done);
        QCOMPARE(first->error, QStringLiteral("timeout"));
        const auto second = probe(m_link->getDeviceInfo());
        QTRY_VERIFY_WITH_TIMEOUT(commandsOf(c.deviceQuery) == 2, 20000);
        // From here a read that waited for its answer would hold the radio for the real 30 s.
        Clock::setTimeoutScale(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(second->done, 20000);
        QCOMPARE(second->error, QStringLiteral("timeout"));
        const auto sent = sendChannelText();
        QTRY_VERIFY_WITH_TIMEOUT(commandsOf(c.sendChannelTxtMsg) == 1, 20000);
        m_radio->releaseLateAnswers();
        QTRY_VERIFY_WITH_TIMEOUT(sent->done, 20000);
        QVERIFY2(sent->value, qPrintable(sent->error));
        // Behind the read that went unanswered the next one marks the order without holding the radio.
        const QList<int> order{c.deviceQuery, c.getBatteryVoltage, c.deviceQuery, c.getBatteryVoltage, c.sendChannelTxtMsg};
        QCOMPARE(commandCodes(), order);
    }

    void answersOwedEndWithTheLink()
    {
        stopABatteryReadToASilentRadio();
        // The link drops and comes back on the same connection (Bluetooth reconnects by itself).
        m_link->dropLink();
        m_link->connected = true;
        m_radio->silentCommands.clear();
        const auto info = probe(m_link->getDeviceInfo());
        QTRY_VERIFY(info->done);
        QVERIFY2(info->value, qPrintable(info->error));
    }
};

QTEST_MAIN(StoppedCommandsTest)
#include "tst_stopped_commands.moc"
