// The home screen at a heavy user's scale: a generated file of 5,000 contacts and 100,000 direct
// messages (two contacts in three with unread messages) that the application opens as it opens the last
// radio's file at start-up, beside the empty Material window, run alternately in the same run.
// Prints: exec to the first frame showing the contact list against the empty window's first frame;
// the CPU spent from that frame until idle; the statements one new message costs while the list is
// shown (the unread badges' pass over the messages among them); the settled resident memory of both.
//   bench_home [runs of the first frame (7)] [settled runs (2)]
#include "last_radio_file.h"
#include "process_bench.h"

#include "radio/constants.h"
#include "radio/utils/hex_util.h"
#include "store/database/database.h"
#include "store/database/sql_statements.h"
#include "store/preferences.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int contactCount = 5000;
constexpr int messageCount = 100000;
constexpr qint64 firstMessageMs = 1700000000000;
const QByteArray ownKey(32, '\xee');

QByteArray contactKey(int i)
{
    return QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256);
}

QString contactName(int i)
{
    if (i % 7 == 0)
        return QStringLiteral("🌲 Forest relay %1").arg(i);
    if (i % 50 == 1)
        return QStringLiteral("A rather long contact name that the row has to elide %1").arg(i);
    return QStringLiteral("Node %1").arg(i);
}

qint64 contactType(int i)
{
    if (i % 10 == 3)
        return Constants::advTypes.repeater;
    if (i % 25 == 4)
        return Constants::advTypes.room;
    return Constants::advTypes.chat;
}

// Message j belongs to contact j % contactCount, every other one sent by us; one a second.
qint64 messageMs(int j) { return firstMessageMs + qint64(j) * 1000; }

/** The file of the radio `ownKey` as the application finds it, and that radio as the last one used. */
void generate()
{
    writeLastRadioFile(ownKey, [](SqliteConnection &c, const ContactsTable &contacts, const ContactMessagesTable &messages,
                                  const ContactMessagesReadStateTable &readStates) {
        const QString own = HexUtil::bytesToHex(ownKey);
        const qint64 lastMessageMs = messageMs(messageCount - 1);
        for (int i = 0; i < contactCount; ++i) {
            // Contact 0 was heard last, so it heads the list in its default order.
            const qint64 heard = 1760000000 - qint64(i) * 60;
            auto part = ContactsCompanion::insert(contactKey(i), contactType(i), 0, -1, QByteArray(), contactName(i), heard,
                                                  i % 3 ? 51500000 + i : 0, i % 3 ? -120000 - i : 0, heard);
            part.lastMessageSentOrReceivedAt = std::optional<qint64>(lastMessageMs - qint64(contactCount - 1 - i) * 1000);
            Sql::insert(c, contacts, part);
        }
        for (int j = 0; j < messageCount; ++j) {
            const QString peer = HexUtil::bytesToHex(contactKey(j % contactCount));
            const bool sent = (j / contactCount) % 2 == 0;
            auto part = ContactMessagesCompanion::insert(sent ? QStringLiteral("delivered") : QStringLiteral("received"),
                                                         sent ? peer : own, sent ? own : peer, 0, messageMs(j) / 1000,
                                                         QStringLiteral("Message number %1 of the day").arg(j), messageMs(j));
            Sql::insert(c, messages, part);
        }
        // A third of the conversations read to their end, a third half-way, a third never opened.
        for (int i = 0; i < contactCount; i += 1) {
            if (i % 3 == 2)
                continue;
            const qint64 read = i % 3 == 0 ? lastMessageMs : messageMs(messageCount / 2);
            Sql::insert(c, readStates, ContactMessagesReadStateCompanion::insert(HexUtil::bytesToHex(contactKey(i)), read));
        }
    });
}

bool failed(const ProcessBench::Exit &exit, const char *what)
{
    if (exit.ms >= 0)
        return false;
    std::fprintf(stderr, "%s did not exit cleanly\n", what);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    const QProcessEnvironment environment = ProcessBench::environmentFor(home.path());
    for (const QString &name : {QStringLiteral("HOME"), QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_DATA_HOME"),
                                QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("XDG_RUNTIME_DIR")})
        qputenv(name.toLatin1().constData(), environment.value(name).toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const int settledRuns = argc > 2 ? std::max(1, atoi(argv[2])) : 2;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("(default)"));

    QElapsedTimer generating;
    generating.start();
    generate();
    std::printf("generated %d contacts and %d messages in %.1f s\n", contactCount, messageCount,
                double(generating.elapsed()) / 1000);

    const QString homeWindow = QStringLiteral(QUORVANE_HOME_WINDOW);
    const QString emptyWindow = QStringLiteral(QUORVANE_EMPTY_WINDOW);
    // One start of each first, to warm the disk cache for both.
    ProcessBench::run(homeWindow, {}, home.path());
    ProcessBench::run(emptyWindow, {});
    QList<double> homeFrames;
    QList<double> emptyFrames;
    for (int i = 0; i < runs; ++i) {
        const ProcessBench::Exit shown = ProcessBench::run(homeWindow, {}, home.path());
        const ProcessBench::Exit empty = ProcessBench::run(emptyWindow, {});
        if (failed(shown, "the home window") || failed(empty, "the empty window"))
            return 1;
        homeFrames << shown.ms;
        emptyFrames << empty.ms;
    }
    const double homeMedian = ProcessBench::median(homeFrames);
    const double emptyMedian = ProcessBench::median(emptyFrames);
    std::printf("platform %s, %d runs each, exec to first frame (the home: with the contact list)\n", qPrintable(platform),
                runs);
    std::printf("  empty window  median %7.1f ms\n", emptyMedian);
    std::printf("  home          median %7.1f ms\n", homeMedian);
    std::printf("  ratio %.2fx (goal <= 2.5x)\n", homeMedian / emptyMedian);

    const QString sender = HexUtil::bytesToHex(contactKey(0));
    for (int i = 0; i < settledRuns; ++i) {
        const ProcessBench::Exit settled =
            ProcessBench::run(homeWindow, {QStringLiteral("--settle"), sender}, home.path());
        const ProcessBench::Exit empty = ProcessBench::run(emptyWindow, {QStringLiteral("--settle")});
        if (failed(settled, "the settling home window") || failed(empty, "the settling empty window"))
            return 1;
        const auto figure = [&settled](const char *name) { return ProcessBench::figure(settled.output, name); };
        std::printf("settled run %d\n", i + 1);
        std::printf("  first frame to idle: %.3f CPU-s in %.0f ms%s (goal < 0.1 CPU-s)\n", figure("frame_to_idle_cpu_s"),
                    figure("frame_to_idle_ms"), figure("idle") == 1 ? "" : ", never idle");
        std::printf("  one new message: %.0f statements; the unread badges: %.0f pass over the messages (goal 1) and"
                    " %.0f read of the read times; %.3f CPU-s%s\n",
                    figure("message_statements"), figure("message_badge_queries"), figure("message_read_time_reads"),
                    figure("message_cpu_s"), figure("message_idle") == 1 ? "" : ", never idle");
        for (const QByteArray &line : settled.output.split('\n'))
            if (line.startsWith("statement "))
                std::printf("    %s\n", line.mid(10).constData());
        const double homeRss = figure("rss_mb");
        const double emptyRss = ProcessBench::figure(empty.output, "rss_mb");
        std::printf("  settled RSS: home %.1f MB, empty window %.1f MB, ratio %.2fx (goal <= 1.5x)\n", homeRss, emptyRss,
                    homeRss / emptyRss);
    }
    return 0;
}
