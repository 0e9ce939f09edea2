#pragma once
// A dialog's file observer for the tests: it records each file a batch tells and, while the
// gate is closed, holds the worker there, just before the real conversion of that file, so
// that a test can look at the dialog with files in flight. The workers convert side by side,
// so several files may be held at once; with every worker held no file is done and no other
// file begins. Header only, so that the Windows dialog test takes it too.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/dialog_core.h"

namespace quorlin::testing {

class FileGate {
public:
    explicit FileGate(bool open = true) { state_->open = open; }
    // a held worker goes on, so that no test that fails leaves it waiting
    ~FileGate() { Open(); }
    FileGate(const FileGate&) = delete;
    FileGate& operator=(const FileGate&) = delete;

    // The observer to give the dialog; it keeps the gate's state alive while the dialog has it.
    BatchFileStarted Observer() const {
        return [state = state_](const BatchFile& file, std::size_t index, std::size_t count) {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->told.push_back(Told{file, index, count});
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->open; });
        };
    }
    void Close() { SetOpen(false); }
    void Open() { SetOpen(true); }

    // The files told so far, in the order they were told.
    std::size_t Count() const {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->told.size();
    }
    std::vector<BatchFile> Files() const {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        std::vector<BatchFile> files;
        for (const Told& t : state_->told) files.push_back(t.file);
        return files;
    }
    std::vector<std::string> Inputs() const {
        std::vector<std::string> inputs;
        for (const BatchFile& file : Files()) inputs.push_back(file.inputPath);
        return inputs;
    }
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (const BatchFile& file : Files()) labels.push_back(file.label);
        return labels;
    }
    // "label index/count" of each file told
    std::vector<std::string> Seen() const {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        std::vector<std::string> seen;
        for (const Told& t : state_->told)
            seen.push_back(t.file.label + " " + std::to_string(t.index) + "/" + std::to_string(t.count));
        return seen;
    }
    // Waits until `count` files have been told, at most `timeout`; false when they were not.
    bool WaitForFiles(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
        std::unique_lock<std::mutex> lock(state_->mutex);
        return state_->changed.wait_for(lock, timeout, [&] { return state_->told.size() >= count; });
    }

private:
    struct Told {
        BatchFile file;
        std::size_t index = 0;
        std::size_t count = 0;
    };
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = true;
        std::vector<Told> told;
    };
    void SetOpen(bool open) {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->open = open;
        state_->changed.notify_all();
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quorlin::testing
