/*
 * Drives the screen states against an in-process radio while the message database is locked by a
 * second connection, filled up, or made to fail its writes, and checks what the user sees, what
 * reaches the journal and what finally stands in the file. Each data-driven test brings the radio
 * and home screen up first, blocks the file at a chosen moment, sends or changes something, then
 * releases the file and waits for the keeper's counters to fall to zero. A second SQLite
 * connection to the same file reads the stored rows and, for a held file, owns the lock. The fake
 * radio's own contacts, channels and sent texts serve as the truth that file and lists are
 * compared with. The timeout scale is shared state, so tests that shorten it put it back to 1.0.
 */
#include "failing_vfs.h"
#include "fake_connection.h"
#include "fake_radio.h"
#include "full_file.h"
#include "sql_column.h"
#include "in_process_radio.h"
#include "installed_managers.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/contact_message_sender.h"
#include "services/manager/request_manager.h"
#include "store/database/sqlite_connection.h"
#include "store/journal/message_journal.h"
#include "store/manager/ack_code_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/screens/channels/create_channel_screen_state.h"
#include "ui/screens/channels/rename_channel_screen_state.h"
#include "ui/screens/conversation/channel_messages_screen_state.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "ui/screens/main/contacts_tab_state.h"
#include "ui/screens/main/main_screen_state.h"
#include "ui/screens/remote/command_line_state.h"
#include "ui/screens/settings/message_settings_screen_state.h"
#include "ui/screens/settings/purge_data_screen_state.h"
#include "ui/utils/navigation_util.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <memory>

namespace {
// Builds a contact as the radio would report it. The flags are left at their default, so a test
// that needs a favourite sets them on the returned value.
ContactResponse contact(const QByteArray &key, int type, const QString &name)
{
    ContactResponse c;
    c.publicKey = key;
    c.type = type;
    c.outPathLen = -1;
    c.outPath = QByteArray(64, '\0');
    c.advName = name;
    c.lastAdvert = 1700000000;
    return c;
}
} // namespace

/**
 * A text the radio took is never a failed send because its row cannot be written: the direct and
 * channel conversations and the remote command line, each against a held or a full file, through the
 * home screen's confirmation handler and the application's message keeper.
 */
class KeptSendsTest : public TestBase
{
    Q_OBJECT

    InstalledManagers m_managers;
    // The radio is declared before the link, and the link's responder and push forwarding both
    // reach into the radio. Destruction runs in reverse order, and tearDown() likewise resets the
    // link first, so the link does not outlive what it calls.
    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_link;
    // The keys are single repeated bytes, and the tests pick other bytes for further contacts and
    // channels (0x33, 0x44, 0x21), so no two rows share a key by accident.
    const QByteArray m_alice = QByteArray(32, '\x11');
    const QByteArray m_public = QByteArray(16, '\x5a');

    std::shared_ptr<Database> database() const { return DatabaseManager::database(); }
    // The radio's own public key in hex. It selects both the database file and the journal file,
    // so the tests find the same files as the code under test.
    QString identity() const { return HexUtil::bytesToHex(m_radio->self.publicKey); }

    /**
     * The radio's file current before the home screen, as the start-up makes it; its statements wait a
     * short busy time-out (and a held file is tried as often), or `fileScale` times theirs, the radio's
     * answers their real ones.
     */
    void connectAndStartUp(MainScreenState &home, double fileScale = 0.01)
    {
        // The scale covers just the opening of the file: with 0.01 its waits become a hundredth,
        // with 30.0 thirty times as long. It goes back to 1.0 before the link is made current, so
        // the radio's exchange runs at normal speed.
        Clock::setTimeoutScale(fileScale);
        await(DatabaseManager::setCurrentIdentity(m_radio->self.publicKey));
        Clock::setTimeoutScale(1.0);
        // Responder and push forwarding are in place before the link becomes current, because the
        // home screen starts asking the radio as soon as it sees a connection. This assignment
        // replaces the responder, so atAnswerOf() has to be called after this method to have its
        // wrapper stay.
        m_link->responder = m_radio->responder();
        // The link is the context object, so the forwarding ends when the link is destroyed.
        connect(m_radio.get(), &FakeRadio::pushed, m_link.get(), [this](const QByteArray &frame) { m_link->inject(frame); });
        m_managers.connections->setCurrentConnection(m_link.get());
        QTRY_VERIFY(home.hasSelfInfo());
        await(home.waitForStartUps());
    }

    /** Yes to every question while `scope` lives, or the answers given, in turn. */
    static void answerQuestions(QObject *scope, std::shared_ptr<QList<bool>> answers = std::make_shared<QList<bool>>())
    {
        // The list is shared rather than copied, so a test may fill it after this call and just
        // before the question comes. An empty list means yes: {false, true} answers no, then yes,
        // then yes to whatever follows.
        QObject::connect(DialogHost::instance(), &DialogHost::confirmChanged, scope, [answers] {
            DialogHost *host = DialogHost::instance();
            // The signal also comes when a question goes away. Returning here keeps such a change
            // from using up an answer meant for the next question.
            if (!host->confirmVisible())
                return;
            const bool yes = answers->isEmpty() ? true : answers->takeFirst();
            // Queued, so the answer is given after the current signal emission has returned and
            // not from inside the host's own change of state.
            QMetaObject::invokeMethod(host, [host, yes] { host->answerConfirm(yes); }, Qt::QueuedConnection);
        });
    }
    /**
     * Whether the message was shown; the messages before it (the home screen's "Database in use" of a
     * hold, say) are tapped away rather than waited out.
     */
    static bool shownAfterOthers(const QStringList &shown, const QString &message)
    {
        // Meant to be polled by a QTRY macro: each call closes at most one fully shown message,
        // and the next call sees what took its place. Once the wanted message is in the list
        // nothing more is closed.
        DialogHost *host = DialogHost::instance();
        if (host->messageFullyShown() && !shown.contains(message))
            host->closeMessage();
        return shown.contains(message);
    }
    /** Runs `begin` once, right as the radio has answered the first command of that code after arming. */
    void atAnswerOf(int code, std::shared_ptr<bool> armed, std::function<void()> begin)
    {
        // Wraps the present responder instead of replacing it, so the radio goes on answering as
        // before. The copy is taken by value and lives as long as the wrapper.
        const FakeConnection::Responder answer = m_link->responder;
        m_link->responder = [answer, code, armed, begin](FakeConnection &link, const QByteArray &frame) {
            // The radio answers first and `begin` runs afterwards, so the change is already
            // accepted when the file is blocked.
            answer(link, frame);
            // The first byte of a frame is the command code. It is cast to quint8 because char may
            // be signed, which would make codes from 128 up negative and never equal to `code`.
            // The flag is cleared before `begin` runs, so a command sent from within it cannot
            // start it a second time.
            if (*armed && quint8(frame.at(0)) == code) {
                *armed = false;
                begin();
            }
        };
    }
    // What the radio holds, and the same read from the file and from the home screen's lists.
    QStringList radioContacts() const
    {
        // The lists compare as "name:flags" strings, for instance "Fay:1" for a contact with flags
        // 1. Both sides are sorted, so the order in which radio, file and screen hold their rows
        // does not matter.
        QStringList rows;
        for (const ContactResponse &c : std::as_const(m_radio->contacts))
            rows << QStringLiteral("%1:%2").arg(c.advName).arg(c.flags);
        rows.sort();
        return rows;
    }
    QStringList radioChannels() const
    {
        QStringList rows;
        // A slot without a name is a free one and is left out, as fileChannels() does in its WHERE
        // clause. listedChannels() has no such filter, so a free slot that showed up in the home
        // screen's list would make the comparison fail.
        for (const ChannelInfoResponse &c : std::as_const(m_radio->channels))
            if (!c.name.isEmpty())
                rows << QStringLiteral("%1:%2").arg(c.channelIdx).arg(c.name);
        rows.sort();
        return rows;
    }
    static QStringList fileContacts(SqliteConnection &file)
    {
        // Builds the same "name:flags" text in SQL, and ORDER BY 1 sorts by that built column, to
        // match the sorted lists on the other side.
        return column(file, QStringLiteral("SELECT adv_name || ':' || flags FROM contacts ORDER BY 1"));
    }
    static QStringList fileChannels(SqliteConnection &file)
    {
        return column(file, QStringLiteral("SELECT channel_idx || ':' || name FROM channels WHERE name != '' ORDER BY 1"));
    }
    static QStringList listedContacts(const MainScreenState &home)
    {
        QStringList rows;
        for (const Contact &c : home.contacts())
            rows << QStringLiteral("%1:%2").arg(c.advName).arg(c.flags);
        rows.sort();
        return rows;
    }
    static QStringList listedChannels(const MainScreenState &home)
    {
        QStringList rows;
        for (const Channel &c : home.channels())
            rows << QStringLiteral("%1:%2").arg(c.channelIdx).arg(c.name);
        rows.sort();
        return rows;
    }

protected:
    // Builds a fresh set of hosts, managers and radio for each test row. The dialog and navigation
    // hosts stand before the prompts and managers are installed. The link is created but not made
    // current; connectAndStartUp() does that once a test has set the radio up to its needs.
    void setUp() override
    {
        Clock::setTimeoutScale(1.0);
        // The codes are held in static state, so whatever an earlier test row left there is
        // dropped before this one sends.
        AckCodeManager::clear();
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        UiPrompts::install();
        m_managers.install();
        m_radio = std::make_unique<FakeRadio>();
        // The repeater is both a node that can answer commands and, below, one of the radio's
        // contacts, since the command line screen is opened with its public key.
        m_radio->remoteNodes = {FakeRadio::repeaterNode()};
        m_radio->contacts = {contact(m_alice, Constants::advTypes.chat, QStringLiteral("Alice")),
                             contact(FakeRadio::repeaterNode().publicKey, Constants::advTypes.repeater, QStringLiteral("Hilltop"))};
        ChannelInfoResponse open;
        open.name = QStringLiteral("Public");
        open.secret = m_public;
        m_radio->channels = {open};
        m_link = std::make_unique<FakeConnection>();
    }
    void tearDown() override
    {
        // Lets writes through again before anything else, since the waits and the shutdown below
        // need a file that works, also when a test ended early with the failure still on.
        FailingVfs::failWrites(false);
        // A direct send's loop may still be waiting for its confirmation. It is allowed to end
        // while radio, link and database are there, before they are taken away one by one.
        QTRY_VERIFY_WITH_TIMEOUT(ContactMessageSender::instance().runningCount() == 0, 60000);
        // From here the order is the reverse of use: connection, database, managers, then the link
        // and the radio, and last the hosts.
        m_managers.connections->setCurrentConnection(nullptr);
        await(DatabaseManager::shutdown());
        m_managers.uninstall();
        m_link.reset();
        m_radio.reset();
        UiPrompts::uninstall();
        NavigationHost::setInstance(nullptr);
        DialogHost::setInstance(nullptr);
    }

private Q_SLOTS:
    void aTextTheRadioTookIsStoredOnceWhateverTheFileDoes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        // The radio's confirmation: "later" (during the hold), "with the sent response" (before the
        // row's write has failed) or none; "after stored": the cause begins once the row is in.
        QTest::addColumn<QString>("confirmation");
        // Only the direct rows name a confirmation, because only the direct branch of the test
        // looks for one. Channel texts and commands are checked for being stored, with no delivery
        // to wait for.
        QTest::newRow("a direct send, the file held") << "direct" << "held" << "later";
        QTest::newRow("a direct send, the disk full") << "direct" << "full" << "later";
        QTest::newRow("a direct send confirmed with its sent response, the file held") << "direct" << "held" << "with the sent response";
        QTest::newRow("a direct send whose hold begins after its row is stored") << "direct" << "held" << "after stored";
        QTest::newRow("a channel send, the file held") << "channel" << "held" << "none";
        QTest::newRow("a channel send, the disk full") << "channel" << "full" << "none";
        QTest::newRow("a remote command, the file held") << "command" << "held" << "none";
        QTest::newRow("a remote command, the disk full") << "command" << "full" << "none";
    }
    // Runs in stages: open the conversation while the file works, block the file, send, check the
    // text shown from memory and its journal, release, then check that exactly one stored row took
    // the kept one's place. For "after stored" the send goes through normally and the block meets
    // the delivery mark instead of the insert.
    void aTextTheRadioTookIsStoredOnceWhateverTheFileDoes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        QFETCH(QString, confirmation);
        MainScreenState home;
        connectAndStartUp(home);
        QStringList shown;
        QObject scope;
        InProcessRadio::recordMessages(&scope, shown);
        // A second connection is needed because an exclusive transaction shuts out the other
        // connections but not its own. It also reads the file directly, so the checks do not go
        // through the database code under test.
        SqliteConnection other(Database::filePath(identity()));
        // "held" takes and drops the exclusive lock through `other`; "full" fills the file's room
        // and frees it again through the application's own database. The call returns once the
        // state is in force.
        const auto setCause = [&](bool on) {
            if (cause == QLatin1String("held"))
                other.execute(on ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("ROLLBACK"));
            else
                await(on ? FullFile::fill(*database()) : FullFile::free(*database()));
        };
        const bool afterStored = confirmation == QLatin1String("after stored");
        // The radio's habits are set before anything is sent. "after stored" sets none of them,
        // because the test calls acknowledge() itself at the moment it wants.
        if (confirmation == QLatin1String("later"))
            m_radio->acknowledgementDelay = [](const FakeRadio::SentText &) { return std::optional<int>(1500); };
        if (confirmation == QLatin1String("with the sent response"))
            m_radio->acknowledgedWithSentResponse = {0};

        // Exactly one of these three is created, and the later branches ask which pointer is set
        // instead of comparing `kind` again. `model` stays null for the command line, which shows
        // lines and not message rows.
        std::unique_ptr<ContactMessagesScreenState> direct;
        std::unique_ptr<ChannelMessagesScreenState> channel;
        std::unique_ptr<CommandLineState> command;
        MessageListModelBase *model = nullptr;
        QString text = QStringLiteral("on my way");
        // `text` is what is typed and sent, `stored` what the file, the journal and the command
        // line may show. They differ only for the password command.
        QString stored = text;
        if (kind == QLatin1String("direct")) {
            direct = std::make_unique<ContactMessagesScreenState>();
            direct->setPublicKeyHex(HexUtil::bytesToHex(m_alice));
            // The spy exists before componentComplete(), so a load that ends quickly is still
            // counted. Waiting for it also makes sure that the screen's own reads are done before
            // the file is blocked.
            QSignalSpy loaded(direct.get(), &ContactMessagesScreenState::messagesLoaded);
            direct->componentComplete();
            QTRY_COMPARE(loaded.size(), 1);
            model = direct->messages();
        } else if (kind == QLatin1String("channel")) {
            Channel row;
            row.name = QStringLiteral("Public");
            row.secret = m_public;
            channel = std::make_unique<ChannelMessagesScreenState>();
            channel->setChannelMap(ChannelMessagesScreen::channelToMap(row));
            QSignalSpy loaded(channel.get(), &ChannelMessagesScreenState::messagesLoaded);
            channel->componentComplete();
            QTRY_COMPARE(loaded.size(), 1);
            model = channel->messages();
        } else {
            // A password command: the node gets it whole, the file and the journal only its masked copy.
            text = QStringLiteral("password s3cret");
            // The verb stays readable and only the secret is replaced, so the expected row is the
            // word and a blank followed by the mask.
            stored = QStringLiteral("password ") + CommandLineState::passwordMask;
            command = std::make_unique<CommandLineState>();
            command->setPublicKeyHex(HexUtil::bytesToHex(FakeRadio::repeaterNode().publicKey));
            QSignalSpy history(command.get(), &CommandLineState::historyChanged);
            command->componentComplete();
            QTRY_VERIFY(history.size() >= 1);
        }

        // The file is blocked after the screen has loaded and before the send, so the first write
        // of the new row is what meets it.
        if (!afterStored)
            setCause(true);
        if (direct) {
            direct->setComposerText(text);
            direct->sendPressed();
        } else if (channel) {
            channel->setComposerText(text);
            channel->sendPressed();
        } else {
            command->setCommandText(text);
            command->sendPressed();
        }
        if (afterStored) {
            // Waits until the row is in the file with status "sending". The hold then begins and
            // the radio confirms, so the only write left to fail is the one from "sending" to
            // "delivered".
            QTRY_COMPARE(column(other, QStringLiteral("SELECT status FROM contact_messages WHERE text = 'on my way'")),
                         QStringList{QStringLiteral("sending")});
            setCause(true);
            // The confirmation carries the code that the radio gave for the first text, which is
            // what ties it to that message.
            m_radio->acknowledge(m_radio->sentTexts.first().expectedAckCrc);
        }

        // The composer and the command input clear as after any send; nothing is said.
        if (direct) {
            QTRY_COMPARE(direct->composerText(), QString());
            QTRY_VERIFY(!direct->isSending());
        } else if (channel) {
            QTRY_COMPARE(channel->composerText(), QString());
            QTRY_VERIFY(!channel->isSending());
        } else {
            QTRY_COMPARE(command->commandText(), QString());
        }
        // Declared outside the block so that they record from the kept bubble's appearance to the
        // end of the test. They stay null for "after stored", and the check at the end asks for
        // that.
        std::unique_ptr<QSignalSpy> inserted, removed, changed;
        if (!afterStored) {
            // Meanwhile it shows from memory at the conversation's newest end, as sending, to be copied only.
            if (model) {
                // This is the only row in the conversation, so index 0 is the kept text.
                QTRY_COMPARE(model->rowCount(), 1);
                const QModelIndex row = model->index(0);
                QVERIFY(model->data(row, MessageListModelBase::IsKeptRole).toBool());
                QVERIFY(model->data(row, MessageListModelBase::IsOutgoingRole).toBool());
                QCOMPARE(model->data(row, ContactMessagesModel::TextRole).toString(), text);
                if (direct) {
                    QCOMPARE(model->data(row, ContactMessagesModel::StatusTextRole).toString(), QStringLiteral("Sending"));
                    QVERIFY(!model->data(row, ContactMessagesModel::CanRetryRole).toBool());
                } else {
                    QCOMPARE(model->data(row, ChannelMessagesModel::RepeatTextRole).toString(), QStringLiteral("Sending"));
                    QVERIFY(!model->data(row, ChannelMessagesModel::CanSendAgainRole).toBool());
                }
                // The spies start only now, after the kept row was inserted. Whatever they record
                // from here on comes from the stored row taking over.
                inserted = std::make_unique<QSignalSpy>(model, &QAbstractItemModel::rowsInserted);
                removed = std::make_unique<QSignalSpy>(model, &QAbstractItemModel::rowsRemoved);
                changed = std::make_unique<QSignalSpy>(model, &QAbstractItemModel::dataChanged);
            } else {
                // The whole map is compared, so a line with a further key or without one of these
                // three would not match. The shown text has the "> " prefix, and the text to copy
                // does not.
                QTRY_VERIFY(command->lineMaps().contains(QVariantMap{{QStringLiteral("text"), QStringLiteral("> ") + stored},
                                                                     {QStringLiteral("copyText"), stored},
                                                                     {QStringLiteral("own"), true}}));
            }
            // In its journal at once (a reply fetched meanwhile may wait out the busy time first).
            QTRY_COMPARE_WITH_TIMEOUT(m_managers.keeper->unsavedCount(), 0, 20000);
            // Only the command holds a secret. The journal is read while the text is still waiting
            // in it, and the check for content comes first, as an empty file would pass the search
            // for the password without proving anything.
            if (command) {
                QFile journal(MessageJournal::filePath(identity()));
                QVERIFY(journal.open(QIODevice::ReadOnly));
                const QByteArray written = journal.readAll();
                QVERIFY(!written.isEmpty());
                QVERIFY(!written.contains("s3cret"));
            }
        }
        if (direct) {
            // The loop sees the confirmation heard during the hold: no attempt more, nothing marked failed.
            QTRY_VERIFY_WITH_TIMEOUT(ContactMessageSender::instance().runningCount() == 0, 30000);
            if (!afterStored)
                QCOMPARE(m_radio->sentTexts.size(), 1);
        }

        // Releases the file. The wait covers two separate things: kept messages still to be
        // inserted and delivered marks still to be written. For "after stored" it is the second
        // that matters, since the row itself was in the file before the hold.
        setCause(false);
        QTRY_VERIFY_WITH_TIMEOUT(m_managers.keeper->keptCount() == 0 && !database()->hasPendingDeliveries(), 20000);
        // "from" is quoted in the queries because it is an SQL keyword. Comparing the whole column
        // with a list of one entry checks number and value together: a text stored twice would
        // give two entries and fail.
        const QString own = HexUtil::bytesToHex(m_radio->self.publicKey);
        if (channel) {
            QTRY_COMPARE(column(other, QStringLiteral("SELECT text FROM channel_messages WHERE \"from\" = '%1'").arg(own)),
                         QStringList{stored});
        } else {
            // Stored once: a direct text delivered, a command as a stored command stays.
            QTRY_COMPARE(column(other, QStringLiteral("SELECT status FROM contact_messages WHERE \"from\" = '%1'").arg(own)),
                         QStringList{direct ? QStringLiteral("delivered") : QStringLiteral("sending")});
            // For the password command this expects the masked form, so it also shows that the
            // secret did not reach the file by way of the journal.
            QCOMPARE(column(other, QStringLiteral("SELECT text FROM contact_messages WHERE \"from\" = '%1'").arg(own)),
                     QStringList{stored});
        }
        if (model) {
            // Its stored row took its place: one bubble all along, never a second one nor a gap.
            QTRY_VERIFY(!model->data(model->index(0), MessageListModelBase::IsKeptRole).toBool());
            QCOMPARE(model->rowCount(), 1);
            // No insertion, no removal and at least one data change mean that the row was
            // exchanged in place. A removal followed by an insertion would end with the same
            // single row but would show the user a gap.
            if (inserted) {
                QCOMPARE(inserted->size(), 0);
                QCOMPARE(removed->size(), 0);
                QVERIFY(changed->size() > 0);
            }
        } else {
            // Shown once: its stored row took the kept one's line.
            const auto ownLines = [&] {
                int count = 0;
                // The comparison yields a bool that adds as 0 or 1, so this counts the lines with
                // the sent text. Two would mean that the kept and the stored line stand side by
                // side.
                for (const QVariant &line : command->lineMaps())
                    count += line.toMap().value(QStringLiteral("copyText")).toString() == stored;
                return count;
            };
            QTRY_COMPARE(ownLines(), 1);
        }
        // With nothing left waiting the journal file itself is gone, not merely emptied.
        QVERIFY(!QFile::exists(MessageJournal::filePath(identity())));
        QVERIFY2(shown.filter(QStringLiteral("Failed to send message!")).isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
    }

    // A hold begins just before the send. The radio has the text: its input clears and its bubble or
    // line shows at once, while the first insert still waits on the file ("long": a busy time far
    // beyond the checks), and the row goes in after the release with the time the radio took it.
    void aSendInAHoldsFirstSecondsShowsAtOnceAndIsStoredInItsPlace_data()
    {
        QTest::addColumn<QString>("kind");
        // "confirmed": the radio confirms while the first insert waits; "answered": the node's answer
        // is fetched during the hold, which the file's short busy time has made known.
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("a direct text") << "direct" << "";
        QTest::newRow("a direct text confirmed while its first insert waits") << "direct" << "confirmed";
        QTest::newRow("a channel text") << "channel" << "";
        QTest::newRow("a remote command") << "command" << "";
        QTest::newRow("a remote command answered during the hold") << "command" << "answered";
        QTest::newRow("a retry") << "retry" << "";
        QTest::newRow("a channel text sent again") << "send again" << "";
    }
    // The file is locked before the press and stays so until the radio has long answered, and
    // everything the user sees is checked in between. Two clock readings, before the press and
    // after the input has cleared, enclose the moment the radio took the text, and the stored
    // timestamp has to lie between them.
    void aSendInAHoldsFirstSecondsShowsAtOnceAndIsStoredInItsPlace()
    {
        QFETCH(QString, kind);
        QFETCH(QString, meanwhile);
        const bool answered = meanwhile == QLatin1String("answered");
        MainScreenState home;
        // Long: today's first insert would keep the text from the user for minutes.
        connectAndStartUp(home, answered ? 0.01 : 30.0);
        QStringList shown;
        QObject scope;
        InProcessRadio::recordMessages(&scope, shown);
        const QString own = HexUtil::bytesToHex(m_radio->self.publicKey);
        const QString text = kind == QLatin1String("command") ? QStringLiteral("get name") : QStringLiteral("on my way");
        // A retry is a direct send and a send again is a channel send, each with an older row to
        // replace. What fits neither flag is the remote command.
        const bool direct = kind == QLatin1String("direct") || kind == QLatin1String("retry");
        const bool channel = kind == QLatin1String("channel") || kind == QLatin1String("send again");
        if (meanwhile == QLatin1String("confirmed"))
            m_radio->acknowledgementDelay = [](const FakeRadio::SentText &) { return std::optional<int>(300); };

        // The row a retry or a send again replaces.
        std::optional<qint64> replaced;
        if (kind == QLatin1String("retry")) {
            SentResponse sent;
            // Writes a failed message straight into the file, before the screen opens, so that the
            // conversation has something to retry. No text passes through the radio for it, and
            // the later count of one sent text is the retry alone.
            replaced = await(database()->insertKeptOutgoingContactMessage(0, m_alice, m_radio->self.publicKey, 1700000000, sent,
                                                                           text, 0, 3, QStringLiteral("failed")));
        } else if (kind == QLatin1String("send again")) {
            // A stored channel message is enough here: the check after the screen has loaded shows
            // that it offers to be sent again.
            replaced = await(database()->insertOutgoingChannelMessage(m_radio->self.publicKey, m_public, 1700000000, text));
        }
        std::unique_ptr<ContactMessagesScreenState> contactScreen;
        std::unique_ptr<ChannelMessagesScreenState> channelScreen;
        std::unique_ptr<CommandLineState> command;
        MessageListModelBase *model = nullptr;
        if (direct) {
            contactScreen = std::make_unique<ContactMessagesScreenState>();
            contactScreen->setPublicKeyHex(HexUtil::bytesToHex(m_alice));
            contactScreen->componentComplete();
            model = contactScreen->messages();
        } else if (channel) {
            Channel row;
            row.name = QStringLiteral("Public");
            row.secret = m_public;
            channelScreen = std::make_unique<ChannelMessagesScreenState>();
            channelScreen->setChannelMap(ChannelMessagesScreen::channelToMap(row));
            channelScreen->componentComplete();
            model = channelScreen->messages();
        } else {
            command = std::make_unique<CommandLineState>();
            command->setPublicKeyHex(HexUtil::bytesToHex(FakeRadio::repeaterNode().publicKey));
            command->componentComplete();
        }
        if (model)
            QTRY_COMPARE(model->rowCount(), replaced ? 1 : 0);
        // The two models have roles of their own for the same offer. Both are cast to int because
        // a conditional expression needs one common type.
        const int replaceRole = direct ? int(ContactMessagesModel::CanRetryRole) : int(ChannelMessagesModel::CanSendAgainRole);
        if (replaced)
            QVERIFY(model->data(model->index(0), replaceRole).toBool());

        SqliteConnection other(Database::filePath(identity()));
        // From here on other connections cannot write. The screens have loaded by now, so what
        // waits is the new send.
        other.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        const qint64 before = Clock::nowMs();
        if (kind == QLatin1String("retry")) {
            // The screen takes the id as a double, the number type QML passes. A double holds
            // whole numbers exactly up to 2^53, so a row id of ordinary size survives the
            // conversion.
            contactScreen->retryPressed(double(*replaced));
        } else if (kind == QLatin1String("send again")) {
            channelScreen->sendAgainPressed(double(*replaced));
        } else if (direct) {
            contactScreen->setComposerText(text);
            contactScreen->sendPressed();
        } else if (channel) {
            channelScreen->setComposerText(text);
            channelScreen->sendPressed();
        } else {
            command->setCommandText(text);
            command->sendPressed();
        }
        // From the press until the radio's answer the replaced row's sheet offers no second send, and
        // the input whose text is sent takes no typing.
        if (replaced)
            QVERIFY(!model->data(model->index(0), replaceRole).toBool());
        // These checks stand directly after the press with no wait between, because they describe
        // the moment before the radio's answer, and a wait would run the event loop and let that
        // answer in. A retry or a send again takes its text from the old row and not from the
        // composer, so there the composer stays writable.
        if (contactScreen)
            QCOMPARE(contactScreen->composerReadOnly(), !replaced);
        else if (channelScreen)
            QCOMPARE(channelScreen->composerReadOnly(), !replaced);
        else
            QVERIFY(command->isSending());

        // The radio took it: the input is empty and the text shows once, whatever the file does.
        const auto ownRows = [&] {
            // Collects the texts of outgoing rows only, so a replaced row left standing beside the
            // new one would show up as a second entry.
            QStringList texts;
            for (int i = 0; i < model->rowCount(); ++i)
                if (model->data(model->index(i), MessageListModelBase::IsOutgoingRole).toBool())
                    texts << model->data(model->index(i), direct ? int(ContactMessagesModel::TextRole)
                                                                 : int(ChannelMessagesModel::TextRole)).toString();
            return texts;
        };
        if (direct) {
            // The lock is still held here. That sending ends and the input clears shows that both
            // follow the radio's answer and not the insert.
            QTRY_VERIFY(!contactScreen->isSending());
            QCOMPARE(contactScreen->composerText(), QString());
            QVERIFY(!contactScreen->composerReadOnly());
        } else if (channel) {
            QTRY_VERIFY(!channelScreen->isSending());
            QCOMPARE(channelScreen->composerText(), QString());
            QVERIFY(!channelScreen->composerReadOnly());
        } else {
            QTRY_VERIFY(!command->isSending());
            QCOMPARE(command->commandText(), QString());
        }
        // The upper bound for the time the radio took the text: the input has cleared, so the
        // answer has already come.
        const qint64 accepted = Clock::nowMs();
        QCOMPARE(m_radio->sentTexts.size(), 1);
        if (model) {
            QTRY_COMPARE(ownRows(), QStringList{text});
            // The row is shown from memory, as the insert is still waiting for the lock.
            QVERIFY(model->data(model->index(0), MessageListModelBase::IsKeptRole).toBool());
            // A second press finds nothing to send: the replaced row is gone, the composer empty.
            if (replaced)
                QVERIFY(direct ? !contactScreen->messages()->messageById(*replaced).has_value()
                               : !channelScreen->messages()->messageById(*replaced).has_value());
        } else {
            QTRY_COMPARE(command->lineMaps().size(), 1);
            QCOMPARE(command->lineMaps().first().toMap().value(QStringLiteral("text")).toString(), QStringLiteral("> ") + text);
            // Sends again with the input now empty. The call is awaited, so a second text would
            // already have reached the radio when the count is taken.
            await(command->sendCommandMessage());
            QCOMPARE(m_radio->sentTexts.size(), 1);
        }
        if (meanwhile == QLatin1String("confirmed")) {
            // The loop sees the confirmation heard while its row is being written: no second attempt.
            QTRY_VERIFY_WITH_TIMEOUT(ContactMessageSender::instance().runningCount() == 0, 20000);
            // Checked with the file still locked: the confirmation ends the loop although the row
            // it belongs to has not been written.
            QCOMPARE(m_radio->sentTexts.size(), 1);
        }
        if (answered) {
            // The node's answer came while the command waits for the file: it is kept behind it.
            QTRY_COMPARE_WITH_TIMEOUT(m_managers.keeper->keptCount(), 2, 20000);
            // Two messages are kept, the command and its answer. Once none of them is unsaved the
            // journal holds them, and it can be read.
            QTRY_COMPARE(m_managers.keeper->unsavedCount(), 0);
            QFile journal(MessageJournal::filePath(identity()));
            QVERIFY(journal.open(QIODevice::ReadOnly));
            QList<qint64> times;
            // The journal has one JSON object per line. Splitting at line ends leaves an empty
            // last piece, which parses to an empty object without a kind and is passed over, as is
            // the entry of the node's answer.
            for (const QByteArray &line : journal.readAll().split('\n')) {
                const QJsonObject kept = QJsonDocument::fromJson(line).object().value(QStringLiteral("kept")).toObject();
                // JSON numbers come back as doubles. A time in milliseconds is far below 2^53, so
                // it is exact after the conversion to qint64.
                if (kept.value(QStringLiteral("kind")).toString() == QLatin1String("sent-direct"))
                    times << qint64(kept.value(QStringLiteral("acceptedAt")).toDouble());
            }
            // The time in the journal is what a later insert can use, so it must already be the
            // radio's moment and not the time of writing.
            QCOMPARE(times.size(), 1);
            QVERIFY2(times.first() >= before && times.first() <= accepted, qPrintable(QString::number(times.first())));
        }

        // Released a clear moment after the radio took it, so an insert's own time shows.
        QTRY_VERIFY(Clock::nowMs() > accepted + 20);
        other.execute(QStringLiteral("ROLLBACK"));
        // Waits for three things: no kept message, no delivered mark pending, and no replaced row
        // still on the keeper's list for this kind of conversation. The last one covers the
        // removal of the old row after a retry or a send again.
        QTRY_VERIFY_WITH_TIMEOUT(m_managers.keeper->keptCount() == 0 && !database()->hasPendingDeliveries()
                                     && m_managers.keeper->replacedRows(identity(), channel).isEmpty(), 20000);
        const QString table = channel ? QStringLiteral("channel_messages") : QStringLiteral("contact_messages");
        // The markers are filled in two steps. arg(table) replaces the lowest one, %1, and leaves
        // "SELECT %2 FROM channel_messages ... '%3'". Each use below then fills the two left, so
        // arg("text", own) puts the column in %2 and the key in %3.
        const QString ownRowsSql = QStringLiteral("SELECT %2 FROM %1 WHERE \"from\" = '%3' ORDER BY id").arg(table);
        // One row, the replaced one gone, stored with the time the radio took it.
        QTRY_COMPARE(column(other, ownRowsSql.arg(QStringLiteral("text"), own)), QStringList{text});
        // first() has an entry to return, because the comparison above waited until the query gave
        // exactly one row.
        const qint64 storedAt = column(other, ownRowsSql.arg(QStringLiteral("timestamp"), own)).first().toLongLong();
        // With a press at 1000 and the input clear at 1040, the release comes after 1060. A stored
        // time of 1020 passes, while an insert that took the clock for itself would store more
        // than 1060 and fail.
        QVERIFY2(storedAt >= before && storedAt <= accepted, qPrintable(QStringLiteral("%1 not in %2..%3").arg(storedAt).arg(before).arg(accepted)));
        // The resend is a row of its own with a new id; the old row was not rewritten.
        if (replaced)
            QVERIFY(column(other, ownRowsSql.arg(QStringLiteral("id"), own)).first().toLongLong() != *replaced);
        if (meanwhile == QLatin1String("confirmed"))
            QTRY_COMPARE(column(other, ownRowsSql.arg(QStringLiteral("status"), own)), QStringList{QStringLiteral("delivered")});
        if (model) {
            // Its stored row took the kept one's place: still one bubble.
            QTRY_VERIFY(!model->data(model->index(0), MessageListModelBase::IsKeptRole).toBool());
            QCOMPARE(ownRows(), QStringList{text});
        } else if (answered) {
            // The command above its answer.
            QTRY_COMPARE(command->lineMaps().size(), 2);
            // The order is checked as well as the number: the command comes first, and the second
            // line is not the user's own.
            QCOMPARE(command->lineMaps().first().toMap().value(QStringLiteral("text")).toString(), QStringLiteral("> ") + text);
            QVERIFY(!command->lineMaps().at(1).toMap().value(QStringLiteral("own")).toBool());
        }
        QVERIFY2(shown.filter(QStringLiteral("Failed to send message!")).isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
    }

    // The radio took the change and then the file could not record it (another program holds it, or
    // writes fail): the change is no failure, and once the file takes writes, with no new connection,
    // the file and the lists hold what the radio holds.
    void aChangeTheRadioTookIsNoFailureWhenTheFileCannotRecordIt_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<bool>("disconnects");
        const QStringList roads{QStringLiteral("add channel"), QStringLiteral("rename channel"), QStringLiteral("remove channel"),
                                QStringLiteral("add contact"), QStringLiteral("favourite"), QStringLiteral("remove contact"),
                                QStringLiteral("delete the selected contacts"), QStringLiteral("purge all"),
                                QStringLiteral("purge all but favourites")};
        // Nine roads with two causes give eighteen rows, all with protocol 3 and the connection
        // kept. The six rows after the loop add protocol 2, a disconnection before the release,
        // and a removal followed by adding the same contact again.
        for (const QString &road : roads)
            for (const QString &cause : {QStringLiteral("held"), QStringLiteral("io")})
                QTest::newRow(qPrintable(road + QStringLiteral(", ") + cause)) << road << cause << 3 << false;
        QTest::newRow("purge all, held, protocol 2") << "purge all" << "held" << 2 << false;
        QTest::newRow("purge all but favourites, io, protocol 2") << "purge all but favourites" << "io" << 2 << false;
        QTest::newRow("purge all, held, disconnected before the release") << "purge all" << "held" << 3 << true;
        QTest::newRow("purge all, io, disconnected before the release") << "purge all" << "io" << 3 << true;
        QTest::newRow("remove a contact and add it back, held") << "remove and add back" << "held" << 3 << false;
        QTest::newRow("remove a contact and add it back, io") << "remove and add back" << "io" << 3 << false;
    }
    // Each road makes one kind of change through the code the user's action would run. The file is
    // blocked at the instant the radio has answered the first matching command, so the radio has
    // the change and the file does not. After the release, file and lists must agree with the
    // radio without a new connection.
    void aChangeTheRadioTookIsNoFailureWhenTheFileCannotRecordIt()
    {
        QFETCH(QString, road);
        QFETCH(QString, cause);
        QFETCH(int, protocol);
        QFETCH(bool, disconnects);
        // SQLite picks the file layer when a database is opened, so this has to come before
        // connectAndStartUp() opens the file. Writes go through until failWrites(true).
        FailingVfs::install();
        const QByteArray carol(32, '\x33');
        // One contact with flags 1, so that the purge that spares favourites has something to
        // keep. The other contacts are there to be removed.
        ContactResponse favourite = contact(QByteArray(32, '\x44'), Constants::advTypes.chat, QStringLiteral("Fay"));
        favourite.flags = 1;
        m_radio->contacts.append(favourite);
        m_radio->device.firmwareProtocolVersion = protocol;
        // Slot 2 is free.
        m_radio->setChannelSlots(3, {0, 1});
        MainScreenState home;
        connectAndStartUp(home);
        // Waits until the home screen knows the channels, so the later comparisons start from
        // lists that agreed with the radio.
        QTRY_COMPARE(listedChannels(home), radioChannels());
        QStringList shown;
        QObject scope;
        InProcessRadio::recordMessages(&scope, shown);
        auto answers = std::make_shared<QList<bool>>();
        answerQuestions(&scope, answers);
        SqliteConnection other(Database::filePath(identity()));
        const auto setCause = [&](bool on) {
            if (cause == QLatin1String("held"))
                other.execute(on ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("ROLLBACK"));
            else
                FailingVfs::failWrites(on);
        };
        // Read while the file still works. The id and key in it are needed later, when the block
        // may already be on.
        const Contact alice = await(database()->getContact(m_alice)).value();

        const bool channelRoad = road.endsWith(QLatin1String("channel"));
        // Picks the command whose answer starts the block. Names ending in "channel" take
        // setChannel, removal included; adding and marking a contact share addUpdateContact;
        // whatever is left, such as "purge all" or "remove and add back", begins with
        // removeContact. For a purge that means the block starts after the first contact removed,
        // and the rest follow with the file blocked.
        const int code = road == QLatin1String("add contact") || road == QLatin1String("favourite")
                             ? Constants::commandCodes.addUpdateContact
                             : channelRoad ? Constants::commandCodes.setChannel : Constants::commandCodes.removeContact;
        auto armed = std::make_shared<bool>(true);
        atAnswerOf(code, armed, [&] { setCause(true); });
        // The message expected for the road, as "kind|title|text". It stays empty for adding a
        // contact and for the favourite, where only the absence of a failure message is checked.
        QString said;
        if (road == QLatin1String("add channel")) {
            std::optional<Channel> created;
            NavigationUtil::CreateChannelFlowOptions options;
            options.onChannelCreated = [&](const Channel &channel) { created = channel; };
            // The flow is started and watched but not awaited, because it ends only when a channel
            // has been created. The form below plays the part of the screen it opened.
            auto flow = probe(NavigationUtil::goToCreateChannelScreen(QStringLiteral("lock"), QStringLiteral("Create"), options));
            CreateChannelScreenState form;
            form.setName(QStringLiteral("Club"));
            form.setSecretText(QStringLiteral("00112233445566778899aabbccddeeff"));
            await(form.create());
            QTRY_VERIFY(created.has_value());
            // The slot's row, with no id of its own until the file takes it.
            QCOMPARE(created->id, 0);
            QCOMPARE(created->channelIdx, 2);
            QCOMPARE(created->name, QStringLiteral("Club"));
            QCOMPARE(created->secret, HexUtil::hexToBytes(QStringLiteral("00112233445566778899aabbccddeeff")));
            QTRY_VERIFY(flow->done);
            said = QStringLiteral("info|Info|Channel has been added!\nIt is on the radio, and the list shows it once the file takes writes.");
        } else if (road == QLatin1String("rename channel")) {
            // Read before the rename is sent, so the file is not blocked yet.
            const std::optional<Channel> slot = await(database()->getChannel(1));
            RenameChannelScreenState rename;
            rename.setChannelMap(ChannelMessagesScreen::channelToMap(*slot));
            rename.setName(QStringLiteral("Renamed"));
            await(rename.save());
            said = QStringLiteral("success|Success|Channel has been renamed!\n") + QString::fromUtf8(RequestManager::waitsForFileText);
        } else if (road == QLatin1String("remove channel")) {
            await(RequestManager::instance().removeChannel(1));
            said = QStringLiteral("success|Success|Channel has been removed\n") + QString::fromUtf8(RequestManager::waitsForFileText);
        } else if (road == QLatin1String("add contact")) {
            await(RequestManager::instance().addContact(Constants::advTypes.chat, carol, QStringLiteral("Carol")));
        } else if (road == QLatin1String("favourite")) {
            await(RequestManager::instance().updateContactIsFavourite(alice, true));
        } else if (road == QLatin1String("delete the selected contacts")) {
            ContactsTabState tab;
            tab.setMainState(&home);
            // The long press selects Alice and begins the multi-selection. That the mode has ended
            // tells that the deletion has run through.
            tab.longPressContact(double(alice.id));
            tab.deleteSelectedContacts();
            QTRY_VERIFY(!home.isContactMultiSelectMode());
            said = QStringLiteral("success|Success|Deleted 1 Contact\n") + QString::fromUtf8(RequestManager::waitsForFileText);
        } else if (road.startsWith(QLatin1String("remove"))) {
            // Takes "remove contact" as well as "remove and add back"; "remove channel" also
            // begins this way but was handled further up, so the order of these branches matters.
            QVERIFY(await(RequestManager::instance().removeContact(m_alice)));
            said = QStringLiteral("success|Success|Contact has been removed\n") + QString::fromUtf8(RequestManager::waitsForFileText);
            // The contact comes back while its removal still waits for the file. Both changes must
            // be applied in the order they were made: were the removal to go last, the file would
            // lack Alice, whom the radio holds.
            if (road == QLatin1String("remove and add back"))
                await(RequestManager::instance().addContact(Constants::advTypes.chat, m_alice, QStringLiteral("Alice")));
        } else {
            *answers = {road == QLatin1String("purge all but favourites"), true};
            PurgeDataScreenState purge;
            await(purge.purgeContacts());
            said = QStringLiteral("success|Success|Contacts Purged!\n") + QString::fromUtf8(RequestManager::waitsForFileText);
        }
        // Proves that the awaited command was sent and the block began. Otherwise the checks below
        // would pass on a file that had worked all the time.
        QVERIFY(!*armed);
        if (!said.isEmpty())
            QTRY_VERIFY2(shownAfterOthers(shown, said), qPrintable(shown.join(QLatin1Char('\n'))));
        QVERIFY2(shown.filter(QStringLiteral("Failed")).isEmpty() && shown.filter(QStringLiteral("could not")).isEmpty(),
                 qPrintable(shown.join(QLatin1Char('\n'))));
        // At least one change is waiting for the file, so the success messages above were given
        // before it was recorded.
        QVERIFY(m_managers.keeper->deferredCount() > 0);

        // With the connection gone, what waits must be written from what the keeper holds, without
        // asking the radio again. The file is still compared below, but the home screen's contacts
        // are not.
        if (disconnects)
            m_managers.connections->setCurrentConnection(nullptr);
        // The file's news comes sooner: a hold's end is probed, a write error tried again.
        Clock::setTimeoutScale(0.1);
        setCause(false);
        QTRY_COMPARE_WITH_TIMEOUT(m_managers.keeper->deferredCount(), 0, 20000);
        Clock::setTimeoutScale(1.0);
        if (channelRoad) {
            QTRY_COMPARE(fileChannels(other), radioChannels());
            QTRY_COMPARE(listedChannels(home), radioChannels());
        } else {
            QTRY_COMPARE(fileContacts(other), radioContacts());
            if (!disconnects)
                QTRY_COMPARE(listedContacts(home), radioContacts());
        }
    }

    // The radio's last free slot, taken while the file is held: the channel opens, a text sent there is
    // stored under it once the file is free, and the slot can be cleared and used again.
    void aChannelAddedDuringAHoldOpensAndItsSlotCanBeUsedAgain()
    {
        // Two slots with only slot 0 in use, so the new channel can go nowhere but slot 1.
        m_radio->setChannelSlots(2, {0});
        MainScreenState home;
        connectAndStartUp(home);
        QStringList shown;
        QObject scope;
        InProcessRadio::recordMessages(&scope, shown);
        answerQuestions(&scope);
        SqliteConnection other(Database::filePath(identity()));
        auto armed = std::make_shared<bool>(true);
        atAnswerOf(Constants::commandCodes.setChannel, armed, [&] { other.execute(QStringLiteral("BEGIN EXCLUSIVE")); });

        // As a scanned link's flow does: the new channel's conversation opens.
        NavigationUtil::CreateChannelFlowOptions options;
        // The opening is detached so that the callback returns at once and the create flow can
        // finish without waiting for the conversation.
        options.onChannelCreated = [](const Channel &channel) { detachTask(ChannelMessagesScreen::open(channel), QStringLiteral("opening")); };
        auto flow = probe(NavigationUtil::goToCreateChannelScreen(QStringLiteral("add"), QStringLiteral("Add"), options));
        const QString secretHex = QStringLiteral("0fabf4db4fc9e28984e52b5d08b5f9df");
        CreateChannelScreenState form;
        form.setName(QStringLiteral("Late Club"));
        form.setSecretText(secretHex);
        await(form.create());
        QTRY_VERIFY(flow->done);
        // The conversation is on top although the file, locked since the radio's answer, has no
        // row for the channel yet.
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), ChannelMessagesScreen::routeName(1));
        QVERIFY(shown.filter(QStringLiteral("Failed")).isEmpty());

        // Put together by hand from slot, name and secret, as there is no stored row to read. The
        // id is left unset for the same reason.
        Channel opened;
        opened.channelIdx = 1;
        opened.name = QStringLiteral("Late Club");
        opened.secret = HexUtil::hexToBytes(secretHex);
        ChannelMessagesScreenState conversation;
        conversation.setChannelMap(ChannelMessagesScreen::channelToMap(opened));
        conversation.componentComplete();
        conversation.setComposerText(QStringLiteral("first words"));
        conversation.sendPressed();
        // The radio has the text and the composer is empty while the lock is still held.
        QTRY_COMPARE(m_radio->sentTexts.size(), 1);
        QTRY_COMPARE(conversation.composerText(), QString());

        Clock::setTimeoutScale(0.1);
        other.execute(QStringLiteral("ROLLBACK"));
        // The channel's row and the text sent in it wait in separate counts, deferred changes and
        // kept messages, and both have to reach zero.
        QTRY_VERIFY_WITH_TIMEOUT(m_managers.keeper->deferredCount() == 0 && m_managers.keeper->keptCount() == 0, 20000);
        Clock::setTimeoutScale(1.0);
        QTRY_COMPARE(fileChannels(other), radioChannels());
        QTRY_COMPARE(listedChannels(home), radioChannels());
        // SQLite's hex() gives capital letters and the secret was written in small ones, hence
        // toUpper(): "0f1e" is compared as "0F1E".
        QCOMPARE(column(other, QStringLiteral("SELECT hex(channel_secret) FROM channel_messages WHERE text = 'first words'")),
                 QStringList{secretHex.toUpper()});

        await(RequestManager::instance().removeChannel(1));
        QTRY_VERIFY(shownAfterOthers(shown, QStringLiteral("success|Success|Channel has been removed")));
        // Slot 1 is free again and gets the next channel. With the file working the returned
        // channel has a real id, above zero, unlike one created during a hold.
        const Channel again = await(RequestManager::instance().addChannel(QStringLiteral("Next"), QByteArray(16, '\x21')));
        QCOMPARE(again.channelIdx, 1);
        QVERIFY(again.id > 0);
        QTRY_COMPARE(listedChannels(home), radioChannels());
    }

    // The drafts' clearing of the drafts switch waits for a held file in its place: what was stored
    // before goes, a draft saved after the switch stays.
    void theDraftsClearingWaitsInItsPlaceForAHeldFile()
    {
        MainScreenState home;
        connectAndStartUp(home);
        // The old drafts lie on the repeater and on the public channel, not on Alice. The one
        // draft written to her later can then be told apart from them in the file.
        await(database()->saveContactDraftMessageText(QStringLiteral("an old draft"), FakeRadio::repeaterNode().publicKey));
        await(database()->saveChannelDraftMessageText(m_public, QStringLiteral("an old channel draft")));
        // Held by pointer because the test needs to choose when the screen is destroyed: that is
        // what saves its draft.
        auto direct = std::make_unique<ContactMessagesScreenState>();
        direct->setPublicKeyHex(HexUtil::bytesToHex(m_alice));
        QSignalSpy loaded(direct.get(), &ContactMessagesScreenState::messagesLoaded);
        direct->componentComplete();
        QTRY_COMPARE(loaded.size(), 1);
        // The switch is put off first, so that the toggle below turns it on. That is the step that
        // clears the old drafts.
        await(Preferences::shouldSaveDraftMessages().set(false));
        MessageSettingsScreenState settings;
        await(settings.reload());
        QVERIFY(!settings.value(MessageSettingsScreenState::saveDrafts));

        SqliteConnection other(Database::filePath(identity()));
        other.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        await(settings.toggle(MessageSettingsScreenState::saveDrafts));
        QVERIFY(settings.value(MessageSettingsScreenState::saveDrafts));
        // The switch has changed and the toggle has returned although the file is locked. The
        // clearing is the one change that waits.
        QCOMPARE(m_managers.keeper->deferredCount(), 1);
        // Leaving the conversation saves its draft, after the switch and before the release.
        direct->setComposerText(QStringLiteral("a new draft"));
        direct.reset();
        // The draft's saving has joined the queue behind the clearing, so two changes wait, in
        // that order.
        QTRY_COMPARE(m_managers.keeper->deferredCount(), 2);

        Clock::setTimeoutScale(0.1);
        other.execute(QStringLiteral("ROLLBACK"));
        QTRY_COMPARE_WITH_TIMEOUT(m_managers.keeper->deferredCount(), 0, 20000);
        Clock::setTimeoutScale(1.0);
        // One result shows both halves. Had the clearing not run, the repeater's old draft would
        // be listed too; had it run after the save, the list would be empty.
        QCOMPARE(column(other, QStringLiteral("SELECT draft_message_text FROM contacts WHERE draft_message_text IS NOT NULL")),
                 QStringList{QStringLiteral("a new draft")});
        QCOMPARE(column(other, QStringLiteral("SELECT COUNT(*) FROM channels WHERE draft_message_text IS NOT NULL")),
                 QStringList{QStringLiteral("0")});
        // The switch is still on after the waiting changes have been written.
        QVERIFY(settings.value(MessageSettingsScreenState::saveDrafts));
    }
};

// Runs the tests with a core application and no GUI, which is enough as they work on screen states
// and models and open no window.
QTEST_GUILESS_MAIN(KeptSendsTest)
#include "tst_kept_sends.moc"
