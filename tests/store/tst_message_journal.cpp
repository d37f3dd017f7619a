/*
 * Writes entries through a MessageJournal and reads them back, mostly through a second object on
 * the same identity, so that what is compared comes from the file and not from memory. The raw
 * file helpers let a test cut, damage, swap or open up the file between two uses of the journal.
 * Paths follow from m_identity, so objects built on it share one file. Reading is also a step that
 * changes state: it logs unreadable lines and reduces the file to its open entries, so the order
 * of reads and checks matters.
 */
#include "test_base.h"

#include "radio/logging/app_logger.h"
#include "store/database/store_errors.h"
#include "store/journal/message_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

// Lets a KeptMessage travel through a test data column, which stores its values as QVariant. It
// has to stand outside the class and before the first use of the type there.
Q_DECLARE_METATYPE(KeptMessage)

/**
 * The journal that keeps what the radio handed over or took while its file cannot take it: every kind
 * comes back as written, a line cut by the end of the process costs only itself, and the file is its
 * owner's alone.
 */
class MessageJournalTest : public TestBase
{
    Q_OBJECT

    const QString m_identity = QString(64, QLatin1Char('a'));

    // Fills the optional fields too, so that a test can take away what it wants absent. The key
    // repeats the byte of the six-byte prefix, so the two agree.
    KeptMessage receivedDirect(const QString &text) const
    {
        KeptMessage kept;
        kept.identity = m_identity;
        ContactMessageRecvResponse message;
        message.pubKeyPrefix = QByteArray(6, '\x11');
        message.pathLen = 255;
        message.txtType = 2;
        // Above 2147483647, so a time squeezed through a signed 32-bit number would come back
        // negative.
        message.senderTimestamp = 4000000000u;
        message.roomPostAuthorPubKeyPrefix = QByteArray::fromHex("a1b2c3d4");
        message.text = text;
        message.snr = -7.25;
        kept.message = KeptMessage::ReceivedDirect{message, QByteArray(32, '\x11')};
        kept.shouldNotify = true;
        return kept;
    }

    // Counts the lines that contain the text anywhere, so a prefix added by the logger does not
    // matter.
    static qsizetype logged(const QString &text) { return MemoryLogger::lines().filter(text).size(); }

    // A missing or unreadable file gives the same empty result as an empty one; check for
    // existence separately where that matters.
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void setContents(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // A failure here leaves only this helper: the test is marked failed, but its next lines
        // still run.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Works only for journals that hold received direct messages: std::get throws on any other
    // kind. It calls read(), with that call's effect on the file and the log.
    QStringList textsIn(MessageJournal &journal)
    {
        QStringList texts;
        for (const MessageJournal::Entry &entry : journal.read())
            texts << std::get<KeptMessage::ReceivedDirect>(entry.kept.message).message.text;
        return texts;
    }

protected:
    void setUp() override { MemoryLogger::clear(); }

private Q_SLOTS:
    void everyKindComesBackAsWritten_data()
    {
        QTest::addColumn<KeptMessage>("kept");
        // Quotes, a line break and characters of several bytes: since the file holds one entry per
        // line, the line break inside the text must not end the entry.
        QTest::newRow("a received direct message, matched, notified") << receivedDirect(QStringLiteral("hé 👋 \"quoted\"\n"));
        KeptMessage unmatched = receivedDirect(QStringLiteral("plain"));
        // A reference into the variant, so the resets below change unmatched itself. They cover
        // the absent form of each optional field set by the helper.
        auto &direct = std::get<KeptMessage::ReceivedDirect>(unmatched.message);
        direct.contactKey.reset();
        direct.message.roomPostAuthorPubKeyPrefix.reset();
        direct.message.snr.reset();
        unmatched.shouldNotify = false;
        QTest::newRow("a received direct message, not matched yet") << unmatched;

        KeptMessage channel;
        channel.identity = m_identity;
        ChannelMessageRecvResponse message;
        message.channelIdx = 7;
        message.pathLen = 3;
        message.senderTimestamp = 1700000200;
        message.text = QStringLiteral("Bob: hi");
        channel.message = KeptMessage::ReceivedChannel{message, KeptChannel{7, QByteArray(16, '\x5a'), QStringLiteral("#test")}};
        channel.inserted = true;
        QTest::newRow("a received channel message inserted, its last-message time not written") << channel;

        KeptMessage sent;
        sent.identity = m_identity;
        KeptMessage::SentDirect text;
        text.contactKey = QByteArray(32, '\x22');
        text.senderTimestamp = 1700000300;
        text.text = QStringLiteral("on my way");
        text.attempt = 2;
        text.maxAttempts = 3;
        // Two codes, so their order is compared as well; 0xfffffffe is 4294967294 and does not fit
        // a signed 32-bit number.
        text.expectedAckCodes = {0x01020304, 0xfffffffe};
        text.sendResult = 1;
        text.confirmed = true;
        text.sending = false;
        text.acceptedAt = 1700000300456;
        sent.message = text;
        QTest::newRow("a sent direct text, confirmed") << sent;
        // Starts from a copy of the confirmed text and turns it into the opposite case: no planned
        // attempts, an empty code list and still sending.
        KeptMessage command = sent;
        auto &cli = std::get<KeptMessage::SentDirect>(command.message);
        cli.txtType = 1;
        cli.maxAttempts.reset();
        cli.expectedAckCodes.clear();
        cli.confirmed = false;
        cli.sending = true;
        QTest::newRow("a remote command") << command;

        KeptMessage own;
        own.identity = m_identity;
        // Channel index 0 is a real value and must not come back as a missing one.
        own.message = KeptMessage::SentChannel{KeptChannel{0, QByteArray(16, '\x01'), QStringLiteral("Public")}, 1700000400,
                                               QStringLiteral("hello all"), 1700000400123};
        own.touched = true;
        QTest::newRow("a sent channel text") << own;
    }
    void everyKindComesBackAsWritten()
    {
        QFETCH(KeptMessage, kept);
        {
            // The scope ends the writing object before the file is read by another one.
            MessageJournal journal(m_identity);
            journal.write(5, kept);
        }
        MessageJournal again(m_identity);
        const QList<MessageJournal::Entry> entries = again.read();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().number, quint64(5));
        QVERIFY(entries.first().kept == kept);
        // Numbering goes on after the number found in the file: 5 was read, so the next is 6 and
        // does not collide with an open entry.
        QCOMPARE(again.nextNumber(), quint64(6));
    }

    void aLineCutShortCostsOnlyItself()
    {
        const QString path = MessageJournal::filePath(m_identity);
        {
            MessageJournal journal(m_identity);
            journal.write(1, receivedDirect(QStringLiteral("one")));
            journal.write(2, receivedDirect(QStringLiteral("two")));
            journal.write(3, receivedDirect(QStringLiteral("three")));
        }
        // The process ended in the middle of the last line.
        const QByteArray whole = contents(path);
        // Twenty bytes take away the final line break and the end of the third entry, while the
        // first two lines stay whole.
        setContents(path, whole.left(whole.size() - 20));
        {
            MessageJournal journal(m_identity);
            // The texts must be read before the log is checked, because it is the reading that
            // reports the cut line.
            QCOMPARE(textsIn(journal), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
            QCOMPARE(logged(QStringLiteral("[MessageJournal] line 3 cannot be read and is left out")), 1);
            // The next entry is not glued to the cut one.
            journal.write(journal.nextNumber(), receivedDirect(QStringLiteral("four")));
        }
        MessageJournal journal(m_identity);
        QCOMPARE(textsIn(journal), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("four")}));

        // A damaged line in the middle too.
        QByteArray damaged = contents(path);
        damaged.insert(damaged.indexOf('\n') + 1, "{\"n\": 9, \"kept\": {\"kind\": \"nothing\"}}\nnot json\n");
        setContents(path, damaged);
        MessageJournal read(m_identity);
        QCOMPARE(textsIn(read), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("four")}));
    }

    void anEntryEndsAndTheLastTakesTheFileWithIt()
    {
        const QString path = MessageJournal::filePath(m_identity);
        MessageJournal journal(m_identity);
        journal.write(1, receivedDirect(QStringLiteral("one")));
        journal.write(2, receivedDirect(QStringLiteral("two")));
        KeptMessage stepped = receivedDirect(QStringLiteral("two"));
        stepped.inserted = true;
        // Written under the number already in use: this replaces the state of entry 2 and does not
        // add a third entry.
        journal.write(2, stepped);
        journal.remove(1);
        {
            MessageJournal reader(m_identity);
            const QList<MessageJournal::Entry> entries = reader.read();
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries.first().number, quint64(2));
            QVERIFY(entries.first().kept.inserted);   // the last state of an entry wins
            // Read once, the file holds only what is open.
            QCOMPARE(contents(path).count('\n'), 1);
        }
        // The first object must still find its entry after the reader has reduced the file. With
        // no entry left the file is deleted, not kept empty.
        journal.remove(2);
        QVERIFY(!QFile::exists(path));
    }

    void theFileIsItsOwnersAloneAndOnlyInTheDataFolder()
    {
        // With this mask an ordinarily created file would be 0644, so the 0600 expected below can
        // only come from the journal. The old mask is put back because it belongs to the whole
        // process.
        const mode_t before = ::umask(022);
        const QString path = MessageJournal::filePath(m_identity);
        MessageJournal journal(m_identity);
        journal.write(1, receivedDirect(QStringLiteral("one")));
        QCOMPARE(QFileInfo(path).absolutePath(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        // One left readable by others (by an older copy, by hand) is made the owner's again.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        // The mode is checked after another write to the existing file, so setting it at creation
        // alone would not be enough.
        journal.write(2, receivedDirect(QStringLiteral("two")));
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        ::umask(before);

        // A name that is no identity names no file.
        QCOMPARE(MessageJournal::filePath(QStringLiteral("../../etc/passwd")), QString());
        // Building a journal on such a name does not throw; the error comes with the first write.
        MessageJournal nowhere(QStringLiteral("../x"));
        QVERIFY_THROWS_EXCEPTION(StoreError, nowhere.write(1, receivedDirect(QStringLiteral("x"))));
    }

    void aJournalThatCannotBeWrittenSaysSoAndKeepsWhatItHeld()
    {
        const QString path = MessageJournal::filePath(m_identity);
        MessageJournal journal(m_identity);
        journal.write(1, receivedDirect(QStringLiteral("one")));
        // Kept so that the real file can be put back after the link has stood in its place.
        const QByteArray held = contents(path);
        // A link planted in its place is not followed (it could point at any file of the user's).
        const QString target = homePath() + QStringLiteral("/elsewhere.txt");
        setContents(target, "not the journal");
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(target, path));
        QVERIFY_THROWS_EXCEPTION(StoreError, journal.write(2, receivedDirect(QStringLiteral("two"))));
        QCOMPARE(contents(target), QByteArray("not the journal"));
        QVERIFY(QFile::remove(path));
        setContents(path, held);
        // The refused entry 2 must not turn up later: the journal reads just what the restored
        // file holds.
        QCOMPARE(textsIn(journal), QStringList{QStringLiteral("one")});

        // No folder can be made where the data folder should be.
        const QString data = QFileInfo(path).absolutePath();
        // The folder has to go first so that a plain file can take its name; creating a folder
        // there then fails.
        QVERIFY(QDir(data).removeRecursively());
        setContents(data, "a file where the folder was");
        MessageJournal homeless(m_identity);
        QVERIFY_THROWS_EXCEPTION(StoreError, homeless.write(1, receivedDirect(QStringLiteral("one"))));
    }
};

QTEST_GUILESS_MAIN(MessageJournalTest)
#include "tst_message_journal.moc"
