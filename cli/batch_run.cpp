#include "cli/batch_run.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "cli/input_list.h"
#include "cli/jobs.h"
#include <algorithm>
#include "cli/merged_output.h"
#include "cli/progress.h"
#include "common/number_text.h"
#include "common/platform_console.h"
#include "convert/archive_input.h"
#include "convert/batch.h"
#include "convert/converter.h"
#include "convert/output_file.h"
#include "convert/source_conversion.h"
#include "demxml/line_reader.h"

namespace quorlin {
namespace {

constexpr const char* kProgram = "quorlin2-cli";

struct FileOutcome {
    std::string where;       // what the messages name: the input path, or "archive.zip!member.xml"
    std::string outputPath;  // empty when the lines went elsewhere
    ConversionResult result = ConversionResult::Failure("not converted");
};

class StreamSink final : public CsvSink {
public:
    explicit StreamSink(std::FILE* stream) : stream_(stream) {}
    Status Write(std::string_view bytes) override {
        if (bytes.empty()) return Status::Success();
        if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
            return Status::Failure("cannot write to standard output");
        }
        return Status::Success();
    }

private:
    std::FILE* stream_;
};

// Standard input as bytes: the conversion reads its input more than once, and a pipe can be
// read only once, so the text is held in memory.
Status ReadStandardInput(std::string& text) {
    SetBinaryMode(stdin);
    char block[64 * 1024];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, stdin)) > 0) text.append(block, n);
    if (std::ferror(stdin) != 0) return Status::Failure("cannot read standard input");
    return Status::Success();
}

class Batch {
public:
    Batch(const CliOptions& options, const std::string& settingsPath, ProgressDisplay& display)
        : options_(options), settingsPath_(settingsPath), display_(display) {}

    int Run();

private:
    void Convert(std::size_t i);
    void Report(std::size_t i);
    void ConvertFile(const InputItem& item, MergePart* part, std::vector<FileOutcome>& files);
    void ConvertArchiveItem(const InputItem& item, MergePart* part, std::vector<FileOutcome>& files);
    void ConvertStandardInput(MergePart* part, std::vector<FileOutcome>& files);
    void SplitArchives();
    std::string OutputFor(const std::string& input) const;
    void Fail(const std::string& where, const std::string& reason);
    void Info(const std::string& line);

    const CliOptions& options_;
    const std::string& settingsPath_;
    ProgressDisplay& display_;
    std::string outputFolder_;  // with its separator; empty: beside the inputs
    std::vector<InputItem> items_;
    std::vector<std::vector<FileOutcome>> outcomes_;
    std::unique_ptr<MergedOutput> merged_;
    bool standardInput_ = false;
    int failures_ = 0;
    unsigned threadsPerFile_ = 1;
};

std::string Batch::OutputFor(const std::string& input) const {
    if (outputFolder_.empty()) return OutputPathFor(input);
    return OutputPathFor(outputFolder_ + BaseName(input));
}

void Batch::Fail(const std::string& where, const std::string& reason) {
    ++failures_;
    display_.Message(std::string(kProgram) + ": " + where + ": " + reason);
}

void Batch::Info(const std::string& line) {
    if (standardInput_) {
        display_.Message(line);  // standard output carries the CSV
        return;
    }
    display_.Print(stdout, line);
}

void Batch::ConvertFile(const InputItem& item, MergePart* part, std::vector<FileOutcome>& files) {
    FileOutcome file;
    file.where = item.path;
    if (part == nullptr) {
        file.outputPath = OutputFor(item.path);
        file.result = ConvertDemFile(item.path, file.outputPath, settingsPath_, options_.zone, options_.skipCount,
                                     threadsPerFile_);
    } else {
        DemInputFile input;
        if (Status s = input.Open(item.path); !s.ok()) {
            file.result = ConversionResult::Failure(s.reason());
        } else {
            part->BeginFile();
            file.result = ConvertOpenedDem(input, settingsPath_, options_.zone, options_.skipCount, *part);
            if (Status s = part->EndFile(file.result.ok()); !s.ok()) file.result = ConversionResult::Failure(s.reason());
        }
    }
    display_.FileDone(file.result.ok(), file.result->cellsWritten, item.size);
    display_.InputDone(item.size);
    files.push_back(std::move(file));
}

void Batch::ConvertArchiveItem(const InputItem& item, MergePart* part, std::vector<FileOutcome>& files) {
    const std::string folder = outputFolder_.empty() ? FolderOf(item.path) : outputFolder_;
    std::uint64_t packedDone = 0;
    auto visit = [&](const MemberVisitor& member, const ArchiveFailure& fail, const ArchiveOpened& opened) {
        if (item.kind == InputKind::ArchiveEntry) {
            VisitArchiveEntry(item.path, item.entry, member, fail, opened);
        } else {
            VisitArchive(item.path, member, fail, opened);
        }
    };
    visit(
        [&](const ArchiveMember& member, ByteSource& source) {
            FileOutcome file;
            file.where = member.where;
            if (part == nullptr) {
                file.outputPath = OutputPathFor(folder + member.fileName);
                file.result = ConvertDemSource(source, file.outputPath, settingsPath_, options_.zone, options_.skipCount);
            } else {
                DemInputFile input;
                if (Status s = input.OpenSource(source); !s.ok()) {
                    file.result = ConversionResult::Failure(s.reason());
                } else {
                    part->BeginFile();
                    file.result = ConvertOpenedDem(input, settingsPath_, options_.zone, options_.skipCount, *part);
                    if (Status s = part->EndFile(file.result.ok()); !s.ok()) file.result = ConversionResult::Failure(s.reason());
                }
            }
            display_.FileDone(file.result.ok(), file.result->cellsWritten, member.size);
            display_.InputDone(member.packedSize);
            packedDone += member.packedSize;
            files.push_back(std::move(file));
        },
        [&](const std::string& where, const std::string& reason) {
            FileOutcome file;
            file.where = where;
            file.result = ConversionResult::Failure(reason);
            display_.FileDone(false, 0, 0);
            files.push_back(std::move(file));
        },
        [&](const std::string&, std::uint64_t demMembers, std::uint64_t nestedArchives) {
            // the archive stood for one file in the plan; its members and nested archives
            // take its place
            display_.AddPlanned(demMembers + nestedArchives, 0);
            display_.RemovePlanned(1);
        });
    // the archive's directory, the nested archives and what was passed over
    display_.InputDone(item.size > packedDone ? item.size - packedDone : 0);
}

void Batch::ConvertStandardInput(MergePart* part, std::vector<FileOutcome>& files) {
    FileOutcome file;
    file.where = "-";
    std::string text;
    std::uint64_t size = 0;
    if (Status s = ReadStandardInput(text); !s.ok()) {
        file.result = ConversionResult::Failure(s.reason());
    } else {
        size = text.size();
        DemInputFile input;
        input.OpenText(std::move(text));
        if (part != nullptr) {
            part->BeginFile();
            file.result = ConvertOpenedDem(input, settingsPath_, options_.zone, options_.skipCount, *part);
            if (Status s = part->EndFile(file.result.ok()); !s.ok()) file.result = ConversionResult::Failure(s.reason());
        } else {
            // the lines carry their own CR LF
            SetBinaryMode(stdout);
            StreamSink sink(stdout);
            file.result = ConvertOpenedDem(input, settingsPath_, options_.zone, options_.skipCount, sink);
            if (std::fflush(stdout) != 0 && file.result.ok()) {
                file.result = ConversionResult::Failure("cannot write to standard output");
            }
        }
        display_.InputDone(size);
    }
    display_.FileDone(file.result.ok(), file.result->cellsWritten, size);
    files.push_back(std::move(file));
}

void Batch::Convert(std::size_t i) {
    const InputItem& item = items_[i];
    std::unique_ptr<MergePart> part = merged_ ? merged_->Part(i) : nullptr;
    std::vector<FileOutcome>& files = outcomes_[i];
    switch (item.kind) {
        case InputKind::DemFile:
            ConvertFile(item, part.get(), files);
            break;
        case InputKind::Archive:
        case InputKind::ArchiveEntry:
            ConvertArchiveItem(item, part.get(), files);
            break;
        case InputKind::StandardInput:
            ConvertStandardInput(part.get(), files);
            break;
    }
    if (part) {
        if (Status s = part->Close(); !s.ok() && !files.empty()) {
            files.back().result = ConversionResult::Failure(s.reason());
        }
    }
}

void Batch::Report(std::size_t i) {
    for (const FileOutcome& file : outcomes_[i]) {
        if (!file.result.ok()) {
            Fail(file.where, file.result.reason());
        } else if (options_.verbose && !file.outputPath.empty()) {
            Info(file.outputPath + " (" + FormatInt(static_cast<std::int64_t>(file.result->cellsWritten)) + " points)");
        }
    }
    outcomes_[i].clear();
}

// With several jobs, the top-level entries of an archive become inputs of their own, so
// that the map sheets of a bulk download are converted side by side; the messages and a
// merged CSV keep the archive's order.
void Batch::SplitArchives() {
    std::vector<InputItem> split;
    for (InputItem& item : items_) {
        std::vector<ArchiveEntry> entries;
        // an archive that cannot be listed stays whole and reports its failure when converted
        if (item.kind != InputKind::Archive || !ListArchiveEntries(item.path, entries).ok() || entries.size() < 2) {
            split.push_back(std::move(item));
            continue;
        }
        for (ArchiveEntry& entry : entries) {
            InputItem part;
            part.path = item.path;
            part.kind = InputKind::ArchiveEntry;
            part.size = entry.packedSize;
            part.entry = std::move(entry);
            split.push_back(std::move(part));
        }
    }
    items_ = std::move(split);
}

int Batch::Run() {
    std::vector<InputFailure> failures;
    ExpandInputs(options_.inputs, items_, failures);
    for (const InputFailure& failure : failures) {
        // a folder that cannot be read counts as one failed input
        display_.AddPlanned(1, 0);
        display_.FileDone(false, 0, 0);
        Fail(failure.path, failure.reason);
    }
    const unsigned jobs = options_.jobs > 0 ? static_cast<unsigned>(options_.jobs) : DefaultJobCount();
    if (jobs > 1) SplitArchives();
    std::uint64_t plannedBytes = 0;
    for (const InputItem& item : items_) {
        standardInput_ = standardInput_ || item.kind == InputKind::StandardInput;
        plannedBytes += item.size;
    }
    display_.AddPlanned(items_.size(), plannedBytes);

    if (!options_.outputDir.empty()) {
        std::error_code ec;
        const std::filesystem::path dir(std::u8string(options_.outputDir.begin(), options_.outputDir.end()));
        std::filesystem::create_directories(dir, ec);
        if (ec || !std::filesystem::is_directory(dir, ec)) {
            Fail(options_.outputDir, "cannot make the output folder" + (ec ? ": " + ec.message() : std::string()));
            return 1;
        }
        outputFolder_ = WithTrailingSeparator(options_.outputDir);
    }
    if (!options_.mergePath.empty()) {
        for (const InputItem& item : items_) {
            if (item.kind != InputKind::StandardInput && IsSameFile(item.path, options_.mergePath)) {
                Fail(options_.mergePath, "the merged CSV would replace the input " + item.path);
                return 1;
            }
        }
        merged_ = std::make_unique<MergedOutput>();
        if (Status s = merged_->Create(options_.mergePath); !s.ok()) {
            Fail(options_.mergePath, s.reason());
            return 1;
        }
    }

    // inputs that write one CSV, or read another's CSV, run one after another; with a merged
    // CSV every input has its own share
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    for (const InputItem& item : items_) {
        inputs.push_back(item.path);
        if (merged_ || item.kind == InputKind::StandardInput) {
            outputs.push_back(item.path);
        } else if (item.kind == InputKind::Archive) {
            // the members' CSVs are not known before the archive is read
            outputs.push_back(item.path);
        } else if (item.kind == InputKind::ArchiveEntry) {
            // a DEM member's CSV is known by its name; a nested archive's are not
            const std::string key = item.path + "!" + FormatInt(static_cast<std::int64_t>(item.entry.index));
            inputs.back() = key;
            if (item.entry.archive) {
                outputs.push_back(key);
            } else {
                const std::string& name = item.entry.name;
                const std::size_t cut = name.find_last_of("/\\");
                const std::string fileName = cut == std::string::npos ? name : name.substr(cut + 1);
                outputs.push_back(OutputPathFor((outputFolder_.empty() ? FolderOf(item.path) : outputFolder_) + fileName));
            }
        } else {
            outputs.push_back(OutputFor(item.path));
        }
    }
    outcomes_.resize(items_.size());
    const std::vector<std::vector<std::size_t>> groups = SequentialGroups(inputs, outputs);
    // jobs left over when there are fewer files than jobs go to the files themselves
    threadsPerFile_ = groups.empty() ? 1 : std::max<unsigned>(1, jobs / static_cast<unsigned>(std::min<std::size_t>(groups.size(), jobs)));
    RunSideBySide(
        groups, jobs, [this](std::size_t i) { Convert(i); },
        [this](std::size_t i) { Report(i); });

    if (merged_) {
        const BatchCounts counts = display_.Counts();
        if (counts.converted == 0) {
            // nothing to merge: an earlier file of that name stays
            merged_->Abandon();
        } else if (Status s = merged_->Commit(); !s.ok()) {
            Fail(options_.mergePath, s.reason());
        } else if (options_.verbose) {
            Info(options_.mergePath + " (" + FormatInt(static_cast<std::int64_t>(counts.cells)) + " points)");
        }
    }
    return failures_ == 0 ? 0 : 1;
}

}  // namespace

int RunCliBatch(const CliOptions& options, const std::string& settingsPath, bool stderrIsTerminal) {
    ProgressDisplay display(stderr, stderrIsTerminal);
    Batch batch(options, settingsPath, display);
    const int status = batch.Run();
    display.Finish();
    return status;
}

}  // namespace quorlin
