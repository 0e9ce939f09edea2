/*
 * Checks how a batch of conversions is shared out among threads. SequentialGroups turns input and
 * output paths into lists of input indexes, and RunSideBySide takes such lists: the indexes of one
 * list run one after another, while different lists may run at the same time. Lambdas stand in for
 * the conversion and the report and record what they see. The remaining tests derive a job count
 * from a CPU quota text and from the CPUs the process may use.
 */
#include "batch/jobs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "common/platform_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

using Groups = std::vector<std::vector<std::size_t>>;

TEST(SequentialGroups, FilesThatShareAFileStayInInputOrder) {
    testing::TempDir dir;
    const std::string d = dir.path();
    // The test makes neither sub nor out, so paths through them must be matched without those
    // folders being there.
    testing::WriteFile(d + "t.xml", "x");
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        Groups expected;
    };
    // The comparison is exact, so order counts too: indexes rise inside a group, and groups stand
    // by their first index. In the third case x.csv is written for input 0 and read as input 2,
    // which gives {0, 2}.
    const Case cases[] = {
        {"separate files run apart",
         {d + "a.xml", d + "b.xml", d + "c.xml"},
         {d + "a.csv", d + "b.csv", d + "c.csv"},
         {{0}, {1}, {2}}},
        {"two inputs writing one CSV",
         {d + "tile.a.xml", d + "b.xml", d + "tile.b.xml"},
         {d + "tile.csv", d + "b.csv", d + "tile.csv"},
         {{0, 2}, {1}}},
        {"one file's CSV is another's input",
         {d + "x", d + "y.xml", d + "x.csv"},
         {d + "x.csv", d + "y.csv", d + "x.csv"},
         {{0, 2}, {1}}},
        {"the same file reached by two paths",
         {d + "t.xml", d + "./sub/../t.xml"},
         {d + "t.csv", d + "sub/../t.csv"},
         {{0, 1}}},
        {"one CSV spelled with \".\" and doubled separators",
         {d + "a.xml", d + "sub/b.xml"},
         {d + "out/t.csv", d + "out//./t.csv"},
         {{0, 1}}},
        {"names differing in case are two files here",
         {d + "a.xml", d + "b.xml"},
         {d + "T.csv", d + "t.csv"},
         {{0}, {1}}},
        {"chains join",
         {d + "a.xml", d + "b.xml", d + "a.b.xml", d + "b.c.xml"},
         {d + "a.csv", d + "b.csv", d + "a.csv", d + "b.csv"},
         {{0, 2}, {1, 3}}},
        {"nothing to do", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SequentialGroups(c.inputs, c.outputs), c.expected);
    }
}

// Conversions of random length on several threads: every index runs once, the members of a
// group never overlap and keep their order, and the reports come in input order on the
// calling thread, each after its own conversion.
TEST(RunSideBySide, ReportsInInputOrderAndKeepsGroupsInSequence) {
    // With a fixed seed and plain % on the generator's standard sequence, each run gets the same
    // groups and delays.
    std::mt19937 random(3);
    const std::size_t count = 60;
    Groups groups;
    for (std::size_t i = 0; i < count;) {
        std::vector<std::size_t> group;
        // The bound is drawn again at each check but stays between 1 and 3: the first member
        // always gets in, since 0 < 1, and a fourth never does, since k is then 3.
        for (std::size_t k = 0; k < 1 + random() % 3 && i < count; ++k) group.push_back(i++);
        groups.push_back(group);
    }
    // interleave the members of some groups, as two inputs writing one CSV would be
    std::swap(groups[1][0], groups[2][0]);
    // The swap can leave a larger index in front: {3, 4} and {5, 6} would become {5, 4} and {3,
    // 6}. A group runs in the order it is listed, and the check below expects rising indexes.
    std::sort(groups[1].begin(), groups[1].end());
    std::sort(groups[2].begin(), groups[2].end());
    std::vector<int> delayMs(count);
    for (int& ms : delayMs) ms = static_cast<int>(random() % 4);

    for (const unsigned jobs : {1u, 4u, 16u}) {
        SCOPED_TRACE(jobs);
        std::mutex mutex;
        std::vector<int> converted(count, 0);
        std::vector<std::size_t> groupOf(count);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            for (const std::size_t i : groups[g]) groupOf[i] = g;
        }
        std::vector<std::atomic<int>> running(groups.size());
        std::atomic<bool> overlap{false};
        std::atomic<bool> outOfOrder{false};
        // count, one past the largest index, marks a group none of whose members has started.
        std::vector<std::size_t> lastInGroup(groups.size(), count);
        std::vector<std::size_t> reports;
        const std::thread::id caller = std::this_thread::get_id();
        bool reportedElsewhere = false;
        // each worker's own files would be shared if two calls of one worker overlapped
        std::vector<std::atomic<int>> busyWorker(jobs);
        std::atomic<bool> workerShared{false};
        RunSideBySide(
            groups, jobs,
            [&](std::size_t i, std::size_t worker) {
                // The range test comes first so that a wrong worker number never indexes
                // busyWorker. The increment yields the old value: anything but 0 means an earlier
                // call with this number has not finished.
                if (worker >= jobs || busyWorker[worker]++ != 0) workerShared = true;
                const std::size_t g = groupOf[i];
                if (running[g]++ != 0) overlap = true;
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    if (lastInGroup[g] != count && lastInGroup[g] > i) outOfOrder = true;
                    lastInGroup[g] = i;
                }
                // Slept without the mutex but with running and busyWorker still raised, so that
                // other conversions can go on and a forbidden overlap has time to show.
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs[i]));
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    ++converted[i];
                }
                --running[g];
                if (worker < jobs) --busyWorker[worker];
            },
            [&](std::size_t i) {
                if (std::this_thread::get_id() != caller) reportedElsewhere = true;
                const std::lock_guard<std::mutex> lock(mutex);
                EXPECT_EQ(converted[i], 1) << "report of " << i << " before its conversion";
                reports.push_back(i);
            });
        EXPECT_FALSE(overlap);
        EXPECT_FALSE(workerShared);
        EXPECT_FALSE(outOfOrder);
        EXPECT_FALSE(reportedElsewhere);
        EXPECT_EQ(converted, std::vector<int>(count, 1));
        std::vector<std::size_t> inOrder(count);
        for (std::size_t i = 0; i < count; ++i) inOrder[i] = i;
        EXPECT_EQ(reports, inOrder);
    }
}

// A worker thread that runs out of memory would otherwise end the process with the batch.
TEST(RunSideBySide, AConversionOutOfMemoryStillGetsItsReportAndTheOthersRun) {
    for (const unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        const Groups groups = {{0}, {1}, {2}, {3}};
        std::vector<std::size_t> reports;
        std::atomic<int> converted{0};
        RunSideBySide(
            groups, jobs,
            [&](std::size_t i, std::size_t) {
                // Thrown before the count goes up, so 3 conversions are counted but 4 reported.
                if (i == 1) throw std::bad_alloc();
                ++converted;
            },
            [&](std::size_t i) { reports.push_back(i); });
        EXPECT_EQ(converted, 3);
        EXPECT_EQ(reports, (std::vector<std::size_t>{0, 1, 2, 3}));
    }
}

TEST(CpuQuotaCores, ReadsTheQuotaOfCpuMaxRoundedUp) {
    struct Case {
        const char* name;
        std::string_view text;
        unsigned expected;
    };
    // The quota divided by the period, rounded up: 150000 / 100000 is 1.5 and gives 2. A result of
    // 0 means no limit, both for max and for text that is not two plain numbers with a period
    // above 0.
    const Case cases[] = {
        {"no quota", "max 100000\n", 0},
        {"two whole CPUs", "200000 100000\n", 2},
        {"a part of a CPU counts as one", "150000 100000\n", 2},
        {"less than one CPU still gives one", "10000 100000", 1},
        {"another period", "50000 50000\n", 1},
        {"empty file", "", 0},
        {"period missing", "200000", 0},
        {"zero period", "100000 0", 0},
        {"text in place of a number", "1e5 100000", 0},
        {"a negative quota", "-1 100000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CpuQuotaCores(c.text), c.expected);
    }
}

#ifndef _WIN32
// A child pinned to some CPUs (taskset -c 0-1) gets that many jobs, not one per core of the
// machine.
TEST(DefaultJobCount, FollowsTheCpusTheProcessMayRunOn) {
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    std::vector<int> cpus;
    // The allowed CPUs need not start at 0 or be adjacent, so the children pin themselves to
    // numbers from this list.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &own)) cpus.push_back(cpu);
    }
    EXPECT_LE(DefaultJobCount(), cpus.size());
    if (cpus.size() < 2 || UsableCpuCount() < 2) GTEST_SKIP() << "the test runs on fewer than 2 CPUs";
    for (const std::size_t pinned : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(pinned);
        // Pinning a child leaves the test process its own CPUs for the next round and later tests.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (std::size_t i = 0; i < pinned; ++i) CPU_SET(cpus[i], &some);
            // 100 tells a failed pin from a job count, which is capped at 99. _exit skips the exit
            // handlers and buffered output inherited from the test process.
            if (sched_setaffinity(0, sizeof some, &some) != 0) _exit(100);
            _exit(static_cast<int>(std::min(DefaultJobCount(), 99u)));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(pinned));
    }
}
#endif

}  // namespace
}  // namespace quorlin
