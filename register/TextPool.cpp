/*
 * A number is the text's index in m_texts, whose row 0 is the empty text.
 */
#include "register/TextPool.h"

TextPool::TextPool() { clear(); }

TextPool::Number TextPool::numberOf(const QString& text)
{
    if (text.isEmpty())
        return Empty;
    const auto it = m_numbers.constFind(text);
    if (it != m_numbers.cend())
        return *it;
    // Numbers end at 65534, so None never names a stored text.
    if (m_texts.size() >= None)
        return None;
    const auto number = static_cast<Number>(m_texts.size());
    m_texts.push_back(text);
    m_numbers.insert(text, number);
    return number;
}

void TextPool::clear()
{
    m_texts.assign(1, QString());
    m_numbers.clear();
}
