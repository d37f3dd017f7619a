/*
 * Runs RequestManager against a scripted radio behind FakeConnection, with a real database and
 * with fakes for dialogs, clipboard and file saving. A request goes from the manager through the
 * connection to the radio, may be followed by a re-read that updates the database, and ends in a
 * message, a returned value or an exception. Tests therefore compare what the user saw, which
 * commands the radio got, what is stored and, for the syncs, the log lines. setUp registers the
 * managers and fakes as process-wide instances, and tearDown unregisters them before the objects
 * go. Faults are scripted per command as refusals, silence or a lost link.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "unreadable_preferences.h"

#include "radio/constants.h"
#include "radio/io/buffer_reader.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "services/ui/clipboard.h"
#include "services/ui/dialogs.h"
#include "services/ui/file_saver.h"
#include "services/utils/contact_util.h"
#include "services/utils/message_util.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"

#include <functional>
#include <limits>
#include <memory>

namespace {

using C = Constants::CommandCodes;

/** Records every message and question as "kind [title] text" and answers questions as told. */
class FakeDialogs : public Dialogs
{
public:
    // Questions and messages share one list in order of appearance, so comparing it as a whole
    // also proves that nothing else was shown.
    QStringList shown;
    QList<bool> answers;   // taken in order; yes once they run out
    // Filled by the four message methods but not by the question, so its indexes do not line up
    // with those of shown once a question was asked.
    QList<Duration> durations;

    // A missing title is written as "-", so it can be told from an empty one. All three arguments
    // are filled in by one call, which keeps a percent sign in the text from being taken for a
    // placeholder.
    static QString titled(const char *kind, const std::optional<QString> &title, const QString &text)
    {
        return QStringLiteral("%1 [%2] %3").arg(QLatin1String(kind), title.value_or(QStringLiteral("-")), text);
    }
    QCoro::Task<> showErrorMessage(QString text, std::optional<QString> title, Duration d) override
    {
        shown << titled("error", title, text);
        durations << d;
        co_return;
    }
    QCoro::Task<> showSuccessMessage(QString text, std::optional<QString> title, Duration d) override
    {
        shown << titled("success", title, text);
        durations << d;
        co_return;
    }
    QCoro::Task<> showInfoMessage(QString text, std::optional<QString> title, Duration d) override
    {
        shown << titled("info", title, text);
        durations << d;
        co_return;
    }
    QCoro::Task<> showErrorException(std::exception_ptr error, std::optional<QString> title, Duration d) override
    {
        shown << titled("exception", title, errorText(error));
        durations << d;
        co_return;
    }
    QCoro::Task<bool> showConfirmDialog(QString message, QString title, QString confirm, QString cancel) override
    {
        shown << QStringLiteral("confirm [%1] %2 (%3/%4)").arg(title, message, confirm, cancel);
        // Each question uses up one answer. A test that sets none gets yes throughout, and one
        // that sets a single no gets yes from the second question on.
        co_return answers.isEmpty() ? true : answers.takeFirst();
    }
};

class FakeClipboard : public Clipboard
{
public:
    // The flag is kept beside the text because it decides whether the copying is reported to the
    // user.
    QList<QPair<QString, bool>> copies;
    QCoro::Task<> copy(QString text, bool showSuccessMessage) override
    {
        copies.append({text, showSuccessMessage});
        co_return;
    }
};

class FakeFileSaver : public FileSaver
{
public:
    // The three outcomes a caller must tell apart: a path comes back, nothing comes back because
    // the user cancelled, or the write throws.
    enum class Mode { save, cancel, fail } mode = Mode::save;
    QStringList names;
    QByteArray saved;
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes, bool) override
    {
        // Recorded before the mode is looked at, so the suggested name can be checked for a
        // cancelled or failed save as well.
        names << suggestedName;
        // Thrown inside a coroutine, so the exception is kept in the task and reaches the caller
        // when it awaits the result.
        if (mode == Mode::fail)
            throw TextError(QStringLiteral("disk full"));
        if (mode == Mode::cancel)
            co_return std::nullopt;
        saved = bytes;
        co_return QStringLiteral("/chosen/") + suggestedName;
    }
};

// Makes a 32-byte key whose first byte is chosen apart from the rest. Two calls with the same
// first byte and different fills give the nodes that a ping cannot tell apart.
QByteArray keyWith(char first, char fill)
{
    QByteArray key(32, fill);
    key[0] = first;
    return key;
}

// Builds the same record for a given key, type and name each time, so what is put on the radio and
// what is put in the database can be made equal.
ContactResponse contactRecord(const QByteArray &key, int type, const QString &name)
{
    ContactResponse c;
    c.publicKey = key;
    c.type = type;
    c.outPathLen = 2;
    // The path field is 64 bytes wide, but its first two count, as outPathLen says; an export of
    // this contact shows "0a0b".
    c.outPath = QByteArray("\x0a\x0b", 2) + QByteArray(62, '\0');
    c.advName = name;
    // This time and lastMod differ by 100 seconds, so a test notices if the two are swapped.
    c.lastAdvert = 1767225600;
    // Positions are in millionths of a degree: -36848461 stands for -36.848461.
    c.advLat = -36848461;
    c.advLon = 174763336;
    c.lastMod = 1767225700;
    return c;
}

int countOf(const QList<QByteArray> &commands, int code)
{
    // The cast matters because char may be signed: without it a code of 128 or more would compare
    // as a negative number. Empty frames are skipped before their first byte is read.
    return int(std::count_if(commands.cbegin(), commands.cend(),
                             [code](const QByteArray &c) { return !c.isEmpty() && quint8(c.at(0)) == code; }));
}

/** The debug lines of one component, without their time stamps. */
QStringList logLines(const QString &prefix)
{
    QStringList lines;
    for (const QString &line : MemoryLogger::lines()) {
        // Cuts after the first "] ", which ends the time stamp. The component's own bracketed name
        // comes later in the line and so survives for the prefix test.
        const QString text = line.mid(line.indexOf(QLatin1String("] ")) + 2);
        // Callers pass the closing bracket too, so "[syncChannel]" does not also collect the lines
        // of "[syncChannels]".
        if (text.startsWith(prefix))
            lines << text;
    }
    return lines;
}

using ContactOperation = std::function<QCoro::Task<>(RequestManager &, const Contact &)>;

} // namespace

// Needed to hold the std::function in a QTest column. It stands outside the unnamed namespace
// because it specialises a Qt template.
Q_DECLARE_METATYPE(ContactOperation)

class RequestManagerTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<FakeRadio> m_radio;
    // The connection stays owned here; the connection manager is given a plain pointer to it, so
    // tearDown releases that manager first.
    std::unique_ptr<FakeConnection> m_connection;
    std::unique_ptr<ConnectionManager> m_connections;
    std::unique_ptr<RequestManager> m_requests;
    FakeDialogs m_dialogs;
    FakeClipboard m_clipboard;
    FakeFileSaver m_saver;
    /** Extra behaviour in front of the radio, per written frame (before the radio answers). */
    std::function<void(const QByteArray &)> m_beforeRadio;
    /** "Now" for the tests that fix the clock; the radio's trace answer moves it on. */
    qint64 m_now = 1767225600000;

    // The radio and its connection come first, then the connection manager with the identity, and
    // last the request manager under test. Several tests expect no written frame at all, so
    // nothing here may send one.
    void setUp() override
    {
        // The log lives outside this object, and tests compare complete lists of lines, so what
        // was logged earlier has to go.
        MemoryLogger::clear();
        m_radio = std::make_unique<FakeRadio>();
        m_connection = std::make_unique<FakeConnection>();
        // The radio's own responder is kept inside the lambda, while m_beforeRadio is looked up
        // for each frame. A test can thus install its hook after setUp has run.
        m_connection->responder = [this, radio = m_radio->responder()](FakeConnection &c, const QByteArray &frame) {
            // The hook is usually unset, and calling an empty std::function throws.
            if (m_beforeRadio)
                m_beforeRadio(frame);
            radio(c, frame);
        };
        m_connections = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(m_connections.get());
        // Connection and identity are both set before the request manager exists, since its
        // operations and the identity helpers read them from this instance.
        m_connections->setCurrentConnection(m_connection.get());
        await(m_connections->setCurrentSelfInfo(m_radio->self, true));
        m_requests = std::make_unique<RequestManager>();
        RequestManager::setInstance(m_requests.get());
        // Replacing the content clears shown, answers and durations together. The object stays at
        // the same address, so the pointer registered below remains valid.
        m_dialogs = FakeDialogs();
        m_clipboard.copies.clear();
        m_saver = FakeFileSaver();
        Dialogs::setInstance(&m_dialogs);
        Clipboard::setInstance(&m_clipboard);
        FileSaver::setInstance(&m_saver);
    }

    // Unregisters first, so nothing can reach a fake or manager that is about to go. The database
    // is shut down and awaited while the connection manager still exists.
    void tearDown() override
    {
        Dialogs::setInstance(nullptr);
        Clipboard::setInstance(nullptr);
        FileSaver::setInstance(nullptr);
        RequestManager::setInstance(nullptr);
        m_requests.reset();
        await(DatabaseManager::shutdown());
        m_connections.reset();
        m_connection.reset();
        m_radio.reset();
        // The hook may hold a pointer to this object and would otherwise act on the frames of the
        // next test.
        m_beforeRadio = {};
    }

    // Needs an open database, because the pointer is followed without a check. Tests that shut the
    // database down do not call this afterwards.
    Database &db() { return *DatabaseManager::database(); }

    /** A contact both on the radio and stored. */
    Contact storedContact(const QByteArray &key, int type = Constants::advTypes.chat,
                          const QString &name = QStringLiteral("Stored"))
    {
        // One record goes to both places, so a later re-read changes the stored row just where the
        // operation changed the radio. Nothing is sent over the connection, which leaves the
        // command counts at zero.
        const ContactResponse record = contactRecord(key, type, name);
        m_radio->contacts.append(record);
        await(db().upsertContact(record));
        // Returns a copy read back from the database. After an operation the row has to be fetched
        // again to see what changed.
        return *await(db().getContact(key));
    }

    /** Answers a trace with the given hop SNRs and final SNR, and moves the clock on by elapsedMs. */
    void answerTraces(QList<int> snrQuarters, int lastSnrQuarters, qint64 elapsedMs)
    {
        m_radio->setHandler(C::sendTracePath, [this, snrQuarters, lastSnrQuarters, elapsedMs](FakeRadio &, const QByteArray &command) {
            // The request consists of the command byte, a 4-byte tag, another 4-byte field, one
            // more byte and then the path, so the path starts at offset 1 + 4 + 4 + 1 = 10.
            BufferReader in(command);
            in.readUInt8();
            TraceDataPush trace;
            // The tag is sent back unchanged, as it ties the trace to the request that asked for
            // it.
            trace.tag = in.readUInt32LE();
            in.readUInt32LE();
            in.readUInt8();
            trace.pathHashes = in.readRemainingBytes();
            trace.pathLen = int(trace.pathHashes.size());
            trace.pathSnrs = snrQuarters;
            trace.lastSnr = lastSnrQuarters;
            // The clock moves while the request is being answered, so a test that reads its time
            // from m_now measures exactly elapsedMs. Without such a clock source this has no
            // effect.
            m_now += elapsedMs;
            SentResponse sent;
            sent.expectedAckCrc = 1;
            sent.suggestedTimeoutMillis = 1000;
            // Two frames answer one command: first the note that it was sent, then the trace
            // result.
            return QList<QByteArray>{FakeRadio::sentFrame(sent), FakeRadio::traceDataFrame(trace)};
        });
    }

private Q_SLOTS:
    // Adding, removing, renaming ------------------------------------------------------------------

    void addingTheOwnKeyFailsAndSendsNothing()
    {
        // probe keeps the result or exception of the task, so a failure can be examined here
        // instead of ending the test.
        auto added = probe(m_requests->addContact(1, m_radio->self.publicKey, QStringLiteral("Me")));
        QTRY_VERIFY(added->done);
        QCOMPARE(added->error, QStringLiteral("You can't add yourself as a contact 👻"));
        // The text alone does not show the type. Rethrowing checks that callers can catch this
        // refusal as a CustomException; the empty handler is the passing case.
        try {
            std::rethrow_exception(added->exception);
        } catch (const CustomException &) {
        } catch (...) {
            QFAIL("not a CustomException");
        }
        // The key is compared with the own one before anything is sent, so not even a query
        // reaches the radio.
        QVERIFY(m_connection->written.isEmpty());
    }

    void addContactWritesTheRecord_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<qint64>("expectedLat");
        QTest::addColumn<qint64>("expectedLon");
        QTest::addColumn<bool>("withLastModified");
        QTest::addColumn<bool>("sync");
        // Floor, not truncation: -36848461.5 millionths become -36848462.
        QTest::newRow("negative half, synced") << -36.8484615 << 174.7633315 << qint64(-36848462) << qint64(174763331)
                                               << true << true;
        QTest::newRow("no position, not synced") << 0.0 << 0.0 << qint64(0) << qint64(0) << false << false;
        // Flooring shows on both sides of zero: -1.5 millionths become -2 and 1.5 become 1.
        // Truncation would give -1 for the first.
        QTest::newRow("just below zero") << -0.0000015 << 0.0000015 << qint64(-2) << qint64(1) << false << true;
    }

    void addContactWritesTheRecord()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(qint64, expectedLat);
        QFETCH(qint64, expectedLon);
        QFETCH(bool, withLastModified);
        QFETCH(bool, sync);
        const QByteArray key = keyWith('\x42', '\x07');
        AddContactOptions options;
        options.flags = 1;
        options.latitude = latitude;
        options.longitude = longitude;
        options.lastAdvert = 1767225600;
        // The last-modified time is optional and makes the frame four bytes longer when it is
        // given.
        if (withLastModified)
            options.lastModified = 1767225999;
        options.shouldSyncContactsAfterAdd = sync;
        await(m_requests->addContact(Constants::advTypes.repeater, key, QStringLiteral("Hill top"), options));

        const QByteArray frame = m_connection->written.first();
        // The parts add up to 144 bytes, or 148 with the last-modified time.
        QCOMPARE(frame.size(), 1 + 32 + 3 + 64 + 32 + 12 + (withLastModified ? 4 : 0));
        // Offset 35 follows from the command byte, the 32-byte key and two more single bytes. As
        // an unsigned byte, -1 reads 255.
        QCOMPARE(quint8(frame.at(35)), quint8(0xFF));   // out-path length -1: no path known
        QCOMPARE(frame.mid(36, 64), QByteArray(64, '\0'));
        QCOMPARE(m_radio->contacts.size(), 1);
        const ContactResponse &onRadio = m_radio->contacts.first();
        QCOMPARE(onRadio.type, Constants::advTypes.repeater);
        QCOMPARE(onRadio.flags, 1);
        QCOMPARE(onRadio.advName, QStringLiteral("Hill top"));
        QCOMPARE(onRadio.lastAdvert, 1767225600u);
        QCOMPARE(qint64(onRadio.advLat), expectedLat);
        QCOMPARE(qint64(onRadio.advLon), expectedLon);
        // A time left out of the frame ends up as 0 on the radio.
        QCOMPARE(onRadio.lastMod, withLastModified ? 1767225999u : 0u);

        // With sync on, the new contact is read back from the radio, and that reading is what
        // fills the database. With sync off the radio has the contact while the database has no
        // row.
        QCOMPARE(countOf(m_radio->commands, C::getContactByKey), sync ? 1 : 0);
        const auto stored = await(db().getContact(key));
        QCOMPARE(stored.has_value(), sync);
        if (sync)
            QCOMPARE(stored->advLat, expectedLat);
        // Adding reports nothing to the user by itself; success and failure are left to the
        // caller.
        QVERIFY(m_dialogs.shown.isEmpty());
    }

    // A refusal reaches the caller as an exception, not as a dialog, and the read-back is skipped
    // because there is nothing new to read.
    void addContactLetsTheRadioFailureThrough()
    {
        m_radio->failingCommands.insert(C::addUpdateContact, Constants::errorCodes.tableFull);
        auto added = probe(m_requests->addContact(1, keyWith('\x42', '\x01'), QStringLiteral("x")));
        QTRY_VERIFY(added->done);
        QCOMPARE(added->error, QStringLiteral("Table Full"));
        QCOMPARE(countOf(m_radio->commands, C::getContactByKey), 0);
        QVERIFY(m_dialogs.shown.isEmpty());
    }

    void addContactRefusesAPositionBeyondTheCommand()
    {
        AddContactOptions options;
        // Infinity cannot be turned into an integer, so the value is checked before the command is
        // built and no frame goes out.
        options.latitude = std::numeric_limits<double>::infinity();
        auto added = probe(m_requests->addContact(1, keyWith('\x42', '\x01'), QStringLiteral("x"), options));
        QTRY_VERIFY(added->done);
        QCOMPARE(added->error, QStringLiteral("The position inf is out of range"));
        QCOMPARE(countOf(m_radio->commands, C::addUpdateContact), 0);
    }

    // Each row gives the user's answer, whether the radio refuses, the returned value and the
    // message after the question. An empty text means the question was all that was shown.
    void removeContact_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("radioFails");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused") << false << false << false << QString();
        QTest::newRow("removed") << true << false << true << "success [-] Contact has been removed";
        QTest::newRow("radio refuses") << true << true << false << "exception [Failed to remove contact!] error";
    }

    void removeContact()
    {
        QFETCH(bool, answer);
        QFETCH(bool, radioFails);
        QFETCH(bool, result);
        QFETCH(QString, shown);
        const Contact contact = storedContact(keyWith('\x21', '\x02'));
        if (radioFails)
            m_radio->failingCommands.insert(C::removeContact, Constants::errorCodes.notFound);
        m_dialogs.answers = {answer};
        QCOMPARE(await(m_requests->removeContact(contact.publicKey)), result);
        // The question is expected in every row, since it comes before any command.
        QStringList expected{QStringLiteral(
            "confirm [Remove Contact] Are you sure you want to remove this contact? (Remove/Dismiss)")};
        if (!shown.isEmpty())
            expected << shown;
        QCOMPARE(m_dialogs.shown, expected);
        QCOMPARE(countOf(m_radio->commands, C::removeContact), answer ? 1 : 0);
        // The stored row goes exactly when the call returns true. If the radio refuses, the row
        // and the radio's contact both stay, so the two do not drift apart.
        QCOMPARE(await(db().getContact(contact.publicKey)).has_value(), !result);
        QCOMPARE(m_radio->contacts.isEmpty(), result);
    }

    // The custom name exists in the database alone: setting it writes no frame, and passing
    // nullopt removes it again.
    void renameContactStaysLocal()
    {
        const Contact contact = storedContact(keyWith('\x21', '\x03'));
        await(m_requests->renameContact(contact.publicKey, QStringLiteral("Base")));
        QCOMPARE(await(db().getContact(contact.publicKey))->customName, QStringLiteral("Base"));
        await(m_requests->renameContact(contact.publicKey, std::nullopt));
        QVERIFY(!await(db().getContact(contact.publicKey))->customName);
        QVERIFY(m_connection->written.isEmpty());
    }

    // One command, a message, a re-sync --------------------------------------------------------------

    void oneCommandOperations_data()
    {
        QTest::addColumn<ContactOperation>("operation");
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("radioFails");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("resyncs");
        // Names the one property to verify in the stored row afterwards; an empty text asks for an
        // unchanged row.
        QTest::addColumn<QString>("check");

        // Each call is wrapped to the same signature so that one test body can run them all,
        // although some take the whole contact and others its key.
        const auto favourite = ContactOperation([](RequestManager &m, const Contact &c) { return m.updateContactIsFavourite(c, true); });
        const auto reset = ContactOperation([](RequestManager &m, const Contact &c) { return m.resetContactPath(c.publicKey); });
        const auto resetQuiet = ContactOperation([](RequestManager &m, const Contact &c) { return m.resetContactPath(c.publicKey, false); });
        const auto direct = ContactOperation([](RequestManager &m, const Contact &c) { return m.setDirectContactPath(c); });
        const auto forget = ContactOperation([](RequestManager &m, const Contact &c) { return m.forgetContactPosition(c); });

        QTest::newRow("favourite") << favourite << C::addUpdateContact << false << QString() << 1 << "flags";
        // One re-read is expected after success and, in the next row, after failure, so the stored
        // row ends up matching what the radio holds.
        QTest::newRow("favourite fails") << favourite << C::addUpdateContact << true
                                         << "exception [Failed to update contact!] Bad State" << 1 << "";
        QTest::newRow("reset") << reset << C::resetPath << false << "success [-] Path has been reset" << 1 << "flood";
        QTest::newRow("reset fails") << reset << C::resetPath << true << "exception [Failed to reset path!] error" << 1 << "";
        // The false argument silences both outcomes: neither this success nor the failure in the
        // next row shows a message, yet the contact is re-read in both.
        QTest::newRow("quiet reset") << resetQuiet << C::resetPath << false << QString() << 1 << "flood";
        QTest::newRow("quiet reset fails") << resetQuiet << C::resetPath << true << QString() << 1 << "";
        QTest::newRow("direct") << direct << C::addUpdateContact << false << QString() << 1 << "direct";
        QTest::newRow("direct fails") << direct << C::addUpdateContact << true << "exception [Failed to update path!] Bad State"
                                      << 1 << "";
        QTest::newRow("forget position") << forget << C::addUpdateContact << false << QString() << 1 << "no position";
        // Without a successful command there is nothing to re-read.
        QTest::newRow("forget position fails") << forget << C::addUpdateContact << true
                                               << "exception [Failed to update contact!] Bad State" << 0 << "";
    }

    void oneCommandOperations()
    {
        QFETCH(ContactOperation, operation);
        QFETCH(int, command);
        QFETCH(bool, radioFails);
        QFETCH(QString, shown);
        QFETCH(int, resyncs);
        QFETCH(QString, check);
        const Contact before = storedContact(keyWith('\x31', '\x04'));
        // One refusal code is used for both commands, but the texts differ: addUpdateContact
        // reports "Bad State", while resetPath reports just "error".
        if (radioFails)
            m_radio->failingCommands.insert(command, Constants::errorCodes.badState);
        await(operation(*m_requests, before));
        QCOMPARE(m_dialogs.shown, shown.isEmpty() ? QStringList() : QStringList{shown});
        QCOMPARE(countOf(m_radio->commands, command), 1);
        QCOMPARE(countOf(m_radio->commands, C::getContactByKey), resyncs);
        const Contact after = *await(db().getContact(before.publicKey));
        // After a refusal the whole row is compared, so an optimistic change written before the
        // radio agreed would be noticed.
        if (check.isEmpty())
            QCOMPARE(after, before);
        else if (check == QLatin1String("flags"))
            QCOMPARE(after.flags, before.flags | 1);
        else if (check == QLatin1String("flood"))
            QCOMPARE(after.outPathLen, -1);
        else if (check == QLatin1String("direct"))
            QCOMPARE(after.outPathLen, 0);
        else if (check == QLatin1String("no position"))
            QVERIFY(after.advLat == 0 && after.advLon == 0 && after.advName == before.advName);
    }

    // Sharing and exporting -----------------------------------------------------------------------

    void shareAndExport_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("errorCode");   // 0: the radio answers
        QTest::addColumn<QString>("shown");
        // Sharing and exporting treat the error codes in opposite ways. Sharing explains "table
        // full" (3) with this text and shows "not found" (2) as an exception; exporting does the
        // reverse.
        const QString noAdvert = QStringLiteral("You haven't received a recent advert from this contact.");
        QTest::newRow("share") << "share" << 0 << "success [-] Contact has been adverted";
        QTest::newRow("share, table full") << "share" << 3 << "error [Can't share contact!] " + noAdvert;
        QTest::newRow("share, not found") << "share" << 2 << "exception [Failed to share contact!] Not Found";
        QTest::newRow("export") << "export" << 0 << QString();
        QTest::newRow("export self") << "self" << 0 << QString();
        QTest::newRow("export, not found") << "export" << 2 << "error [Can't share contact!] " + noAdvert;
        QTest::newRow("export, table full") << "export" << 3 << "exception [Failed to export contact!] Table Full";
    }

    void shareAndExport()
    {
        QFETCH(QString, operation);
        QFETCH(int, errorCode);
        QFETCH(QString, shown);
        const QByteArray key = keyWith('\x51', '\x05');
        // The contact is put on the radio but not in the database, so both operations work from
        // the key alone.
        m_radio->contacts.append(contactRecord(key, 1, QStringLiteral("Friend")));
        // Exporting a contact and exporting oneself use the same command, so the scripted refusal
        // covers both.
        const int command = operation == QLatin1String("share") ? C::shareContact : C::exportContact;
        if (errorCode)
            m_radio->failingCommands.insert(command, errorCode);
        if (operation == QLatin1String("share"))
            await(m_requests->shareContact(key));
        else if (operation == QLatin1String("self"))
            await(m_requests->exportSelfContact());
        else
            await(m_requests->exportContact(key));

        QCOMPARE(m_dialogs.shown, shown.isEmpty() ? QStringList() : QStringList{shown});
        if (operation == QLatin1String("share")) {
            QCOMPARE(m_radio->sharedContacts, errorCode ? QList<QByteArray>() : QList<QByteArray>{key});
            // Sharing has the radio send the advert itself, so nothing is copied.
            QVERIFY(m_clipboard.copies.isEmpty());
        } else if (errorCode) {
            QVERIFY(m_clipboard.copies.isEmpty());
        } else {
            // An empty key asks the fake radio for its own advert.
            const QByteArray advert = m_radio->advertOf(operation == QLatin1String("self") ? QByteArray() : key);
            QCOMPARE(m_clipboard.copies.size(), 1);
            QCOMPARE(m_clipboard.copies[0].first, "quorvane://" + QString::fromLatin1(advert.toHex()));
            // The flag asks the clipboard to report the copy, which is why a successful export
            // expects no dialog of its own.
            QVERIFY(m_clipboard.copies[0].second);
        }
    }

    void exportContacts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("saved") << int(FakeFileSaver::Mode::save) << QStringList{"success [-] Contacts Exported!"};
        // Nothing was written, so nothing is reported.
        QTest::newRow("cancelled") << int(FakeFileSaver::Mode::cancel) << QStringList();
        QTest::newRow("write fails") << int(FakeFileSaver::Mode::fail)
                                     << QStringList{"exception [Failed to Export Contacts] disk full"};
    }

    void exportContacts()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, shown);
        m_saver.mode = FakeFileSaver::Mode(mode);
        const Contact first = storedContact(keyWith('\x61', '\x01'), 2, QStringLiteral("Ridge"));
        const Contact second = storedContact(keyWith('\x62', '\x02'), 1, QStringLiteral("Walker"));
        await(db().renameContact(QStringLiteral("Pat"), second.publicKey));
        // A copy with no known path, while the stored row still has one. Its export must lack the
        // path, which shows that the path is taken from the row handed in.
        Contact flood = first;
        flood.outPathLen = -1;
        // The custom name comes from the store, not from the row handed in.
        await(m_requests->exportContacts({second, flood}));

        QCOMPARE(m_dialogs.shown, shown);
        // The name is suggested in all three modes, because the file content is prepared before
        // the outcome is known.
        QCOMPARE(m_saver.names, QStringList{"quorvane_contacts.json"});
        if (FakeFileSaver::Mode(mode) != FakeFileSaver::Mode::save) {
            QVERIFY(m_saver.saved.isEmpty());
            return;
        }
        QVERIFY(m_saver.saved.contains("\n  \""));   // indented by two spaces
        // Reading the file back through CompanionConfig checks that an exported file can be
        // imported, not just that it has some text.
        const CompanionConfig config = CompanionConfig::fromFileText(m_saver.saved);
        // A contact export fills in the contacts and leaves out the name, channels and radio
        // settings.
        QVERIFY(!config.name && !config.channels && !config.radioSettings);
        QCOMPARE(config.contacts->size(), 2);
        const companion_config::Contact &pat = config.contacts->at(0);
        // The advertised name and the custom name are separate fields. "Pat" was given after this
        // row was read, so it can only have come from the database.
        QCOMPARE(pat.name, QStringLiteral("Walker"));
        QCOMPARE(pat.customName, QStringLiteral("Pat"));
        QCOMPARE(pat.publicKey, QString::fromLatin1(second.publicKey.toHex()));
        QCOMPARE(pat.type, 1);
        // The stored millionths become decimal text: -36848461 is written as -36.848461.
        QCOMPARE(pat.latitude, QStringLiteral("-36.848461"));
        QCOMPARE(pat.longitude, QStringLiteral("174.763336"));
        QCOMPARE(pat.lastAdvert, 1767225600);
        QCOMPARE(pat.lastModified, 1767225700);
        QCOMPARE(pat.outPath, QStringLiteral("0a0b"));
        const companion_config::Contact &ridge = config.contacts->at(1);
        QCOMPARE(ridge.name, QStringLiteral("Ridge"));
        QVERIFY(!ridge.customName);
        QVERIFY(!ridge.outPath);
    }

    // Ping -----------------------------------------------------------------------------------------

    void pingShowsTheTimedTrace_data()
    {
        QTest::addColumn<int>("there");
        QTest::addColumn<int>("back");
        QTest::addColumn<QString>("snrTexts");
        // Signal values arrive in quarters of a dB: 32 / 4 is shown as 8.0 and 4 / 4 as 1.0. In
        // the next row -9 / 4 gives -2.25.
        QTest::newRow("whole dB") << 32 << 4 << "SNR there: 8.0dB\nSNR back: 1.0dB";
        QTest::newRow("quarters below zero") << -9 << -1 << "SNR there: -2.25dB\nSNR back: -0.25dB";
    }

    void pingShowsTheTimedTrace()
    {
        QFETCH(int, there);
        QFETCH(int, back);
        QFETCH(QString, snrTexts);
        // Fixes the time to m_now, which moves on when the trace is answered. The expected
        // duration is then exactly 1234 ms, however slow the machine is.
        Clock::setSource([this] { return m_now; });
        answerTraces({there}, back, 1234);
        Contact repeater = storedContact(keyWith('\x7c', '\x01'), Constants::advTypes.repeater, QStringLiteral("Summit"));
        storedContact(keyWith('\x7d', '\x01'), Constants::advTypes.repeater);   // another first byte
        storedContact(keyWith('\x7c', '\x02'), Constants::advTypes.chat);       // same byte, not a repeater
        await(m_requests->pingContact(repeater));
        // A single entry means no warning came up, so neither of the two other contacts was
        // counted as sharing the first byte.
        QCOMPARE(m_dialogs.shown, QStringList{"success [Ping Success] To: <7c> Summit\nDuration: 1234ms\n" + snrTexts});
        QCOMPARE(m_dialogs.durations.last(), std::chrono::milliseconds(10000));
        // The trace is also the last command, so a ping is not followed by a re-read of the
        // contact.
        const QByteArray trace = m_radio->commands.last();
        QCOMPARE(quint8(trace.at(0)), quint8(C::sendTracePath));
        QCOMPARE(trace.mid(10), QByteArray(1, '\x7c'));   // the one-hop path of the first key byte

        // A custom name is what the user knows the node by.
        await(db().renameContact(QStringLiteral("Home"), repeater.publicKey));
        // The copy taken earlier does not know the new name, so the row is read again before the
        // second ping.
        repeater = *await(db().getContact(repeater.publicKey));
        await(m_requests->pingContact(repeater));
        QVERIFY(m_dialogs.shown.last().startsWith("success [Ping Success] To: <7c> Home\n"));
    }

    void pingWarnsAboutASharedFirstByte_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("going on") << true;
        QTest::newRow("stopped") << false;
    }

    void pingWarnsAboutASharedFirstByte()
    {
        QFETCH(bool, answer);
        answerTraces({4}, 4, 5);
        // The pinged node counts too: one repeater and one room server with first byte 0e make the
        // 2 in the warning.
        const Contact repeater = storedContact(keyWith('\x0e', '\x01'), Constants::advTypes.repeater);
        storedContact(keyWith('\x0e', '\x02'), Constants::advTypes.room);
        m_dialogs.answers = {answer};
        await(m_requests->pingContact(repeater));
        QCOMPARE(m_dialogs.shown.first(),
                 QStringLiteral("confirm [Ping Warning] You know 2 repeaters or room servers with the same first byte <0e>. "
                                "Unfortunately we won't know which of them replies to this ping request. (Confirm/Dismiss)"));
        // Going on adds the ping result after the question; stopping leaves the question alone and
        // sends no trace.
        QCOMPARE(m_dialogs.shown.size(), answer ? 2 : 1);
        QCOMPARE(countOf(m_radio->commands, C::sendTracePath), answer ? 1 : 0);
    }

    // The question is marked as seen even when it is answered with no. The first ping is therefore
    // stopped, and the second goes through without asking.
    void roomServerQuestionIsAskedOnce()
    {
        answerTraces({4}, 4, 5);
        const Contact room = storedContact(keyWith('\x33', '\x01'), Constants::advTypes.room, QStringLiteral("Room"));
        m_dialogs.answers = {false};
        await(m_requests->pingContact(room));
        QCOMPARE(m_dialogs.shown, QStringList{"confirm [Ping Room Server] Room servers must have repeat mode enabled to be "
                                              "able to ping them. (Confirm/Dismiss)"});
        QCOMPARE(countOf(m_radio->commands, C::sendTracePath), 0);
        QVERIFY(await(PreferenceReads::strict(Preferences::hasSeenPingRoomServerRequiresRepeatOn())));

        // Refused once, not asked again.
        await(m_requests->pingContact(room));
        // One entry from the refused ping and one from the second, which went straight to its
        // result.
        QCOMPARE(m_dialogs.shown.size(), 2);
        QVERIFY(m_dialogs.shown.last().startsWith("success [Ping Success] To: <33> Room\n"));
    }

    void aRoomServerQuestionWhoseMemoryCannotBeReadIsAskedAndRemembered()
    {
        answerTraces({4}, 4, 5);
        const Contact room = storedContact(keyWith('\x33', '\x01'), Constants::advTypes.room, QStringLiteral("Room"));
        // Puts a value in place that cannot be read. The manager has to treat the question as not
        // yet seen, ask it, and then overwrite the entry.
        UnreadablePreferences::store(Preferences::hasSeenPingRoomServerRequiresRepeatOn());
        // Emptied right before the ping, so the count of one below covers what the ping itself
        // logged.
        MemoryLogger::clear();
        m_dialogs.answers = {false};
        await(m_requests->pingContact(room));
        QCOMPARE(m_dialogs.shown, QStringList{"confirm [Ping Room Server] Room servers must have repeat mode enabled to be "
                                              "able to ping them. (Confirm/Dismiss)"});
        QCOMPARE(UnreadablePreferences::logged(Preferences::hasSeenPingRoomServerRequiresRepeatOn().key()), 1);
        // The strict read would fail on the damaged entry, so this also proves that a readable
        // value has replaced it.
        QVERIFY(await(PreferenceReads::strict(Preferences::hasSeenPingRoomServerRequiresRepeatOn())));
    }

    void pingFailureIsShown()
    {
        // Shortens time-outs to a hundredth, so waiting for a radio that stays silent takes little
        // real time.
        Clock::setTimeoutScale(0.01);
        m_radio->silentCommands.insert(C::sendTracePath);
        const Contact repeater = storedContact(keyWith('\x44', '\x01'), Constants::advTypes.repeater);
        await(m_requests->pingContact(repeater));
        QCOMPARE(m_dialogs.shown, QStringList{"exception [Ping Failed] timeout"});
    }

    // Configuration and own position ----------------------------------------------------------------

    void configurationSnapshot_data()
    {
        QTest::addColumn<bool>("keyExportDisabled");
        QTest::newRow("with the private key") << false;
        // A radio that will not give out its private key does not spoil the snapshot: the key is
        // left out and no message appears.
        QTest::newRow("radio refuses the key") << true;
    }

    void configurationSnapshot()
    {
        QFETCH(bool, keyExportDisabled);
        m_radio->keyExportDisabled = keyExportDisabled;
        m_radio->self.advLat = -36848461;
        // Zero is chosen to check the text of a whole number, which must read "0.0".
        m_radio->self.advLon = 0;
        m_radio->self.manualAddContacts = 1;
        m_radio->self.advertLocationPolicy = 2;
        // Four slots with the first and third in use. The snapshot lists two channels, and the
        // second of them is the one from slot 2.
        m_radio->setChannelSlots(4, {0, 2});
        const Contact stored = storedContact(keyWith('\x71', '\x01'), 2, QStringLiteral("Ridge"));
        await(db().renameContact(QStringLiteral("My ridge"), stored.publicKey));
        // On the radio but not in the database. It must still be listed, which shows that the
        // contacts come from the radio and the database merely adds custom names.
        m_radio->contacts.append(contactRecord(keyWith('\x72', '\x01'), 1, QStringLiteral("Only on radio")));

        const CompanionConfig config = await(m_requests->getCompanionConfiguration());
        QCOMPARE(config.privateKey.has_value(), !keyExportDisabled);
        // 128 hex characters are the 64 bytes of the key.
        if (!keyExportDisabled)
            QCOMPARE(*config.privateKey, QString(128, QLatin1Char('1')));
        QVERIFY(m_dialogs.shown.isEmpty());
        QCOMPARE(config.name, m_radio->self.name);
        QCOMPARE(config.publicKey, QString::fromLatin1(m_radio->self.publicKey.toHex()));
        QCOMPARE(config.radioSettings->frequency, m_radio->self.radioFreq);
        QCOMPARE(config.radioSettings->bandwidth, m_radio->self.radioBw);
        QCOMPARE(config.radioSettings->spreadingFactor, m_radio->self.radioSf);
        QCOMPARE(config.radioSettings->codingRate, m_radio->self.radioCr);
        QCOMPARE(config.radioSettings->txPower, m_radio->self.txPower);
        QCOMPARE(config.positionSettings->latitude, QStringLiteral("-36.848461"));
        QCOMPARE(config.positionSettings->longitude, QStringLiteral("0.0"));
        QCOMPARE(config.otherSettings->manualAddContacts, 1);
        QCOMPARE(config.otherSettings->advertLocationPolicy, 2);
        QCOMPARE(config.channels->size(), 2);   // the empty slots are left out
        QCOMPARE(config.channels->at(1).name, FakeRadio::numberedChannel(2).name);
        QCOMPARE(config.channels->at(1).secret, QString::fromLatin1(FakeRadio::numberedChannel(2).secret.toHex()));
        QCOMPARE(config.contacts->size(), 2);
        QCOMPARE(config.contacts->at(0).customName, QStringLiteral("My ridge"));
        QCOMPARE(config.contacts->at(1).name, QStringLiteral("Only on radio"));
        QVERIFY(!config.contacts->at(1).customName);
    }

    void setAdvertLatLong_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<bool>("radioFails");
        QTest::addColumn<QString>("shown");
        QTest::newRow("saved") << -36.8484615 << false << "success [-] Position has been saved";
        QTest::newRow("refused") << -36.8484615 << true << "exception [Failed to save position!] Illegal Arg";
        // 3000 degrees are 3000000000 millionths, more than the 2147483647 a signed 32-bit number
        // can hold.
        QTest::newRow("beyond the command's range")
            << 3000.0 << false << "exception [Failed to save position!] The position 3000 is out of range";
    }

    void setAdvertLatLong()
    {
        QFETCH(double, latitude);
        QFETCH(bool, radioFails);
        QFETCH(QString, shown);
        if (radioFails)
            m_radio->failingCommands.insert(C::setAdvertLatLon, Constants::errorCodes.illegalArg);
        // Changed on the radio after setUp passed on the identity, so seeing this name later
        // proves that the self info was read again.
        m_radio->self.name = QStringLiteral("Renamed meanwhile");
        await(m_requests->setAdvertLatLong({latitude, 174.7633315}));
        QCOMPARE(m_dialogs.shown, QStringList{shown});
        const bool saved = shown.startsWith(QLatin1String("success"));
        // When saved, -36.8484615 degrees are floored to -36848462. Otherwise the radio keeps the
        // position it started with.
        QCOMPARE(m_radio->self.advLat, saved ? -36848462 : 51500000);
        QCOMPARE(m_radio->self.advLon, saved ? 174763331 : -120000);
        // The out-of-range row is refused before a command is built, while a refusal by the radio
        // still counts as one command.
        QCOMPARE(countOf(m_radio->commands, C::setAdvertLatLon), latitude > 180 ? 0 : 1);
        // The self info is read again either way.
        QTRY_COMPARE(m_connections->currentSelfInfo()->name, QStringLiteral("Renamed meanwhile"));
        QCOMPARE(m_connections->currentSelfInfo()->advLat, m_radio->self.advLat);
    }

    // Contact sync ----------------------------------------------------------------------------------

    void contactSyncDeletesOnlyOnNotFound_data()
    {
        QTest::addColumn<int>("firmware");
        QTest::newRow("firmware 2 never deletes") << 2;
        // From firmware 3 on, the sync asks the radio about each stored contact missing from the
        // list before deleting it. Firmware 2 is not asked, and nothing is deleted.
        QTest::newRow("firmware 3 asks for each") << 3;
    }

    void contactSyncDeletesOnlyOnNotFound()
    {
        QFETCH(int, firmware);
        Clock::setTimeoutScale(0.01);
        m_radio->device.firmwareProtocolVersion = firmware;
        // The four keys cover the possible fates: on the list, missing from it but found by a
        // single request, reported as not found, and never answered.
        const QByteArray listedKey = keyWith('\x01', '\x01');
        const QByteArray answersKey = keyWith('\x02', '\x01');
        const QByteArray goneKey = keyWith('\x03', '\x01');
        const QByteArray silentKey = keyWith('\x04', '\x01');
        m_radio->contacts.append(contactRecord(listedKey, 1, QStringLiteral("Listed")));
        const QList<QPair<QByteArray, QString>> storedOnly{
            {answersKey, QStringLiteral("Answers")}, {goneKey, QStringLiteral("Gone")}, {silentKey, QStringLiteral("Silent")}};
        for (const auto &[key, name] : storedOnly)
            await(db().upsertContact(contactRecord(key, 1, name)));
        // The single fetch knows one contact the list left out, and never answers for another.
        m_radio->setHandler(C::getContactByKey, [=](FakeRadio &, const QByteArray &command) {
            const QByteArray key = command.mid(1, 32);
            if (key == answersKey)
                return QList<QByteArray>{FakeRadio::contactFrame(contactRecord(answersKey, 1, QStringLiteral("Answers")))};
            // No frame at all leads to a time-out, which says nothing about whether the contact
            // exists, so its row has to stay.
            if (key == silentKey)
                return QList<QByteArray>{};
            return QList<QByteArray>{FakeRadio::errorFrame(Constants::errorCodes.notFound)};
        });
        QList<QPair<int, int>> progress;
        await(m_requests->syncContacts([&progress](int total, int received) { progress.append({total, received}); }));

        // The callback gets the total first and the received count second; the last report has
        // both equal.
        QCOMPARE(progress.last(), (QPair<int, int>{1, 1}));
        QStringList expected{"[syncContacts] start",
                             "[syncContacts] enter mutex",
                             "[syncContacts] contacts.length=1",
                             "[syncContacts] upsertContact: Listed",
                             "[syncContacts] keeping contacts: 1"};
        // The silent contact leaves no line of its own. It is neither reported as kept nor counted
        // as deleted.
        if (firmware >= 3)
            expected << "[syncContacts] not deleting contact missing from getContacts() but returned by getContact(): Answers"
                     << "[syncContacts] deleting contact from app database: Gone"
                     << "[syncContacts] deleted contacts: 1";
        expected << "[syncContacts] end";
        QCOMPARE(logLines("[syncContacts]"), expected);
        // One request for each of the three stored contacts missing from the list; the listed one
        // is not asked for.
        QCOMPARE(countOf(m_radio->commands, C::getContactByKey), firmware >= 3 ? 3 : 0);
        QVERIFY(await(db().getContact(listedKey)));
        QVERIFY(await(db().getContact(answersKey)));
        QVERIFY(await(db().getContact(silentKey)));
        QCOMPARE(await(db().getContact(goneKey)).has_value(), firmware < 3);
    }

    void contactSyncKeepsRowsWhileTheRadioIsNotConnected()
    {
        const QByteArray goneKey = keyWith('\x03', '\x02');
        await(db().upsertContact(contactRecord(goneKey, 1, QStringLiteral("Gone"))));
        // The link counts as down from the firmware check on.
        m_beforeRadio = [this](const QByteArray &frame) {
            // The link drops at the device query, after which a missing answer could no longer be
            // told from a missing contact. The sync must then leave the rows alone.
            if (quint8(frame.at(0)) == C::deviceQuery)
                m_connection->connected = false;
        };
        await(m_requests->syncContacts());
        QVERIFY(await(db().getContact(goneKey)));
        QCOMPARE(countOf(m_radio->commands, C::getContactByKey), 0);
        // The clean-up step was still reached and ended with a count of zero.
        QVERIFY(logLines("[syncContacts]").contains("[syncContacts] deleted contacts: 0"));
    }

    // A closed database is not an error for the sync: the list is still downloaded and counted,
    // and the storing is skipped without an exception.
    void contactSyncWithoutADatabaseStoresNothing()
    {
        m_radio->fillContacts(3);
        await(DatabaseManager::shutdown());
        await(m_requests->syncContacts());
        QCOMPARE(countOf(m_radio->commands, C::getContacts), 1);
        const QStringList lines = logLines("[syncContacts]");
        QVERIFY(lines.contains("[syncContacts] contacts.length=3"));
        QVERIFY(!lines.join('\n').contains("upsertContact"));
        QVERIFY(!lines.join('\n').contains("exception"));
        QCOMPARE(lines.last(), QStringLiteral("[syncContacts] end"));
    }

    void failedContactDownloadIsLoggedAndReleasesTheLock()
    {
        Clock::setTimeoutScale(0.01);
        const QByteArray kept = keyWith('\x09', '\x09');
        await(db().upsertContact(contactRecord(kept, 1, QStringLiteral("Kept"))));
        m_radio->fillContacts(5);
        // The radio promises five contacts and stops after two. The partial list must not be used
        // for clean-up, or the stored contact would be deleted as missing.
        m_radio->contactRecordsBeforeSilence = 2;
        await(m_requests->syncContacts());
        const QStringList lines = logLines("[syncContacts]");
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{"[syncContacts] exception: timeout", "[syncContacts] end"}));
        QVERIFY(await(db().getContact(kept)));
        // The lock has to be released on the failure path as well, or each later sync would wait
        // for ever.
        QVERIFY(!m_requests->contactsSyncMutex()->isLocked());

        // Without a connection the sync fails at its first step, and still ends.
        m_connection->connected = false;
        MemoryLogger::clear();
        await(m_requests->syncContacts());
        QCOMPARE(logLines("[syncContacts]"), (QStringList{"[syncContacts] start", "[syncContacts] enter mutex",
                                                          "[syncContacts] exception: Device is not connected",
                                                          "[syncContacts] end"}));
        // Syncing a single contact also keeps its failure to itself: the await returns normally
        // and the lock is free.
        await(m_requests->syncContact(kept));
        QVERIFY(!m_requests->contactsSyncMutex()->isLocked());
    }

    // Channel sync ----------------------------------------------------------------------------------

    void channelSyncWhenSlotZeroIsNotRead_data()
    {
        QTest::addColumn<QString>("slotZero");
        QTest::addColumn<bool>("stored");
        // A refusal is an answer, saying that the radio has no such slot, and so it may change the
        // database. Silence or a lost link tells nothing, so the rows must stay.
        QTest::newRow("refused: no slots") << "refuse" << true;
        QTest::newRow("time-out") << "silent" << false;
        QTest::newRow("link lost") << "drop" << false;
    }

    void channelSyncWhenSlotZeroIsNotRead()
    {
        QFETCH(QString, slotZero);
        QFETCH(bool, stored);
        Clock::setTimeoutScale(0.01);
        // A stored row for a slot the radio does not have; whether it survives shows if clean-up
        // ran.
        ChannelInfoResponse old = FakeRadio::numberedChannel(4);
        await(db().upsertChannel(old));
        // Without any channel the fake radio refuses slot 0, which is the first row's case. The
        // other two rows add silence or a dropped link.
        m_radio->channels.clear();
        if (slotZero == QLatin1String("silent"))
            m_radio->silentCommands.insert(C::getChannel);
        if (slotZero == QLatin1String("drop")) {
            // Drops the link just when the slot is asked for, so the request is already under way
            // when it fails.
            m_beforeRadio = [this](const QByteArray &frame) {
                if (quint8(frame.at(0)) == C::getChannel)
                    m_connection->dropLink();
            };
        }
        await(m_requests->syncChannels());

        QCOMPARE(countOf(m_radio->commands, C::setChannel), 0);   // the radio is left as it was
        const QList<Channel> rows = await(db().getChannels());
        if (stored) {
            // The public channel stands in slot 0; slot 4 is gone, since the radio says it has no such slot.
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].channelIdx, 0);
            QCOMPARE(rows[0].name, QStringLiteral("Public"));
            QCOMPARE(rows[0].secret, Constants::publicChannelSecret());
        } else {
            // The old row is still there, and no public channel was made up for a radio that gave
            // no answer.
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].channelIdx, 4);
            const QStringList lines = logLines("[syncChannels]");
            QVERIFY(!lines.join('\n').contains("upsertChannel"));
            // The wording differs between a time-out and a lost link, so just the start of the
            // line is compared.
            QVERIFY(lines.at(lines.size() - 2).startsWith("[syncChannels] exception: "));
            QCOMPARE(lines.last(), QStringLiteral("[syncChannels] end"));
        }
    }

    void channelSyncStoresAndPrunes()
    {
        Clock::setTimeoutScale(0.01);
        // These rows exist in the database alone at first. Each stands for a different answer to
        // the single request made before deleting.
        for (int idx : {5, 6, 7})
            await(db().upsertChannel(FakeRadio::numberedChannel(idx)));
        // Three slots, then a refusal; slot 5 is gone, 6 never answers, 7 answers though the list ended.
        m_radio->setHandler(C::getChannel, [](FakeRadio &, const QByteArray &command) {
            const int idx = quint8(command.at(1));
            // Slots 0 to 2 make up the list, which ends at the refusal of slot 3. Slot 7 answers
            // later, when it is asked for by itself.
            if (idx < 3 || idx == 7)
                return QList<QByteArray>{FakeRadio::channelInfoFrame(FakeRadio::numberedChannel(idx))};
            if (idx == 6)
                return QList<QByteArray>{};
            return QList<QByteArray>{FakeRadio::errorFrame(Constants::errorCodes.notFound)};
        });
        QList<int> progress;
        await(m_requests->syncChannels([&progress](int read) { progress.append(read); }));

        // The callback gets the number of slots read so far, not a slot index.
        QCOMPARE(progress, (QList<int>{1, 2, 3}));
        // Slot 6 appears in no line, as its time-out is passed over in silence; the count of
        // deleted channels covers slot 5 alone.
        QCOMPARE(logLines("[syncChannels]"),
                 (QStringList{"[syncChannels] start", "[syncChannels] enter mutex", "[syncChannels] channels.length=3",
                              "[syncChannels] upsertChannel: idx=0, name=#slot0", "[syncChannels] upsertChannel: idx=1, name=#slot1",
                              "[syncChannels] upsertChannel: idx=2, name=#slot2", "[syncChannels] keeping channels: 3",
                              "[syncChannels] deleting channel from app database: #slot5",
                              "[syncChannels] not deleting channel missing from getChannels() but returned by getChannel(): #slot7",
                              "[syncChannels] deleted channels: 1", "[syncChannels] end"}));
        QList<qint64> indices;
        for (const Channel &row : await(db().getChannels()))
            indices << row.channelIdx;
        // Slots 6 and 7 outlive the clean-up although they were not on the list; just the slot the
        // radio refused is gone.
        QCOMPARE(indices, (QList<qint64>{0, 1, 2, 6, 7}));
    }

    // Reads one slot and stores it, with no clean-up of other rows. A refusal ends without
    // exception, row or log line.
    void syncChannelStoresOneSlot()
    {
        m_radio->setChannelSlots(4, {2});
        await(m_requests->syncChannel(2));
        QCOMPARE(logLines("[syncChannel]"), QStringList{"[syncChannel] upsertChannel: idx=2, name=#slot2"});
        QCOMPARE(await(db().getChannel(2))->secret, FakeRadio::numberedChannel(2).secret);
        await(m_requests->syncChannel(9));   // refused: swallowed, nothing stored
        QVERIFY(!await(db().getChannel(9)));
        QCOMPARE(logLines("[syncChannel]").size(), 1);
    }

    // Channel requests ------------------------------------------------------------------------------

    void addChannel_data()
    {
        QTest::addColumn<QList<int>>("used");
        QTest::addColumn<int>("slot");   // -1: the limit is reached
        // The lowest free slot is taken: with 0 and 3 in use it is 1, not 4.
        QTest::newRow("slots 0 and 3 used") << QList<int>{0, 3} << 1;
        QTest::newRow("all free") << QList<int>{} << 0;
        QTest::newRow("every slot used") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << -1;
    }

    void addChannel()
    {
        QFETCH(QList<int>, used);
        QFETCH(int, slot);
        m_radio->setChannelSlots(8, used);
        const QByteArray secret = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        auto added = probe(m_requests->addChannel(QStringLiteral("#hike"), secret));
        QTRY_VERIFY(added->done);
        // At the limit the call fails before anything is written, so neither the radio nor the
        // database changes.
        if (slot < 0) {
            QCOMPARE(added->error, QStringLiteral(
                "You have reached the channel limit. Please remove an existing channel to add a new one."));
            QCOMPARE(countOf(m_radio->commands, C::setChannel), 0);
            QVERIFY(await(db().getChannels()).isEmpty());
            return;
        }
        QVERIFY2(added->error.isEmpty(), qPrintable(added->error));
        // The returned channel is the stored row found again after writing, so these checks cover
        // the database as well as the command.
        QCOMPARE(added->value->channelIdx, slot);
        QCOMPARE(added->value->name, QStringLiteral("#hike"));
        QCOMPARE(added->value->secret, secret);
        QCOMPARE(countOf(m_radio->commands, C::setChannel), 1);
        // Looks at the radio's own slot too, since the returned value alone does not show what was
        // written there.
        const auto onRadio = std::find_if(m_radio->channels.cbegin(), m_radio->channels.cend(),
                                          [slot](const ChannelInfoResponse &c) { return c.channelIdx == slot; });
        QCOMPARE(onRadio->secret, secret);
    }

    void addChannelWithoutADatabaseFails()
    {
        m_radio->setChannelSlots(2, {});
        await(DatabaseManager::shutdown());
        auto added = probe(m_requests->addChannel(QStringLiteral("#x"), QByteArray(16, '\x01')));
        QTRY_VERIFY(added->done);
        QCOMPARE(added->error, QStringLiteral("Failed to find channel after creating it..."));
        // The radio was written before the failure. The error concerns finding the stored row, so
        // the channel may exist on the radio although the call failed.
        QCOMPARE(countOf(m_radio->commands, C::setChannel), 1);
    }

    void renameChannel_data()
    {
        QTest::addColumn<bool>("known");
        QTest::newRow("secret in slot 2") << true;
        QTest::newRow("secret in no slot") << false;
    }

    void renameChannel()
    {
        QFETCH(bool, known);
        m_radio->setChannelSlots(4, {1, 2});
        // Fills the database from the radio first, so there are rows whose names can be compared
        // after the rename.
        await(m_requests->syncChannels());
        // A channel is found by its secret, not by its name or slot. The second row uses a secret
        // that no slot holds.
        const QByteArray secret = known ? FakeRadio::numberedChannel(2).secret : QByteArray(16, '\x77');
        auto renamed = probe(m_requests->renameChannel(QStringLiteral("#renamed"), secret));
        QTRY_VERIFY(renamed->done);
        QCOMPARE(renamed->error, known ? QString() : QStringLiteral("Could not find channel to rename!"));
        // With no match nothing is written, so an unknown secret cannot overwrite a slot.
        QCOMPARE(countOf(m_radio->commands, C::setChannel), known ? 1 : 0);
        QCOMPARE(await(db().getChannel(2))->name, known ? QStringLiteral("#renamed") : QStringLiteral("#slot2"));
        // The neighbouring slot keeps its name, which shows that the rename hit the matching slot
        // alone.
        QCOMPARE(await(db().getChannel(1))->name, QStringLiteral("#slot1"));
    }

    void removeChannel_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("radioFails");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused") << false << false << QString();
        QTest::newRow("removed") << true << false << "success [-] Channel has been removed";
        QTest::newRow("radio refuses") << true << true << "exception [Failed to remove channel!] error";
    }

    void removeChannel()
    {
        QFETCH(bool, answer);
        QFETCH(bool, radioFails);
        QFETCH(QString, shown);
        m_radio->setChannelSlots(4, {1});
        await(db().upsertChannel(FakeRadio::numberedChannel(1)));
        // Taken before the call, so the refused case can show that not a single further command
        // was sent.
        const int commandsBefore = int(m_radio->commands.size());
        if (radioFails)
            m_radio->failingCommands.insert(C::setChannel, Constants::errorCodes.illegalArg);
        m_dialogs.answers = {answer};
        await(m_requests->removeChannel(1));
        QStringList expected{QStringLiteral("confirm [Remove Channel] Are you sure you want to remove this channel? Please "
                                            "make sure to save a copy of the Secret Key if you still need it! (Remove/Dismiss)")};
        if (!shown.isEmpty())
            expected << shown;
        QCOMPARE(m_dialogs.shown, expected);
        if (!answer) {
            QCOMPARE(m_radio->commands.size(), commandsBefore);
            return;
        }
        QCOMPARE(countOf(m_radio->commands, C::getChannel), 1);   // re-read either way
        const Channel row = *await(db().getChannel(1));
        // Removing overwrites the slot and reads it back, so the database row stays and mirrors
        // what the slot now holds. After a refusal that is still the old channel.
        QCOMPARE(row.name, radioFails ? QStringLiteral("#slot1") : QString());
        QCOMPARE(row.secret, radioFails ? FakeRadio::numberedChannel(1).secret : QByteArray(16, '\0'));
    }

    // Locks -----------------------------------------------------------------------------------------

    void syncsWaitForTheirLockInArrivalOrder()
    {
        m_radio->setChannelSlots(1, {0});
        const QByteArray a = keyWith('\x0a', '\x01');
        const QByteArray b = keyWith('\x0b', '\x01');
        m_radio->contacts = {contactRecord(a, 1, QStringLiteral("A")), contactRecord(b, 1, QStringLiteral("B"))};
        // The guard sits in an optional so that the test can release the lock at a chosen moment.
        auto held = std::make_shared<std::optional<AsyncMutex::Guard>>();
        held->emplace(await(m_requests->contactsSyncMutex()->lock()));

        // All three are started while the lock is held, so they queue up in this order.
        auto first = probe(m_requests->syncContact(a));
        auto channels = probe(m_requests->syncChannels());
        auto second = probe(m_requests->syncContact(b));
        // The single-channel lock is another one.
        await(m_requests->syncChannel(0));
        // The one command so far belongs to the single-channel sync; the three waiting syncs have
        // sent nothing.
        QCOMPARE(m_radio->commands.size(), 1);
        QVERIFY(!first->done && !channels->done && !second->done);

        held->reset();
        QTRY_VERIFY(first->done && channels->done && second->done);
        QList<int> order;
        for (const QByteArray &command : m_radio->commands)
            order << quint8(command.at(0));
        // The first entry is the single-channel sync. After the release come contact A, two
        // channel reads and contact B: the radio has one slot, and the second read is the refusal
        // that ends the list.
        QCOMPARE(order, (QList<int>{C::getChannel, C::getContactByKey, C::getChannel, C::getChannel, C::getContactByKey}));
        // The keys show that A came before B, which the command codes alone cannot tell.
        QCOMPARE(m_radio->commands[1].mid(1), a);
        QCOMPARE(m_radio->commands[4].mid(1), b);
        QVERIFY(!m_requests->contactsSyncMutex()->isLocked());
    }

    void failingSyncsReleaseTheirLocks()
    {
        // Each sync fails without a connection before it writes a frame. The awaits return
        // normally, so the failures are not passed on.
        m_connection->connected = false;
        await(m_requests->syncContact(keyWith('\x01', '\x02')));
        await(m_requests->syncChannel(0));
        await(m_requests->syncChannels());
        QVERIFY(!m_requests->contactsSyncMutex()->isLocked());
        QVERIFY(!m_requests->channelsSyncMutex()->isLocked());
        QVERIFY(m_connection->written.isEmpty());
    }

    void messageDrainLockStandsApart()
    {
        RequestManager &requests = RequestManager::instance();
        // The process-wide instance is the one that setUp registered.
        QCOMPARE(&requests, m_requests.get());
        // Both guards live until the end of the test, so the third lock is asked for while the two
        // sync locks are held.
        AsyncMutex::Guard contacts = await(requests.contactsSyncMutex()->lock());
        AsyncMutex::Guard channels = await(requests.channelsSyncMutex()->lock());
        // Neither sync lock holds back a drain.
        auto drain = probe(requests.messagesSyncMutex()->lock());
        QTRY_VERIFY(drain->done);
        QVERIFY(requests.messagesSyncMutex()->isLocked());
    }

    void aDrainsLockOutlivesAManagerReplacedMeanwhile()
    {
        // The mutex is handed out as a shared pointer, so whoever drains messages keeps it alive
        // without the manager.
        std::shared_ptr<AsyncMutex> mutex;
        std::optional<AsyncMutex::Guard> held;
        {
            // Destroyed at the end of this block while its lock is still held, as happens when a
            // manager is replaced during a drain.
            RequestManager replaced;
            mutex = replaced.messagesSyncMutex();
            held.emplace(await(mutex->lock()));
        }
        // Under the sanitizers a lock freed with its manager fails here.
        QVERIFY(mutex->isLocked());
        // Releasing still works after the manager has gone, because the shared pointer above keeps
        // the mutex.
        held.reset();
        QVERIFY(!mutex->isLocked());
    }

    // Helpers that read the current identity -----------------------------------------------------------

    void helpersReadTheCurrentIdentity()
    {
        const std::optional<SelfInfoResponse> &self = m_connections->currentSelfInfo();
        // Without an argument the helper takes the identity from the current ConnectionManager, so
        // it must agree with the call that is given that identity.
        QCOMPARE(ContactUtil::getCachedSelfPosition(), ContactUtil::getCachedSelfPosition(self));
        // Makes sure the comparison above was not between two empty values.
        QVERIFY(ContactUtil::getCachedSelfPosition());
        Contact far;
        far.advLat = -36848461;
        far.advLon = 174763336;
        QCOMPARE(ContactUtil::getDistanceAway(far), ContactUtil::getDistanceAway(far, self));
        QVERIFY(ContactUtil::getDistanceAway(far));
        QVERIFY(MessageUtil::isMentioningSelf(QStringLiteral("hi @[Fake Radio]!")));
        // The name between the brackets has to match in upper and lower case too.
        QVERIFY(!MessageUtil::isMentioningSelf(QStringLiteral("hi @[fake radio]!")));
        // A manager without an identity: the helpers then find no mention and no distance instead
        // of failing.
        ConnectionManager empty;
        ConnectionManager::setInstance(&empty);
        QVERIFY(!MessageUtil::isMentioningSelf(QStringLiteral("hi @[Fake Radio]!")));
        QVERIFY(!ContactUtil::getDistanceAway(far));
        // The temporary manager ends with this function, so the registered one is put back before
        // that.
        ConnectionManager::setInstance(m_connections.get());
    }
};

// Provides the event loop that the awaits, time-outs and QTRY checks depend on, without needing a
// display.
QTEST_GUILESS_MAIN(RequestManagerTest)
#include "tst_request_manager.moc"
