/*
 * Works out which conversions may overlap and runs them on a pool of threads. Indices whose paths
 * share a key are joined by union-find into groups, and a thread takes a whole group at a time, so
 * two indices of one group never overlap. Workers flag each finished index under a mutex, and the
 * calling thread waits for the flags in index order to report. The groups must hold exactly the
 * indices from 0 to count - 1, since these address the flags.
 */
#include "batch/jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>

#include "common/platform_path.h"
#include "common/platform_process.h"

namespace quorlin {
namespace {

// Each step points a node at its grandparent, which shortens later lookups. Links lead only to
// smaller indices, so the loop ends at the smallest index of the set.
std::size_t Root(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

}  // namespace

std::vector<std::vector<std::size_t>> SequentialGroups(const std::vector<std::string>& inputs,
                                                       const std::vector<std::string>& outputs) {
    const std::size_t n = inputs.size();
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    // the first index that touched each file; a later one joins its group
    std::map<std::string, std::size_t> firstToTouch;
    for (std::size_t i = 0; i < n; ++i) {
        for (const std::string* path : {&inputs[i], &outputs[i]}) {
            // An existing entry is left as it is, so at->second stays the first index that touched
            // the path.
            const auto [at, inserted] = firstToTouch.emplace(PathKey(*path), i);
            if (!inserted) {
                const std::size_t a = Root(parent, at->second);
                const std::size_t b = Root(parent, i);
                // The smaller root wins, which puts groups in the order of their first input. With
                // inputs a, b, c and outputs x, y, x, index 2 finds x held by 0, and the groups
                // are {0, 2} and {1}.
                parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }
    std::vector<std::vector<std::size_t>> groups;
    // n is no possible group number, so it marks a root that has no group yet.
    std::vector<std::size_t> groupOfRoot(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t root = Root(parent, i);
        if (groupOfRoot[root] == n) {
            groupOfRoot[root] = groups.size();
            groups.emplace_back();
        }
        groups[groupOfRoot[root]].push_back(i);
    }
    return groups;
}

void RunSideBySide(const std::vector<std::vector<std::size_t>>& groups, unsigned jobs,
                   const std::function<void(std::size_t index, std::size_t worker)>& convert,
                   const std::function<void(std::size_t)>& report) {
    std::size_t count = 0;
    for (const auto& group : groups) count += group.size();
    const std::size_t workers = std::min<std::size_t>(std::max(1u, jobs), groups.size());

    std::mutex mutex;
    std::condition_variable finished;
    std::vector<char> done(count, 0);
    std::atomic<std::size_t> nextGroup{0};
    auto convertOne = [&](std::size_t i, std::size_t worker) {
        try {
            convert(i, worker);
        } catch (const std::bad_alloc&) {
            // the item is over either way; what it holds was released by the unwinding
        }
    };
    auto work = [&](std::size_t worker) {
        // The atomic increment hands each group to one worker only.
        for (std::size_t g = nextGroup++; g < groups.size(); g = nextGroup++) {
            for (const std::size_t i : groups[g]) {
                convertOne(i, worker);
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    done[i] = 1;
                }
                // Only the calling thread waits, so waking one is enough.
                finished.notify_one();
            }
        }
    };

    std::vector<std::thread> threads;
    if (workers > 1) {
        for (std::size_t t = 0; t < workers; ++t) {
            try {
                threads.emplace_back(work, t);
            } catch (const std::system_error&) {
                break;  // fewer threads than asked for still get through the list
            } catch (const std::bad_alloc&) {
                break;
            }
        }
    }
    if (threads.empty()) {
        // one after another in input order, which keeps every group's order too
        for (std::size_t i = 0; i < count; ++i) {
            convertOne(i, 0);
            report(i);
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The flag is tested under the mutex before sleeping, so an item finished earlier is
            // not missed, and what its worker wrote is visible to report.
            finished.wait(lock, [&] { return done[i] != 0; });
        }
        report(i);
    }
    for (std::thread& t : threads) t.join();
}

unsigned DefaultJobCount() {
    const unsigned usable = UsableCpuCount();
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound.
    return std::max(1u, usable > 0 ? usable : std::thread::hardware_concurrency());
}

}  // namespace quorlin
