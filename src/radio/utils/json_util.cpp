/*
 * Writes doubles as number text and reads typed values out of parsed JSON. Number text starts in
 * shortestDigits and ends in fixedText or, for realText only, in an exponent form. The optional
 * readers let a missing or null value through as empty before they test its kind, then raise
 * JsonValueError with the key, which under() extends outwards one place at a time. integerPart and
 * the toObject that takes a place name raise a plain FormatError, which within() does not extend.
 */
#include "radio/utils/json_util.h"

#include "radio/exceptions/errors.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <charconv>
#include <cmath>

namespace {

// The shortest round-trip digits of a finite double and its decimal exponent (d.ddd × 10^exponent).
struct Digits {
    bool negative = false;
    // Holds the digits alone, without sign or point. The point belongs after the first digit, so
    // -12.5 is kept as negative, "125" and exponent 1.
    QByteArray digits;
    int exponent = 0;
};

Digits shortestDigits(double value)
{
    // Infinity and NaN must stop here, because to_chars would write them as words that the
    // splitting below cannot read as digits.
    if (!std::isfinite(value))
        throw FormatError(QStringLiteral("%1 is not a JSON number").arg(value));
    // The shortest scientific form of a double takes at most 24 characters, so the conversion
    // cannot run out of room.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const QByteArray text(buffer, result.ptr - buffer);   // "-1.2345e-07"
    Digits d;
    qsizetype i = 0;
    if (text.startsWith('-')) {
        d.negative = true;
        i = 1;
    }
    const qsizetype e = text.indexOf('e');
    // Removing the point leaves "12345" from "1.2345"; a one-digit mantissa such as "5" has none
    // to remove.
    d.digits = text.mid(i, e - i).replace('.', QByteArray());
    d.exponent = text.mid(e + 1).toInt();
    return d;
}

QString fixedText(const Digits &d)
{
    QByteArray out = d.negative ? "-" : "";
    const int n = int(d.digits.size());
    if (d.exponent < 0) {
        // 0.00125 has digits "125" and exponent -3, so two zeros go between the point and the
        // digits.
        out += "0." + QByteArray(-d.exponent - 1, '0') + d.digits;
    } else if (n <= d.exponent + 1) {
        // All digits lie before the point here: 1200 has digits "12" and exponent 3, so two zeros
        // fill it up to "1200.0".
        out += d.digits + QByteArray(d.exponent + 1 - n, '0') + ".0";
    } else {
        // The point falls inside the digits: "125" with exponent 1 splits after two digits into
        // "12.5".
        out += d.digits.left(d.exponent + 1) + '.' + d.digits.mid(d.exponent + 1);
    }
    return QString::fromLatin1(out);
}

QString kindName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    // An undefined value, which is what a missing key yields, is also reported as null.
    default: return QStringLiteral("null");
    }
}

QString kindProblem(const char *expected, const QJsonValue &value)
{
    return QStringLiteral("must be %1, not %2").arg(QLatin1String(expected), kindName(value));
}

[[noreturn]] void wrongKind(const QString &where, const char *expected, const QJsonValue &value)
{
    throw FormatError(where + QLatin1Char(' ') + kindProblem(expected, value));
}

// A keyed value's failure names its key, so readers around it can name the rest of its place.
[[noreturn]] void wrongKindAt(const QString &key, const char *expected, const QJsonValue &value)
{
    throw JsonValueError(key, kindProblem(expected, value));
}

QString quoted(const QString &key) { return QLatin1Char('"') + key + QLatin1Char('"'); }

QJsonDocument parse(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("Invalid JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    return document;
}

} // namespace

// The base class is initialised before the members, so its text is built while both arguments are
// still whole; only then are they moved from.
JsonValueError::JsonValueError(QString path, QString problem)
    : FormatError(quoted(path) + QLatin1Char(' ') + problem), m_path(std::move(path)), m_problem(std::move(problem))
{
}

JsonValueError JsonValueError::under(const QString &place) const
{
    // An empty path means that the failing value is the one at this place, so the place becomes
    // the whole path.
    if (m_path.isEmpty())
        return JsonValueError(place, m_problem);
    // An index joins without a dot: "[2].flags" under "contacts" gives "contacts[2].flags", while
    // "flags" under "contacts[2]" needs one.
    const QString separator = m_path.startsWith(QLatin1Char('[')) ? QString() : QStringLiteral(".");
    return JsonValueError(place + separator + m_path, m_problem);
}

QString JsonUtil::fileProblem(const JsonValueError &error)
{
    return QStringLiteral("The file's %1 %2.").arg(error.path(), error.problem());
}

QString JsonUtil::realText(double value)
{
    const Digits d = shortestDigits(value);
    if (value == 0 || (d.exponent >= -6 && d.exponent < 21))
        return fixedText(d);
    QByteArray out = d.negative ? "-" : "";
    out += d.digits.left(1);
    if (d.digits.size() > 1)
        out += '.' + d.digits.mid(1);
    // Writing the magnitude as a number drops the padding zero of to_chars, so "e-07" becomes
    // "e-7"; a positive exponent keeps its plus sign.
    out += 'e' + QByteArray(d.exponent < 0 ? "-" : "+") + QByteArray::number(std::abs(d.exponent));
    return QString::fromLatin1(out);
}

QString JsonUtil::decimalText(double value) { return fixedText(shortestDigits(value)); }

QJsonObject JsonUtil::parseObject(const QByteArray &text)
{
    const QJsonDocument document = parse(text);
    if (!document.isObject())
        throw FormatError(QStringLiteral("The JSON text is not an object"));
    return document.object();
}

QJsonArray JsonUtil::parseArray(const QByteArray &text)
{
    const QJsonDocument document = parse(text);
    if (!document.isArray())
        throw FormatError(QStringLiteral("The JSON text is not an array"));
    return document.array();
}

std::optional<QString> JsonUtil::optionalString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        wrongKindAt(key, "a string", value);
    return value.toString();
}

qint64 JsonUtil::integerPart(const QJsonValue &number, const QString &where)
{
    if (!number.isDouble())
        wrongKind(where, "a number", number);
    // Numbers that Qt holds as 64-bit integers skip the double path, which would round large ones:
    // 9007199254740993 is not representable as a double.
    if (number.toVariant().typeId() == QMetaType::LongLong)
        return number.toInteger();
    // Cuts toward zero on both sides: 2.9 gives 2 and -2.9 gives -2.
    const double whole = std::trunc(number.toDouble());
    // 2^63 itself does not fit; every double below it in magnitude does
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
        throw FormatError(QStringLiteral("%1 is out of the integer range").arg(where));
    // The range test has to come before this cast, since converting a double that does not fit is
    // undefined behaviour.
    return qint64(whole);
}

std::optional<qint64> JsonUtil::optionalInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isDouble())
        wrongKindAt(key, "a number", value);
    try {
        return integerPart(value, quoted(key));
    } catch (const FormatError &) {
        // The kind was tested above, so the range is the one failure left. It is raised again as a
        // JsonValueError so that the readers around it can extend the path.
        throw JsonValueError(key, QStringLiteral("is out of the integer range"));
    }
}

std::optional<double> JsonUtil::optionalReal(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isDouble())
        wrongKindAt(key, "a number", value);
    return value.toDouble();
}

std::optional<QJsonObject> JsonUtil::optionalObject(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isObject())
        wrongKindAt(key, "an object", value);
    return value.toObject();
}

std::optional<QJsonArray> JsonUtil::optionalArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isArray())
        wrongKindAt(key, "an array", value);
    return value.toArray();
}

QString JsonUtil::requiredString(const QJsonObject &object, const QString &key)
{
    // A missing key yields an undefined value, so this single test refuses absent, null and
    // wrongly typed values alike.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        wrongKindAt(key, "a string", value);
    return value.toString();
}

QJsonObject JsonUtil::toObject(const QJsonValue &value, const QString &where)
{
    if (!value.isObject())
        wrongKind(where, "an object", value);
    return value.toObject();
}

QJsonObject JsonUtil::toObject(const QJsonValue &value)
{
    // The path is left empty for the enclosing within() to fill with its place.
    if (!value.isObject())
        throw JsonValueError(QString(), kindProblem("an object", value));
    return value.toObject();
}
