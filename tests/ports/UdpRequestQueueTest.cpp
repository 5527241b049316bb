/*
 * Applies the same random operations to UdpRequestQueue and to a deque of strings, and compares
 * results, key search and entry count after each step. The joined text is compared once at the
 * end, before the queue is cleared.
 */
#include "QtPrinters.h"

#include "link/ports/UdpRequestQueue.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <deque>

namespace {

// The queue against the plainest model of it, over many random operations:
// appends, takes from the front, searches and removals, with keys that also
// occur inside other entries, entries holding NUL and characters beyond one byte.
TEST(UdpRequestQueueTest, BehavesLikeAPlainListOfEntries)
{
    // The fixed seed repeats the same sequence on each run, so a reported step number can be
    // reached again.
    QRandomGenerator random(4711);
    // "0000000" lies inside the first two keys, so one removal can hit entries of both. "|10.0"
    // gets into an entry only through the " for " suffix below.
    const QStringList keys{QStringLiteral("00000001"), QStringLiteral("00000002"), QStringLiteral("ABCDEF12"),
                           QStringLiteral("0000000"), QStringLiteral("|10.0"), QStringLiteral("\u20ac1")};
    UdpRequestQueue queue;
    std::deque<QString> model;
    // Expected text form: each entry followed by one NUL, including the last.
    auto modelText = [&] {
        QString text;
        for (const QString& entry : model)
            text += entry + QChar(0);
        return text;
    };
    for (int step = 0; step < 20000; ++step) {
        const QString key = keys[static_cast<int>(random.bounded(keys.size()))];
        switch (random.bounded(4)) {
        case 0:
        case 1: {
            QString entry = QStringLiteral("10.0.0.%1|CAFE0000\t%2\tQuery D Answer %3")
                                .arg(random.bounded(5))
                                .arg(keys[static_cast<int>(random.bounded(3))])
                                .arg(random.bounded(100));
            if (random.bounded(10) == 0)
                entry += QStringLiteral(" for ") + key;
            // The NUL that ends entries in the joined text also occurs inside this one, which must
            // still count as a single entry.
            if (random.bounded(50) == 0)
                entry += QChar(0) + QStringLiteral("tail");
            if (random.bounded(200) == 0)
                entry += QStringLiteral(" \u20ac1");
            queue.append(entry);
            model.push_back(entry);
            break;
        }
        case 2: {
            // Taking from an empty queue must give an empty string.
            const QString expected = model.empty() ? QString() : model.front();
            if (!model.empty())
                model.pop_front();
            ASSERT_EQ(queue.takeFirst(), expected);
            break;
        }
        case 3: {
            QStringList expected;
            std::deque<QString> kept;
            // Splits the model in one pass, so both removed and kept entries stay in their
            // original order.
            for (const QString& entry : model)
                (entry.contains(key) ? static_cast<void>(expected << entry) : kept.push_back(entry));
            model = kept;
            ASSERT_EQ(queue.removeContaining(key), expected) << step;
            break;
        }
        }
        const bool inModel = std::any_of(model.begin(), model.end(), [&](const QString& e) { return e.contains(key); });
        ASSERT_EQ(queue.contains(key), inModel) << step << ' ' << key.toStdString();
        ASSERT_EQ(queue.count(), static_cast<int>(model.size()));
    }
    EXPECT_EQ(queue.text(), modelText());
    queue.clear();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.contains(keys[0]));
}

}  // namespace
