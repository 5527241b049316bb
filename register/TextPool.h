#pragma once

#include <QHash>
#include <QString>

#include <vector>

// Texts that many rows repeat (a type, a firmware version, a port), each
// held once under a 16-bit number: a row then holds two bytes for such a
// cell instead of a text of its own. The pool only grows (until cleared) and
// is bounded; a text it has no room for gets None and stays with its row.
class TextPool {
public:
    using Number = quint16;
    static constexpr Number Empty = 0;
    static constexpr Number None = 0xFFFF;

    TextPool();

    // The text's number, added while there is room; None otherwise.
    Number numberOf(const QString& text);
    const QString& text(Number number) const { return m_texts[number]; }
    void clear();

private:
    std::vector<QString> m_texts;
    QHash<QString, Number> m_numbers;
};
