/*
 * Runs the conversation's state object and its text helpers without a window. A typical test
 * stores rows or sets a preference, builds the state through open(), and compares the model's
 * rows, the dialog and navigation hosts, or the commands the fake radio recorded. setUp chains
 * radio, link, connection manager and request manager together, and tearDown takes them apart from
 * the other end. Time comes from m_now, which the clock source shares with the tests. Database and
 * radio work finishes asynchronously, so the QTRY macros wait for its results, while a plain
 * comparison holds what must be true at that moment.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "unreadable_preferences.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/contact_message_sender.h"
#include "services/manager/request_manager.h"
#include "services/ui/navigator.h"
#include "store/manager/ack_code_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/screens/conversation/contact_message_bubble.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "ui/screens/conversation/conversation_keys.h"
#include "ui/utils/navigation_util.h"

#include <QLocale>
#include <QSignalSpy>

#include <memory>

namespace {
// In milliseconds: 24 * 3600 * 1000 = 86,400,000, which still fits the int the product is computed
// in.
constexpr qint64 day = 24 * 3600 * 1000;
/** Noon of a fixed local day, so that hours added stay on it. */
const qint64 noon = QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch();

// The key is one byte repeated 32 times, so a test can rebuild it from that byte alone: '\x21'
// here gives the same key as alice().
ContactResponse contactRecord(char keyByte, int type, const QString &name, int outPathLen = 0)
{
    ContactResponse c;
    c.publicKey = QByteArray(32, keyByte);
    c.type = type;
    c.outPathLen = outPathLen;
    // The path buffer has its full size even when outPathLen is 0; the length alone says how much
    // of it counts.
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = name;
    c.lastAdvert = c.lastMod = 1767225600;
    return c;
}

// A negative attempt stands for "no attempt stored" and becomes an empty optional, while 0 is a
// real value, the first attempt. The status tests need both cases.
ContactMessage message(const QString &status, qint64 attempt = -1, std::optional<qint64> maxAttempts = std::nullopt)
{
    ContactMessage m;
    m.status = status;
    m.attempt = attempt >= 0 ? std::optional<qint64>(attempt) : std::nullopt;
    m.maxAttempts = maxAttempts;
    return m;
}
} // namespace

// QTest::addColumn and QFETCH pass values through QVariant, so the types used as columns in
// statusTexts and roomPostAuthors have to be known to the meta-type system.
Q_DECLARE_METATYPE(ContactMessage)
Q_DECLARE_METATYPE(std::optional<QString>)

/**
 * The direct conversation's state against an in-process fake radio and a real database: the page
 * of shown messages and its dividers, the read state, drafts, the composer's limit and keys, the
 * room login, the send modes and the bubble texts.
 */
class ContactMessagesScreenTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<FakeRadio> m_radio;
    // The managers hold raw pointers to one another through setCurrentConnection and setInstance,
    // so ownership stays here and tearDown has to release these in a fixed order.
    std::unique_ptr<FakeConnection> m_link;
    std::unique_ptr<ConnectionManager> m_connections;
    std::unique_ptr<RequestManager> m_requests;
    // The current time in milliseconds as the code under test sees it. Assigning to it moves the
    // clock at once, because the source installed in setUp reads it on each call.
    qint64 m_now = noon;

    // Builds the world from the outside in: clock, hosts and prompts first, then the radio and the
    // link that answers for it, then the managers that use the link. Alice exists both in the
    // radio's contact list and as a database row before a test starts.
    void setUp() override
    {
        m_now = noon;
        // The lambda captures this, so it must not outlive the test object's use of it; tearDown
        // replaces it with an empty source.
        Clock::setSource([this] { return m_now; });
        AckCodeManager::clear();
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        UiPrompts::install();
        m_radio = std::make_unique<FakeRadio>();
        m_radio->contacts = {contactRecord('\x21', 1, QStringLiteral("Alice"))};
        m_link = std::make_unique<FakeConnection>();
        // From here on what is written to the link is answered by the fake radio, which must
        // therefore live as long as the link does.
        m_link->responder = m_radio->responder();
        m_connections = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(m_connections.get());
        m_connections->setCurrentConnection(m_link.get());
        // Waited for, because the upsert below dereferences the database pointer and needs the
        // connection's set-up behind it.
        await(m_connections->setCurrentSelfInfo(m_radio->self, true));
        m_requests = std::make_unique<RequestManager>();
        RequestManager::setInstance(m_requests.get());
        // Stores the same record the radio lists. The draft tests dereference getContact(alice())
        // without checking it, so they rely on this row.
        await(db().upsertContact(m_radio->contacts.first()));
    }

    // Undoes setUp in reverse. Each static instance pointer is cleared before the object behind it
    // is destroyed, so nothing can look up a manager that is already gone.
    void tearDown() override
    {
        // A send can go on after its test has returned, and it uses the managers and the database;
        // taking those down first would pull them from under it.
        QTRY_COMPARE(ContactMessageSender::instance().runningCount(), 0);
        UiPrompts::uninstall();
        RequestManager::setInstance(nullptr);
        m_requests.reset();
        // The database closes while the connection manager still exists, and its shutdown is
        // awaited so that no query is left running when the link and the radio go.
        await(DatabaseManager::shutdown());
        ConnectionManager::setInstance(nullptr);
        m_connections.reset();
        m_link.reset();
        m_radio.reset();
        NavigationHost::setInstance(nullptr);
        DialogHost::setInstance(nullptr);
        Clock::setSource({});
    }

    // Dereferences the manager's pointer without a check, so it is usable only while a database is
    // open.
    Database &db() { return *DatabaseManager::database(); }
    QByteArray alice() const { return QByteArray(32, '\x21'); }
    // Read from the radio on each call, so it matches whatever identity the radio currently has.
    QString ownHex() const { return HexUtil::bytesToHex(m_radio->self.publicKey); }

    /** A stored row of the conversation, received unless `own`; local time `at`. */
    qint64 store(const QString &text, qint64 at, bool own = false, qint64 txtType = 0)
    {
        // The two key columns swap with the direction: a received row has the own key first and
        // the contact's second, an own row the contact's first and the own key second.
        const QString contact = HexUtil::bytesToHex(alice());
        auto part = ContactMessagesCompanion::insert(own ? QStringLiteral("delivered") : QStringLiteral("received"),
                                                     own ? contact : ownHex(), own ? ownHex() : contact, txtType,
                                                     at / 1000, text, at);
        // Gives back the new row's id. The sender's timestamp was stored in whole seconds (at /
        // 1000) and the local one in milliseconds, so rows a few milliseconds apart, as in the
        // paging test, differ only in the local time.
        return await(db().insert(db().contactMessages(), part));
    }

    // Does by hand what QML does when it creates the element: set the properties, then call
    // componentComplete(), which starts the load. It returns once the first page is in, so callers
    // can compare the model straight away.
    std::unique_ptr<ContactMessagesScreenState> open(const QVariantMap &login = {}, bool showComposer = true)
    {
        auto state = std::make_unique<ContactMessagesScreenState>();
        state->setPublicKeyHex(HexUtil::bytesToHex(alice()));
        state->setShowMessageComposer(showComposer);
        state->setRoomLoginMap(login);
        // Connected before componentComplete(), so the signal is counted even if the load finishes
        // within that call.
        QSignalSpy loaded(state.get(), &ContactMessagesScreenState::messagesLoaded);
        state->componentComplete();
        // Without a database there is no load to wait for. The wait sits in a lambda because
        // QTRY_COMPARE leaves a failed test with a bare return, which a function returning a
        // pointer can't contain; after a failure open() still returns the state.
        if (DatabaseManager::database())
            [&] { QTRY_COMPARE(loaded.size(), 1); }();
        return state;
    }

    // Reads the rows in model order. Row 0 is the newest message, so first() is the newest text
    // and last() the oldest one loaded.
    static QStringList shownTexts(const ContactMessagesModel &model)
    {
        QStringList texts;
        for (int i = 0; i < model.rowCount(); ++i)
            texts << model.data(model.index(i), ContactMessagesModel::TextRole).toString();
        return texts;
    }
    /** Per row, newest first: "N" for the new-messages divider, "D" for a date divider. */
    static QStringList dividers(const ContactMessagesModel &model)
    {
        QStringList marks;
        for (int i = 0; i < model.rowCount(); ++i) {
            QString mark;
            // The two marks are independent, so a row can carry both; they are then joined as
            // "ND", with the new-messages mark first.
            if (model.data(model.index(i), ContactMessagesModel::ShowNewMessagesDividerRole).toBool())
                mark += QLatin1Char('N');
            if (model.data(model.index(i), ContactMessagesModel::ShowDateDividerRole).toBool())
                mark += QLatin1Char('D');
            marks << mark;
        }
        return marks;
    }

private Q_SLOTS:
    void dividersMarkDaysAndTheOldestUnread_data()
    {
        QTest::addColumn<QList<qint64>>("times");   // oldest first
        QTest::addColumn<qint64>("lastRead");        // -1: no read state
        QTest::addColumn<QStringList>("expected");   // newest first

        // Two messages an hour apart on the day before, then two a minute apart on the fixed day.
        // Listed newest first, the second and fourth rows are the oldest of their day, and those
        // carry the date divider.
        const QList<qint64> twoDays{noon - day, noon - day + 3600000, noon, noon + 60000};
        QTest::newRow("no read state") << twoDays << qint64(-1) << QStringList{"", "D", "", "D"};
        QTest::newRow("read after every message") << twoDays << noon + day << QStringList{"", "D", "", "D"};
        // Read up to one millisecond before the third message: messages three and four are unread,
        // and the older of them, second from the top in newest-first order, gets the "N".
        QTest::newRow("unread from the second day") << twoDays << noon - 1 << QStringList{"", "ND", "", "D"};
        // Read at time 0, so all four are unread and the mark falls on the oldest, the last row.
        QTest::newRow("all unread") << twoDays << qint64(0) << QStringList{"", "D", "", "ND"};
        QTest::newRow("one message") << QList<qint64>{noon} << qint64(-1) << QStringList{"D"};
    }
    void dividersMarkDaysAndTheOldestUnread()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(qint64, lastRead);
        QFETCH(QStringList, expected);
        for (int i = 0; i < times.size(); ++i)
            store(QString::number(i), times.at(i));
        // The read state is stamped with the clock's time, so the clock is set to lastRead for
        // this one call. With -1 no read state is written and the clock stays at noon.
        if (lastRead >= 0) {
            m_now = lastRead;
            await(db().updateContactMessagesReadState(alice()));
            // Moves the clock past all stored messages before the screen opens, so the stamp the
            // screen writes can be told from the one just written.
            m_now = noon + 2 * day;
        }
        auto state = open();
        QCOMPARE(dividers(*state->messages()), expected);
        // The divider stays where it was while the read state moves on with every emission.
        QTRY_COMPARE(await(db().getContactMessagesReadState(alice()))->lastReadTimestamp, m_now);
        store(QStringLiteral("later"), noon + 2 * day);
        QTRY_COMPARE(state->messageCount(), times.size() + 1);
        // mid(1) drops the row just added at the top of the list; the marks of all earlier rows
        // must be the same as before it came.
        QCOMPARE(dividers(*state->messages()).mid(1), expected);
    }

    void theDateDividerReadsInEnglish()
    {
        // Under a German default locale a formatter that follows the default would write "März",
        // so the English month shows that the divider picks its own locale.
        QLocale::setDefault(QLocale(QLocale::German));
        QCOMPARE(ContactMessageBubble::dividerDate(QDateTime(QDate(2026, 3, 5), QTime(9, 0)).toMSecsSinceEpoch()),
                 QStringLiteral("05 March 2026"));
        QLocale::setDefault(QLocale::c());
    }

    void commandLineRepliesNeverShowButMarkTheConversationRead()
    {
        store(QStringLiteral("plain"), noon);
        // The last argument is the text type. Type 2 is shown like the plain type 0, while the
        // type 1 row stored below must stay out of the model.
        store(QStringLiteral("room post"), noon + 1000, false, 2);
        auto state = open();
        QCOMPARE(shownTexts(*state->messages()), (QStringList{"room post", "plain"}));
        // The clock moves on a day before the hidden row is stored, so a read stamp of noon + day
        // can only come from that row's arrival.
        m_now = noon + day;
        store(QStringLiteral("> command reply"), noon + day, false, 1);
        QTRY_COMPARE(await(db().getContactMessagesReadState(alice()))->lastReadTimestamp, noon + day);
        // Compared only after the read stamp has moved: by then the screen has handled the new
        // row, so its absence isn't just a matter of being early.
        QCOMPARE(shownTexts(*state->messages()), (QStringList{"room post", "plain"}));
    }

    void olderPagesComeAsTheUserScrollsUp()
    {
        // Two full pages and a short third. With a page of 50 that is 120 rows, and the count goes
        // 50, 100, 120.
        const int total = ContactMessagesScreenState::pageSize * 2 + 20;
        for (int i = 0; i < total; ++i)
            store(QString::number(i), noon + i);
        auto state = open();
        QCOMPARE(state->messageCount(), ContactMessagesScreenState::pageSize);
        QCOMPARE(shownTexts(*state->messages()).first(), QString::number(total - 1));
        QVERIFY(state->hasOlderMessages());
        // Created after the first page has loaded, so it counts only resets during paging and
        // inserting. The test ends by requiring none, since a reset would make a view lose its
        // place.
        QSignalSpy resets(state->messages(), &QAbstractItemModel::modelReset);
        await(state->loadOlderMessages());
        QTRY_COMPARE(state->messageCount(), 2 * ContactMessagesScreenState::pageSize);
        await(state->loadOlderMessages());
        QTRY_COMPARE(state->messageCount(), total);
        // The third page came back with only 20 rows, which tells the state that nothing older is
        // left.
        QVERIFY(!state->hasOlderMessages());
        QCOMPARE(shownTexts(*state->messages()).last(), QStringLiteral("0"));
        // A new message keeps every page read so far and comes in as one row at the bottom.
        QSignalSpy inserted(state->messages(), &QAbstractItemModel::rowsInserted);
        store(QStringLiteral("new"), noon + total);
        QTRY_COMPARE(state->messageCount(), total + 1);
        QCOMPARE(inserted.size(), 1);
        // rowsInserted carries the parent, the first row and the last row. Both being 0 means
        // exactly one row at the newest end.
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 0);
        QCOMPARE(resets.size(), 0);
    }

    void theRoomLoginDecidesTheComposer_data()
    {
        QTest::addColumn<QVariantMap>("login");
        QTest::addColumn<bool>("showMessageComposer");
        QTest::addColumn<bool>("composer");
        QTest::addColumn<bool>("banner");
        QTest::newRow("no login") << QVariantMap{} << true << true << false;
        // A permissions value of 0 takes the composer away and shows the banner, but the next row
        // shows that a login map without the key does not: absent must not be read as 0.
        QTest::newRow("permission 0") << QVariantMap{{"isAdmin", 0}, {"permissions", 0}} << true << false << true;
        QTest::newRow("permission absent") << QVariantMap{{"isAdmin", 0}} << true << true << false;
        QTest::newRow("permission 1") << QVariantMap{{"isAdmin", 0}, {"permissions", 1}} << true << true << false;
        // When the caller doesn't want a composer, there is none, and no banner takes its place,
        // because nothing was denied.
        QTest::newRow("composer not asked for") << QVariantMap{} << false << false << false;
    }
    void theRoomLoginDecidesTheComposer()
    {
        QFETCH(QVariantMap, login);
        QFETCH(bool, showMessageComposer);
        QFETCH(bool, composer);
        QFETCH(bool, banner);
        auto state = open(login, showMessageComposer);
        QCOMPARE(state->showComposer(), composer);
        QCOMPARE(state->showNoPermissionBanner(), banner);
    }

    void remoteManagementNeedsAnAdminLogin()
    {
        // The permission is enough to write in the room, but isAdmin is 0, and it is isAdmin that
        // decides here.
        auto state = open(QVariantMap{{"isAdmin", 0}, {"permissions", 1}});
        state->remoteManagementPressed();
        QTRY_VERIFY(DialogHost::instance()->messageVisible());
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Error"));
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("You must log in as an admin to manage this room."));
        // The top route is still the root, so the refusal opened no management screen behind the
        // dialog. open() builds the state directly and pushes no route itself.
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/"));
    }

    void remoteManagementAfterAnAdminLoginOpensTheRoomsManagement()
    {
        auto state = open(QVariantMap{{"isAdmin", 1}, {"permissions", 3}, {"firmwareVerLevel", 2}});
        // The spy has to exist before the press, because the push request is where the screen's
        // properties can be read.
        QSignalSpy pushed(NavigationHost::instance(), &NavigationHost::pushRequested);
        state->remoteManagementPressed();
        QTRY_COMPARE(pushed.size(), 1);
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/RoomManagementScreen"));
        // The second argument of pushRequested is the property map for the new screen. The
        // firmware level in it comes from firmwareVerLevel in the login map.
        const QVariantMap properties = pushed.first().at(1).toMap();
        QCOMPARE(properties.value("publicKeyHex").toString(), HexUtil::bytesToHex(alice()));
        QCOMPARE(properties.value("firmwareLevel").toInt(), 2);
        QCOMPARE(properties.value("kind").toInt(), 1);
    }

    void theCounterCountsUtf8Bytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("over");
        QTest::addColumn<int>("kept");   // characters the field keeps
        // The limit is in UTF-8 bytes while the field holds UTF-16 units, and the rows below pull
        // the two apart. "é" is one unit but two bytes, so 149 + 2 = 151 bytes in 150 units. The
        // emoji is two units and four bytes: 149 + 4 = 153 bytes in 151 units.
        QTest::newRow("empty") << QString() << "0/150" << false << 0;
        QTest::newRow("150 one-byte") << QString(150, QLatin1Char('a')) << "150/150" << false << 150;
        QTest::newRow("151 bytes in 150 characters") << QString(149, QLatin1Char('a')) + QStringLiteral("\u00e9")
                                                     << "151/150" << true << 150;
        QTest::newRow("151 characters given stay whole") << QString(151, QLatin1Char('a')) << "151/150" << true << 151;
        QTest::newRow("an emoji is one character") << QString(149, QLatin1Char('a')) + QStringLiteral("\U0001F600")
                                                   << "153/150" << true << 151;
    }
    void theCounterCountsUtf8Bytes()
    {
        QFETCH(QString, text);
        QFETCH(QString, counter);
        QFETCH(bool, over);
        QFETCH(int, kept);
        // Neither opened nor completed: the counter has to follow from the composer's text alone,
        // without a contact or a loaded conversation.
        ContactMessagesScreenState state;
        state.setComposerText(text);
        QCOMPARE(state.counterText(), counter);
        QCOMPARE(state.composerOverLimit(), over);
        // Going over the limit only raises the flag; the text is not cut, so the user can shorten
        // it.
        QCOMPARE(state.composerText().size(), kept);   // UTF-16 units: the emoji is two
    }

    void aTooLongTextIsRefusedAndStaysInTheComposer()
    {
        auto state = open();
        const QString text = QString(149, QLatin1Char('a')) + QStringLiteral("\u00e9");
        state->setComposerText(text);
        // The refusal ends the task normally, so it can be awaited; the error reaches the user
        // through the dialog checked below.
        await(state->sendTextMessage(true, state->composerText()));
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to send message!"));
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Exception: Message too long. 151/150"));
        // No row at all, not even a failed one: the length is checked before anything is stored.
        QVERIFY(await(db().select(db().contactMessages())).isEmpty());
        QCOMPARE(state->composerText(), text);
        QVERIFY(!state->isSending());
    }

    void aSendClearsTheComposerAndIsSendingOnceTheRadioTookIt()
    {
        // With automatic retry on, an unacknowledged text could be sent again and sentTexts would
        // hold more than one.
        await(Preferences::shouldAutoRetryFailedMessages().set(false));
        auto state = open();
        state->setComposerText(QStringLiteral("hello"));
        // Counts the changes of isSending. One send makes two, on and off; had the second press
        // started a send of its own, there would be more.
        QSignalSpy sending(state.get(), &ContactMessagesScreenState::isSendingChanged);
        // probe() starts the task without waiting for it, so the state can be looked at while the
        // send is still under way.
        auto sent = probe(state->sendTextMessage(true, state->composerText()));
        // A plain check without waiting: the flag has to be set before the task first suspends, or
        // a quick second press would get through.
        QVERIFY(state->isSending());
        state->sendPressed();   // a second send while the first starts does nothing
        QTRY_VERIFY(!state->isSending());
        QCOMPARE(state->composerText(), QString());
        // The task may finish later than isSending falls, since the flag follows the radio taking
        // the text and not the end of the whole send.
        QTRY_VERIFY(sent->done);
        QCOMPARE(m_radio->sentTexts.size(), 1);
        QCOMPARE(sending.size(), 2);
    }

    void sendModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("contactKnown");
        QTest::addColumn<QList<int>>("commands");
        using C = Constants::CommandCodes;
        // The lists give the exact command order. Auto sends only the text. Direct first writes
        // the contact and reads it back, and flood first resets the path and reads the contact
        // back, so the route is changed before the text goes out.
        QTest::newRow("auto") << int(ContactMessagesScreenState::SendMode::Auto) << true << QList<int>{C::sendTxtMsg};
        QTest::newRow("direct") << int(ContactMessagesScreenState::SendMode::Direct) << true
                                << QList<int>{C::addUpdateContact, C::getContactByKey, C::sendTxtMsg};
        // Direct needs the stored contact to write it to the radio, so without one nothing is sent
        // at all. Flood needs only the key for its reset, and goes ahead in the last row.
        QTest::newRow("direct, contact unknown") << int(ContactMessagesScreenState::SendMode::Direct) << false << QList<int>{};
        QTest::newRow("flood") << int(ContactMessagesScreenState::SendMode::Flood) << true
                               << QList<int>{C::resetPath, C::getContactByKey, C::sendTxtMsg};
        QTest::newRow("flood, contact unknown") << int(ContactMessagesScreenState::SendMode::Flood) << false
                                                << QList<int>{C::resetPath, C::getContactByKey, C::sendTxtMsg};
    }
    void sendModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, contactKnown);
        QFETCH(QList<int>, commands);
        await(Preferences::shouldAutoRetryFailedMessages().set(false));
        // Removes the row that setUp stored, before the screen opens; the radio itself still knows
        // Alice.
        if (!contactKnown)
            await(db().deleteContactByPublicKey(alice()));
        auto state = open();
        state->setComposerText(QStringLiteral("hi"));
        // Drops the commands sent while connecting and opening, so only those of this send are
        // compared.
        m_radio->commands.clear();
        await(state->sendWithMode(ContactMessagesScreenState::SendMode(mode)));
        QList<int> codes;
        // The first byte of a command is its code, cast to quint8 because char may be signed and a
        // code above 127 would turn negative. Device queries are left out, so the expected lists
        // don't depend on when one is sent.
        for (const QByteArray &command : std::as_const(m_radio->commands))
            if (quint8(command.at(0)) != Constants::commandCodes.deviceQuery)
                codes << quint8(command.at(0));
        QCOMPARE(codes, commands);
    }

    void draftsAreKeptWhenTheScreenCloses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("a text") << QStringLiteral("half a thought");
        // An emptied composer must overwrite the old draft; if an empty text were skipped on
        // closing, "old draft" would come back.
        QTest::newRow("an empty composer") << QString();
    }
    void draftsAreKeptWhenTheScreenCloses()
    {
        QFETCH(QString, typed);
        await(Preferences::shouldSaveDraftMessages().set(true));
        await(db().saveContactDraftMessageText(QStringLiteral("old draft"), alice()));
        auto state = open();
        QTRY_COMPARE(state->composerText(), QStringLiteral("old draft"));
        state->setComposerText(typed);
        // Destroying the state is what closing the screen amounts to. The draft is written after
        // that, which is why the next line keeps asking until the new value is there.
        state.reset();
        // Compared as an optional, so an empty draft has to be stored as an empty text and not as
        // a missing value.
        QTRY_COMPARE(await(db().getContact(alice()))->draftMessageText, std::optional<QString>(typed));
        auto reopened = open();
        // Loading the draft into the composer must not remove it from the database; it stays until
        // the next close overwrites it.
        QTRY_VERIFY(await(db().getContact(alice()))->draftMessageText.has_value());
        QCOMPARE(reopened->composerText(), typed);
    }

    void aDraftsSettingThatCannotBeReadIsOff()
    {
        UnreadablePreferences::store(Preferences::shouldSaveDraftMessages());
        MemoryLogger::clear();
        const QString key = Preferences::shouldSaveDraftMessages().key();
        await(db().saveContactDraftMessageText(QStringLiteral("old draft"), alice()));
        auto state = open();
        // The setting is read once on opening and once more on closing, so the logged failures go
        // from 1 to 2. The waits on these counts also show that each read is over before its
        // effect is checked.
        QTRY_COMPARE(UnreadablePreferences::logged(key), 1);
        QCOMPARE(state->composerText(), QString());
        // Typed so that closing would have something to write; "old draft" surviving below shows
        // the failed read counted as off there too.
        state->setComposerText(QStringLiteral("half a thought"));
        state.reset();
        QTRY_COMPARE(UnreadablePreferences::logged(key), 2);
        // Two reads later, a draft written on closing would be there.
        await(db().getContact(alice()));
        await(db().getContact(alice()));
        QCOMPARE(await(db().getContact(alice()))->draftMessageText, std::optional<QString>(QStringLiteral("old draft")));
        QCOMPARE(UnreadablePreferences::unhandledFailures(), 0);
    }

    void theEnterKeySends_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("sends");
        // Qt reports the main key as Key_Return and the keypad's as Key_Enter. Only the former
        // submits, and Shift turns it into a line break, while Ctrl leaves it a submit key.
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
        QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true;
        QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << false;
    }
    void theEnterKeySends()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, sends);
        QCOMPARE(ConversationKeys::isSubmitKey(key, modifiers), sends);
    }

    void statusTexts_data()
    {
        QTest::addColumn<ContactMessage>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("colour");
        // Stored attempts count from 0 and the text from 1, so attempt 1 of 3 reads "attempt 2/3".
        // The first attempt, like a missing one, shows no number at all.
        QTest::newRow("first attempt") << message("sending", 0, 3) << "Sending" << ContactMessageBubble::greyText;
        QTest::newRow("no attempt") << message("sending") << "Sending" << ContactMessageBubble::greyText;
        QTest::newRow("second of three") << message("sending", 1, 3) << "Sending (attempt 2/3)" << ContactMessageBubble::greyText;
        // No maximum is passed, so the row has none, yet the text must still give one: attempt 2
        // reads 3/3.
        QTest::newRow("third, no maximum") << message("sending", 2) << "Sending (attempt 3/3)" << ContactMessageBubble::greyText;
        QTest::newRow("fourth of five") << message("sending", 3, 5) << "Sending (attempt 4/5)" << ContactMessageBubble::greyText;
        // Attempt and maximum are set here and in the next row to show that they count only while
        // sending.
        QTest::newRow("delivered") << message("delivered", 1, 3) << "Delivered" << ContactMessageBubble::greyText;
        QTest::newRow("failed") << message("failed", 2, 3) << "Failed" << ContactMessageBubble::failedColour;
        QTest::newRow("received") << message("received") << "" << ContactMessageBubble::greyText;
    }
    void statusTexts()
    {
        QFETCH(ContactMessage, row);
        QFETCH(QString, text);
        QFETCH(quint32, colour);
        QCOMPARE(ContactMessageBubble::statusText(row), text);
        QCOMPARE(ContactMessageBubble::statusColour(row), colour);
    }

    void bubbleColours_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("own");
        QTest::addColumn<quint32>("colour");
        // Colours are 0xAARRGGBB with full opacity. The failed status wins over the usual colour
        // of an own message.
        QTest::newRow("own") << "delivered" << true << 0xFF2563EBu;
        QTest::newRow("own, failed") << "failed" << true << 0xFFDC2626u;
        QTest::newRow("received") << "received" << false << 0xFFE0E0E0u;
    }
    void bubbleColours()
    {
        QFETCH(QString, status);
        QFETCH(bool, own);
        QFETCH(quint32, colour);
        QCOMPARE(ContactMessageBubble::backgroundColour(message(status), own), colour);
    }

    void roomPostAuthors_data()
    {
        QTest::addColumn<std::optional<QString>>("prefix");
        QTest::addColumn<QString>("name");
        // Both contacts' keys begin with aabbccdd and differ only in the fifth byte, so the prefix
        // can't tell them apart; the first in the list is taken.
        QTest::newRow("the first of two matching") << std::optional<QString>("aabbccdd") << "First";
        QTest::newRow("no match") << std::optional<QString>("01020304") << "Unknown <01020304...>";
        QTest::newRow("no prefix") << std::optional<QString>() << "Unknown <???...>";
    }
    void roomPostAuthors()
    {
        QFETCH(std::optional<QString>, prefix);
        QFETCH(QString, name);
        Contact first, second;
        // Five chosen bytes plus 27 of padding make the 32 bytes of a public key.
        first.publicKey = QByteArray::fromHex("aabbccdd01") + QByteArray(27, '\0');
        first.advName = QStringLiteral("First");
        second.publicKey = QByteArray::fromHex("aabbccdd02") + QByteArray(27, '\0');
        second.advName = QStringLiteral("Second");
        ContactMessage post = message("received");
        post.txtType = 2;
        post.roomPostAuthorPubKeyPrefix = prefix;
        const auto author = ContactMessageBubble::findRoomPostAuthor(post, {first, second});
        QCOMPARE(ContactMessageBubble::authorName(post, author), name);
    }

    void theDetailLinesOfThePreview()
    {
        ContactMessage received = message("received");
        // The sender's time is in seconds and the local time in milliseconds. noon / 1000 - 60 is
        // thus one minute before noon and must be shown as noon - 60000.
        received.senderTimestamp = noon / 1000 - 60;
        received.timestamp = noon;
        received.snr = 6.25;
        const QStringList lines = ContactMessageBubble::bottomText(received, false, true).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("Sent: ") + TimeUtil::formatTimestamp(noon - 60000));
        QCOMPARE(lines.at(1), QStringLiteral("Received: ") + TimeUtil::formatTimestamp(noon));
        QCOMPARE(lines.at(2), QStringLiteral("SNR: 6.25 dB"));
        // Without an SNR its line goes away altogether: two lines remain, with one line break
        // between them.
        received.snr.reset();
        QCOMPARE(ContactMessageBubble::bottomText(received, false, true).count(QLatin1Char('\n')), 1);
        // With the last argument false the details shrink to a bare time, the sender's and not the
        // time of arrival.
        QCOMPARE(ContactMessageBubble::bottomText(received, false, false), TimeUtil::formatTimestamp(noon - 60000));
    }

    void tappingAContactOpensWhatSuitsItsType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("message");
        // The route holds the key in hex, two digits a byte, so 32 bytes give 64 characters.
        const QString conversation = QStringLiteral("/contacts/") + QString(64, QLatin1Char('0')) + QStringLiteral("/messages");
        QTest::newRow("chat") << 1 << conversation << QString();
        QTest::newRow("type 0") << 0 << "/" << "Not Supported: Messaging this contact type is not supported.";
        QTest::newRow("type 5") << 5 << "/" << "Not Supported: Messaging this contact type is not supported.";
    }
    void tappingAContactOpensWhatSuitsItsType()
    {
        QFETCH(int, type);
        QFETCH(QString, route);
        QFETCH(QString, message);
        Contact contact;
        contact.publicKey = QByteArray(32, '\0');
        contact.type = type;
        await(NavigationUtil::navigateToContact(contact));
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), route);
        const DialogHost *dialogs = DialogHost::instance();
        // Folds title and text into one string that is empty when no dialog shows, so one column
        // covers both the supported and the refused types.
        QCOMPARE(dialogs->messageVisible() ? dialogs->messageTitle() + QStringLiteral(": ") + dialogs->messageText()
                                           : QString(),
                 message);
        await(NavigationUtil::navigateToContact(contact));   // the same conversation is not stacked twice
        // The root counts as one level. A chat gives 2 after both calls, and a refused type leaves
        // the stack at 1.
        QCOMPARE(NavigationHost::instance()->depth(), type == 1 ? 2 : 1);
        if (type == 1)
            NavigationHost::instance()->goBack();
    }

    void aTappedNotificationOpensTheConversation()
    {
        QVERIFY(Navigator::instance());
        // Started through probe() and not awaited: awaiting it here would block, as the screen
        // that has to close first is closed further down.
        auto opened = probe(Navigator::instance()->openContactConversation(alice()));
        const QString route = QStringLiteral("/contacts/") + HexUtil::bytesToHex(alice()) + QStringLiteral("/messages");
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), route);
        QVERIFY(!opened->done);   // it completes when the screen closes
        NavigationHost::instance()->goBack();
        QTRY_VERIFY(opened->done);
    }
};

// Q_OBJECT stands in a .cpp file, so the class's meta-object code has to be included at the end of
// that same file; without it the test doesn't link.
QTEST_MAIN(ContactMessagesScreenTest)
#include "tst_contact_messages_screen.moc"
