/*
 * A small JSON value tree that prints itself in insertion order. Factory functions make scalars,
 * whose printed text is fixed at once in m_scalar, or empty arrays and objects. add() and append()
 * push key and value pairs into m_members, with arrays keeping empty keys. dump() walks the tree
 * recursively, writing each nested level four blanks deeper, and ends the text with a line break.
 */
#include "export/OrderedJson.h"

#include <charconv>
#include <cmath>

namespace {

QByteArray quoted(const QString &text)
{
    // Escaping byte by byte is safe in UTF-8: every byte of a multi-byte
    // character is 0x80 or above.
    static const char hex[] = "0123456789abcdef";
    QByteArray out = "\"";
    for (char ch : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (b < 0x20) {
                out += "\\u00";
                out += hex[b >> 4];
                out += hex[b & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

void indent(QByteArray &out, int level)
{
    out.append(level * 4, ' ');
}

} // namespace

OrderedJson OrderedJson::null()
{
    OrderedJson v;
    v.m_scalar = "null";
    return v;
}

OrderedJson OrderedJson::boolean(bool value)
{
    OrderedJson v;
    v.m_kind = Kind::Bool;
    v.m_scalar = value ? "true" : "false";
    return v;
}

OrderedJson OrderedJson::real(double value)
{
    OrderedJson v;
    v.m_kind = Kind::Real;
    // NaN and infinities have no JSON form, so they are printed as 0.0.
    if (!std::isfinite(value))
        value = 0.0;
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    v.m_scalar = QByteArray(digits, int(end - digits));
    // to_chars gives the shortest text that reads back as the same double; "30" becomes "30.0",
    // while "0.25" or "1e+300" already read as real numbers.
    if (!v.m_scalar.contains('.') && !v.m_scalar.contains('e'))
        v.m_scalar += ".0";
    return v;
}

OrderedJson OrderedJson::string(const QString &value)
{
    OrderedJson v;
    v.m_kind = Kind::String;
    v.m_scalar = quoted(value);
    return v;
}

OrderedJson OrderedJson::array()
{
    OrderedJson v;
    v.m_kind = Kind::Array;
    return v;
}

OrderedJson OrderedJson::object()
{
    OrderedJson v;
    v.m_kind = Kind::Object;
    return v;
}

OrderedJson &OrderedJson::add(const char *key, OrderedJson value)
{
    // Values are moved in, so building a large tree does not copy whole subtrees.
    m_members.emplace_back(QByteArray(key), std::move(value));
    return *this;
}

OrderedJson &OrderedJson::append(OrderedJson value)
{
    m_members.emplace_back(QByteArray(), std::move(value));
    return *this;
}

QByteArray OrderedJson::dump() const
{
    QByteArray out;
    write(out, 0);
    out += '\n';
    return out;
}

void OrderedJson::write(QByteArray &out, int level) const
{
    // Scalars print the text fixed when they were made; keys never matter for them.
    if (m_kind != Kind::Array && m_kind != Kind::Object) {
        out += m_scalar;
        return;
    }
    const bool isObject = m_kind == Kind::Object;
    if (m_members.empty()) {
        // Empty containers print on one line as {} or [].
        out += isObject ? "{}" : "[]";
        return;
    }
    out += isObject ? "{\n" : "[\n";
    for (size_t i = 0; i < m_members.size(); ++i) {
        indent(out, level + 1);
        if (isObject)
            out += quoted(QString::fromUtf8(m_members[i].first)) + ": ";
        m_members[i].second.write(out, level + 1);
        // The last member gets no comma. An object holding "a" with an empty array prints "{",
        // then a line with four blanks and "a": [], then "}".
        out += i + 1 < m_members.size() ? ",\n" : "\n";
    }
    indent(out, level);
    out += isObject ? '}' : ']';
}
