#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// A JSON value that keeps its object keys in the order they were added and
// prints itself indented by four blanks, so a document reads in the order a
// person expects (schema name first) and compares byte for byte in tests.
class OrderedJson
{
public:
    static OrderedJson null();
    static OrderedJson boolean(bool value);
    // Written with a decimal point ("30.0"), as readers that want a
    // floating-point number expect.
    static OrderedJson real(double value);
    static OrderedJson string(const QString &value);
    static OrderedJson array();
    static OrderedJson object();

    // Objects: appends a member. Arrays: appends an element.
    OrderedJson &add(const char *key, OrderedJson value);
    OrderedJson &append(OrderedJson value);

    // "\n"-terminated lines, UTF-8.
    QByteArray dump() const;

private:
    enum class Kind { Null, Bool, Real, String, Array, Object };

    void write(QByteArray &out, int level) const;

    Kind m_kind = Kind::Null;
    QByteArray m_scalar; // the printed scalar
    std::vector<std::pair<QByteArray, OrderedJson>> m_members; // arrays: empty keys
};
