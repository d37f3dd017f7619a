/*
 * Drives the application's main window through Qt Test and checks what a user would meet:
 * messages, dialogs, themes, focus, scrolling, back navigation and the questions asked before
 * exit. setUp installs new host singletons and then opens the window; the tests send mouse and key
 * events or call the hosts directly, and read the outcome from QML items, found by object name,
 * and from the hosts. Calls that end only with the user's answer are kept in a probe, whose done
 * and value are read after the reply. QML and the coroutines advance only while events run, so
 * many steps wait with a QTRY macro before the next one.
 */
#include "app_fixture.h"
#include "colour_contrast.h"
#include "fake_radio_stock.h"
#include "in_process_radio.h"
#include "test_base.h"
#include "test_util.h"
#include "radio/exceptions/errors.h"
#include "radio/utils/clock.h"
#include "task_probe.h"
#include "services/manager/message_keeper.h"
#include "services/utils/web_title_controller.h"
#include "store/journal/message_journal.h"
#include "store/preferences.h"
#include "ui/host/app_state.h"
#include "ui/host/dialog_host.h"
#include "ui/host/file_picker_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/quit_guard.h"
#include "ui/screens/connect/connect_tcp_screen_state.h"
#include "ui/screens/remote/remote_login_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/utils/dialog_util.h"
#include "ui/utils/window_placement.h"
#include "ui/qml_setup.h"

#include <QDir>
#include <QScopeGuard>
#include <QScreen>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;
// Lets the result column of textInputDialog_data hold an optional string, which keeps two outcomes
// apart: an empty optional for a cancelled dialog, and an optional holding an empty string for a
// field that was emptied and accepted.
Q_DECLARE_METATYPE(std::optional<QString>)

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

enum class BackBy { escape, mouse };

// The private slots are the test functions, and a slot ending in _data fills the table for the one
// it is named after. The helpers above them are ordinary members: by default a QVERIFY that fails
// inside one records the failure and leaves only that helper, so the calling test still runs its
// next line.
class MainWindowTest : public AppWindowTest
{
    Q_OBJECT

    template <typename T = QObject>
    T *find(const char *name) const
    {
        // Goes through all top-level windows, because the question and the file chooser are
        // windows of their own. The first match wins, so object names have to be unique among what
        // is loaded. findChild looks at descendants only, so a window can be found by name only as
        // the QObject descendant of another one.
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (auto *quick = qobject_cast<QQuickWindow *>(window))
                if (auto *found = quick->findChild<T *>(QString::fromLatin1(name)))
                    return found;
        // Null is an ordinary result for something QML has not created yet, which is why callers
        // test the pointer inside a QTRY macro before they use it.
        return nullptr;
    }

    // Null while no such window has been created; after an answer it can still exist but be
    // hidden. Tests therefore check the pointer and isVisible separately.
    QQuickWindow *confirmWindow() const { return qobject_cast<QQuickWindow *>(find<QObject>("confirmWindow")); }

    void click(const char *button)
    {
        // Looked up at the moment of the click, and sent to the window the item belongs to, so the
        // same helper serves buttons in the main window and in the question window.
        auto *item = find<QQuickItem>(button);
        QVERIFY(item);
        // A hidden item still has a position, and a click there would land on whatever is drawn in
        // its place.
        QVERIFY(item->isVisible());
        // The centre is turned into window coordinates: a button of 80 by 40 whose corner lies at
        // 100,200 is clicked at 140,220.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
    }

    void pressBack(BackBy by, QWindow *window)
    {
        // Both ways of going back take the target window from the caller, since a question in its
        // own window has to receive the event itself.
        if (by == BackBy::escape) {
            QTest::keyClick(window, Qt::Key_Escape);
            return;
        }
        const QPoint centre(window->width() / 2, window->height() / 2);
        // Press and release are both sent, so that no button counts as held at the next press: the
        // window acts on the back button only when it is down alone.
        QTest::mousePress(window, Qt::BackButton, {}, centre);
        QTest::mouseRelease(window, Qt::BackButton, {}, centre);
    }

    static QQuickItem *scrollingView(QQuickItem *item)
    {
        // Climbs from the item itself to the nearest flickable. The check goes by the C++ class
        // name, so views derived from it, such as a ListView, match as well. Ends with null when
        // no ancestor scrolls.
        while (item && !item->inherits("QQuickFlickable"))
            item = item->parentItem();
        return item;
    }
    /** All an item draws, in its own coordinates: a text field's boundingRect is only its text. */
    static QRectF drawnRect(QQuickItem *item) { return QRectF(QPointF(), item->size()).united(item->childrenRect()); }
    /** Whether all the item draws lies within what its scrolling view shows. */
    static bool shownInItsView(QQuickItem *item)
    {
        // The item must lie in a scrolling view. Its rectangle is taken in the coordinates of the
        // content, where contentY marks the top of the visible stretch: with contentY 100 and a
        // view 400 high, an item at 120 to 160 is shown, while one at 480 to 520 is cut off at
        // 500.
        QQuickItem *view = scrollingView(item);
        auto *content = view->property("contentItem").value<QQuickItem *>();
        const QRectF rect = item->mapRectToItem(content, drawnRect(item));
        const qreal top = view->property("contentY").toReal();
        return rect.top() >= top && rect.bottom() <= top + view->height();
    }

    static double luminance(const QColor &c) { return ColourContrast::luminance(c); }
    static double contrast(const QColor &a, const QColor &b) { return ColourContrast::ratio(a, b); }
    /** The first opaque fill drawn under the item: a Rectangle or a control's background, else the window. */
    QColor backdropOf(QQuickItem *item) const
    {
        // Starts at the parent and works outwards, so the nearest fill wins. At each ancestor its
        // background is tried before the ancestor itself; the item is skipped, as it can be the
        // background of its own parent.
        for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
            for (QQuickItem *fill : {up->property("background").value<QQuickItem *>(), up}) {
                if (!fill || fill == item || !fill->isVisible() || !fill->inherits("QQuickRectangle"))
                    continue;
                // A fill that is translucent lets what lies below shine through, so it cannot
                // serve as the backdrop and the search goes on outwards.
                const QColor colour = fill->property("color").value<QColor>();
                if (colour.alphaF() == 1.0 && fill->opacity() == 1.0)
                    return colour;
            }
        }
        // No opaque rectangle was found on the way up, so the item is drawn straight on the
        // window's own colour.
        return m_window->color();
    }
    /** The colour the item's `color` reaches the screen in: its alpha and every opacity over its backdrop. */
    QColor drawnColour(QQuickItem *item) const
    {
        QColor colour = item->property("color").value<QColor>();
        // Opacity multiplies down the item tree, so the alpha of the colour is combined with that
        // of the item and each ancestor: alpha 0.5 in a parent of opacity 0.8 leaves 0.4.
        double alpha = colour.alphaF();
        for (QQuickItem *up = item; up; up = up->parentItem())
            alpha *= up->opacity();
        const QColor under = backdropOf(item);
        // Ordinary blending for one channel: with alpha 0.4, a white top of 1.0 over a black
        // bottom of 0.0 gives 0.4. The result is opaque, so it can be handed to contrast directly.
        const auto mix = [alpha](double top, double bottom) { return alpha * top + (1 - alpha) * bottom; };
        return QColor::fromRgbF(mix(colour.redF(), under.redF()), mix(colour.greenF(), under.greenF()),
                                mix(colour.blueF(), under.blueF()));
    }
    /** Opens the popup of a menu button and waits until it has finished opening. */
    void openMenu(QQuickItem *button, const char *popupName)
    {
        QVERIFY(button);
        WindowProbe::click(m_window, button);
        // The popup is read again at each try, so one that is assigned only after the click is
        // found too. Its opened property turns true after the enter transition, when geometry and
        // colours have settled.
        QTRY_VERIFY(button->property("popup").value<QObject *>()
                    && button->property("popup").value<QObject *>()->objectName() == QLatin1String(popupName)
                    && button->property("popup").value<QObject *>()->property("opened").toBool());
    }
    /** Visible items under `root` showing exactly that text. */
    static void collectTexts(QQuickItem *root, const QString &text, QList<QQuickItem *> &found)
    {
        // Hidden or fully transparent items end the walk for their whole subtree, since nothing
        // below them is drawn either.
        if (!root->isVisible() || root->opacity() == 0)
            return;
        // An item without a text property yields an empty string here, so the search is meaningful
        // only for a text that is not empty.
        if (root->property("text").toString() == text)
            found.append(root);
        for (QQuickItem *child : root->childItems())
            collectTexts(child, text, found);
    }

protected:
    void setUp() override
    {
        // The scale is a static setting that outlives a test, so it is put to 1.0 each time and
        // the durations used below, such as 50ms, do not depend on what ran before.
        Clock::setTimeoutScale(1.0);
        // The hosts have to be in place before openWindow loads the QML that shows their state.
        // New ones for each test also mean that a message, route or theme left by one test does
        // not reach the next.
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        AppState::setInstance(new AppState(this));
        QuitGuard::setInstance(new QuitGuard(this));
        openWindow();
    }

    void tearDown() override
    {
        // The engine goes first, and with it the QML that reads the hosts. Clearing the instances
        // earlier would leave live bindings looking at hosts that are no longer there.
        m_engine.reset();
        DialogHost::setInstance(nullptr);
        NavigationHost::setInstance(nullptr);
        AppState::setInstance(nullptr);
        QuitGuard::setInstance(nullptr);
    }

    /** An own text the radio took, kept while neither its file nor its journal (its folder is a file) takes it. */
    static QString keepOneNoJournalTakes(MessageKeeper &keeper)
    {
        const QString identity = QString(64, QLatin1Char('a'));
        // Only the folder of the journal's path is needed: whatever stands there decides whether a
        // journal can be created for this identity.
        const QString data = QFileInfo(MessageJournal::filePath(identity)).absolutePath();
        // The order matters: an existing folder has to go before a file can take its name, and the
        // parent has to exist before that file can be created. With a plain file in its place, no
        // journal can be opened below this path.
        QDir(data).removeRecursively();
        QDir().mkpath(QFileInfo(data).absolutePath());
        QFile blocker(data);
        blocker.open(QIODevice::WriteOnly);
        KeptMessage::SentDirect sent;
        sent.contactKey = QByteArray(32, '\x11');
        sent.senderTimestamp = 1700000000;
        sent.text = QStringLiteral("on my way");
        KeptMessage kept;
        kept.identity = identity;
        kept.message = sent;
        keeper.keepSent(kept);
        // The caller gets the path of the blocking file. Removing that file is what lets a later
        // attempt to write the journal succeed.
        return data;
    }

private Q_SLOTS:
    // Runs once, before the first window: Qt Quick Controls takes its style when the first
    // controls are loaded and cannot change it afterwards.
    void initTestCase() { QmlSetup::setStyle(); }

    void windowShowsTheHomeScreen()
    {
        QCOMPARE(m_window->title(), QStringLiteral("Quorvane"));
        QCOMPARE(m_window->width(), 420);
        QVERIFY(find<QQuickItem>("mainScreen"));
        QCOMPARE(find<QObject>("mainTitle")->property("subtitle").toString(), QStringLiteral("Disconnected"));
        // The main menu stays for the entries that need no radio.
        QVERIFY(find<QQuickItem>("mainMenu")->isVisible());
        // No radio is connected in this test, so the menu for adverts stays hidden while the main
        // menu remains.
        QVERIFY(!find<QQuickItem>("advertMenu")->isVisible());
        // The home screen itself counts as one, so a depth of 1 means that nothing has been pushed
        // over it.
        QCOMPARE(find<QObject>("rootStack")->property("depth").toInt(), 1);
    }

    void messageWhileOneIsShownReplacesIt()
    {
        auto *host = DialogHost::instance();
        // The awaited call ends while the message is still up; it does not wait for the message to
        // close. That is why the test can look at the message straight afterwards.
        await(DialogUtil::showErrorMessage(QStringLiteral("first")));
        // This wait decides which case is tested. A message asked for while another is still
        // sliding in queues behind it, as messagesAskedTogetherShowOneAfterTheOther shows; only
        // one that is fully shown is replaced.
        QTRY_VERIFY(host->messageFullyShown());
        await(DialogUtil::showSuccessMessage(QStringLiteral("<b>second</b>")));
        QVERIFY(!host->messageVisible());   // the first slides out before the second comes in
        QTRY_VERIFY(host->messageVisible());
        QCOMPARE(host->messageText(), QStringLiteral("<b>second</b>"));
        auto *text = find<QObject>("bottomMessageText");
        // The tags must arrive untouched and the format must be plain text, otherwise the word
        // would be drawn in bold and the tags would vanish.
        QCOMPARE(text->property("text").toString(), QStringLiteral("<b>second</b>"));
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(find<QObject>("bottomMessageCard")->property("color").value<QColor>(), QColor(QStringLiteral("#4caf50")));
        // Tapping closes it before its time, and the first never comes back.
        auto *card = find<QQuickItem>("bottomMessageCard");
        // Clicked where it comes to rest: its slide has ended.
        const qreal restingY = m_window->height() - card->height() - 8;
        // The card rests 8 pixels above the bottom edge: in a window 860 high, a card of 60 has
        // its top at 792. The half pixel allows for rounding at the end of the slide.
        QTRY_VERIFY(card->isVisible() && qAbs(card->mapToScene({0, 0}).y() - restingY) < 0.5);
        const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QVERIFY(!host->messageVisible());
        // Once it has slid out nothing else is waiting.
        QTRY_VERIFY(host->messageGone());
        // A message still in the queue would have come in once this one had slid out, so seeing
        // none here shows that the queue is empty.
        QVERIFY(!host->messageVisible());
    }

    void messagesAskedTogetherShowOneAfterTheOther()
    {
        auto *host = DialogHost::instance();
        await(DialogUtil::showInfoMessage(QStringLiteral("one")));
        // Asked before the first is fully shown, so it has to wait its turn. The text is checked
        // both now and after the slide, as a replacement could happen at either moment.
        await(DialogUtil::showInfoMessage(QStringLiteral("two")));
        QCOMPARE(host->messageText(), QStringLiteral("one"));
        QTRY_VERIFY(host->messageFullyShown());
        QCOMPARE(host->messageText(), QStringLiteral("one"));
        host->closeMessage();
        // Closing the first is enough to bring in the second; the test makes no further request
        // for it.
        QTRY_COMPARE(host->messageText(), QStringLiteral("two"));
        QTRY_VERIFY(host->messageVisible());
    }

    void messageDefaults_data()
    {
        // The kind is only an index into the three show functions, chosen by the nested
        // conditional in messageDefaults: 0 is error, 1 success and 2 information.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("seconds");
        QTest::newRow("error") << 0 << QStringLiteral("Error") << 15;
        QTest::newRow("success") << 1 << QStringLiteral("Success") << 5;
        QTest::newRow("info") << 2 << QStringLiteral("Info") << 5;
    }

    void messageDefaults()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(int, seconds);
        auto *host = DialogHost::instance();
        const QString text = QStringLiteral("text");
        await(kind == 0 ? DialogUtil::showErrorMessage(text) : kind == 1 ? DialogUtil::showSuccessMessage(text)
                                                                          : DialogUtil::showInfoMessage(text));
        QCOMPARE(host->messageTitle(), title);
        // The table holds seconds and the host milliseconds, so the 15 of the error row is
        // compared as 15000.
        QCOMPARE(host->messageDuration(), std::chrono::milliseconds(seconds * 1000));
        host->closeMessage();
        // The first message has to be gone before the next one is asked for; otherwise the title
        // and the duration read below could still be those of the first.
        QTRY_VERIFY(host->messageGone());
        await(DialogUtil::showErrorMessage(text, QStringLiteral("Failed to send message!"), 2s));
        QCOMPARE(host->messageTitle(), QStringLiteral("Failed to send message!"));
        QCOMPARE(host->messageDuration(), std::chrono::milliseconds(2000));
    }

    void messageClosesAfterItsDuration()
    {
        auto *host = DialogHost::instance();
        // Without a title the default one is used, and only the duration is given. The limit of
        // 2000 milliseconds below is shorter than the default 5 seconds of an information message,
        // so the test passes only when the 50 milliseconds are honoured.
        await(DialogUtil::showInfoMessage(QStringLiteral("soon gone"), std::nullopt, 50ms));
        QVERIFY(host->messageVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!host->messageVisible(), 2000);
    }

    void errorExceptionTexts_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("text");
        QTest::newRow("custom") << 0 << QStringLiteral("Pick another name.");
        QTest::newRow("not found") << 1 << QStringLiteral("Not Found");
        QTest::newRow("code 9") << 2 << QStringLiteral("Unknown Error: 9");
        QTest::newRow("timeout text") << 3 << QStringLiteral("timeout");
        QTest::newRow("not connected") << 4 << QStringLiteral("Device is not connected");
    }

    void errorExceptionTexts()
    {
        QFETCH(int, which);
        QFETCH(QString, text);
        std::exception_ptr error;
        // make_exception_ptr keeps the concrete type without a throw, and the text shown depends
        // on that type. For CompanionErrorException it also depends on the code: 2 has a text of
        // its own, while 9 has none and is shown with its number.
        switch (which) {
        case 0: error = std::make_exception_ptr(CustomException(QStringLiteral("Pick another name."))); break;
        case 1: error = std::make_exception_ptr(CompanionErrorException(2)); break;
        case 2: error = std::make_exception_ptr(CompanionErrorException(9)); break;
        case 3: error = std::make_exception_ptr(TextError(QStringLiteral("timeout"))); break;
        default: error = std::make_exception_ptr(DeviceNotConnectedException()); break;
        }
        await(DialogUtil::showErrorException(error));
        QCOMPARE(DialogHost::instance()->messageText(), text);
        // The title stays the same for all the rows, whatever the type of the exception.
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Error"));
    }

    void textInputDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<std::optional<QString>>("result");
        QTest::newRow("digit replaces the selection") << QStringLiteral("7") << QStringLiteral("dialogOkButton") << std::optional<QString>(QStringLiteral("7"));
        QTest::newRow("cancel") << QStringLiteral("7") << QStringLiteral("dialogCancelButton") << std::optional<QString>();
        // The backspace character is only a marker in the table: the test turns it into a press of
        // the Backspace key.
        QTest::newRow("emptied field") << QStringLiteral("\b") << QStringLiteral("dialogOkButton") << std::optional<QString>(QString());
    }

    void textInputDialog()
    {
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(std::optional<QString>, result);
        // The probe holds the pending call while the test types and clicks. Awaiting it here would
        // block before anything could answer the dialog.
        auto answer = probe(DialogUtil::showTextInputDialog(QStringLiteral("868.125"), QStringLiteral("Frequency"),
                                                            std::nullopt, DialogUtil::KeyboardType::Number));
        auto *field = find<QQuickItem>("textInputField");
        // Keys go to whichever item has the active focus, so typing has to wait until the dialog
        // has given it to the field.
        QTRY_VERIFY(field && field->isVisible() && field->hasActiveFocus());
        // The whole initial value has to be selected, as the rows rely on it: a single 7 turns
        // 868.125 into 7, and a single Backspace leaves the field empty.
        QCOMPARE(field->property("selectedText").toString(), QStringLiteral("868.125"));
        if (typed == QLatin1String("\b"))
            QTest::keyClick(m_window, Qt::Key_Backspace);
        else
            QTest::keyClick(m_window, typed.at(0).toLatin1());
        click(button.toLatin1().constData());
        QTRY_VERIFY(answer->done);
        // The outer optional tells that the task has produced a value; the inner one is the
        // dialog's answer, empty after a cancel.
        QCOMPARE(*answer->value, result);
    }

    void infoDialogClosesWithDismissAndNeedsAWindow()
    {
        auto shown = probe(DialogUtil::showInfoDialog(QStringLiteral("Share Position in Advert"), QStringLiteral("Long text")));
        QTRY_COMPARE(find<QObject>("infoDialogText")->property("text").toString(), QStringLiteral("Long text"));
        QVERIFY(!shown->done);
        click("dialogCancelButton");
        QTRY_VERIFY(shown->done);
        // With no window to show it, a dialog ends at once with an empty answer instead of waiting
        // for ever. The setting need not be put back, since setUp makes a new DialogHost.
        DialogHost::instance()->setWindowAvailable(false);
        auto none = probe(DialogUtil::showTextInputDialog(QStringLiteral("x"), QStringLiteral("t")));
        QTRY_VERIFY(none->done);
        QCOMPARE(*none->value, std::optional<QString>());
    }

    void infoDialogTitleIsShownAsItIs_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("tags") << QStringLiteral("<b>Bob</b> & <i>Alice</i>") << QStringLiteral("info-dialog.png");
        // No screenshot name in this row, so the test saves a picture for the first row only.
        QTest::newRow("entity") << QStringLiteral("Fish &amp; Chips") << QString();
    }
    void infoDialogTitleIsShownAsItIs()
    {
        QFETCH(QString, title);
        QFETCH(QString, screenshot);
        auto shown = probe(DialogUtil::showInfoDialog(title, QStringLiteral("A name from the radio is never markup.")));
        QQuickItem *header = nullptr;
        // The lookup stands inside the macro so that it is repeated at each try. The width check
        // waits for the layout, without which the measurements below would read zero.
        QTRY_VERIFY((header = find<QQuickItem>("infoDialogTitle")) && header->isVisible() && header->width() > 0);
        QCOMPARE(header->property("text").toString(), title);
        QCOMPARE(header->property("font").value<QFont>().pixelSize(), 20);
        // Drawn as typed: as wide as the whole text, tags and entity included.
        const QFontMetricsF metrics(header->property("font").value<QFont>());
        // Rendered as markup, the tags would disappear and the entity would shrink to one sign,
        // leaving the text clearly narrower than its characters measured one after the other. Two
        // pixels are allowed for rounding.
        QVERIFY2(qAbs(header->property("contentWidth").toReal() - metrics.horizontalAdvance(title)) < 2,
                 qPrintable(QString::number(header->property("contentWidth").toReal())));
        if (!WindowProbe::screenshotDir().isEmpty() && !screenshot.isEmpty()) {
            // Waits for the end of the opening transition, so that the picture does not show a
            // half-faded dialog.
            QTRY_VERIFY(find<QObject>("inAppDialog")->property("opened").toBool());
            WindowProbe::saveScreenshot(m_window->grabWindow(), screenshot);
        }
        click("dialogCancelButton");
        QTRY_VERIFY(shown->done);
    }

    void aLongDialogTitleWrapsInANarrowWindow_data()
    {
        QTest::addColumn<bool>("textInput");
        QTest::addColumn<QString>("title");
        QTest::newRow("information") << false << QStringLiteral("Share Position in Advert");
        QTest::newRow("text input") << true << QStringLiteral("Antenna Height (meters)");
    }
    void aLongDialogTitleWrapsInANarrowWindow()
    {
        QFETCH(bool, textInput);
        QFETCH(QString, title);
        m_window->setWidth(360);
        // The new width reaches the QML content only through later events, and the dialog has to
        // be laid out in the narrow window from the start.
        QTRY_COMPARE(m_window->contentItem()->width(), 360.0);
        // Whichever is asked, the probe keeps it until the test ends.
        std::shared_ptr<void> asked;
        // The two calls give probes of different value types, so the pointer that keeps them alive
        // has its type erased. Nothing reads their result; the end is seen on the dialog itself.
        if (textInput)
            asked = probe(DialogUtil::showTextInputDialog(QStringLiteral("5"), title));
        else
            asked = probe(DialogUtil::showInfoDialog(title, QStringLiteral("When enabled, your exact position is broadcast.")));
        QQuickItem *header = nullptr;
        QTRY_VERIFY((header = find<QQuickItem>("infoDialogTitle")) && header->isVisible() && header->width() > 0);
        QTRY_VERIFY(find<QObject>("inAppDialog")->property("opened").toBool());
        QCOMPARE(header->property("text").toString(), title);
        // Every word laid out, on as many lines as it takes, and the header as tall as they are.
        QVERIFY(!header->property("truncated").toBool());
        // At least two lines prove that the title wrapped; together with the check against
        // truncation this rules out a title that fits only because it was cut.
        QVERIFY(header->property("lineCount").toInt() >= 2);
        QVERIFY(header->height() >= header->property("contentHeight").toReal());
        const QRectF drawn = header->mapRectToScene(QRectF(0, 0, header->width(), header->height()));
        // Wrapping alone is not enough: the header as a whole must also lie inside the window and
        // not be pushed past an edge.
        QVERIFY(QRectF(0, 0, m_window->width(), m_window->height()).contains(drawn));
        if (!WindowProbe::screenshotDir().isEmpty())
            WindowProbe::saveScreenshot(m_window->grabWindow(), textInput ? QStringLiteral("dialog-title-360-text.png")
                                                                          : QStringLiteral("dialog-title-360-info.png"));
        click("dialogCancelButton");
        QTRY_VERIFY(!find<QObject>("inAppDialog")->property("visible").toBool());
    }

    // 420 x 860 where the screen's free room allows; at a scale factor of 2 (ctest's
    // tst_main_window_scale_2) or on a small screen the first window fits that room, frame and all.
    void theFirstWindowFitsTheScreen()
    {
        const QRect room = m_window->screen()->availableGeometry();
        // The frame is drawn around the window's own size, so it has to be subtracted from the
        // room before sizes are compared.
        const QMargins frame = m_window->frameMargins();
        // Makes sure that the scaled run really reaches the second half of this test. At a factor
        // of 2, a screen 1080 device pixels high offers at most 540, well below 860; a screen that
        // is too tall would let the run pass by the first branch.
        if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2"))
            QVERIFY2(room.height() < 860, "the scaled run's screen must be lower than the window");
        // The frame counts too: with margins of 30 above and 5 below, the full height needs a room
        // of 895.
        if (room.height() >= 860 + frame.top() + frame.bottom()) {
            QCOMPARE(m_window->size(), QSize(420, 860));
            return;
        }
        QTRY_VERIFY2(room.contains(m_window->frameGeometry()),
                     qPrintable(QStringLiteral("%1 x %2 at %3,%4 in %5 x %6").arg(m_window->frameGeometry().width())
                                    .arg(m_window->frameGeometry().height()).arg(m_window->frameGeometry().x())
                                    .arg(m_window->frameGeometry().y()).arg(room.width()).arg(room.height())));
        // As tall as the room lets it be, and as wide as it was made.
        QCOMPARE(m_window->height(), room.height() - frame.top() - frame.bottom());
        // The width shrinks only when the screen is narrower than the window with its frame;
        // otherwise it keeps its 420.
        QCOMPARE(m_window->width(), std::min(420, room.width() - frame.left() - frame.right()));
    }

    void themeFollowsTheSetting_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("followsSystem");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << QStringLiteral("dark") << false << true;
        QTest::newRow("light") << QStringLiteral("light") << false << false;
        // The two rows that follow the system expect a light result, so they need a platform that
        // reports a light scheme or none.
        QTest::newRow("auto") << QStringLiteral("auto") << true << false;
        // A value that is not known is kept as the setting's name but behaves like auto.
        QTest::newRow("unknown") << QStringLiteral("sepia") << true << false;
    }

    void themeFollowsTheSetting()
    {
        QFETCH(QString, theme);
        QFETCH(bool, followsSystem);
        QFETCH(bool, dark);
        // Written through the preference, not to AppState directly, so that the path from the
        // stored setting to the window's state is tested as well. The change arrives through
        // events, hence the wait.
        await(Preferences::appTheme().set(theme));
        QTRY_COMPARE(AppState::instance()->appTheme(), theme);
        QCOMPARE(AppState::instance()->followsSystem(), followsSystem);
        QCOMPARE(AppState::instance()->dark(), dark);
    }

    // This table also serves the raised buttons, the menu marks, the login menu and the question
    // window, whose _data functions call it. Its column names have to match the QFETCH lines of
    // all of them.
    void sharedRowsReadInEitherTheme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << QStringLiteral("dark") << true;
        QTest::newRow("light") << QStringLiteral("light") << false;
    }

    // A row's card, text and icon take their colours from the theme, not from the platform's light palette.
    void sharedRowsReadInEitherTheme()
    {
        QFETCH(QString, theme);
        QFETCH(bool, dark);
        // Set directly on the state here: only the drawing is tested, not the stored preference.
        AppState::instance()->setAppTheme(theme);
        const QUrl page(QStringLiteral("qrc:/qt/qml/Quorvane/Ui/qml/widgets/SettingsListItem.qml"));
        // A single widget is pushed as a page of its own, with its properties given at creation.
        // The probe keeps the push pending for as long as the page is on the stack.
        auto pushed = probe(NavigationHost::instance()->push(
            page, {{QStringLiteral("title"), QStringLiteral("Theme")}, {QStringLiteral("iconName"), QStringLiteral("palette")}},
            QStringLiteral("/Row")));
        QQuickItem *title = nullptr;
        QTRY_VERIFY((title = find<QQuickItem>("settingsTitle")) && title->isVisible());
        QQuickItem *row = title;
        // The row is recognised by a property it declares. isValid is false for a property that
        // does not exist, so the climb passes over the layout items in between.
        while (row && !row->property("trailingItem").isValid())
            row = row->parentItem();
        QVERIFY(row);
        const QColor card = row->property("background").value<QQuickItem *>()->property("color").value<QColor>();
        const QColor text = title->property("color").value<QColor>();
        const QColor icon = find<QQuickItem>("settingsIcon")->property("color").value<QColor>();
        // Half lightness separates the two themes: the card must be below it under dark and not
        // below it under light.
        QCOMPARE(card.lightnessF() < 0.5, dark);
        // A gap of more than half the scale keeps text readable in both directions: a card of 0.15
        // with text of 0.95 differs by 0.8, while dark text on the same card would fail.
        QVERIFY2(qAbs(card.lightnessF() - text.lightnessF()) > 0.5, qPrintable(card.name() + u' ' + text.name()));
        QVERIFY2(qAbs(card.lightnessF() - icon.lightnessF()) > 0.5, qPrintable(card.name() + u' ' + icon.name()));
    }

    void buttonLabelsReadAsWritten()
    {
        const QUrl page(QStringLiteral("qrc:/qt/qml/Quorvane/Ui/qml/widgets/EmptyStateActionWidget.qml"));
        auto pushed = probe(NavigationHost::instance()->push(
            page, {{QStringLiteral("actionLabel"), QStringLiteral("Clear Search")}, {QStringLiteral("hasAction"), true}},
            QStringLiteral("/Empty")));
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = find<QQuickItem>("emptyStateButton")) && button->isVisible());
        // A style can set capitals on a button's font without changing its text, so comparing the
        // text would not notice it. MixedCase draws the label as it is written.
        QCOMPARE(button->property("font").value<QFont>().capitalization(), QFont::MixedCase);
    }

    void raisedButtonsStandOffThePageInEitherTheme_data() { sharedRowsReadInEitherTheme_data(); }

    // The dark slate of the light theme sinks into the dark page: the raised buttons take a lighter one there.
    void raisedButtonsStandOffThePageInEitherTheme()
    {
        QFETCH(QString, theme);
        AppState::instance()->setAppTheme(theme);
        const QUrl page(QStringLiteral("qrc:/qt/qml/Quorvane/Ui/qml/widgets/EmptyStateActionWidget.qml"));
        auto pushed = probe(NavigationHost::instance()->push(
            page, {{QStringLiteral("actionLabel"), QStringLiteral("Retry")}, {QStringLiteral("hasAction"), true}},
            QStringLiteral("/Empty")));
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = find<QQuickItem>("emptyStateButton")) && button->isVisible());
        // Reads the colour anew at each call, so the wait below follows a fill that is still
        // changing to the new theme.
        const auto fill = [&] { return button->property("background").value<QQuickItem *>()->property("color").value<QColor>(); };
        // The two limits pull in opposite directions under dark: the fill has to be light enough
        // to leave the page, yet dark enough for its white label. A change of the button's colour
        // has to keep both.
        QTRY_VERIFY2(contrast(fill(), m_window->color()) >= 1.8, qPrintable(fill().name() + u' ' + m_window->color().name()));
        QVERIFY2(contrast(QColor(Qt::white), fill()) >= 4.5, qPrintable(fill().name()));
    }

    void menuMarksAndDividersStandOffInEitherTheme_data() { sharedRowsReadInEitherTheme_data(); }

    // Marks and thin lines drawn in one fixed colour vanish on one of the themes' menus or pages.
    void menuMarksAndDividersStandOffInEitherTheme()
    {
        QFETCH(QString, theme);
        AppState::instance()->setAppTheme(theme);
        // The screen comes from the test's own data file, which gathers a composer line, a row
        // menu and a filter menu so that they can be checked without any contacts or messages.
        auto screen = probe(NavigationHost::instance()->push(QUrl::fromLocalFile(QFINDTESTDATA("themed_menus_screen.qml")), {},
                                                             QStringLiteral("/Themed")));
        waitForScreen(QStringLiteral("/Themed"));
        // Gives the verdict together with a text of both colours and their ratio, so that a
        // failing line can say what was drawn. The colour is the blended one: a strong colour at
        // low opacity can still be too faint.
        const auto standsOff = [this](QQuickItem *item) {
            const QColor drawn = drawnColour(item), under = backdropOf(item);
            const double ratio = contrast(drawn, under);
            return std::make_pair(ratio >= 3.0, QStringLiteral("%1 on %2: %3").arg(drawn.name(), under.name()).arg(ratio, 0, 'f', 2));
        };
        QQuickItem *composerLine = onlyVisible("composerDivider");
        QVERIFY(composerLine);
        QVERIFY2(standsOff(composerLine).first, qPrintable(standsOff(composerLine).second));

        openMenu(onlyVisible("rowMenu"), "popupMenu");
        const QList<QQuickItem *> boxes = visibleItems("menuEntryGlyph");
        // The count guards the loop below, which would pass without checking anything if no glyph
        // were found.
        QCOMPARE(boxes.size(), 2);
        for (QQuickItem *box : boxes)
            QVERIFY2(standsOff(box).first, qPrintable(standsOff(box).second));
        if (!WindowProbe::screenshotDir().isEmpty())
            WindowProbe::saveScreenshot(m_window->grabWindow(), QStringLiteral("row-menu-%1.png").arg(theme));
        QQuickItem *line = onlyVisible("menuDividerLine");
        QVERIFY(line);
        QVERIFY2(standsOff(line).first, qPrintable(standsOff(line).second));
        QVERIFY(QMetaObject::invokeMethod(onlyVisible("rowMenu")->property("popup").value<QObject *>(), "close"));
        // The first menu has to be gone before the second opens, because the lookups go by what is
        // visible and would otherwise see entries of both.
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());

        openMenu(onlyVisible("marksMenu"), "filterMenu");
        QStringList chosen, unchosen;
        for (const char *kind : {"filterEntry_radio", "filterEntry_checkbox"}) {
            for (QQuickItem *entry : visibleItems(kind)) {
                QQuickItem *mark = onlyVisible("filterMark", entry);
                QVERIFY(mark);
                QVERIFY2(standsOff(mark).first, qPrintable(standsOff(mark).second));
                // Radio and checkbox entries share one mark size, so that their titles line up.
                QCOMPARE(mark->width(), 22.0);
                (entry->property("chosen").toBool() ? chosen : unchosen) << mark->property("name").toString();
            }
        }
        if (!WindowProbe::screenshotDir().isEmpty())
            WindowProbe::saveScreenshot(m_window->grabWindow(), QStringLiteral("filter-marks-%1.png").arg(theme));
        // The chosen radio entry and the checked round box: the check circle; the others an empty mark.
        QCOMPARE(chosen, QStringList({QStringLiteral("check_circle"), QStringLiteral("check_circle")}));
        QCOMPARE(unchosen.size(), 2);
        // An unchosen entry must still name a mark of its own: an empty name would draw nothing,
        // and the check circle would make it look chosen.
        QVERIFY2(!unchosen.contains(QStringLiteral("check_circle")) && !unchosen.contains(QString()), qPrintable(unchosen.join(u' ')));
        // The popup is reached only as a QObject, so its close method is called by name, which is
        // how a method of a QML type is called without its C++ class.
        QVERIFY(QMetaObject::invokeMethod(onlyVisible("marksMenu")->property("popup").value<QObject *>(), "close"));
    }

    void fieldsShowTheirLabelsWhileHoldingText_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::newRow("remote name") << "RemoteSettingsTab" << "remoteNameField" << "Name";
        QTest::newRow("remote public key") << "RemoteSettingsTab" << "remotePublicKeyField" << "Public Key";
        QTest::newRow("login password, remembered") << "RemoteLoginScreen" << "passwordField" << "Password";
        QTest::newRow("developer mode password") << "DeveloperModePasswordScreen" << "developerPasswordField" << "Password";
    }

    // Material's placeholder does not float: a field holding text keeps its label only when one is drawn above it.
    void fieldsShowTheirLabelsWhileHoldingText()
    {
        QFETCH(QString, screen);
        QFETCH(QString, field);
        QFETCH(QString, label);
        const QByteArray key(32, '\x5a');
        std::shared_ptr<TaskProbe<std::optional<QVariant>>> opened;
        // The login screen is opened through its own function, with a contact whose remembered
        // password fills the field. The other two screens are pushed by their address, with
        // properties only where the tab needs them.
        if (screen == QLatin1String("RemoteLoginScreen")) {
            RemoteLoginScreen::Opening opening;
            opening.contact.publicKey = key;
            opening.contact.type = 2;
            opening.contact.advName = QStringLiteral("Hilltop");
            opening.contact.repeaterAdminPassword = QStringLiteral("remembered");
            opened = probe(RemoteLoginScreen::open(std::move(opening)));
        } else {
            const QVariantMap properties = screen == QLatin1String("RemoteSettingsTab")
                ? QVariantMap{{QStringLiteral("kind"), 0}, {QStringLiteral("publicKeyHex"), QString::fromLatin1(key.toHex())}}
                : QVariantMap{};
            opened = probe(NavigationHost::instance()->push(QUrl(ScreenUtil::viewUrl(screen)), properties, u'/' + screen));
        }
        // Positions are compared further down, so the push has to finish sliding first.
        QTRY_VERIFY(stackIdle());
        QQuickItem *input = nullptr;
        QTRY_VERIFY((input = onlyVisible(field.toLatin1().constData())) && input->width() > 0);
        // The case under test is a field that holds text, so one that opens empty is filled. A
        // remembered password is left as it is.
        if (textOf(input).isEmpty())
            replaceText(input, QStringLiteral("typed"));
        QVERIFY(!textOf(input).isEmpty());
        WindowProbe::waitForFrame(m_window);
        if (!WindowProbe::screenshotDir().isEmpty())
            WindowProbe::saveScreenshot(m_window->grabWindow(), QStringLiteral("field-label-%1.png").arg(field));
        const QRectF fieldRect = input->mapRectToScene(QRectF(0, 0, input->width(), input->height()));
        QList<QQuickItem *> texts;
        // Gathers every visible item with the label's wording, because the same word can stand
        // elsewhere on the page. Only the position decides which of them counts as the label.
        collectTexts(m_window->contentItem(), label, texts);
        // A label counts when it ends above the field and lies within its sides. For a field at
        // 20,100 and 300 wide, a text at 20,80 that is 18 high ends at 98 and passes; a
        // placeholder at y 110 inside the field does not.
        const bool labelled = std::any_of(texts.cbegin(), texts.cend(), [&](QQuickItem *text) {
            const QRectF rect = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
            return rect.height() > 0 && rect.bottom() <= fieldRect.top() + 0.5 && rect.left() >= fieldRect.left() - 0.5
                && rect.right() <= fieldRect.right() + 0.5;
        });
        // Only for the failure text: it lists where the wording was found, which tells a missing
        // label from one that is misplaced.
        QStringList seen;
        for (QQuickItem *text : std::as_const(texts)) {
            const QRectF rect = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
            seen << QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
        }
        QVERIFY2(labelled, qPrintable(QStringLiteral("\"%1\" read at [%2], none above the field at %3,%4 %5 wide")
                                          .arg(label, seen.join(QStringLiteral("; ")))
                                          .arg(fieldRect.x()).arg(fieldRect.y()).arg(fieldRect.width())));
    }

    void theLoginMenuStartsItsTitlesAtOneX_data() { sharedRowsReadInEitherTheme_data(); }

    void theLoginMenuStartsItsTitlesAtOneX()
    {
        QFETCH(QString, theme);
        AppState::instance()->setAppTheme(theme);
        RemoteLoginScreen::Opening opening;
        opening.contact.publicKey = QByteArray(32, '\x33');
        opening.contact.type = 2;
        opening.contact.advName = QStringLiteral("Hilltop");
        opening.contact.outPathLen = -1;
        auto opened = probe(RemoteLoginScreen::open(std::move(opening)));
        waitForScreen(RemoteLoginScreen::routeName(RemoteNodeKind::Repeater));
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = onlyVisible("loginButton")) && button->width() > 0);
        WindowProbe::waitForFrame(m_window);
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        // The button is kept down while the menu opens. Released earlier, this would be a plain
        // click on the log-in button and not the held press that brings up the menu.
        QTest::mousePress(m_window, Qt::LeftButton, {}, centre);
        // Looked up as a QObject because a popup in Qt Quick Controls is not an item itself.
        auto *menu = find<QObject>("loginPathMenu");
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, centre);
        QList<QQuickItem *> titles = visibleItems("loginPathTitle");
        QCOMPARE(titles.size(), 3);
        // Sorted by height on the screen, so that the index used below means the position in the
        // menu and does not depend on the order of the item tree.
        std::sort(titles.begin(), titles.end(), [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y(); });
        QCOMPARE(textOf(titles.at(1)), QStringLiteral("Log In \u2022 Direct"));
        if (!WindowProbe::screenshotDir().isEmpty())
            WindowProbe::saveScreenshot(m_window->grabWindow(), QStringLiteral("login-path-menu.png"));
        const qreal x = titles.first()->mapToScene({0, 0}).x();
        // The topmost title gives the reference and the others must match it exactly. An icon or a
        // mark of another width in one entry would shift its title and show up here.
        for (QQuickItem *title : std::as_const(titles))
            QVERIFY2(title->mapToScene({0, 0}).x() == x, qPrintable(textOf(title) + QStringLiteral(" at %1, not %2").arg(title->mapToScene({0, 0}).x()).arg(x)));
        QVERIFY(QMetaObject::invokeMethod(menu, "close"));
        QTRY_VERIFY(!menu->property("visible").toBool());
    }

    void windowTitleFollowsTheTitleController()
    {
        WebTitleController::instance()->setTitle(QStringLiteral("Quorvane - Base"));
        QTRY_COMPARE(m_window->title(), QStringLiteral("Quorvane - Base"));
        // The title controller is not among the instances that setUp replaces, so the default is
        // put back here; otherwise the next test would start with this title.
        WebTitleController::instance()->setTitle(WebTitleController::defaultTitle);
        QTRY_COMPARE(m_window->title(), QStringLiteral("Quorvane"));
    }

    void mouseBackButtonAloneGoesBack()
    {
        auto *nav = NavigationHost::instance();
        const QUrl page(QStringLiteral("qrc:/qt/qml/Quorvane/Ui/qml/widgets/EmptyStateActionWidget.qml"));
        auto pushed = probe(nav->push(page, {}, QStringLiteral("/Second")));
        // The host knows of the push before the QML stack has carried it out, so the test waits
        // for the stack itself before it sends mouse events.
        QTRY_COMPARE(find<QObject>("rootStack")->property("depth").toInt(), 2);
        const QPoint centre(m_window->width() / 2, m_window->height() / 2);
        // With the left button held too, the mask is not the back button alone: nothing happens.
        QTest::mousePress(m_window, Qt::LeftButton, {}, centre);
        QTest::mousePress(m_window, Qt::BackButton, {}, centre);
        QTest::mouseRelease(m_window, Qt::BackButton, {}, centre);
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, centre);
        // Had the press been accepted, the depth would have dropped already, so this is checked
        // without waiting.
        QCOMPARE(nav->depth(), 2);
        QTest::mousePress(m_window, Qt::BackButton, {}, centre);
        QTest::mouseRelease(m_window, Qt::BackButton, {}, centre);
        // Going back ends the task of the page that was closed, which is how the code that pushed
        // it learns of the return.
        QTRY_VERIFY(pushed->done);
        QCOMPARE(nav->depth(), 1);
        // On the home screen alone it does nothing: the home screen's own back action is not asked.
        QSignalSpy homeBack(nav, &NavigationHost::rootBackRequested);
        QTest::mousePress(m_window, Qt::BackButton, {}, centre);
        QTest::mouseRelease(m_window, Qt::BackButton, {}, centre);
        // Here the mouse differs from the Back and Escape keys, which do ask the home screen, as
        // backAndEscapeKeys checks.
        QCOMPARE(homeBack.count(), 0);
        QCOMPARE(nav->depth(), 1);
        QVERIFY(m_window->visibility() != QWindow::Minimized);
        // There it still closes a bottom message, and only that.
        await(DialogUtil::showInfoMessage(QStringLiteral("note")));
        QTest::mousePress(m_window, Qt::BackButton, {}, centre);
        QTest::mouseRelease(m_window, Qt::BackButton, {}, centre);
        // The message is closed first and takes up the whole back action, so no request reaches
        // the home screen either.
        QVERIFY(!DialogHost::instance()->messageVisible());
        QCOMPARE(homeBack.count(), 0);
    }

    void backAndEscapeKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("mayMinimise");
        QTest::newRow("Back") << int(Qt::Key_Back) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }

    // Both close the top screen; on the home screen both ask the home screen, and only Back lets it minimise.
    void backAndEscapeKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, mayMinimise);
        auto *nav = NavigationHost::instance();
        const QUrl page(QStringLiteral("qrc:/qt/qml/Quorvane/Ui/qml/widgets/EmptyStateActionWidget.qml"));
        auto pushed = probe(nav->push(page, {}, QStringLiteral("/Second")));
        QTRY_COMPARE(find<QObject>("rootStack")->property("depth").toInt(), 2);
        QSignalSpy homeBack(nav, &NavigationHost::rootBackRequested);
        QTest::keyClick(m_window, Qt::Key(key));
        QTRY_VERIFY(pushed->done);
        QCOMPARE(nav->depth(), 1);
        // The first key press is spent on closing the pushed screen; the home screen is asked only
        // at the second, when nothing lies over it.
        QCOMPARE(homeBack.count(), 0);
        QTest::keyClick(m_window, Qt::Key(key));
        QCOMPARE(homeBack.count(), 1);
        // The signal's argument carries the difference between the two keys, so the home screen
        // decides about minimising without knowing which key was pressed.
        QCOMPARE(homeBack.first().first().toBool(), mayMinimise);
    }

    void theBackActionPopsTheTopRouteFirst_data()
    {
        QTest::addColumn<int>("by");
        QTest::addColumn<QString>("top");
        // Two ways of going back times four things on top make eight rows, named like "Escape over
        // a sheet". The enumeration travels as an int and is cast back in the test.
        for (const auto &[by, name] : {std::pair(BackBy::escape, "Escape"), std::pair(BackBy::mouse, "mouse back")}) {
            for (const char *top : {"sheet", "question", "dialog", "selection"})
                QTest::addRow("%s over a %s", name, top) << int(by) << QString::fromLatin1(top);
        }
    }
    // Over a screen, one back action closes only what is on top of it (a selection mode counts), and
    // the next one the screen.
    void theBackActionPopsTheTopRouteFirst()
    {
        QFETCH(int, by);
        QFETCH(QString, top);
        auto *nav = NavigationHost::instance();
        const QUrl page(QStringLiteral("qrc:/qt/qml/Quorvane/Ui/qml/widgets/EmptyStateActionWidget.qml"));
        auto pushed = probe(nav->push(page, {}, QStringLiteral("/Second")));
        QTRY_VERIFY(stackIdle());
        // The window that receives the first back action: the main one, unless a question is up,
        // which has its own.
        QWindow *window = m_window;
        // Stays null for the selection, which is a mode of the page and not something that returns
        // an answer.
        std::shared_ptr<TaskProbe<bool>> shown;
        int selectionLeft = 0;
        QObject owner;
        if (top == QLatin1String("sheet")) {
            shown = probe(BottomSheetHost::instance()->show(page, nullptr));
            QTRY_VERIFY(find<QObject>("bottomSheet") && find<QObject>("bottomSheet")->property("opened").toBool());
        } else if (top == QLatin1String("question")) {
            shown = probe(DialogUtil::showConfirmDialog(QStringLiteral("Remove this contact?"), QStringLiteral("Remove Contact")));
            QTRY_VERIFY(confirmWindow() && confirmWindow()->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(confirmWindow()));
            confirmWindow()->requestActivate();
            // The question has to be the active window before the key is sent, as the main window
            // must be again before the second one.
            QVERIFY(QTest::qWaitForWindowActive(confirmWindow()));
            window = confirmWindow();
        } else if (top == QLatin1String("dialog")) {
            shown = probe(DialogUtil::showInfoDialog(QStringLiteral("Share Position in Advert"), QStringLiteral("Long text")));
            QTRY_VERIFY(find<QObject>("inAppDialog") && find<QObject>("inAppDialog")->property("opened").toBool());
        } else {
            // Plays the part of a page in selection mode. The first call returns true, meaning
            // that the back action was used up; the next returns false, which lets the page itself
            // be closed.
            nav->setBackHandler(QStringLiteral("/Second"), &owner, [&selectionLeft] {
                ++selectionLeft;
                return selectionLeft == 1;
            });
        }
        pressBack(BackBy(by), window);
        if (shown)
            QTRY_VERIFY(shown->done);
        // Leaving a question by going back counts as a refusal, the same as its dismiss button.
        if (top == QLatin1String("question"))
            QCOMPARE(shown->value, std::optional<bool>(false));
        if (top == QLatin1String("selection"))
            QCOMPARE(selectionLeft, 1);
        // The heart of the test: the page's task is still pending and the depth unchanged, so the
        // first action reached only what lay on top.
        QVERIFY(!pushed->done);
        QCOMPARE(nav->depth(), 2);
        if (top == QLatin1String("question")) {
            QTRY_VERIFY(!confirmWindow()->isVisible());
            QVERIFY(QTest::qWaitForWindowActive(m_window));
        }
        // The second action is sent only when the stack is at rest, so that it meets the page and
        // not a transition still under way.
        QTRY_VERIFY(stackIdle());
        pressBack(BackBy(by), m_window);
        QTRY_VERIFY(pushed->done);
        QCOMPARE(nav->depth(), 1);
    }

    // On a page whose content scrolls, the page's view takes every press that might become a drag.
    void aClickBesideAFieldOnAScrollingPageLeavesIt()
    {
        auto screen = probe(ConnectTcpScreen::open());
        waitForScreen(ConnectTcpScreen::routeName());
        QQuickItem *host = onlyVisible("hostField");
        // Waits until the page has filled in its default port, so that nothing it still loads can
        // overwrite what is typed below.
        QTRY_COMPARE(textOf(onlyVisible("portField")), QStringLiteral("5000"));
        WindowProbe::click(m_window, host);
        QTRY_VERIFY(host->hasActiveFocus());
        for (const char key : QByteArray("127.0.0.1"))
            QTest::keyClick(m_window, key);
        QCOMPARE(textOf(host), QStringLiteral("127.0.0.1"));
        // Left of the field, in its margin: no control is there.
        const QPointF beside = host->mapToScene(QPointF(-8, host->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, beside.toPoint());
        QTRY_VERIFY(!host->hasActiveFocus());
        // The digits would show up in the field if it had kept the focus in secret, so typing
        // checks more than the focus property does.
        QTest::keyClick(m_window, '9');
        QTest::keyClick(m_window, '8');
        QCOMPARE(textOf(host), QStringLiteral("127.0.0.1"));
        // The field itself still takes the focus.
        WindowProbe::click(m_window, host);
        QTRY_VERIFY(host->hasActiveFocus());
    }

    void theFieldThatGetsTheFocusScrollsIntoView_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        // A window just tall enough for the address field: the port field lies below the fold.
        QTest::newRow("TCP port, short window") << false << QByteArray("hostField") << QByteArray("portField");
        QTest::newRow("settings' power, default window") << true << QByteArray("frequencyField") << QByteArray("txPowerField");
    }
    void theFieldThatGetsTheFocusScrollsIntoView()
    {
        QFETCH(bool, settings);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        // Declared ahead of the guard below, so it is destroyed after the guard has run. It is
        // installed only for the settings rows.
        InProcessRadio radio;
        // The window goes before the radio it shows.
        const auto leave = qScopeGuard([&] {
            if (!settings)
                return;
            // The engine is reset here, ahead of tearDown, because the radio has to be uninstalled
            // before it goes out of scope and the window must no longer be showing it by then.
            m_engine.reset();
            radio.uninstall();
        });
        if (settings) {
            // The stock radio's firmware shares the position in adverts: that row stands above the fields.
            FakeRadioStock::stockRadio(*radio.radio);
            radio.install();
        }
        auto screen = probe(settings ? SettingsScreen::open() : ConnectTcpScreen::open());
        waitForScreen(settings ? SettingsScreen::routeName() : ConnectTcpScreen::routeName());
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = onlyVisible(from.constData())));
        QQuickItem *next = onlyVisible(to.constData());
        QVERIFY(next);
        QQuickItem *view = scrollingView(next);
        QVERIFY(view);
        // The short window is made to measure, so the test does not depend on font or control
        // sizes. With a view 600 high and the field ending at 150, it is shortened by 446; the
        // view is then 154 high and ends 4 pixels below the field.
        if (!settings) {
            const qreal fieldBottom = field->mapRectToItem(view, drawnRect(field)).bottom();
            const int shorter = int(view->height() - fieldBottom) - 4;
            m_window->setHeight(m_window->height() - shorter);
            QTRY_VERIFY(qAbs(view->height() - fieldBottom - 4) < 1);
        }
        QVERIFY(shownInItsView(field));
        // Without this starting point the test would prove nothing, as a field that is already in
        // view needs no scrolling.
        QVERIFY(!shownInItsView(next));
        WindowProbe::click(m_window, field);
        QTRY_VERIFY(field->hasActiveFocus());
        // Return passes the focus on to the next field, which is the way of reaching a field the
        // user cannot see.
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(next->hasActiveFocus());
        // All it draws, its underline too, with the margin around it, within the view and the window.
        const qreal margin = 8;
        // The scrolling can be animated, so the positions are read only when the view has come to
        // rest.
        QTRY_VERIFY(!view->property("moving").toBool());
        // The rectangle is widened by the margin above and below but not at the sides, since the
        // view scrolls vertically.
        const QRectF drawn = next->mapRectToScene(drawnRect(next)).adjusted(0, -margin, 0, margin);
        // The view's own area is cut down to the window, because a part of it beyond the window's
        // edge is not seen either.
        const QRectF shown = view->mapRectToScene(QRectF(QPointF(), view->size())).intersected(QRectF(QPointF(), m_window->size()));
        QVERIFY2(shown.top() <= drawn.top() && drawn.bottom() <= shown.bottom(),
                 qPrintable(QStringLiteral("drawn %1..%2, shown %3..%4").arg(drawn.top()).arg(drawn.bottom()).arg(shown.top()).arg(shown.bottom())));
    }

    // A menu is a route of its own: on the home screen too the mouse's back button closes it.
    void theMouseBackButtonClosesAMenu()
    {
        click("mainMenu");
        QTRY_VERIFY(!visibleItems("menuEntry").isEmpty());
        pressBack(BackBy::mouse, m_window);
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
        // The depth was 1 with the menu open as well: a menu takes its turn at the back action but
        // is not counted among the screens.
        QCOMPARE(NavigationHost::instance()->depth(), 1);
    }

    void escapeLeavesTheHomeSelectionAndTheMouseDoesNothingThere()
    {
        MainScreenState *state = home();
        QVERIFY(state);
        QSignalSpy minimise(state, &MainScreenState::minimiseRequested);
        Contact contact;
        contact.id = 1;
        state->startContactMultiSelect(contact);
        // The mouse must not end the selection on the home screen, although on a pushed page it
        // does, as theBackActionPopsTheTopRouteFirst checks.
        pressBack(BackBy::mouse, m_window);
        QVERIFY(state->isContactMultiSelectMode());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(!state->isContactMultiSelectMode());
        // The selection is gone by now, so this press reaches the bare home screen, where Escape
        // must not minimise.
        QTest::keyClick(m_window, Qt::Key_Escape);
        // Gives a request that was only queued the chance to arrive, so that the count of zero is
        // meaningful.
        QCoreApplication::processEvents();
        QCOMPARE(minimise.count(), 0);
        QVERIFY(m_window->visibility() != QWindow::Minimized);
    }

    void aWindowThatCannotMinimiseAsksBeforeExiting()
    {
        QObject *state = find<QObject>("mainScreen")->property("state").value<QObject *>();
        QVERIFY(state);
        // Raised by name to bring about the refusal directly; whether the test's platform can
        // minimise a window does not matter then.
        QVERIFY(QMetaObject::invokeMethod(state, "minimiseFailed"));
        QTRY_VERIFY(confirmWindow() && confirmWindow()->isVisible());
        QCOMPARE(confirmWindow()->title(), QStringLiteral("Exit Quorvane"));
        QCOMPARE(find<QObject>("confirmText")->property("text").toString(),
                 QStringLiteral("Are you sure you want to exit? Your Quorvane device will be disconnected."));
        QVERIFY(QTest::qWaitForWindowExposed(confirmWindow()));
        // Centred over the main window, its title inside, its buttons in the application's colours.
        QCOMPARE(confirmWindow()->geometry().center().x(), m_window->geometry().center().x());
        // One pixel is allowed vertically, since the centres of an odd and an even height cannot
        // coincide in whole pixels.
        QVERIFY(qAbs(confirmWindow()->geometry().center().y() - m_window->geometry().center().y()) <= 1);
        QCOMPARE(find<QObject>("confirmTitle")->property("text").toString(), QStringLiteral("Exit Quorvane"));
        auto *confirm = find<QQuickItem>("confirmButton");
        QVERIFY(confirm);
        QCOMPARE(confirm->property("background").value<QObject *>()->property("color").value<QColor>(),
                 QColor(QStringLiteral("#2563eb")));
        click("cancelButton");
        QTRY_VERIFY(!confirmWindow()->isVisible());
        // Dismissed: the application goes on once the answer has been taken.
        QCoreApplication::sendPostedEvents();
        // The answer is taken up through posted events. Without running them, the window would
        // still be visible simply because nothing had been handled yet.
        QCoreApplication::processEvents();
        QVERIFY(m_window->isVisible());
    }

    void aQuestionStaysCentredAsTheWindowChanges_data()
    {
        QTest::addColumn<QRect>("changed");   // the main window's new geometry
        QTest::newRow("narrowed to 360 px") << QRect(100, 60, 360, 700);
        QTest::newRow("widened and taller") << QRect(100, 60, 900, 960);
        QTest::newRow("moved") << QRect(400, 20, 420, 860);
    }
    void aQuestionStaysCentredAsTheWindowChanges()
    {
        QFETCH(QRect, changed);
        // A known geometry to start from, waited for because the platform applies it later. Each
        // row then differs from it in its size or its position.
        m_window->setGeometry(QRect(100, 60, 420, 860));
        QTRY_COMPARE(m_window->geometry(), QRect(100, 60, 420, 860));
        auto asked = probe(DialogUtil::showConfirmDialog(QStringLiteral("Start a new file?"), QStringLiteral("Database Damaged")));
        QTRY_VERIFY(confirmWindow() && confirmWindow()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(confirmWindow()));
        QTRY_COMPARE(confirmWindow()->geometry().center().x(), m_window->geometry().center().x());
        m_window->setGeometry(changed);
        QTRY_COMPARE(m_window->geometry(), changed);
        // The question has to follow by itself: the test changes only the main window and waits
        // for the other one to move.
        QTRY_COMPARE(confirmWindow()->geometry().center().x(), changed.center().x());
        QTRY_VERIFY(qAbs(confirmWindow()->geometry().center().y() - changed.center().y()) <= 1);
        // Never past the window's edges while the window is as wide as the question.
        QVERIFY(confirmWindow()->geometry().left() >= changed.left());
        click("cancelButton");
        QTRY_VERIFY(asked->done);
        QCOMPARE(asked->value, std::optional<bool>(false));
    }

    // A kept message no journal took is lost with the process: closing the window asks first, and
    // asks no more once the journal has taken it.
    void closingTheWindowAsksWhileAKeptMessageIsNotSaved_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("dismissed: the window stays") << false;
        QTest::newRow("confirmed: the window closes") << true;
    }
    void closingTheWindowAsksWhileAKeptMessageIsNotSaved()
    {
        QFETCH(bool, quit);
        MessageKeeper keeper;
        MessageKeeper::setInstance(&keeper);
        // The keeper lives on this test's stack. The guard is declared after it and so runs first,
        // clearing the global pointer while the keeper still exists, even when a check fails and
        // the test returns early.
        const auto reset = qScopeGuard([] { MessageKeeper::setInstance(nullptr); });
        const QString blocker = keepOneNoJournalTakes(keeper);
        // Confirms that the blocked folder did its work; with nothing unsaved the window would
        // close without a question.
        QCOMPARE(keeper.unsavedCount(), 1);

        m_window->close();
        QTRY_VERIFY(confirmWindow() && confirmWindow()->isVisible());
        QCOMPARE(confirmWindow()->title(), QStringLiteral("Exit Quorvane"));
        QCOMPARE(find<QObject>("confirmText")->property("text").toString(),
                 QStringLiteral("1 message is not saved yet. Quit anyway?"));
        // The close request has to be held back until the question is answered, not carried out
        // behind it.
        QVERIFY(m_window->isVisible());
        if (!WindowProbe::screenshotDir().isEmpty() && !quit) {
            QVERIFY(QTest::qWaitForWindowExposed(confirmWindow()));
            WindowProbe::saveScreenshot(confirmWindow()->grabWindow(),
                                        QStringLiteral("quit-question-%1.png").arg(WindowProbe::screenshotTheme()));
        }
        click(quit ? "confirmButton" : "cancelButton");
        QTRY_VERIFY(!confirmWindow()->isVisible());
        if (quit) {
            QTRY_VERIFY(!m_window->isVisible());
            return;
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(m_window->isVisible());

        // The folder is back: the next try writes the journal, and closing asks nothing.
        QVERIFY(QFile::remove(blocker));
        // Removing the blocker tells the keeper nothing: it finds out only at its next own
        // attempt, so this wait is given a much longer limit than the others.
        QTRY_COMPARE_WITH_TIMEOUT(keeper.unsavedCount(), 0, 20000);
        m_window->close();
        QTRY_VERIFY(!m_window->isVisible());
        // The question window can still exist from the first round, so either its absence or its
        // being hidden will do.
        QVERIFY(!confirmWindow() || !confirmWindow()->isVisible());
    }

    // "Exit Quorvane" asks its own question, then the one about the message it would lose.
    void exitQuorvaneAlsoAsksWhileAKeptMessageIsNotSaved()
    {
        MessageKeeper keeper;
        MessageKeeper::setInstance(&keeper);
        const auto reset = qScopeGuard([] { MessageKeeper::setInstance(nullptr); });
        keepOneNoJournalTakes(keeper);
        QObject *state = find<QObject>("mainScreen")->property("state").value<QObject *>();
        QVERIFY(state);
        QVERIFY(QMetaObject::invokeMethod(state, "minimiseFailed"));
        QTRY_VERIFY(confirmWindow() && confirmWindow()->isVisible());
        click("confirmButton");
        // Both questions appear in the same window with the same title, so the change of text is
        // what shows that the second one has arrived.
        QTRY_COMPARE(find<QObject>("confirmText")->property("text").toString(),
                     QStringLiteral("1 message is not saved yet. Quit anyway?"));
        QTRY_VERIFY(confirmWindow()->isVisible());
        QCOMPARE(confirmWindow()->title(), QStringLiteral("Exit Quorvane"));
        // The second refusal has to win over the first consent: the user agreed to exit, but not
        // to lose the message.
        click("cancelButton");
        QTRY_VERIFY(!confirmWindow()->isVisible());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(m_window->isVisible());
    }

    void theSaveDialogTakesATypedPathOrName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");   // under the temporary home
        // The home folder is known only when the test runs, so the table leaves a place marker
        // that the test fills in.
        QTest::newRow("a full path elsewhere") << QStringLiteral("%1/elsewhere/typed.json") << QStringLiteral("/elsewhere/typed.json");
        QTest::newRow("a name in the documents folder") << QStringLiteral("renamed.json") << QStringLiteral("/Documents/renamed.json");
    }

    void theSaveDialogTakesATypedPathOrName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        // The target folder has to exist before the dialog is asked to save there, as only the
        // file's name is new.
        QVERIFY(QDir().mkpath(homePath() + QStringLiteral("/elsewhere")));
        auto *files = FilePickerHost::instance();
        auto chosen = probe(files->chooseSaveFile(QStringLiteral("contacts.json")));
        // inWindow tells that the application's own chooser is used and not the desktop's, whose
        // fields a test could not reach.
        QTRY_VERIFY(files->saving() && files->inWindow());
        auto *chooser = qobject_cast<QQuickWindow *>(find<QObject>("fileDialogWindow"));
        QVERIFY(chooser);
        QVERIFY(QTest::qWaitForWindowExposed(chooser));
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = WindowProbe::onlyVisible(chooser->contentItem(), "fileNameTextField")));
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("contacts.json"));
        // The home folder is filled in only where the marker stands: QString::arg complains when
        // there is nothing to replace.
        WindowProbe::replaceText(chooser, field, typed.contains(QLatin1String("%1")) ? typed.arg(homePath()) : typed);
        // The dialog's own buttons have no names: its accept button is the visible button labelled "Save".
        QQuickItem *save = nullptr;
        QList<QQuickItem *> pending{chooser->contentItem()};
        // Walks the item tree level by level and stops at the first match, so a button near the
        // top of the window is preferred to one deeper inside.
        while (!pending.isEmpty() && !save) {
            QQuickItem *item = pending.takeFirst();
            if (item->inherits("QQuickAbstractButton") && item->isVisible() && textOf(item) == QStringLiteral("Save"))
                save = item;
            pending += item->childItems();
        }
        QVERIFY(save);
        WindowProbe::click(chooser, save);
        QTRY_VERIFY(chosen->done);
        QCOMPARE(chosen->error, QString());
        // Two levels again: the task has ended with a value, and that value is a chosen file and
        // not a cancelled dialog.
        QVERIFY(chosen->value && *chosen->value);
        QCOMPARE((*chosen->value)->path, homePath() + saved);
        QVERIFY(!(*chosen->value)->byDesktop);
    }

    void theFileChooserOpensOnTheScreen_data()
    {
        QTest::addColumn<double>("along");   // where the main window stands, from the screen's left (0) to its right (1)
        QTest::newRow("main window at the left edge") << 0.0;
        QTest::newRow("main window in the middle") << 0.5;
        QTest::newRow("main window at the right edge") << 1.0;
    }
    void theFileChooserOpensOnTheScreen()
    {
        QFETCH(double, along);
        const QRect room = m_window->screen()->availableGeometry();
        // The chooser is 640 wide, so on a narrower screen it could not lie whole within the room
        // and the checks below could not hold.
        QVERIFY(room.width() >= 640);
        // Spreads the window over the free width: with a room of 1920 from 0 and a window of 420,
        // the rows give 0, 750 and 1500.
        const int wanted = room.left() + qRound((room.width() - m_window->width()) * along);
        m_window->setX(wanted);
        // The platform may keep a frame's margin from the edge.
        QTRY_VERIFY(qAbs(m_window->x() - wanted) <= 8);
        // Where the file chooser's window (640 by 520) is placed over the main window.
        const QPoint place = WindowPlacement::centredOver(m_window, 640, 520).toPoint();
        // Wider than the main window, it stays whole on the screen, as near its centre as that allows.
        QVERIFY(room.contains(QRect(place, QSize(640, 520))));
        // Centring the wider chooser puts it 110 pixels left of the main window. In a room of
        // 1920, that gives -110 at the left edge, brought back to 0; 640 in the middle, kept; and
        // 1390 at the right edge, brought back to 1280. The window's actual position is used, not
        // the wanted one.
        const int centred = m_window->x() + qRound((m_window->width() - 640) / 2.0);
        QCOMPARE(place.x(), std::clamp(centred, room.left(), room.left() + room.width() - 640));
    }

    void aScreenComeBackToShowsWhatItShowed_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("at");   // where it is scrolled before it is covered
        QTest::newRow("a column at its bottom") << "placeColumn" << "end";
        QTest::newRow("a column part way") << "placeColumn" << "middle";
        QTest::newRow("a bottom-up list at its newest row") << "placeList" << "end";
        QTest::newRow("a bottom-up list scrolled up") << "placeList" << "middle";
    }
    void aScreenComeBackToShowsWhatItShowed()
    {
        QFETCH(QString, view);
        QFETCH(QString, at);
        auto *nav = NavigationHost::instance();
        auto screen = probe(nav->push(QUrl::fromLocalFile(QFINDTESTDATA("scrolled_screen.qml")), {}, QStringLiteral("/Scrolled")));
        waitForScreen(QStringLiteral("/Scrolled"));
        QQuickItem *scrolled = onlyVisible(view.toLatin1().constData());
        QVERIFY(scrolled);
        // The scroll range starts at originY, which is not zero in a bottom-up list. With originY
        // -1000, a content of 1000, a height of 400 and no margins, the range runs from -1000 to
        // -400, and its middle is -700.
        const qreal start = scrolled->property("originY").toReal() - scrolled->property("topMargin").toReal();
        const qreal end = scrolled->property("originY").toReal() + scrolled->property("contentHeight").toReal()
            + scrolled->property("bottomMargin").toReal() - scrolled->height();
        // The content must be clearly longer than the view, or the end and the middle would hardly
        // differ.
        QVERIFY(end - start > 300);
        scrolled->setProperty("contentY", at == QLatin1String("end") ? end : start + (end - start) / 2);
        WindowProbe::waitForFrame(m_window);
        // Read back after a frame and not taken from the value set, as the view may adjust it
        // while laying out.
        const qreal shown = scrolled->property("contentY").toReal();
        const QPointF onScreen = scrolled->mapToScene({0, 0});

        // Covered by a screen of no header or footer, then uncovered.
        auto other = probe(nav->push(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Ui/qml/widgets/EmptyStateActionWidget.qml")), {},
                                     QStringLiteral("/Covering")));
        waitForScreen(QStringLiteral("/Covering"));
        nav->goBack();
        waitForScreen(QStringLiteral("/Scrolled"));
        // Compared without a tolerance: the same item must stand at the same place with the same
        // scroll position, although the covering page has no header or footer and so could change
        // the room of the page below.
        QCOMPARE(scrolled->mapToScene({0, 0}), onScreen);
        QCOMPARE(scrolled->property("contentY").toReal(), shown);
        nav->goBack();
        QTRY_VERIFY(screen->done);
    }

    void navigationRoutes()
    {
        auto *nav = NavigationHost::instance();
        const QUrl page(QStringLiteral("qrc:/qt/qml/Quorvane/Ui/qml/widgets/EmptyStateActionWidget.qml"));
        auto first = probe(nav->push(page, {}, QStringLiteral("/ContactScreen")));
        auto twice = probe(nav->push(page, {}, QStringLiteral("/ContactScreen")));
        QTRY_VERIFY(twice->done);   // the same route on top: ignored at once
        QCOMPARE(*twice->value, std::optional<QVariant>());
        // Two pushes but a depth of only 2, the home screen and one page: the second call has
        // ended without a page.
        QCOMPARE(nav->depth(), 2);
        QTRY_COMPARE(find<QObject>("rootStack")->property("depth").toInt(), 2);
        // Going back while a message shows closes only the message.
        await(DialogUtil::showErrorMessage(QStringLiteral("oops")));
        nav->goBack(QStringLiteral("ignored"));
        // The message used up the first back action, and the value handed over with it went
        // nowhere. The next call closes the page and delivers 42 to whoever pushed it.
        QCOMPARE(nav->depth(), 2);
        QTRY_VERIFY(!DialogHost::instance()->messageVisible());
        nav->goBack(42);
        QTRY_VERIFY(first->done);
        QCOMPARE(first->value->value().toInt(), 42);
        QTRY_COMPARE(find<QObject>("rootStack")->property("depth").toInt(), 1);
        nav->goBack();   // nothing above the home screen
        // The home screen cannot be taken off the stack, so a back action with nothing above it
        // leaves the depth at 1.
        QCOMPARE(nav->depth(), 1);
    }

    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirm button") << QStringLiteral("confirm") << true;
        QTest::newRow("dismiss button") << QStringLiteral("cancel") << false;
        QTest::newRow("window closed") << QStringLiteral("close") << false;
    }

    void confirmAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        auto *host = DialogHost::instance();
        std::optional<bool> result;
        // The lambda captures nothing and gets pointers as arguments: a coroutine keeps copies of
        // its parameters, whereas captures live in the lambda object, which is gone after this
        // statement while the task is still suspended.
        auto task = [](DialogHost *h, std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await h->confirm(QStringLiteral("Remove this contact?"), QStringLiteral("Remove Contact"),
                                       QStringLiteral("Remove"), QStringLiteral("Dismiss"));
        }(host, &result);
        QTRY_VERIFY(confirmWindow() && confirmWindow()->isVisible());
        QCOMPARE(confirmWindow()->title(), QStringLiteral("Remove Contact"));
        QCOMPARE(find<QObject>("confirmButton")->property("text").toString(), QStringLiteral("Remove"));
        QVERIFY(QTest::qWaitForWindowExposed(confirmWindow()));
        // The button for yes is the only way to true; closing the window by its frame has to count
        // as a refusal and must still end the waiting task.
        if (how == QLatin1String("confirm"))
            click("confirmButton");
        else if (how == QLatin1String("cancel"))
            click("cancelButton");
        else
            confirmWindow()->close();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, answer);
        QTRY_VERIFY(!confirmWindow()->isVisible());
    }

    // Without a window manager's frame the question window still reads as a window of its own.
    void theQuestionWindowStandsOffThePage_data() { sharedRowsReadInEitherTheme_data(); }
    void theQuestionWindowStandsOffThePage()
    {
        QFETCH(QString, theme);
        QFETCH(bool, dark);
        AppState::instance()->setAppTheme(theme);
        QTRY_COMPARE(AppState::instance()->dark(), dark);
        auto answer = probe(DialogUtil::showConfirmDialog(QStringLiteral("Are you sure you want to remove this channel?"),
                                                          QStringLiteral("Remove Channel")));
        QQuickWindow *window = nullptr;
        QTRY_VERIFY((window = confirmWindow()) && window->isVisible());
        auto *surface = window->property("background").value<QQuickItem *>();
        QVERIFY(surface);
        QVERIFY(surface->inherits("QQuickRectangle"));
        // The surface has to cover the window exactly, so that its border runs along the window's
        // edge.
        QCOMPARE(surface->size(), QSizeF(window->size()));
        const QColor page = m_window->color();
        const QColor own = surface->property("color").value<QColor>();
        auto *border = surface->property("border").value<QObject *>();
        QVERIFY(border);
        QVERIFY(border->property("width").toReal() >= 1);
        const QColor edge = border->property("color").value<QColor>();
        // Its edge stands off the page it lies over and its own surface; under Dark it is raised, lighter.
        QVERIFY2(contrast(edge, page) >= 3.0, qPrintable(edge.name() + u' ' + page.name()));
        QVERIFY2(contrast(edge, own) >= 3.0, qPrintable(edge.name() + u' ' + own.name()));
        // Only the dark theme asks for a lighter surface; under light the edge alone sets the
        // window apart.
        if (dark)
            QVERIFY2(luminance(own) > luminance(page), qPrintable(own.name() + u' ' + page.name()));
        if (!WindowProbe::screenshotDir().isEmpty())
            WindowProbe::saveScreenshot(window->grabWindow(), QStringLiteral("question-%1.png").arg(theme));
        click("cancelButton");
        QTRY_VERIFY(answer->done);
        QCOMPARE(answer->value, std::optional<bool>(false));
    }

    void questionsAreAskedOneAtATime()
    {
        auto *host = DialogHost::instance();
        QList<bool> answers;
        // No captures here either, and the text is taken by value, so each suspended call owns the
        // question it is asking.
        auto ask = [](DialogHost *h, QString text, QList<bool> *out) -> QCoro::Task<> {
            out->append(co_await h->confirm(text, QStringLiteral("Q"), QStringLiteral("Confirm"), QStringLiteral("Dismiss")));
        };
        auto first = ask(host, QStringLiteral("one"), &answers);
        auto second = ask(host, QStringLiteral("two"), &answers);
        // A task runs at once up to its first wait, so both questions have been asked by now
        // without any events, and the first one is showing.
        QCOMPARE(host->confirmText(), QStringLiteral("one"));
        host->answerConfirm(true);
        // The next question follows within the call that answers the first, so no event has to run
        // in between.
        QCOMPARE(host->confirmText(), QStringLiteral("two"));
        host->answerConfirm(false);
        // The order of the answers shows that each went to its own question: swapped, the list
        // would read false, true.
        QTRY_COMPARE(answers, (QList<bool>{true, false}));
        QVERIFY(!host->confirmVisible());
    }
};

// Supplies main, creates the application object and runs the slots. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
