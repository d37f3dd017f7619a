/*
 * Keeps byte-for-byte copies of a database file and its rollback journal, recognises the file
 * names involved, and narrows their permissions. The keep functions differ only in the naming
 * function and log text they hand to keepCopyNamed, which tries numbered names until one is free
 * or already holds the same bytes. Setting a damaged file aside builds on this: the copy must
 * succeed before the original is removed. No state is kept between calls; what exists on disk
 * decides each result, and a copy that cannot be made ends in a StoreError.
 */
#include "store/database/database_files.h"

#include "radio/logging/app_logger.h"
#include "store/database/store_errors.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <functional>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString journalSuffix = QStringLiteral("-journal");

/** A descriptor closed when it goes. */
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A file that cannot be opened counts as different, so keepCopyNamed moves on to another name
// instead of relying on it.
bool sameBytes(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    constexpr qint64 chunk = 1 << 16;
    while (!first.atEnd()) {
        // The sizes are equal here, so the chunks line up: 100000 bytes are compared as 65536 and
        // then 34464.
        if (first.read(chunk) != second.read(chunk))
            return false;
    }
    return true;
}

/** Both there with the same bytes, or both missing. */
bool sameFile(const QString &original, const QString &copy)
{
    const bool there = QFileInfo::exists(original);
    if (there != QFileInfo::exists(copy))
        return false;
    return !there || sameBytes(original, copy);
}

/** Copies the bytes into a new owner-only file; fails, leaving nothing, when the name is taken. */
void copyNew(const QString &from, const QString &to)
{
    // Always throws, so the code after a call to it runs only on success; the Fd destructors close
    // whatever is open by then.
    const auto fail = [&](const QString &what) {
        throw StoreError(QStringLiteral("The copy %1 could not be made: %2").arg(to, what));
    };
    Fd source{::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC)};
    if (source.fd < 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    // O_EXCL makes the existence check and the creation one step, so an earlier copy is never
    // truncated. A failure here throws before the unlink below, which therefore removes only a
    // file made by this call.
    Fd target{::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (target.fd < 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    char buffer[1 << 16];
    bool written = true;
    for (;;) {
        const ssize_t got = ::read(source.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            written = got == 0;
            break;
        }
        // A write may take fewer bytes than asked: with 65536 read and 40000 written, the next
        // round writes 25536 from offset 40000.
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::write(target.fd, buffer + put, size_t(got - put));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                written = false;
                break;
            }
            put += n;
        }
        if (!written)
            break;
    }
    // The contents are flushed before success is reported, because setDamagedFileAside deletes the
    // original afterwards.
    if (!written || ::fsync(target.fd) != 0) {
        // Read errno before unlink, which may overwrite it.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(QFile::encodeName(to).constData());
        fail(why);
    }
}

/**
 * Keeps the file's bytes (and its journal's) under the first name copyName(n) gives that is free,
 * or finds them kept already; gives the copy's path. A new copy is logged under `what` when one is given
 * (the settings file's caller logs its own).
 */
QString keepCopyNamed(const QString &path, const std::function<QString(int)> &copyName, const QString &what)
{
    const QString journal = path + journalSuffix;
    for (int n = 1;; ++n) {
        const QString copy = copyName(n);
        const QString copyJournal = copy + journalSuffix;
        // Either file makes the name taken, so a new copy is never paired with a journal left from
        // another one.
        if (QFileInfo::exists(copy) || QFileInfo::exists(copyJournal)) {
            // The same bytes met again (a later start, a second object): their copy is there already.
            if (sameFile(path, copy) && sameFile(journal, copyJournal))
                return copy;
            continue;
        }
        copyNew(path, copy);
        if (QFileInfo::exists(journal)) {
            try {
                copyNew(journal, copyJournal);
            } catch (...) {
                // A database copy without its journal would be incomplete, so the pair is kept
                // whole or not at all.
                QFile::remove(copy);
                throw;
            }
        }
        if (!what.isEmpty())
            AppLogger::logDebug(QStringLiteral("[Database] a copy of %1 is kept: %2").arg(what, copy));
        return copy;
    }
}

} // namespace

namespace DatabaseFiles {

bool isDatabaseFileName(const QString &fileName)
{
    // \A and \z demand the whole name, without even a trailing newline. After 64 lowercase hex
    // digits, an ending such as ".sqlite.v22-2-journal" matches.
    static const QRegularExpression name(QStringLiteral(
        "\\Aquorvane_[0-9a-f]{64}\\.sqlite(\\.(damaged|v[1-9][0-9]*)(-[1-9][0-9]*)?)?(-journal|-wal|-shm)?\\z"));
    return name.match(fileName).hasMatch();
}

QString copyPath(const QString &path, int n)
{
    return path + (n == 1 ? QStringLiteral(".damaged") : QStringLiteral(".damaged-%1").arg(n));
}

QString versionCopyPath(const QString &path, int version, int n)
{
    // arg() applies to the suffix alone, so a percent sign in the path stays untouched. Version 22
    // with n = 3 ends in ".v22-3".
    const QString copy = path + QStringLiteral(".v%1").arg(version);
    return n == 1 ? copy : copy + QStringLiteral("-%1").arg(n);
}

QString keepDamagedCopy(const QString &path)
{
    return keepCopyNamed(path, [&path](int n) { return copyPath(path, n); }, QStringLiteral("the damaged file"));
}

QString keepVersionCopy(const QString &path, int version)
{
    return keepCopyNamed(path, [&path, version](int n) { return versionCopyPath(path, version, n); },
                    QStringLiteral("the file of version %1").arg(version));
}

bool hasHotJournal(const QString &path)
{
    // SQLite leaves a journal whose first byte is zero (its header wiped): no rollback is due.
    QFile journal(path + journalSuffix);
    if (!journal.open(QIODevice::ReadOnly))
        return false;
    char first = 0;
    // An empty journal has no first byte to read and so counts as not hot.
    return journal.getChar(&first) && first != 0;
}

QString setDamagedFileAside(const QString &path)
{
    const QString copy = keepDamagedCopy(path);
    // The journal goes first: left behind alone, it could be taken for the journal of the new file
    // created under this name.
    for (const QString &file : {path + journalSuffix, path}) {
        if (QFileInfo::exists(file) && !QFile::remove(file))
            throw StoreError(QStringLiteral("The damaged file %1 could not be moved aside").arg(file));
    }
    AppLogger::logDebug(QStringLiteral("[Database] the damaged file is set aside; its bytes are in ") + copy);
    return copy;
}

QString keepCopy(const QString &path)
{
    return keepCopyNamed(path, [&path](int n) { return copyPath(path, n); }, QString());
}

void makeOwnerOnly(const QString &path)
{
    for (const QString &suffix : {QString(), journalSuffix, QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QByteArray file = QFile::encodeName(path + suffix);
        struct stat info {};
        // A file that stat cannot find is skipped, as the journals are often absent.
        if (::stat(file.constData(), &info) != 0 || (info.st_mode & 077) == 0)
            continue;
        // The mask keeps the owner's bits and clears those of group and others: 0644 becomes 0600.
        if (::chmod(file.constData(), info.st_mode & 07700) != 0)
            AppLogger::logDebug(QStringLiteral("[Database] %1 stays readable by others: %2")
                                    .arg(path + suffix, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

} // namespace DatabaseFiles
