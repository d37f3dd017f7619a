/*
 * Drives the channel forms without rendering any QML: a flow is started under a probe, the
 * properties it pushed for a screen are read back from a signal spy, and a separately built state
 * object plays the user's part. When that state finishes, the waiting flow resumes, so a probe's
 * done flag tells whether the screen or flow has ended or is still waiting. Results are then
 * checked on several sides: the dialog message, the route on top, the commands the radio received
 * and the rows in the database. The order matters: the push must have happened before its
 * properties are read, and a state's properties are set before its setUp when that step derives
 * the secret from them.
 */
#include "in_process_radio.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "services/manager/request_manager.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/screens/channels/add_channel_screen_state.h"
#include "ui/screens/channels/create_channel_screen_state.h"
#include "ui/screens/channels/rename_channel_screen_state.h"
#include "ui/screens/channels/share_channel_screen_state.h"
#include "ui/screens/conversation/channel_messages_screen_state.h"
#include "ui/screens/qr/qr_code_scanner_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/widgets/auto_link_text.h"

#include <QCryptographicHash>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {
// Sixteen distinct bytes written as 32 lower-case digits. Lower case matters because results are
// compared with toHex(), which yields lower case. The rows with a wrong length or a bad digit are
// cut from this value.
const QString secretHex = QStringLiteral("00112233445566778899aabbccddeeff");

// The hashtag key worked out here, not through the code under test.
QString sha256Key(const QString &name)
{
    // A SHA-256 digest has 32 bytes; the first 16 make the key, which gives 32 hex digits. The
    // name is hashed as UTF-8 with its leading #, so "#m" and "m" have different keys.
    return QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).left(16).toHex());
}

// The public secret is taken from the constants rather than spelled out, so the join test checks
// that the form carries that same value, not what the value is.
QString publicHex() { return QString::fromLatin1(Constants::publicChannelSecret().toHex()); }
} // namespace

/**
 * Creating, joining, sharing and renaming channels through the screens' states against the fake
 * radio and a real database. Each pushed view's properties are caught and given to a state as the
 * view would, so the option sets are checked as the form receives them.
 */
class ChannelCreationTest : public TestBase
{
    Q_OBJECT

    InProcessRadio m_radio;
    // Rebuilt for each test, so pushes from an earlier test can't be found by mistake. In each
    // recorded signal, argument 1 is the property map and argument 2 the route.
    std::unique_ptr<QSignalSpy> m_pushes;

    static DialogHost *dialogs() { return DialogHost::instance(); }
    static QString topRoute() { return NavigationHost::instance()->topRoute(); }
    // Counts the set-channel commands that reached the radio. Zero shows that a refusal came
    // before anything was written; an unchanged count shows that a repeated attempt wrote nothing
    // more.
    int channelWrites() const { return m_radio.commandsOf(Constants::commandCodes.setChannel); }

    /** The properties of the latest push of that route. */
    QVariantMap pushedProperties(const QString &route) const
    {
        // Searched from the newest push backwards, since a test may open the same form twice and
        // wants the later one.
        for (qsizetype i = m_pushes->size() - 1; i >= 0; --i)
            if (m_pushes->at(i).at(2).toString() == route)
                return m_pushes->at(i).at(1).toMap();
        // An empty map means that the route was never pushed. The public channel test relies on
        // this to show that no share screen appeared.
        return {};
    }
    /** A form state as CreateChannelScreen.qml makes it from the pushed properties. */
    std::unique_ptr<CreateChannelScreenState> formFromPush()
    {
        // Only the four properties that shape the name and secret are handed over. Texts, icons
        // and flags such as autoCreateChannel are not, so tests check those on the pushed map and
        // call create() themselves.
        const QVariantMap properties = pushedProperties(CreateChannelScreen::routeName());
        auto form = std::make_unique<CreateChannelScreenState>();
        // A key missing from the push is skipped rather than set to an invalid QVariant, which
        // leaves the state's own default in force.
        for (const char *key : {"name", "channelSecretHex", "generateSecretKey", "isHashtagChannel"})
            if (properties.contains(QString::fromLatin1(key)))
                form->setProperty(key, properties.value(QString::fromLatin1(key)));
        // Must follow the properties: this step generates a key, or derives one from the name,
        // according to the flags set above.
        form->setUp();
        return form;
    }
    std::optional<Channel> storedChannel(const QByteArray &secret)
    {
        // Looks a channel up by secret, not by name or slot, so a renamed channel is still found.
        // The optional is empty when no row matches; callers that dereference it directly depend
        // on the row being there.
        return await(InProcessRadio::db().getChannelBySecret(secret));
    }
    // QVERIFY returns from the function it stands in, so a failure here is recorded but the
    // calling test carries on with its next line.
    static void seeNoMessage() { QVERIFY(dialogs()->messageText().isEmpty()); }
    /** The name the radio holds in that slot. */
    QString slotName(int index) const
    {
        // The method's const doesn't reach through the radio pointer; as_const makes the loop a
        // read-only walk. Slots are matched by their channelIdx rather than by position in the
        // list.
        for (const ChannelInfoResponse &slot : std::as_const(m_radio.radio->channels))
            if (slot.channelIdx == index)
                return slot.name;
        // An unknown index gives an empty name, which fails a comparison with an expected name
        // instead of reading out of range.
        return QString();
    }

protected:
    // The fake radio gets its name and four empty slots before it is installed. With no slot in
    // use, the first channel a test creates lands in slot 0, which is why the tests expect that
    // index in the conversation route. The spy comes last, so recording starts with the test's own
    // pushes.
    void setUp() override
    {
        BottomSheetHost::setInstance(new BottomSheetHost(this));
        m_radio.radio = std::make_unique<FakeRadio>();
        m_radio.radio->self.name = QStringLiteral("Base");
        m_radio.radio->setChannelSlots(4, {});
        m_radio.install(this);
        m_pushes = std::make_unique<QSignalSpy>(NavigationHost::instance(), &NavigationHost::pushRequested);
    }
    // Undone in the reverse order of setUp: the spy lets go first, then the radio is uninstalled,
    // and the sheet host instance is cleared last.
    void tearDown() override
    {
        m_pushes.reset();
        m_radio.uninstall();
        BottomSheetHost::setInstance(nullptr);
    }

private Q_SLOTS:
    // A row with an empty text is one that must succeed; the others name the message expected.
    // Rows that break two rules at once fix which check is reported first.
    void createChecksInOrder_data()
    {
        QTest::addColumn<bool>("hashtag");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("secret");   // ignored in hashtag mode, where it follows the name
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString hexText = QStringLiteral("Must be 32 hex characters. (16 bytes)");
        const QString badKey = QStringLiteral("Invalid Secret Key");
        const QString badName = QStringLiteral("Invalid Name");
        // The euro sign takes three bytes in UTF-8, so 11 characters make 33 bytes. The limit of
        // 31 counts bytes, and a check on characters would wrongly let this name through.
        const QString euro11 = QString(11, QChar(0x20AC));
        // Name and secret are both missing here, and the name is the one reported.
        QTest::newRow("both empty") << false << "" << "" << "Error" << "Name is required";
        QTest::newRow("name of spaces") << false << "   " << secretHex << "Error" << "Name is required";
        QTest::newRow("no secret") << false << "Club" << "" << "Error" << "Secret Key is required";
        // Unlike a name, a secret of blanks does not count as missing: it falls through to the
        // format check and gets the hex message.
        QTest::newRow("secret of spaces") << false << "Club" << "    " << badKey << hexText;
        QTest::newRow("31 digits") << false << "Club" << secretHex.chopped(1) << badKey << hexText;
        // Still 32 characters long, so the length is right and only the digits can cause the
        // refusal.
        QTest::newRow("a stray letter") << false << "Club" << secretHex.chopped(2) + "zz" << badKey << hexText;
        QTest::newRow("33 bytes of name") << false << euro11 << secretHex << "Error" << "Name too long. 33/31 bytes used.";
        // Both the name (33 bytes) and the key (30 digits) are wrong; the name's length wins.
        QTest::newRow("name length before key length") << false << euro11 << secretHex.chopped(2) << "Error"
                                                       << "Name too long. 33/31 bytes used.";
        // An even count on either side of 32: these decode to 15 and 17 whole bytes, so being
        // decodable is not enough.
        QTest::newRow("30 digits") << false << "Club" << secretHex.chopped(2) << badKey << hexText;
        QTest::newRow("34 digits") << false << "Club" << secretHex + "00" << badKey << hexText;
        QTest::newRow("all zeros") << false << "Club" << QString(32, QLatin1Char('0')) << badKey
                                   << "Secret key can not be all zeros.";
        QTest::newRow("# alone") << true << "#" << "" << badName << "Channel name must be at least 2 characters.";
        QTest::newRow("no #") << true << "abc" << "" << badName << "Channel name must start with #";
        QTest::newRow("double dash") << true << "#a--b" << "" << badName
                                     << "Channel name must not contain consecutive dashes.";
        QTest::newRow("second #") << true << "#a#b" << "" << badName << "Channel name must not contain multiple #.";
        QTest::newRow("leading dash") << true << "#-ab" << "" << badName << "Channel name must not start with a dash.";
        QTest::newRow("trailing dash") << true << "#ab-" << "" << badName << "Channel name must not end with a dash.";
        QTest::newRow("capital") << true << "#aB" << "" << badName << "Only a-z, 0-9 and hyphens allowed.";
        // Exactly 31 bytes, which shows that the limit itself is still allowed.
        QTest::newRow("31 ASCII characters") << false << QString(31, QLatin1Char('c')) << secretHex << "" << "";
        // The name is stored trimmed, and an upper-case key is accepted: it decodes to the same
        // bytes as secretHex.
        QTest::newRow("surrounding blanks") << false << "  Club  " << secretHex.toUpper() << "" << "";
        QTest::newRow("hashtag with an inner dash") << true << "#trail-9" << "" << "" << "";
    }

    void createChecksInOrder()
    {
        QFETCH(bool, hashtag);
        QFETCH(QString, name);
        QFETCH(QString, secret);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The screen is opened only so that its result can be awaited. The form below is a
        // separate state, and a successful create() on it is what completes this probe.
        auto opened = probe(CreateChannelScreen::open(CreateChannelOptions{}));
        CreateChannelScreenState form;
        form.setHashtagChannel(hashtag);
        form.setUp();
        form.setName(name);
        // In hashtag mode setName has already produced the secret, so there is none to type.
        if (!hashtag)
            form.setSecretText(secret);
        await(form.create());
        QVERIFY(!form.isLoading());
        // Refusal path: the message is shown, nothing was sent to the radio, and the typed name is
        // kept untrimmed so that the user can correct it.
        if (!text.isEmpty()) {
            QCOMPARE(dialogs()->messageTitle(), title);
            QCOMPARE(dialogs()->messageText(), text);
            QCOMPARE(dialogs()->messageDuration(), std::chrono::milliseconds(15s));
            QCOMPARE(channelWrites(), 0);
            QCOMPARE(topRoute(), CreateChannelScreen::routeName());   // open, with the texts as typed
            QCOMPARE(form.name(), name);
            return;
        }
        QTRY_VERIFY(opened->done);
        const std::optional<Channel> added = opened->value.value();
        QVERIFY(added);
        QCOMPARE(added->name, name.trimmed());
        // The stored bytes are turned back into lower-case hex, so the row with an upper-case key
        // also compares equal to secretHex.
        QCOMPARE(added->secret.toHex(), (hashtag ? sha256Key(name) : secretHex).toLatin1());
        QCOMPARE(slotName(0), name.trimmed());
        QVERIFY(storedChannel(added->secret));
        seeNoMessage();   // the form says nothing; its caller does
    }

    void hashtagSecretFollowsTheName()
    {
        CreateChannelScreenState opened;
        opened.setHashtagChannel(true);
        opened.setUp();
        // With no name given, setUp puts in the # itself, and the key is at once that of "#".
        QCOMPARE(opened.name(), QStringLiteral("#"));
        QCOMPARE(opened.secretText(), sha256Key(QStringLiteral("#")));
        for (const QString &name : {QStringLiteral("#m"), QStringLiteral("#mesh-2"), QStringLiteral("")}) {
            opened.setName(name);
            QCOMPARE(opened.secretText(), sha256Key(name));
        }

        CreateChannelScreenState given;
        given.setHashtagChannel(true);
        given.setName(QStringLiteral("#given"));
        // Set after the name on purpose: even as the last value assigned before setUp, it must not
        // replace the derived key.
        given.setChannelSecret(QByteArray(16, '\x01'));   // the name wins over a secret passed with it
        given.setUp();
        QCOMPARE(given.secretText(), sha256Key(QStringLiteral("#given")));

        CreateChannelScreenState plain;   // outside hashtag mode a name change leaves the secret
        plain.setChannelSecret(QByteArray::fromHex(secretHex.toLatin1()));
        plain.setUp();
        plain.setName(QStringLiteral("#x"));
        QCOMPARE(plain.secretText(), secretHex);
    }

    // Two forms are needed: a fixed key would pass both the length test and check(), and only the
    // comparison between them catches it. check() yields a false value when it has no objection,
    // hence the negation.
    void generatedSecretsAreFreshKeys()
    {
        CreateChannelScreenState first;
        first.setGenerateSecretKey(true);
        first.setUp();
        CreateChannelScreenState second;
        second.setGenerateSecretKey(true);
        second.setUp();
        QCOMPARE(first.secretText().size(), 32);
        QVERIFY(!CreateChannelScreenState::check(QStringLiteral("x"), first.secretText(), false));
        QVERIFY(first.secretText() != second.secretText());
    }

    // The filter joins the pieces that match, a piece being a # and the allowed characters after
    // it. In "#aBc" the match stops at B, and the c that follows is lost because no # leads it.
    // "#ab #cd" has two such pieces and becomes "#ab#cd", which is left for the create check on
    // multiple # to refuse.
    void hashtagInputKeepsWhatMatches_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("allowed") << "#mesh-2" << "#mesh-2";
        QTest::newRow("capital dropped with what follows") << "#aBc" << "#a";
        QTest::newRow("space") << "#ab cd" << "#ab";
        QTest::newRow("no # at all") << "abc" << "";
        QTest::newRow("two parts joined") << "#ab #cd" << "#ab#cd";
        QTest::newRow("emoji") << QString::fromUtf8("#a\xF0\x9F\x98\x80") << "#a";
    }

    void hashtagInputKeepsWhatMatches()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(CreateChannelScreenState::filterHashtagInput(typed), kept);
    }

    void joiningThePublicChannelOpensItOnce()
    {
        // The depth is noted before anything opens, so that returning to it later proves that both
        // the form and the add screen are gone.
        const int home = NavigationHost::instance()->depth();
        auto adding = probe(AddChannelScreen::open());
        AddChannelScreenState menu;
        // The flow runs until it waits for the form, which is therefore already on top when the
        // probe returns. It ends only after the form has given its result.
        auto flow = probe(menu.openEntry(AddChannelScreenState::Entry::joinPublic));
        QCOMPARE(topRoute(), CreateChannelScreen::routeName());
        const QVariantMap properties = pushedProperties(CreateChannelScreen::routeName());
        QCOMPARE(properties.value("icon").toString(), QStringLiteral("public"));
        QCOMPARE(properties.value("title").toString(), QStringLiteral("Join the Public Channel"));
        QCOMPARE(properties.value("buttonText").toString(), QStringLiteral("Join Channel"));
        QCOMPARE(properties.value("showNameInput").toBool(), true);
        // With a fixed public key there is nothing to type, so the secret field is hidden although
        // the form still holds the value.
        QCOMPARE(properties.value("showSecretInput").toBool(), false);
        auto form = formFromPush();
        QCOMPARE(form->name(), QStringLiteral("Public"));
        QCOMPARE(form->secretText(), publicHex());

        await(form->create());
        // The rest of the flow goes on through the event loop after create() returns, so these
        // checks poll instead of comparing once.
        QTRY_VERIFY(flow->done);
        QTRY_VERIFY(adding->done);   // the add screen went with the form
        QTRY_COMPARE(topRoute(), ChannelMessagesScreen::routeName(0));
        QCOMPARE(dialogs()->messageText(), QStringLiteral("Channel has been added!"));
        QCOMPARE(dialogs()->messageDuration(), std::chrono::milliseconds(5s));
        QCOMPARE(storedChannel(Constants::publicChannelSecret())->name, QStringLiteral("Public"));
        QCOMPARE(pushedProperties(ShareChannelScreen::routeName()), QVariantMap());

        QVERIFY(ScreenUtil::closeIfOnTop(ChannelMessagesScreen::routeName(0)));
        QTRY_COMPARE(NavigationHost::instance()->depth(), home);
        // The second attempt starts without an add screen beneath it. Its secret is already
        // stored, so the form refuses.
        auto again = probe(menu.openEntry(AddChannelScreenState::Entry::joinPublic));
        auto secondForm = formFromPush();
        await(secondForm->create());
        // Polled because the success message of the first join may still be showing.
        QTRY_COMPARE(dialogs()->messageText(), QStringLiteral("A channel with this secret key already exists."));
        // Still the single write of the first join; the duplicate was found before a command was
        // sent.
        QCOMPARE(channelWrites(), 1);
        QCOMPARE(topRoute(), CreateChannelScreen::routeName());
        QVERIFY(!again->done);
    }

    void aFullRadioRefusesWithItsLimit()
    {
        // Replaces the four empty slots from setUp with two that are both taken. The form's input
        // is valid, so the missing room is the only reason left for refusal, and it must be
        // noticed without sending a write.
        m_radio.radio->setChannelSlots(2, {0, 1});
        auto opened = probe(CreateChannelScreen::open(CreateChannelOptions{}));
        CreateChannelScreenState form;
        form.setGenerateSecretKey(true);
        form.setUp();
        form.setName(QStringLiteral("Club"));
        await(form.create());
        QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Failed to create channel!"));
        QCOMPARE(dialogs()->messageText(), QString::fromUtf8(RequestManager::channelLimitText));
        QCOMPARE(dialogs()->messageDuration(), std::chrono::milliseconds(10s));
        QCOMPARE(channelWrites(), 0);
        QVERIFY(!opened->done);
        QVERIFY(!form.isLoading());
    }

    void twoQuickPressesCreateOnce()
    {
        auto opened = probe(CreateChannelScreen::open(CreateChannelOptions{}));
        CreateChannelScreenState form;
        form.setName(QStringLiteral("Club"));
        form.setSecretText(secretHex);
        // The first call is left suspended while the second is made. The second must return at
        // once because the form is loading, and it must not clear that flag, which still belongs
        // to the first.
        auto first = probe(form.create());
        auto second = probe(form.create());
        QVERIFY(second->done);
        QVERIFY(form.isLoading());
        QTRY_VERIFY(first->done);
        QCOMPARE(channelWrites(), 1);
    }

    void aCreatedPrivateChannelIsSharedThenOpened()
    {
        auto adding = probe(AddChannelScreen::open());
        AddChannelScreenState menu;
        auto flow = probe(menu.openEntry(AddChannelScreenState::Entry::createPrivate));
        const QVariantMap properties = pushedProperties(CreateChannelScreen::routeName());
        QCOMPARE(properties.value("icon").toString(), QStringLiteral("lock"));
        QCOMPARE(properties.value("generateSecretKey").toBool(), true);
        QVERIFY(!properties.contains("buttonText"));   // the form's own default
        auto form = formFromPush();
        form->setName(QStringLiteral("Hike Crew"));
        // The key was generated by setUp inside formFromPush. It is kept here to prove that the
        // share screen receives this key and not a new one.
        const QString secret = form->secretText();
        await(form->create());
        QTRY_COMPARE(topRoute(), ShareChannelScreen::routeName());
        QTRY_VERIFY(adding->done);
        // The add screen closes as soon as the channel exists, while the flow itself stays
        // suspended until the user leaves the share screen; only then does the conversation open.
        QVERIFY(!flow->done);   // waits for the share screen

        const QVariantMap shared = pushedProperties(ShareChannelScreen::routeName());
        QCOMPARE(shared.value("showContinueButton").toBool(), true);
        ShareChannelScreenState share;
        share.setChannelMap(shared.value("channel").toMap());
        QCOMPARE(share.name(), QStringLiteral("Hike Crew"));
        QCOMPARE(share.secretHex(), secret);
        // The space in the name is written as + in the query, so "Hike Crew" appears as
        // "Hike+Crew".
        QCOMPARE(share.link(), QStringLiteral("quorvane://channel/add?name=Hike+Crew&secret=") + secret);
        share.continuePressed();
        QTRY_VERIFY(flow->done);
        QTRY_COMPARE(topRoute(), ChannelMessagesScreen::routeName(0));
        QTRY_VERIFY(dialogs()->messageGone());   // the continue button closes the message too
    }

    // Results range from a value of the wrong type to a usable link. A barcode that carries no
    // text has a message of its own; the other refusals share the format message.
    void scanResults_data()
    {
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("text");   // empty: nothing shown
        QTest::addColumn<QString>("formName");   // empty: no form opened
        const QString format = QStringLiteral("The data is not in the correct format.");
        const auto code = [](const QString &text) { return QVariant::fromValue(QrBarcode{text}); };
        QTest::newRow("not a barcode") << QVariant(42) << format << "";
        QTest::newRow("barcode without text") << QVariant::fromValue(QrBarcode{std::nullopt})
                                              << "There is no data available." << "";
        // A link of the same scheme but for a contact, to show that the channel path is checked
        // too.
        QTest::newRow("contact link") << code(QStringLiteral("quorvane://contact/add?name=Al&public_key=") + QString(64, '1')
                                              + "&type=1")
                                      << format << "";
        QTest::newRow("secret not hex") << code(QStringLiteral("quorvane://channel/add?name=X&secret=") + QString(32, 'z'))
                                        << format << "";
        // A missing secret alone does not cause this refusal, as the test of a link without one
        // shows; the broken % escape does.
        QTest::newRow("bad escape") << code(QStringLiteral("quorvane://channel/add?name=%zz")) << format << "";
        QTest::newRow("plain words") << code(QStringLiteral("hello")) << format << "";
        // The + must come back as a space, so the form is expected to show "Trail Crew".
        QTest::newRow("channel link") << code(QStringLiteral("quorvane://channel/add?name=Trail+Crew&secret=") + secretHex)
                                      << "" << "Trail Crew";
    }

    void scanResults()
    {
        QFETCH(QVariant, result);
        QFETCH(QString, text);
        QFETCH(QString, formName);
        auto adding = probe(AddChannelScreen::open());
        AddChannelScreenState menu;
        auto handling = probe(menu.handleScanResult(result));
        // A refused scan ends the handling at once and leaves the add screen on top, so that the
        // user can try again.
        if (formName.isEmpty()) {
            QTRY_VERIFY(handling->done);
            QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Invalid QR Code"));
            QCOMPARE(dialogs()->messageText(), text);
            QCOMPARE(topRoute(), AddChannelScreen::routeName());
            QCOMPARE(channelWrites(), 0);
            return;
        }
        QCOMPARE(topRoute(), CreateChannelScreen::routeName());
        const QVariantMap properties = pushedProperties(CreateChannelScreen::routeName());
        QCOMPARE(properties.value("title").toString(), QStringLiteral("Add an Existing Channel"));
        // The flag is only checked as pushed. The state built here never receives it, so create()
        // is called by hand below.
        QCOMPARE(properties.value("autoCreateChannel").toBool(), true);
        QCOMPARE(properties.value("showSecretInput").toBool(), true);
        auto form = formFromPush();
        QCOMPARE(form->name(), formName);
        await(form->create());
        QTRY_VERIFY(handling->done);
        QTRY_VERIFY(adding->done);
        QTRY_COMPARE(topRoute(), ChannelMessagesScreen::routeName(0));
        QCOMPARE(dialogs()->messageText(), QStringLiteral("Channel has been added!"));
    }

    void cancellingTheScannerSaysNothing()
    {
        auto adding = probe(AddChannelScreen::open());
        AddChannelScreenState menu;
        // nullopt is a cancelled scan, distinct from a QVariant holding something unusable, which
        // would bring up the invalid code message. Awaiting it directly also shows that nothing is
        // left pending.
        await(menu.handleScanResult(std::nullopt));
        seeNoMessage();
        QCOMPARE(topRoute(), AddChannelScreen::routeName());
    }

    // The link is well formed, so the form opens with its name filled in, and the lack of a secret
    // surfaces only on create(). The handling then keeps waiting, since the form is still open.
    void aScannedLinkWithoutSecretAsksForOne()
    {
        auto adding = probe(AddChannelScreen::open());
        AddChannelScreenState menu;
        auto handling = probe(menu.handleScanResult(QVariant::fromValue(QrBarcode{QStringLiteral("quorvane://channel/add?name=Club")})));
        auto form = formFromPush();
        await(form->create());
        QCOMPARE(dialogs()->messageText(), QStringLiteral("Secret Key is required"));
        QCOMPARE(form->name(), QStringLiteral("Club"));
        QVERIFY(!handling->done);
    }

    void tappedHashtagOfAnUnjoinedChannelOffersToJoin()
    {
        const int home = NavigationHost::instance()->depth();
        auto beneath = probe(AddChannelScreen::open());   // stands for the conversation the tag was in
        // The tag is lowered before use: "#Test" becomes "#test" in the title, the name and the
        // hashed key. Without that, two spellings of a tag would lead to different channels.
        auto tap = probe(HashtagAutoLinkMatcher::navigateToHashtagChannel(QStringLiteral("#Test")));
        QTRY_COMPARE(topRoute(), CreateChannelScreen::routeName());
        const QVariantMap properties = pushedProperties(CreateChannelScreen::routeName());
        QCOMPARE(properties.value("title").toString(), QStringLiteral("#test"));
        QCOMPARE(properties.value("subtitle").toString(), QStringLiteral("You haven't joined this channel yet."));
        QCOMPARE(properties.value("readOnlyName").toBool(), true);
        QCOMPARE(properties.value("showNameInput").toBool(), false);
        QCOMPARE(properties.value("showSecretInput").toBool(), false);
        auto form = formFromPush();
        QCOMPARE(form->name(), QStringLiteral("#test"));
        QCOMPARE(form->secretText(), sha256Key(QStringLiteral("#test")));
        await(form->create());
        QTRY_VERIFY(tap->done);
        QTRY_COMPARE(topRoute(), ChannelMessagesScreen::routeName(0));
        // One level for the screen beneath and one for the conversation: the form has left the
        // stack. In contrast to the flows started from the add menu, the screen underneath is not
        // closed.
        QCOMPARE(NavigationHost::instance()->depth(), home + 2);   // the screen beneath stays...
        QVERIFY(!beneath->done);
        seeNoMessage();   // ...and nothing was said

        QVERIFY(ScreenUtil::closeIfOnTop(ChannelMessagesScreen::routeName(0)));
        // Taken after the conversation is closed, so the difference counts only what the second
        // tap pushes. Exactly one push means that no join form came in between, even with the tag
        // spelled differently.
        const int pushes = int(m_pushes->size());
        auto again = probe(HashtagAutoLinkMatcher::navigateToHashtagChannel(QStringLiteral("#TEST")));
        QTRY_COMPARE(topRoute(), ChannelMessagesScreen::routeName(0));   // joined now: straight to the conversation
        QCOMPARE(m_pushes->size(), pushes + 1);
    }

    // The expected name is the trimmed one. The 33 bytes are again 11 euro signs, while the emoji
    // row has 5 + 4 = 9 bytes and must come through both radio and database unchanged.
    void renameChecksThenRenames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");   // empty: unchanged
        QTest::newRow("spaces") << "   " << "Name is required!" << "";
        QTest::newRow("33 bytes") << QString(11, QChar(0x20AC)) << "Name too long. 33/31 bytes used." << "";
        QTest::newRow("renamed") << "  Trail Crew " << "Channel has been renamed!" << "Trail Crew";
        QTest::newRow("emoji") << QString::fromUtf8("Crew \xF0\x9F\x8F\x94") << "Channel has been renamed!"
                               << QString::fromUtf8("Crew \xF0\x9F\x8F\x94");
    }

    void renameChecksThenRenames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        m_radio.radio->setChannelSlots(4, {2});
        // The channel is put into slot 2 of the radio only, so it has to be synced into the
        // database before the next line may dereference the lookup.
        await(RequestManager::instance().syncChannels());
        const Channel channel = *storedChannel(m_radio.radio->channels.at(2).secret);
        auto screen = probe(RenameChannelScreen::open(channel));
        RenameChannelScreenState state;
        state.setChannel(channel);
        QCOMPARE(state.name(), QStringLiteral("#slot2"));
        state.setName(typed);
        await(state.save());
        QCOMPARE(dialogs()->messageText(), text);
        QVERIFY(!state.isSaving());
        // Database and radio are both compared, so a rename that reached just one of them fails.
        // The secret stays the same, which is why the lookup still works after the name has
        // changed.
        QCOMPARE(storedChannel(channel.secret)->name, stored.isEmpty() ? channel.name : stored);
        QCOMPARE(slotName(2), stored.isEmpty() ? channel.name : stored);
        // The screen closes only on success; after a refusal it stays open for another try.
        QCOMPARE(screen->done, !stored.isEmpty());
        // The original name stays the one the screen was opened with, even after a successful
        // rename.
        QCOMPARE(state.originalName(), QStringLiteral("#slot2"));
    }

    void renamingAChannelNoLongerOnTheRadioFails()
    {
        // Built by hand and never stored or given to the radio, whose slots are all empty in this
        // test. The new name is valid, so the failure comes from the lookup, and the typed text
        // and the screen must both survive it.
        Channel gone;
        gone.channelIdx = 1;
        gone.name = QStringLiteral("Gone");
        gone.secret = QByteArray::fromHex(secretHex.toLatin1());
        auto screen = probe(RenameChannelScreen::open(gone));
        RenameChannelScreenState state;
        state.setChannel(gone);
        state.setName(QStringLiteral("Back"));
        await(state.save());
        QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Error"));
        QCOMPARE(dialogs()->messageText(), QStringLiteral("Could not find channel to rename!"));
        QCOMPARE(state.name(), QStringLiteral("Back"));
        QVERIFY(!screen->done);
    }
};

// Supplies main() with an application object and runs the private slots as tests. The moc output
// is included below because the Q_OBJECT class is defined in this source file rather than in a
// header.
QTEST_MAIN(ChannelCreationTest)
#include "tst_channel_creation.moc"
