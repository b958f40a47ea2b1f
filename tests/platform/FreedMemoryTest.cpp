#include "platform/FreedMemory.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

// What a job leaves goes when the loop next turns, not while the job's
// caller still waits; a job that comes before the loop turns lets the
// one before it go, so no more than one job's leftovers ever wait.
TEST(FreedMemory, LeftoversGoWhenTheLoopTurnsOrWhenTheNextJobComes)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    std::vector<int> released;
    platform::releaseWhenIdle([&] { released.push_back(1); });
    EXPECT_TRUE(released.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(released, std::vector<int>{1});

    platform::releaseWhenIdle([&] { released.push_back(2); });
    platform::releaseWhenIdle([&] { released.push_back(3); });
    EXPECT_EQ(released, (std::vector<int>{1, 2}));
    // From a job's own thread, too: the loop's thread does the freeing.
    std::thread job([&] { platform::releaseWhenIdle([&] { released.push_back(4); }); });
    job.join();
    EXPECT_EQ(released, (std::vector<int>{1, 2, 3}));
    QCoreApplication::processEvents();
    EXPECT_EQ(released, (std::vector<int>{1, 2, 3, 4}));
    QCoreApplication::processEvents();
    EXPECT_EQ(released.size(), 4u);
}
