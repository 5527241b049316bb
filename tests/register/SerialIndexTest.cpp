/*
 * Runs a hash-to-slot index through long pseudo-random sequences of inserts and removals and
 * compares it with a plain map of multisets. A second test covers removals that match nothing, and
 * clearing. Both read the index through one helper that sorts the visited slots, so the order in
 * which the index visits them does not matter.
 */
#include "register/SerialIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

std::vector<int> candidates(const SerialIndex& index, quint32 hash)
{
    std::vector<int> found;
    index.forEachCandidate(hash, [&found](int slot) { found.push_back(slot); });
    std::sort(found.begin(), found.end());
    return found;
}

// Hashes of few values collide and wrap around the end of the table; every
// removal must leave the pairs behind it reachable.
TEST(SerialIndexTest, MatchesAReferenceUnderCollisionsAndRemovals)
{
    std::mt19937 random(3);
    // A spread of 4 allows just eight hashes, 0 to 3 and 0xFFFFFFFC to 0xFFFFFFFF, so thousands of
    // slots share them; 100000 makes repeats far rarer.
    for (quint32 spread : {4u, 64u, 100000u}) {
        SerialIndex index;
        std::map<quint32, std::multiset<int>> reference;
        std::vector<std::pair<quint32, int>> stored;
        for (int step = 0; step < 20000; ++step) {
            if (stored.empty() || random() % 3 != 0) {
                // Hashes near the top of every table size fall home near its end.
                const quint32 hash = (random() % 2 ? 0xFFFFFFFFu - random() % spread : random() % spread);
                const int slot = step;
                index.insert(hash, slot);
                reference[hash].insert(slot);
                stored.emplace_back(hash, slot);
            } else {
                const std::size_t at = random() % stored.size();
                const auto [hash, slot] = stored[at];
                stored.erase(stored.begin() + static_cast<std::ptrdiff_t>(at));
                index.remove(hash, slot);
                // The key stays in the map even when its set becomes empty, so later comparisons
                // also demand that no slot is left under that hash.
                reference[hash].erase(reference[hash].find(slot));
            }
            if (step % 997 == 0 || step > 19900) {
                for (const auto& [hash, found] : reference)
                    ASSERT_EQ(candidates(index, hash), std::vector<int>(found.begin(), found.end()))
                        << "spread " << spread << " step " << step;
            }
        }
    }
}

TEST(SerialIndexTest, RemovingWhatIsNotThereChangesNothing)
{
    SerialIndex index;
    index.remove(5, 1);
    index.insert(5, 1);
    index.insert(5, 2);
    // Hash and slot must both match: this has a known hash with a foreign slot, the next line a
    // known slot under a foreign hash.
    index.remove(5, 3);
    index.remove(6, 1);
    EXPECT_EQ(candidates(index, 5), (std::vector<int>{1, 2}));
    index.clear();
    EXPECT_TRUE(candidates(index, 5).empty());
}

}  // namespace
