#pragma once
// Converting files side by side: which files must wait for each other, and a pool of workers
// that reports the files in their input order.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quorlin {

// Groups of input indices that must run one after another, in input order: conversions that
// touch a common file (the same CSV, or one file's CSV being another's input) leave, in that
// order, what one job leaves. Paths count as the same file when they resolve to the same
// place. Groups come in the order of their first input; every index is in exactly one.
std::vector<std::vector<std::size_t>> SequentialGroups(const std::vector<std::string>& inputs,
                                                       const std::vector<std::string>& outputs);

// Runs convert(i, worker) for every index of every group, the groups side by side on up to
// `jobs` threads (each group's indices one after another), and calls report(i) on the calling
// thread for i = 0, 1, ... in order, each as soon as convert(i) and all reports before it are
// done. `worker` (0, 1, ... below the number of threads) tells which thread runs the call, so
// that each may keep its own open files. With one job, or one group, everything runs on the
// calling thread in input order. A convert that runs out of memory counts as done, so no
// thread ends the process and the reports go on; the callback tells its own failure.
void RunSideBySide(const std::vector<std::vector<std::size_t>>& groups, unsigned jobs,
                   const std::function<void(std::size_t index, std::size_t worker)>& convert,
                   const std::function<void(std::size_t)>& report);

// The number of jobs when none is asked for: one per CPU the process may use (its affinity
// mask and CPU quota, common/platform_process.h), at least one.
unsigned DefaultJobCount();

}  // namespace quorlin
