#include "radio/connection/ble_connection_host.h"
#include "services/ui/clipboard.h"
#include "services/ui/file_saver.h"
#include "ui/host/file_picker_host.h"
#include <QFile>
#include "store/confirm_prompt.h"
#include <QClipboard>
#include <QGuiApplication>
#include "task_probe.h"
#include "test_util.h"
#include "test_base.h"
#include "ui/host/dialog_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/utils/navigation_util.h"
#include "radio/exceptions/errors.h"

using namespace std::chrono_literals;

// The lower layers' questions and messages reach the window's dialogs once the UI installs itself.
class UiPromptsTest : public TestBase
{
    Q_OBJECT
protected:
    void setUp() override
    {
        DialogHost::setInstance(new DialogHost(this));
        UiPrompts::install();
    }
    void tearDown() override
    {
        UiPrompts::uninstall();
        DialogHost::setInstance(nullptr);
    }

private Q_SLOTS:
    void resetQuestionIsTheConfirmWindow()
    {
        auto answer = probe(ConfirmPrompt::instance()->showConfirmDialog(
            QStringLiteral("Reset?"), QStringLiteral("Database"), QStringLiteral("Reset"), QStringLiteral("Dismiss")));
        auto *host = DialogHost::instance();
        QVERIFY(host->confirmVisible());
        QCOMPARE(host->confirmTitle(), QStringLiteral("Database"));
        QCOMPARE(host->confirmButtonText(), QStringLiteral("Reset"));
        host->answerConfirm(true);
        QTRY_VERIFY(answer->done);
        QCOMPARE(*answer->value, true);
    }

    void failedConnectIsABottomMessage()
    {
        BleErrorMessagePrompt::instance()->showErrorMessage(QStringLiteral("Failed to connect!"), QStringLiteral("Error"), 30s);
        auto *host = DialogHost::instance();
        QTRY_VERIFY(host->messageVisible());
        QCOMPARE(host->messageText(), QStringLiteral("Failed to connect!"));
        QCOMPARE(host->messageDuration(), std::chrono::milliseconds(30000));
        QCOMPARE(host->messageKind(), QStringLiteral("error"));
    }

    void servicesCopyToTheSystemClipboard()
    {
        await(Clipboard::copyText(QStringLiteral("quorvane://contact/add?name=Base"), true));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("quorvane://contact/add?name=Base"));
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Copied to clipboard!"));
        QCOMPARE(DialogHost::instance()->messageDuration(), std::chrono::milliseconds(2000));
    }

    void savesWriteTheChosenFileOrNothing()
    {
        FilePickerHost::setInstance(new FilePickerHost(this));
        auto *host = FilePickerHost::instance();
        const QString target = homePath() + QStringLiteral("/Documents/quorvane_contacts.json");
        auto saved = probe(FileSaver::save(QStringLiteral("quorvane_contacts.json"), QByteArray("[]")));
        QTRY_VERIFY(host->saving());
        QCOMPARE(host->suggestedName(), QStringLiteral("quorvane_contacts.json"));
        host->finishSave(QUrl::fromLocalFile(target));
        QTRY_VERIFY(saved->done);
        QCOMPARE(*saved->value, std::optional<QString>(target));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[]"));

        const QString other = homePath() + QStringLiteral("/Documents/other.json");
        auto cancelled = probe(FileSaver::save(QStringLiteral("other.json"), QByteArray("x")));
        QTRY_VERIFY(host->saving());
        host->finishSave(QUrl());
        QTRY_VERIFY(cancelled->done);
        QCOMPARE(*cancelled->value, std::optional<QString>());
        QVERIFY(!QFile::exists(other));

        auto failing = probe(FileSaver::save(QStringLiteral("x.json"), QByteArray("x")));
        QTRY_VERIFY(host->saving());
        host->finishSave(QUrl::fromLocalFile(homePath() + QStringLiteral("/no/such/dir/x.json")));
        QTRY_VERIFY(failing->done);
        QVERIFY(!failing->error.isEmpty());
        FilePickerHost::setInstance(nullptr);
    }

    void linksGoToTheDesktopAndAFailureIsShown_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("opened") << QString();
        QTest::newRow("the desktop cannot open it") << QStringLiteral("No application could open quorvane.example");
    }

    void linksGoToTheDesktopAndAFailureIsShown()
    {
        QFETCH(QString, failure);
        QList<QUrl> handed;
        NavigationUtil::setUrlOpener([&](const QUrl &url) {
            handed << url;
            if (!failure.isEmpty())
                throw TextError(failure);
        });
        const QUrl link(QStringLiteral("https://quorvane.example/map?x=1"));
        await(NavigationUtil::openUrl(link));
        NavigationUtil::setUrlOpener({});
        QCOMPARE(handed, QList<QUrl>{link});
        auto *host = DialogHost::instance();
        QCOMPARE(host->messageVisible(), !failure.isEmpty());
        if (!failure.isEmpty()) {
            QCOMPARE(host->messageKind(), QStringLiteral("error"));
            QCOMPARE(host->messageTitle(), QStringLiteral("Failed to open link!"));
            QCOMPARE(host->messageText(), failure);
        }
    }

    void uninstallLeavesNothingBehind()
    {
        UiPrompts::uninstall();
        QVERIFY(!ConfirmPrompt::instance());
        QVERIFY(!BleErrorMessagePrompt::instance());
        QVERIFY(!Clipboard::instance());
        QVERIFY(!FileSaver::instance());
    }
};

QTEST_MAIN(UiPromptsTest)
#include "tst_ui_prompts.moc"
