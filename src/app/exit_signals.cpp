/*
 * Turns SIGTERM, SIGINT and SIGHUP into an orderly end of the event loop. The handler writes the
 * signal's number as one byte into a socket pair; a notifier on the other end wakes the event
 * loop, where onSignal journals unsaved messages, logs the lost ones and exits. The pair is shared
 * by the whole file because a signal handler gets no object, so only one ExitSignals may exist at
 * a time.
 */
#include "app/exit_signals.h"

#include "radio/logging/app_logger.h"
#include "services/manager/message_keeper.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The handler may only write: the event loop reads the signal's number from the other end.
int signalPipe[2] = {-1, -1};

void onEndingSignal(int signal)
{
    // write() may change errno, and the interrupted code may be about to read its own.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t wrote = ::write(signalPipe[0], &number, 1);
    errno = saved;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted go on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : endingSignals)
        ::sigaction(signal, &action, nullptr);
}
} // namespace

ExitSignals::ExitSignals(QObject *parent) : QObject(parent)
{
    // On failure m_notifier stays empty, which tells the destructor that no handler was set and
    // nothing needs closing.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        AppLogger::logDebug(QStringLiteral("[App] the ending signals cannot be taken: they end the process at once"));
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ExitSignals::onSignal);
    // Set last: a signal may arrive at once, and the pair must exist by then.
    setHandler(onEndingSignal);
}

ExitSignals::~ExitSignals()
{
    if (!m_notifier)
        return;
    // The reverse of the constructor: the handler goes first so that it cannot write to a closed
    // descriptor, and the notifier goes before the descriptor it watches.
    setHandler(SIG_DFL);
    m_notifier.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

QString ExitSignals::nameOf(int signal)
{
    switch (signal) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(signal);
    }
}

void ExitSignals::onSignal()
{
    unsigned char number = 0;
    if (::read(signalPipe[1], &number, 1) != 1)
        return;
    // A second signal while the application ends ends it at once.
    setHandler(SIG_DFL);
    const QString name = nameOf(number);
    MessageKeeper::instance().journalUnsaved();
    // Asked only after the journalling, so the list leaves out what the journal has just taken.
    const QStringList lost = MessageKeeper::instance().unsavedDescriptions();
    if (lost.isEmpty()) {
        AppLogger::logDebug(QStringLiteral("[App] %1: the application ends").arg(name));
    } else {
        AppLogger::logDebug(QStringLiteral("[App] %1: the application ends; %2 kept messages were not saved and are lost")
                                .arg(name)
                                .arg(lost.size()));
        for (const QString &line : lost)
            AppLogger::logDebug(QStringLiteral("[App] lost: ") + line);
    }
    // Not quit(): that closes the windows first, and a window whose close asks would stay.
    QCoreApplication::exit(0);
}
