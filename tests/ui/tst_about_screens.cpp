/*
 * Drives the states behind the about screen, the developer code screen, the developer menu and the
 * change log, with no window or QML involved. Tests put values into Preferences or plug in a fake
 * version, URL opener or asset reader, then build a state, await or probe its tasks, and read the
 * result from the state, the settings file, or the dialog and navigation hosts. Those hosts and
 * plugged-in functions are process-wide, so setUp installs the hosts and tearDown takes everything
 * out again. Fakes have to be in place before the call that uses them.
 */
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "unreadable_preferences.h"

#include "radio/developer_mode.h"
#include "radio/exceptions/errors.h"
#include "services/resources.h"
#include "services/services/app_info_service.h"
#include "services/services/service_locator.h"
#include "store/preferences.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/screens/about/about_screen_state.h"
#include "ui/screens/about/change_log_screen_state.h"
#include "ui/screens/about/developer_mode_screen_state.h"
#include "ui/utils/navigation_util.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>

// Lets an optional text be a test data column, so that a change log row can tell an asset that
// could not be read (no value) from one that is empty. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Answers with a fixed version, so the version line can be compared with an exact text whatever
// the build's own version is.
class FixedVersion : public AppInfoService
{
public:
    QString getPackageName() override { return QStringLiteral("quorvane"); }
    QString getPackageVersion() override { return QStringLiteral("1.4.2"); }
};

// Reads the ini file through a QSettings of its own and not through Preferences, so a test sees
// the key and the form in which a value was stored: a switch comes back as the text "true" or
// "false". A missing key gives an empty string, which fails those comparisons.
QString settingsValue(const QString &key)
{
    const QString file = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.ini");
    return QSettings(file, QSettings::IniFormat).value(key).toString();
}

// Positions in AboutScreenState::items(), headings counted too.
// theCardsAndHeadingsComeInTheirOrder pins them: when a card is moved or added, change these along
// with that test.
const int websiteCard = 0;
const int videoCard = 3;
} // namespace

/**
 * The about screen (version, links, the developer-mode door), the code screen, the developer menu and
 * the change log, through their states.
 */
class AboutScreensTest : public TestBase
{
    Q_OBJECT

    static DialogHost *dialogs() { return DialogHost::instance(); }
    static NavigationHost *navigation() { return NavigationHost::instance(); }

    // Taps once; when the code screen opened, leaves it. True when it opened.
    static bool tapOnce(AboutScreenState &state)
    {
        // Probed and not awaited, because the tap that opens the code screen may stay unfinished
        // until that screen is left. Either sign ends the wait below: the task is done, or the
        // code screen is on top.
        auto tapped = probe(state.iconTapped());
        const QString code = DeveloperModePasswordScreen::routeName();
        // QTRY_VERIFY returns without a value when it fails, which a function returning bool does
        // not allow, hence the lambda around it. A failed wait therefore leaves the lambda and not
        // tapOnce.
        [&] { QTRY_VERIFY(tapped->done || navigation()->topRoute() == code); }();
        const bool opened = navigation()->topRoute() == code;
        if (opened)
            navigation()->goBack();
        // After goBack the tap's task can run to its end. Waiting for it here keeps one tap from
        // overlapping the next and from outliving the caller's state.
        [&] { QTRY_VERIFY(tapped->done); }();
        return opened;
    }

protected:
    void setUp() override
    {
        // New hosts begin with no message showing and "/" as the top route; the tests compare
        // against both without resetting them first.
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        UiPrompts::install();
    }
    void tearDown() override
    {
        // The opener and the asset reader set by the tests are lambdas holding references to the
        // test's local variables, so they must not stay installed once the test function has
        // returned.
        NavigationUtil::setUrlOpener({});
        ChangeLogScreenState::setAssetReader({});
        ServiceLocator::clear();
        // The prompts were installed on top of the hosts, so they are removed while both hosts are
        // still set.
        UiPrompts::uninstall();
        DialogHost::setInstance(nullptr);
        NavigationHost::setInstance(nullptr);
    }

private Q_SLOTS:
    // Developer mode -------------------------------------------------------------------------------

    void theTenthTapOfAnOpenScreenOpensTheCode_data()
    {
        // Each list entry is one visit to the screen: the taps made in it, and how often the code
        // screen should open during it.
        QTest::addColumn<QList<int>>("tapsPerVisit");
        QTest::addColumn<QList<int>>("opensPerVisit");
        QTest::newRow("nine taps") << QList<int>{9} << QList<int>{0};
        QTest::newRow("ten taps") << QList<int>{10} << QList<int>{1};
        // Eighteen taps in all, yet no visit reaches ten, so a count carried over from one visit
        // to the next would show up here as an opening.
        QTest::newRow("nine, leaving, nine") << QList<int>{9, 9} << QList<int>{0, 0};
        QTest::newRow("ten, leaving, ten") << QList<int>{10, 10} << QList<int>{1, 1};
        // The tenth tap opens the code and sets the count back to 0; the nine that follow leave it
        // at 19 % 10 = 9, one short of a second opening.
        QTest::newRow("nineteen: the count restarts after the tenth") << QList<int>{19} << QList<int>{1};
        QTest::newRow("twenty") << QList<int>{20} << QList<int>{2};
    }
    void theTenthTapOfAnOpenScreenOpensTheCode()
    {
        QFETCH(QList<int>, tapsPerVisit);
        QFETCH(QList<int>, opensPerVisit);
        for (qsizetype visit = 0; visit < tapsPerVisit.size(); ++visit) {
            // Built inside the loop because the tap count belongs to the state: a new state is
            // what leaving and reopening the screen amounts to.
            AboutScreenState state;
            int opens = 0;
            for (int tap = 0; tap < tapsPerVisit[visit]; ++tap)
                opens += tapOnce(state);
            QCOMPARE(opens, opensPerVisit[visit]);
            QCOMPARE(state.tapCount(), tapsPerVisit[visit] % AboutScreenState::tapsToOpen);
        }
        // Developer mode stays off in all these rows, and with it off neither the counted taps nor
        // the opening one shows a message.
        QVERIFY(!dialogs()->messageVisible());
    }

    void tenTapsWhileOnOnlySaySo()
    {
        // Stored before the taps, so the run of ten that would otherwise open the code screen ends
        // in a message. tapOnce then stops waiting because the task is done, not because of a
        // route.
        await(Preferences::isDeveloper().set(true));
        AboutScreenState state;
        int opens = 0;
        for (int tap = 0; tap < 10; ++tap)
            opens += tapOnce(state);
        QCOMPARE(opens, 0);
        QCOMPARE(dialogs()->messageKind(), QStringLiteral("info"));
        QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Developer Mode"));
        QCOMPARE(dialogs()->messageText(), QStringLiteral("You have already enabled developer mode :)"));
    }

    // The mode is off after the long press in both rows, so the message is what tells them apart.
    void aLongPressTurnsDeveloperModeOffOnlyWhenOn_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off: nothing happens") << false;
    }
    void aLongPressTurnsDeveloperModeOffOnlyWhenOn()
    {
        QFETCH(bool, on);
        await(Preferences::isDeveloper().set(on));
        AboutScreenState state;
        // Four taps are too few to open the code but leave a count other than 0, without which the
        // last check could not notice a long press that resets it.
        for (int tap = 0; tap < 4; ++tap)
            QVERIFY(!tapOnce(state));
        await(state.iconLongPressed());
        QVERIFY(!await(PreferenceReads::strict(Preferences::isDeveloper())));
        QCOMPARE(dialogs()->messageVisible(), on);
        if (on) {
            QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Developer Mode"));
            QCOMPARE(dialogs()->messageText(), QStringLiteral("You have disabled developer mode :)"));
        }
        // The tap counter is left as it was.
        QCOMPARE(state.tapCount(), 4);
    }

    void onlyTheExactCodeTurnsDeveloperModeOn_data()
    {
        const QString code = QString::fromLatin1(Constants::developerMode.code);
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the code") << code << true;
        QTest::newRow("followed by a blank") << code + QLatin1Char(' ') << false;
        QTest::newRow("after a blank") << QLatin1Char(' ') + code << false;
        QTest::newRow("first digit only") << code.left(1) << false;
        // Appends the first character and drops it from the front: a code "ab" becomes "aba", then
        // "ba". The two characters must differ, or this row would be the right code.
        QTest::newRow("digits swapped") << QString(code).append(code.at(0)).mid(1) << false;
        QTest::newRow("empty") << QString() << false;
    }
    void onlyTheExactCodeTurnsDeveloperModeOn()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        // The swapped and first-digit rows are built for a code of two characters. With a longer
        // one the swap would be a rotation, so a change of length has to be noticed here.
        QCOMPARE(qstrlen(Constants::developerMode.code), size_t(2));
        // Puts the code screen on the navigation host, so that accepting has a screen to leave and
        // refusing one to stay on. The probe lets the test go on while that screen is open.
        auto opened = probe(DeveloperModePasswordScreen::open());
        DeveloperModePasswordScreenState state;
        state.setPassword(typed);
        await(state.enableDeveloperMode());
        QCOMPARE(await(PreferenceReads::strict(Preferences::isDeveloper())), accepted);
        if (accepted) {
            // Looks at the settings file as well, since the strict read above goes through
            // Preferences.
            QCOMPARE(settingsValue(QStringLiteral("is_developer")), QStringLiteral("true"));
            QCOMPARE(dialogs()->messageKind(), QStringLiteral("info"));
            QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Developer Mode"));
            QCOMPARE(dialogs()->messageText(), QStringLiteral("You have enabled developer mode :)"));
            // Leaving the screen finishes the task that opened it, but perhaps not before the
            // event loop has run, hence the retrying check.
            QTRY_VERIFY(opened->done);
            QCOMPARE(navigation()->topRoute(), QStringLiteral("/"));
        } else {
            QCOMPARE(dialogs()->messageKind(), QStringLiteral("error"));
            QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Error"));
            QCOMPARE(dialogs()->messageText(), QStringLiteral("Incorrect password"));
            // A refusal keeps both the typed text and the screen, so the user can correct the code
            // and try again.
            QCOMPARE(state.password(), typed);
            QCOMPARE(navigation()->topRoute(), DeveloperModePasswordScreen::routeName());
        }
    }

    void theLaunchSwitchStoresTheOppositeAndReadsItBack()
    {
        DeveloperMenuScreenState state;
        QVERIFY(!state.launchNotificationEnabled());
        await(state.toggleLaunchNotification());
        QVERIFY(state.launchNotificationEnabled());
        QCOMPARE(settingsValue(QStringLiteral("is_developer_notification_for_launch_enabled")), QStringLiteral("true"));
        // A later menu shows what was stored.
        DeveloperMenuScreenState reopened;
        // A new state shows off until its own read of the setting has come in, so this check has
        // to wait, whereas the one after an awaited toggle does not.
        QTRY_VERIFY(reopened.launchNotificationEnabled());
        await(state.toggleLaunchNotification());
        QVERIFY(!state.launchNotificationEnabled());
        QCOMPARE(settingsValue(QStringLiteral("is_developer_notification_for_launch_enabled")), QStringLiteral("false"));
    }

    // A setting edited by hand into a value of the wrong kind: the screen opens with its default.
    void aSettingThatCannotBeReadIsItsDefault_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("about: a card's address") << "link_product_website";
        QTest::newRow("about: the video handle") << "link_video_channel_handle";
        QTest::newRow("about: developer mode, off") << "is_developer";
        QTest::newRow("developer menu: the launch notification, off") << "is_developer_notification_for_launch_enabled";
    }
    void aSettingThatCannotBeReadIsItsDefault()
    {
        QFETCH(QString, setting);
        const QString video = QStringLiteral("https://video.example/@quorvane");
        await(Preferences::linkVideoChannel().set(video));
        await(Preferences::linkVideoChannelHandle().set(QStringLiteral("@quorvane")));
        await(Preferences::linkProductWebsite().set(QStringLiteral("https://quorvane.example")));
        // The log is emptied after the settings are written and before the bad value is stored, so
        // the counts below belong to this row's setting.
        MemoryLogger::clear();
        // A switch is spoiled by a word that is neither true nor false. For a text setting any
        // single word would still be readable, so a list of two is stored in its place.
        if (setting == QLatin1String("is_developer") || setting.startsWith(QLatin1String("is_developer_")))
            UnreadablePreferences::store(setting, QStringLiteral("maybe"));
        else
            UnreadablePreferences::store(setting, QStringList{QStringLiteral("a"), QStringLiteral("b")});

        if (setting == QLatin1String("is_developer_notification_for_launch_enabled")) {
            DeveloperMenuScreenState state;
            // The switch is off before the read has failed as well as after. Waiting for the
            // logged failure first makes the next check speak of the default and not of a read
            // still under way.
            QTRY_COMPARE(UnreadablePreferences::logged(setting), 1);
            QVERIFY(!state.launchNotificationEnabled());
        } else {
            AboutScreenState state;
            const auto subtitle = [&state](int card) { return state.items().at(card).toMap().value(QStringLiteral("subtitle")).toString(); };
            // Only the unreadable one falls back: the other cards keep what is stored.
            QCOMPARE(subtitle(websiteCard), setting == QLatin1String("link_product_website") ? QStringLiteral("Not configured")
                                                                                            : QStringLiteral("https://quorvane.example"));
            // An unreadable handle counts as no handle, so the card falls back to the channel's
            // address, which is still readable. The website card has no such second text and says
            // "Not configured".
            QCOMPARE(subtitle(videoCard), setting == QLatin1String("link_video_channel_handle") ? video : QStringLiteral("@quorvane"));
            // An unreadable developer mode counts as off, so ten taps open the code once. Had it
            // counted as on, they would have given the "already enabled" message and no opening.
            if (setting == QLatin1String("is_developer")) {
                int opens = 0;
                for (int tap = 0; tap < 10; ++tap)
                    opens += tapOnce(state);
                QCOMPARE(opens, 1);
            }
            QVERIFY(UnreadablePreferences::logged(setting) >= 1);
        }
        QCOMPARE(UnreadablePreferences::unhandledFailures(), 0);
    }

    // Version and links ----------------------------------------------------------------------------

    void theVersionLineWaitsForTheVersion()
    {
        // Registered before the state asks for it. Building the state does not fill in the
        // version: the line ends after the "v" until loadAppInfo has run.
        ServiceLocator::registerFactory<AppInfoService>([] { return std::make_unique<FixedVersion>(); });
        AboutScreenState state;
        QCOMPARE(state.versionLine(), QStringLiteral("Quorvane v"));
        state.loadAppInfo();
        QCOMPARE(state.versionLine(), QStringLiteral("Quorvane v1.4.2"));
    }

    void theCardsAndHeadingsComeInTheirOrder()
    {
        AboutScreenState state;
        QStringList shape;
        for (const QVariant &item : state.items()) {
            const QVariantMap row = item.toMap();
            // Shortens a row to the first letter of its kind and its title, "c" for a card and "h"
            // for a heading, as in "c:Quorvane Website".
            shape << row.value(QStringLiteral("kind")).toString().left(1) + QLatin1Char(':')
                         + row.value(QStringLiteral("title")).toString();
        }
        QCOMPARE(shape.mid(0, 4), (QStringList{QStringLiteral("c:Quorvane Website"), QStringLiteral("c:Quorvane Firmware"),
                                               QStringLiteral("c:Quorvane Chat"), QStringLiteral("c:Quorvane Videos")}));
        // Ten rows: cards at 0 to 3, a heading at 4, cards at 5 to 7, a heading at 8 and a card at
        // 9. The test that opens row 4 relies on a heading being there.
        QCOMPARE(shape.size(), 10);
        QVERIFY(shape.at(4).startsWith(QLatin1String("h:")));
        QVERIFY(shape.at(8).startsWith(QLatin1String("h:")));
        for (int card : {5, 6, 7, 9})
            QVERIFY(shape.at(card).startsWith(QLatin1String("c:")));
    }

    void anAddressCountsOnlyAsAnHttpOrHttpsUrl_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("https") << "https://quorvane.example/home" << "https://quorvane.example/home";
        QTest::newRow("http") << "http://quorvane.example" << "http://quorvane.example";
        // Blanks at the ends are cut off before the address is judged and shown, so a pasted
        // address with spaces still counts.
        QTest::newRow("blanks around") << "  https://quorvane.example  " << "https://quorvane.example";
        QTest::newRow("ftp") << "ftp://example.org" << "Not configured";
        QTest::newRow("no scheme") << "quorvane.example" << "Not configured";
        // The right scheme alone is not enough: an address needs a host too.
        QTest::newRow("no host") << "https://" << "Not configured";
        QTest::newRow("script") << "javascript:alert(1)" << "Not configured";
        QTest::newRow("empty") << "" << "Not configured";
    }
    void anAddressCountsOnlyAsAnHttpOrHttpsUrl()
    {
        QFETCH(QString, stored);
        QFETCH(QString, subtitle);
        await(Preferences::linkProductWebsite().set(stored));
        AboutScreenState state;
        const QVariantMap card = state.items().at(websiteCard).toMap();
        QCOMPARE(card.value(QStringLiteral("subtitle")).toString(), subtitle);
        QCOMPARE(card.value(QStringLiteral("configured")).toBool(), subtitle != QLatin1String("Not configured"));
    }

    void theVideoCardShowsItsHandle_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("link and handle") << "https://video.example/@quorvane" << "@quorvane" << "@quorvane";
        QTest::newRow("no handle: the address") << "https://video.example/@quorvane" << "" << "https://video.example/@quorvane";
        // The link decides whether the card is configured; the handle merely replaces the address
        // as the text shown.
        QTest::newRow("a handle without a link") << "" << "@quorvane" << "Not configured";
    }
    void theVideoCardShowsItsHandle()
    {
        QFETCH(QString, link);
        QFETCH(QString, handle);
        QFETCH(QString, subtitle);
        await(Preferences::linkVideoChannel().set(link));
        await(Preferences::linkVideoChannelHandle().set(handle));
        AboutScreenState state;
        QCOMPARE(state.items().at(videoCard).toMap().value(QStringLiteral("subtitle")).toString(), subtitle);
    }

    void aCardOpensItsAddressThroughTheOpener_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("refusal");
        // The text the opener throws; empty means that it opens the address. "handed" is how many
        // addresses reach the opener, and an empty "title" means that no message is shown.
        QTest::addColumn<int>("handed");
        QTest::addColumn<QString>("title");
        QTest::newRow("opened") << "https://quorvane.example" << "" << 1 << "";
        QTest::newRow("refused") << "https://quorvane.example" << "No application could open it" << 1 << "Failed to open link!";
        // The address is turned down before the opener is called, so nothing is handed over and
        // the message differs from that of a failed opening.
        QTest::newRow("not configured") << "ftp://example.org" << "" << 0 << "Not configured";
    }
    void aCardOpensItsAddressThroughTheOpener()
    {
        QFETCH(QString, stored);
        QFETCH(QString, refusal);
        QFETCH(int, handed);
        QFETCH(QString, title);
        await(Preferences::linkProductWebsite().set(stored));
        QList<QUrl> opened;
        // Notes the address before throwing, so a refused one still counts as handed over. The
        // thrown text has to arrive unchanged as the message's text.
        NavigationUtil::setUrlOpener([&](const QUrl &url) {
            opened << url;
            if (!refusal.isEmpty())
                throw TextError(refusal);
        });
        AboutScreenState state;
        await(state.openItem(websiteCard));
        QCOMPARE(opened.size(), handed);
        if (handed)
            QCOMPARE(opened.first(), QUrl(stored));
        QCOMPARE(dialogs()->messageVisible(), !title.isEmpty());
        QCOMPARE(dialogs()->messageTitle(), title);
        if (!refusal.isEmpty())
            QCOMPARE(dialogs()->messageText(), refusal);
        // A heading is no link.
        await(state.openItem(4));
        QCOMPARE(opened.size(), handed);
    }

    // Change log -----------------------------------------------------------------------------------

    void linesWithSecureLinksAreDroppedWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        // The line goes together with its line break: three lines with a link in the middle one
        // become two, with no blank line left between them.
        QTest::newRow("link mid-line") << "## 1.0\nSee https://x.example for more\nFixed a crash" << "## 1.0\nFixed a crash";
        QTest::newRow("only an unencrypted link stays") << "a\nhttp://x.example\nb" << "a\nhttp://x.example\nb";
        QTest::newRow("inside a markdown link") << "- [notes](https://x.example)\n- kept" << "- kept";
        // Nothing remains, not even a line break, so the result passes as an empty change log.
        QTest::newRow("every line has one") << "https://a.example\nsee https://b.example" << "";
        QTest::newRow("blank lines are kept") << "a\n\nb" << "a\n\nb";
        QTest::newRow("empty") << "" << "";
    }
    void linesWithSecureLinksAreDroppedWhole()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QCOMPARE(ChangeLogScreenState::withoutWebLinks(text), kept);
    }

    void theChangeLogIsEmptyUntilAndUnlessItLoads_data()
    {
        QTest::addColumn<std::optional<QString>>("asset");
        QTest::addColumn<bool>("empty");
        QTest::newRow("unreadable") << std::optional<QString>() << true;
        // This asset does load; it is the dropping of its lines that leaves nothing, and the
        // screen treats that like an asset that could not be read.
        QTest::newRow("every line a secure link") << std::optional<QString>(QStringLiteral("https://a\nhttps://b")) << true;
        QTest::newRow("text") << std::optional<QString>(QStringLiteral("## 1.0\n\nFirst")) << false;
    }
    void theChangeLogIsEmptyUntilAndUnlessItLoads()
    {
        QFETCH(std::optional<QString>, asset);
        QFETCH(bool, empty);
        QStringList asked;
        ChangeLogScreenState::setAssetReader([&](const QString &name) {
            asked << name;
            return asset;
        });
        ChangeLogScreenState state;
        QVERIFY(state.changeLog().isEmpty());
        state.loadChangeLog();
        // One entry shows that the asset was asked for once, by loadChangeLog and not already by
        // the constructor.
        QCOMPARE(asked, QStringList{QStringLiteral("CHANGELOG.md")});
        QCOMPARE(state.changeLog().isEmpty(), empty);
        QCOMPARE(state.changeLogHtml().isEmpty(), empty);
    }

    void theShippedChangeLogLoads()
    {
        // No reader is set here, so the state uses its own and finds the real change log. That
        // file needs a second-level heading below its first line to pass.
        ChangeLogScreenState state;
        state.loadChangeLog();
        QVERIFY(state.changeLog().contains(QLatin1String("\n## ")));
        QVERIFY(!state.changeLog().contains(QLatin1String("https://")));
    }

    void headingsOfTheSecondLevelAndParagraphsHaveTheirSizes()
    {
        // The HTML is read back by Qt's own rich text document, so the sizes checked are those it
        // takes from the markup, not the markup's wording.
        QTextDocument shown;
        shown.setHtml(ChangeLogScreenState::renderMarkdown(
            QStringLiteral("# Title\n\n## 1.0\n\nA paragraph.\n\n- an item\n\n### Small\n\n![logo](http://x.example/a.png)")));
        QHash<QString, QTextCharFormat> formats;
        int images = 0;
        for (QTextBlock block = shown.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                images += it.fragment().charFormat().isImageFormat();
                // Keyed by the fragment's text, so the texts in the sample must all differ: a
                // repeated one would replace the format noted before it.
                formats.insert(it.fragment().text(), it.fragment().charFormat());
            }
        }
        // A text that was not found gives an empty format and so a size of 0, which fails the
        // comparisons with 18 and 14 instead of passing unnoticed.
        const auto pixels = [&](const char *text) { return formats.value(QLatin1String(text)).intProperty(QTextFormat::FontPixelSize); };
        QCOMPARE(pixels("1.0"), 18);
        QCOMPARE(formats.value(QStringLiteral("1.0")).fontWeight(), int(QFont::Bold));
        QCOMPARE(pixels("A paragraph."), 14);
        QCOMPARE(pixels("an item"), 14);
        // The other headings keep the renderer's own sizes.
        const auto adjustment = [&](const char *text) {
            // Headings without a pixel size of their own carry a relative step instead. It is 0
            // for plain text and for a text not found, so a value above 0 shows both that the
            // heading is there and that it is enlarged.
            return formats.value(QLatin1String(text)).intProperty(QTextFormat::FontSizeAdjustment);
        };
        QVERIFY(adjustment("Title") > 0);
        QVERIFY(adjustment("Small") > 0);
        // No picture is left to fetch.
        QCOMPARE(images, 0);
    }
};

// Supplies main and runs the slots. The class with Q_OBJECT is defined in a source file, so its
// moc output has to be included after it.
QTEST_MAIN(AboutScreensTest)
#include "tst_about_screens.moc"
