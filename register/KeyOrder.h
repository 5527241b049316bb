#pragma once

#include <QStringView>

#include <algorithm>
#include <span>
#include <vector>

// Sorting a whole table by one column. A comparison that reaches into every
// row's text for every pair is slow at a million rows (the texts lie all over
// the heap); the entries here carry the part of the key compared next, so a
// sort mostly compares integers in one array.
struct KeyOrderEntry {
    quint64 chunk = 0;     // the key, or four of its code units from the current depth on
    quint64 sequence = 0;  // insertion order: breaks ties, always ascending
    int slot = 0;
    int rest = 0;          // code units of the text left from the current depth, at most four
};

namespace keyorder {

inline bool chunkPrecedes(const KeyOrderEntry& a, const KeyOrderEntry& b, bool descending)
{
    if (a.chunk != b.chunk)
        return (a.chunk < b.chunk) != descending;
    if (a.rest != b.rest)
        return (a.rest < b.rest) != descending;
    return a.sequence < b.sequence;
}

inline void sortChunks(std::span<KeyOrderEntry> entries, bool descending)
{
    std::sort(entries.begin(), entries.end(),
              [descending](const KeyOrderEntry& a, const KeyOrderEntry& b) { return chunkPrecedes(a, b, descending); });
}

// Code units [from, from + 4) packed big-endian, those past the end as 0.
inline void takeChunk(KeyOrderEntry& entry, QStringView text, qsizetype from)
{
    quint64 chunk = 0;
    for (qsizetype i = from; i < from + 4; ++i)
        chunk = (chunk << 16) | (i < text.size() ? text[i].unicode() : 0u);
    entry.chunk = chunk;
    entry.rest = static_cast<int>(std::min<qsizetype>(text.size() - from, 4));
}

}  // namespace keyorder

// Orders entries whose chunk holds the whole key: by the chunk, ties by
// sequence.
inline void sortByValue(std::span<KeyOrderEntry> entries, bool descending)
{
    for (KeyOrderEntry& entry : entries)
        entry.rest = 0;
    keyorder::sortChunks(entries, descending);
}

// Orders entries by a text per slot as QStringView::compare orders them (code
// unit by code unit, a text before every longer one it begins), ties by
// sequence. Four code units at a time: only entries whose texts agreed so far
// are sorted again by the next four. A text shorter than four units at the
// depth where it ties with others is followed only by the texts it begins
// (the units past its end are 0 in the chunk, so those texts hold 0 there):
// comparing the units left settles it.
template <typename TextOf>
void sortByText(std::span<KeyOrderEntry> entries, bool descending, const TextOf& textOf)
{
    struct Run {
        std::size_t begin;
        std::size_t end;
        qsizetype depth;
    };
    std::vector<Run> runs{{0, entries.size(), 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        const std::span<KeyOrderEntry> part = entries.subspan(run.begin, run.end - run.begin);
        for (KeyOrderEntry& entry : part)
            keyorder::takeChunk(entry, textOf(entry.slot), run.depth);
        // Texts that agreed so far and agree on these four units too keep their order.
        const bool allAlike = std::all_of(part.begin(), part.end(), [&part](const KeyOrderEntry& e) {
            return e.chunk == part.front().chunk && e.rest == part.front().rest;
        });
        if (run.depth == 0 || !allAlike)
            keyorder::sortChunks(part, descending);
        for (std::size_t i = 0; i < part.size();) {
            std::size_t j = i + 1;
            while (j < part.size() && part[j].chunk == part[i].chunk && part[j].rest == part[i].rest)
                ++j;
            // Texts that end here are equal: the sequence already ordered them.
            if (j - i > 1 && part[i].rest == 4)
                runs.push_back({run.begin + i, run.begin + j, run.depth + 4});
            i = j;
        }
    }
}
