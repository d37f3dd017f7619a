#pragma once

#include "radio/exceptions/errors.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

/**
 * A value of the wrong kind, or a number past 64 bits, at its place in the document: `path` is
 * "flags", or "contacts[2].flags" once the readers around it have named theirs (JsonUtil::within).
 * Its text is "\"flags\" must be a number, not a boolean".
 */
class JsonValueError : public FormatError
{
public:
    JsonValueError(QString path, QString problem);
    const QString &path() const noexcept { return m_path; }
    /** "must be a number, not a boolean", "is out of the integer range". */
    const QString &problem() const noexcept { return m_problem; }
    /** The same failure as the reader of `place` sees it ("contacts[2]" around "flags"). */
    JsonValueError under(const QString &place) const;

private:
    QString m_path;
    QString m_problem;
};

/**
 * Number texts and typed field reads for the application's JSON files and stored texts. Every read
 * fails with FormatError on a value of the wrong kind; a missing key and null read as absent.
 */
class JsonUtil
{
public:
    /**
     * Shortest text that reads back as the same double, with at least one digit after the point;
     * an exponent only for magnitudes below 0.000001 or from 1e21 (1e-7, 1.5e-7, 1e+21).
     */
    static QString realText(double value);
    /** As realText, but never with an exponent (0.0, 12.0, -36.848461, 0.0000001). */
    static QString decimalText(double value);

    /** Parses UTF-8 JSON text whose top level must be an object (or an array). */
    static QJsonObject parseObject(const QByteArray &text);
    static QJsonArray parseArray(const QByteArray &text);

    static std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
    /** Any JSON number, cut toward zero; one that does not fit 64 bits is a wrong kind. */
    static std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key);
    static std::optional<double> optionalReal(const QJsonObject &object, const QString &key);
    static std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key);
    static std::optional<QJsonArray> optionalArray(const QJsonObject &object, const QString &key);
    /** Missing, null or not a string fails. */
    static QString requiredString(const QJsonObject &object, const QString &key);

    /** The element must be an object; `where` names it in the failure. */
    static QJsonObject toObject(const QJsonValue &value, const QString &where);
    /** The same, for a reader inside `within`, which names the place. */
    static QJsonObject toObject(const QJsonValue &value);
    static qint64 integerPart(const QJsonValue &number, const QString &where);

    /** Runs the read of the value at `place`; a value error inside it names its place from there. */
    template <typename Read>
    static auto within(const QString &place, Read &&read) -> decltype(read())
    {
        try {
            return read();
        } catch (const JsonValueError &error) {
            throw error.under(place);
        }
    }
    /** Runs a file's reader: a value error is told as the file's ("The file's contacts[2].flags must be ..."). */
    template <typename Read>
    static auto readingFile(Read &&read) -> decltype(read())
    {
        try {
            return read();
        } catch (const JsonValueError &error) {
            throw FormatError(fileProblem(error));
        }
    }
    static QString fileProblem(const JsonValueError &error);
};
