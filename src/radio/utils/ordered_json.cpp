/*
 * Builds a tree of JSON values and writes it as UTF-8 text. Scalars become text when they are
 * constructed, while arrays and objects hold their children by value; an object keeps its keys in
 * one list and its values in another, paired by position. toJson() passes a single output buffer
 * down through write(), which calls itself for each child. Keys and string values share
 * writeString() for their quotes and escapes.
 */
#include "radio/utils/ordered_json.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/json_util.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

OrderedJson::OrderedJson(bool value) : m_kind(Kind::Bool), m_text(value ? QStringLiteral("true") : QStringLiteral("false")) {}

// Without this overload an int would convert equally well to bool and to qint64, and the call
// would be ambiguous.
OrderedJson::OrderedJson(int value) : OrderedJson(qint64(value)) {}

OrderedJson::OrderedJson(qint64 value) : m_kind(Kind::Number), m_text(QString::number(value)) {}

OrderedJson::OrderedJson(const QString &value) : m_kind(Kind::String), m_text(value) {}

OrderedJson OrderedJson::real(double value)
{
    OrderedJson json;
    json.m_kind = Kind::Number;
    json.m_text = JsonUtil::realText(value);
    return json;
}

OrderedJson OrderedJson::real(const std::optional<double> &value) { return value ? real(*value) : OrderedJson(); }

OrderedJson OrderedJson::array(QList<OrderedJson> items)
{
    OrderedJson json;
    json.m_kind = Kind::Array;
    json.m_items = std::move(items);
    return json;
}

OrderedJson OrderedJson::object()
{
    OrderedJson json;
    json.m_kind = Kind::Object;
    return json;
}

OrderedJson OrderedJson::fromQt(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return OrderedJson(value.toBool());
    case QJsonValue::Double:
        // Qt keeps whole numbers apart from doubles, and this keeps them apart too:
        // 9007199254740993 sent through a double would come out as 9007199254740992.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            return OrderedJson(value.toInteger());
        return real(value.toDouble());
    case QJsonValue::String:
        return OrderedJson(value.toString());
    case QJsonValue::Array: {
        OrderedJson json = array();
        for (const QJsonValue &item : value.toArray())
            json.append(fromQt(item));
        return json;
    }
    case QJsonValue::Object: {
        OrderedJson json = object();
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            json.insert(it.key(), fromQt(it.value()));
        return json;
    }
    // JSON has no undefined, so it is written as null, the kind a default-constructed value has.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

OrderedJson &OrderedJson::insert(const QString &key, OrderedJson value)
{
    // Where Q_ASSERT compiles to nothing the caller alone keeps this rule: a repeated key would be
    // appended again and appear twice in the text.
    Q_ASSERT(m_kind == Kind::Object && !m_keys.contains(key));
    // Both lists must grow together, because write() takes the key and the value at the same
    // index.
    m_keys.append(key);
    m_items.append(std::move(value));
    return *this;
}

OrderedJson &OrderedJson::append(OrderedJson value)
{
    Q_ASSERT(m_kind == Kind::Array);
    m_items.append(std::move(value));
    return *this;
}

QByteArray OrderedJson::toJson(Indent indent) const
{
    QByteArray out;
    write(out, indent, 0);
    return out;
}

static void writeString(QByteArray &out, const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': escaped += QLatin1String("\\\""); break;
        case u'\\': escaped += QLatin1String("\\\\"); break;
        case u'\b': escaped += QLatin1String("\\b"); break;
        case u'\f': escaped += QLatin1String("\\f"); break;
        case u'\n': escaped += QLatin1String("\\n"); break;
        case u'\r': escaped += QLatin1String("\\r"); break;
        case u'\t': escaped += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                escaped += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                escaped += c;   // surrogate pairs stay together for the one UTF-8 conversion below
        }
    }
    escaped += QLatin1Char('"');
    out += escaped.toUtf8();
}

void OrderedJson::write(QByteArray &out, Indent indent, int level) const
{
    const bool pretty = indent == Indent::TwoSpaces;
    // Indents by two spaces per level and does nothing in compact form. For {"a":[1]} the key sits
    // at depth 1 behind two spaces, the 1 at depth 2 behind four, and the closing brackets return
    // to depths 1 and 0.
    const auto newline = [&](int depth) {
        if (pretty)
            out += '\n' + QByteArray(2 * depth, ' ');
    };
    switch (m_kind) {
    case Kind::Null:
        out += "null";
        return;
    // The text is already in JSON form, so it goes out without quotes or escapes.
    case Kind::Bool:
    case Kind::Number:
        out += m_text.toLatin1();
        return;
    case Kind::String:
        writeString(out, m_text);
        return;
    case Kind::Array:
    case Kind::Object: {
        const bool isObject = m_kind == Kind::Object;
        out += isObject ? '{' : '[';
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (i > 0)
                out += ',';
            newline(level + 1);
            if (isObject) {
                writeString(out, m_keys[i]);
                out += pretty ? ": " : ":";
            }
            m_items[i].write(out, indent, level + 1);
        }
        // An empty container has opened no new line, so its closing bracket must follow directly.
        if (!m_items.isEmpty())
            newline(level);
        out += isObject ? '}' : ']';
        return;
    }
    }
}
