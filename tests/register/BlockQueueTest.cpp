#include "register/BlockQueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>

namespace {

// Against a reference under random appends and takes that cross block
// boundaries, drain the list and start again; every item is released once.
TEST(BlockQueueTest, KeepsOrderAcrossBlocksAndReleasesEveryItem)
{
    auto token = std::make_shared<int>(0);
    {
        BlockQueue<std::pair<int, std::shared_ptr<int>>, 4> queue;
        std::deque<int> reference;
        std::mt19937 random(5);
        int next = 0;
        for (int step = 0; step < 5000; ++step) {
            // Long runs of appends, then long runs of takes down to empty.
            const bool append = reference.empty() || (step / 100 % 2 == 0 ? random() % 4 != 0 : random() % 4 == 0);
            if (append) {
                queue.append(std::pair{next, token});
                reference.push_back(next++);
            } else {
                ASSERT_EQ(queue.takeFirst().first, reference.front());
                reference.pop_front();
            }
            ASSERT_EQ(queue.size(), static_cast<qsizetype>(reference.size()));
            if (!reference.empty()) {
                ASSERT_EQ(queue.first().first, reference.front());
                ASSERT_EQ(queue.at(queue.size() - 1).first, reference.back());
            }
            ASSERT_EQ(token.use_count(), static_cast<long>(reference.size()) + 1);
        }
        ASSERT_FALSE(queue.isEmpty());
    }
    EXPECT_EQ(token.use_count(), 1);  // the items left were destroyed with the list
}

TEST(BlockQueueTest, TellsTheLargestBacklogSinceItWasLastAsked)
{
    BlockQueue<int, 4> queue;
    for (int i = 0; i < 10; ++i)
        queue.append(i);
    while (queue.size() > 2)
        queue.takeFirst();
    EXPECT_EQ(queue.takeLargest(), 10);
    EXPECT_EQ(queue.takeLargest(), 2);
    queue.takeFirst();
    queue.takeFirst();
    queue.append(7);
    EXPECT_EQ(queue.takeLargest(), 2);
    EXPECT_EQ(queue.takeFirst(), 7);
}

}  // namespace
