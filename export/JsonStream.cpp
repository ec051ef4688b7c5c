/*
 * Writes pretty-printed JSON by appending to the caller's byte array as each call arrives, with no
 * tree kept. A stack of levels records, per open object or array, whether anything was written in
 * it yet. That flag picks "\n" or ",\n" before each item and lets an empty container close on its
 * own line. key() sets m_afterKey, so the value that follows lands right after ": ".
 */
#include "export/JsonStream.h"

#include <charconv>
#include <cmath>

void JsonStream::indent(size_t level)
{
    // Depth times four blanks: an item inside two open containers starts after 8 blanks.
    m_out.append(qsizetype(level * 4), ' ');
}

// A value starts a line of its own in an array; in an object its key did.
void JsonStream::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty())
        return;
    Level &level = m_levels.back();
    // The first item of a container only breaks the line; each later one first ends the previous
    // item with a comma.
    m_out += level.empty ? "\n" : ",\n";
    level.empty = false;
    indent(m_levels.size());
}

JsonStream &JsonStream::key(const char *name)
{
    Level &level = m_levels.back();
    m_out += level.empty ? "\n" : ",\n";
    level.empty = false;
    indent(m_levels.size());
    m_out += '"';
    m_out += name;
    m_out += "\": ";
    m_afterKey = true;
    return *this;
}

void JsonStream::beginObject()
{
    beforeValue();
    m_out += '{';
    m_levels.push_back({true});
}

void JsonStream::beginArray()
{
    beforeValue();
    m_out += '[';
    m_levels.push_back({true});
}

void JsonStream::endObject()
{
    // An empty container closes right after its opener as "{}"; otherwise the closer gets its own
    // line at the parent's depth, which is read after the pop.
    const bool empty = m_levels.back().empty;
    m_levels.pop_back();
    if (!empty) {
        m_out += '\n';
        indent(m_levels.size());
    }
    m_out += '}';
}

void JsonStream::endArray()
{
    const bool empty = m_levels.back().empty;
    m_levels.pop_back();
    if (!empty) {
        m_out += '\n';
        indent(m_levels.size());
    }
    m_out += ']';
}

void JsonStream::null()
{
    beforeValue();
    m_out += "null";
}

void JsonStream::boolean(bool value)
{
    beforeValue();
    m_out += value ? "true" : "false";
}

void JsonStream::real(double value)
{
    beforeValue();
    // NaN and infinities have no JSON form, so they are written as 0.0.
    if (!std::isfinite(value))
        value = 0.0;
    char digits[32];
    // to_chars gives the shortest text that reads back as the same double: 30 gives "30", which
    // then gets ".0"; 0.5 and 1e+20 stay as they are.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const QByteArrayView text(digits, end - digits);
    m_out += text;
    if (!text.contains('.') && !text.contains('e'))
        m_out += ".0";
}

void JsonStream::string(const QString &value)
{
    beforeValue();
    // Escaping byte by byte is safe in UTF-8: every byte of a multi-byte
    // character is 0x80 or above.
    static const char hex[] = "0123456789abcdef";
    m_out += '"';
    for (char ch : value.toUtf8()) {
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
        case '"': m_out += "\\\""; break;
        case '\\': m_out += "\\\\"; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        case '\t': m_out += "\\t"; break;
        default:
            if (b < 0x20) {
                m_out += "\\u00";
                m_out += hex[b >> 4];
                m_out += hex[b & 0xF];
            } else {
                m_out += ch;
            }
        }
    }
    m_out += '"';
}

void JsonStream::emptyObject()
{
    beforeValue();
    m_out += "{}";
}

void JsonStream::emptyArray()
{
    beforeValue();
    m_out += "[]";
}

void JsonStream::finish()
{
    m_out += '\n';
}
