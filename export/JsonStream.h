#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Writes JSON straight into a byte array, members in the order they are
// written, indented by four blanks: a document reads in the order a person
// expects (schema name first), compares byte for byte in tests, and a long
// take's ten megabytes cost no tree of small objects.
class JsonStream
{
public:
    explicit JsonStream(QByteArray &out) : m_out(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // The next member's name inside an object: the writer's own plain ASCII
    // names, written as they are.
    JsonStream &key(const char *name);

    void null();
    void boolean(bool value);
    // Written with a decimal point ("30.0"), as readers that want a
    // floating-point number expect.
    void real(double value);
    void string(const QString &value);
    void emptyObject();
    void emptyArray();

    // Ends the document with a line break.
    void finish();

private:
    void beforeValue();
    void indent(size_t level);

    struct Level
    {
        bool empty = true; // no member or element written yet
    };

    QByteArray &m_out;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};
