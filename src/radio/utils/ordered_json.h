#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

/**
 * A JSON value whose objects keep their keys in insertion order, for files and stored texts whose
 * key order is fixed (QJsonDocument sorts keys). Numbers carry their text, so each writer picks the
 * number form its file needs.
 */
class OrderedJson
{
public:
    enum class Indent { Compact, TwoSpaces };

    OrderedJson() = default;   // null
    OrderedJson(std::nullptr_t) {}
    OrderedJson(bool value);
    OrderedJson(int value);
    OrderedJson(qint64 value);
    OrderedJson(const QString &value);
    OrderedJson(const char *utf8) : OrderedJson(QString::fromUtf8(utf8)) {}
    /** An absent value is null. */
    template <typename T>
    OrderedJson(const std::optional<T> &value)
    {
        if (value)
            *this = OrderedJson(*value);
    }

    /** A real number in its shortest round-trip form, with the exponent rules of JsonUtil::realText. */
    static OrderedJson real(double value);
    static OrderedJson real(const std::optional<double> &value);
    static OrderedJson array(QList<OrderedJson> items = {});
    static OrderedJson object();
    /** Converts a Qt value; its object keys come out in Qt's (sorted) order. */
    static OrderedJson fromQt(const QJsonValue &value);

    /** Appends a key to an object (the key must not be there yet). */
    OrderedJson &insert(const QString &key, OrderedJson value);
    /** Appends an element to an array. */
    OrderedJson &append(OrderedJson value);

    bool isNull() const { return m_kind == Kind::Null; }

    /** The JSON text as UTF-8; TwoSpaces puts every member on its own line, "[]" and "{}" stay empty. */
    QByteArray toJson(Indent indent = Indent::Compact) const;

private:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    void write(QByteArray &out, Indent indent, int level) const;

    Kind m_kind = Kind::Null;
    QString m_text;               // the number's text, the string, or "true"/"false"
    QList<QString> m_keys;        // object keys, in order
    QList<OrderedJson> m_items;   // array elements or object values
};
