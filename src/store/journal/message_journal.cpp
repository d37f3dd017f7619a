/*
 * Keeps one identity's messages in a file of JSON lines that normally only grows. Writing and
 * removing each append a line and sync it; reading replays the lines so that the last state of a
 * number counts, and then rewrites the file if it held anything superseded. The object remembers
 * the next number, which entries are open, whether that knowledge is complete, and whether the
 * file ends in half a line. Reading comes first when a file may exist, as it continues the
 * numbering and lets the last removal delete the file.
 */
#include "store/journal/message_journal.h"

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "store/database/database.h"
#include "store/database/store_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
namespace journal_file {

const QString prefix = QStringLiteral("kept_messages_");
const QString suffix = QStringLiteral(".jsonl");
const QString rewriteSuffix = QStringLiteral(".tmp");

// Takes its reason from errno, so it has to be called before another system call can change that.
StoreError failure(const QString &what)
{
    return StoreError(QStringLiteral("The message journal %1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno))));
}

/** Owner-only whatever the umask, and only a regular file of this user: a link planted there is refused. */
int openOwnFile(const QByteArray &path, int flags)
{
    // The mode counts only for a file created here. O_CLOEXEC keeps the descriptor out of programs
    // this process starts.
    const int fd = ::open(path.constData(), flags | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        // Set after close(), which may change errno itself; callers build their message from it.
        errno = EPERM;
        return -1;
    }
    // Tightens a file that already existed: 0644 & 077 is 044, so it is set to 0600, while 0600 &
    // 077 is 0 and needs nothing.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    // write() may take only a part: if 60 of 100 bytes go through, the next round starts at 60
    // with 40 left. An interrupted call is repeated, and a result of 0 counts as failure so that
    // the loop ends.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

/** A new name in the folder lasts only once the folder itself is on disk. */
void syncFolder(const QString &file)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QByteArray stateLine(quint64 number, const KeptMessage &kept)
{
    // Compact JSON escapes line breaks inside texts, so a raw newline occurs only at the end. The
    // splitting in read() relies on that.
    const QJsonObject line{{QStringLiteral("n"), qint64(number)}, {QStringLiteral("kept"), kept.toJson()}};
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace journal_file
} // namespace

QString MessageJournal::directory() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

QString MessageJournal::filePath(const QString &identity)
{
    if (!Database::isValidName(identity))
        return {};
    const QString data = directory();
    if (data.isEmpty())
        return {};
    return QDir(data).filePath(journal_file::prefix + identity + journal_file::suffix);
}

bool MessageJournal::isJournalFileName(const QString &name)
{
    // Spells out the prefix and both suffixes again, so it has to change together with the
    // constants above.
    static const QRegularExpression pattern(QStringLiteral("^kept_messages_[0-9a-f]{64}\\.jsonl(\\.tmp)?$"));
    return pattern.match(name).hasMatch();
}

// m_path is computed from the member, not from the moved-from parameter. This works because
// m_identity is declared before m_path.
MessageJournal::MessageJournal(QString identity) : m_identity(std::move(identity)), m_path(filePath(m_identity)) {}

QList<MessageJournal::Entry> MessageJournal::read()
{
    if (m_path.isEmpty())
        return {};
    const QByteArray native = QFile::encodeName(m_path);
    const int fd = journal_file::openOwnFile(native, O_RDONLY);
    if (fd < 0) {
        // No file means an empty journal, and that is complete knowledge too.
        if (errno == ENOENT) {
            m_known = true;
            return {};
        }
        throw journal_file::failure(QStringLiteral("cannot be opened"));
    }
    QByteArray bytes;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            throw journal_file::failure(QStringLiteral("cannot be read"));
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    ::close(fd);

    // Sorted by number, which gives the entries their order. Lines "state 1, state 2, done 1"
    // leave only entry 2 and mark the file for a rewrite.
    QMap<quint64, KeptMessage> open;
    bool clean = bytes.isEmpty() || bytes.endsWith('\n');
    int lineNumber = 0;
    for (const QByteArray &line : bytes.split('\n')) {
        ++lineNumber;
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        try {
            if (error.error != QJsonParseError::NoError || !document.isObject())
                throw FormatError(error.errorString());
            const QJsonObject object = document.object();
            // A missing or non-integer number gives -1. Numbering starts at 1, so 0 is refused as
            // well.
            const qint64 number = object.value(QStringLiteral("n")).toInteger(-1);
            if (number <= 0)
                throw FormatError(QStringLiteral("no entry number"));
            // Raised before the rest of the line is looked at, so the number of an ended or
            // unreadable entry is not given out again: after a 7, the next is 8.
            m_next = std::max(m_next, quint64(number) + 1);
            if (object.value(QStringLiteral("done")).toBool()) {
                open.remove(quint64(number));
                clean = false;
            } else {
                // A later state replaces the earlier one. If the later one cannot be parsed,
                // fromJson throws before the insert and the earlier state stays.
                if (open.contains(quint64(number)))
                    clean = false;
                open.insert(quint64(number), KeptMessage::fromJson(object.value(QStringLiteral("kept")).toObject()));
            }
        } catch (const std::exception &e) {
            // Only this line is lost: the end of the process may cut the last one.
            AppLogger::logDebug(QStringLiteral("[MessageJournal] line %1 cannot be read and is left out: %2")
                                    .arg(lineNumber)
                                    .arg(errorText(e)));
            clean = false;
        }
    }
    QList<Entry> entries;
    for (auto it = open.cbegin(); it != open.cend(); ++it)
        entries.append({it.key(), it.value()});
    m_open.clear();
    for (const Entry &entry : std::as_const(entries))
        m_open.insert(entry.number);
    m_known = true;
    m_lineOpen = false;
    if (!clean) {
        try {
            rewrite(entries);
        } catch (const std::exception &e) {
            // The entries were read; the next line written starts on a line of its own.
            m_lineOpen = !bytes.isEmpty() && !bytes.endsWith('\n');
            AppLogger::logDebug(QStringLiteral("[MessageJournal] ") + errorText(e));
        }
    }
    return entries;
}

void MessageJournal::write(quint64 number, const KeptMessage &kept)
{
    // The append comes first: when it throws, the open numbers and the next number are unchanged.
    if (append(journal_file::stateLine(number, kept))) {
        // A file this object made holds only what it wrote.
        m_open.clear();
        m_known = true;
    }
    m_open.insert(number);
    m_next = std::max(m_next, number + 1);
}

void MessageJournal::remove(quint64 number)
{
    // Deleting needs complete knowledge. Without it the file could hold entries this object has
    // not seen, and they would go too. If the deletion fails, an end line is written instead.
    if (m_known && m_open.size() == 1 && m_open.contains(number)) {
        // The last entry: the file goes (its ended entries are of no use to anybody).
        if (::unlink(QFile::encodeName(m_path).constData()) == 0 || errno == ENOENT) {
            journal_file::syncFolder(m_path);
            m_open.clear();
            m_lineOpen = false;
            return;
        }
    }
    // While the file is unread, an unfamiliar number may still be in it, so its end is written
    // anyway.
    if (!m_open.contains(number) && m_known)
        return;
    const QJsonObject line{{QStringLiteral("n"), qint64(number)}, {QStringLiteral("done"), true}};
    append(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    m_open.remove(number);
}

bool MessageJournal::append(const QByteArray &line)
{
    if (m_path.isEmpty())
        throw StoreError(QStringLiteral("The message journal has no place: no data folder or no identity"));
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        throw StoreError(QStringLiteral("The message journal's folder cannot be made"));
    const QByteArray native = QFile::encodeName(m_path);
    // Asked before the open, which creates the file and would hide the difference.
    const bool existed = QFileInfo::exists(m_path);
    const int fd = journal_file::openOwnFile(native, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        throw journal_file::failure(QStringLiteral("cannot be opened"));
    // Its size is the point to go back to: if 30 bytes of a line reach a file of 500, it is cut to
    // 500 again.
    struct stat before {};
    ::fstat(fd, &before);
    // The leading newline closes the broken line, so read() loses that one alone.
    const QByteArray bytes = m_lineOpen ? QByteArray(1, '\n') + line : line;
    if (!journal_file::writeAll(fd, bytes) || ::fdatasync(fd) != 0) {
        const StoreError error = journal_file::failure(QStringLiteral("cannot be written"));
        // Half a line would swallow the next one: take it back, or start the next on a line of its own.
        if (::ftruncate(fd, before.st_size) != 0 || ::fdatasync(fd) != 0)
            m_lineOpen = true;
        ::close(fd);
        // Only a file this call made is taken away again.
        if (!existed && before.st_size == 0)
            ::unlink(native.constData());
        throw error;
    }
    ::close(fd);
    m_lineOpen = false;
    if (!existed)
        journal_file::syncFolder(m_path);
    return !existed;
}

void MessageJournal::rewrite(const QList<Entry> &entries)
{
    const QByteArray native = QFile::encodeName(m_path);
    if (entries.isEmpty()) {
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            throw journal_file::failure(QStringLiteral("cannot be removed"));
        journal_file::syncFolder(m_path);
        return;
    }
    // A copy left by an interrupted rewrite would make O_EXCL fail, so it is removed first.
    const QByteArray temporary = QFile::encodeName(m_path + journal_file::rewriteSuffix);
    ::unlink(temporary.constData());
    const int fd = journal_file::openOwnFile(temporary, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0)
        throw journal_file::failure(QStringLiteral("cannot be written again"));
    QByteArray bytes;
    for (const Entry &entry : entries)
        bytes += journal_file::stateLine(entry.number, entry.kept);
    const bool written = journal_file::writeAll(fd, bytes) && ::fdatasync(fd) == 0;
    ::close(fd);
    // The copy is synced before rename() puts it in place in one step, so the journal's name
    // refers to either the old content or the complete new one.
    if (!written || ::rename(temporary.constData(), native.constData()) != 0) {
        const StoreError error = journal_file::failure(QStringLiteral("cannot be written again"));
        ::unlink(temporary.constData());
        throw error;
    }
    journal_file::syncFolder(m_path);
}
