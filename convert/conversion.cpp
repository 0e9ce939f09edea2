#include "convert/conversion.h"

#include <cstdio>
#include <utility>

#include "common/platform_console.h"
#include "convert/output_file.h"
#include "demxml/line_reader.h"

namespace quorlin {

DemSource DemSource::File(std::string path) {
    DemSource source;
    source.kind_ = Kind::File;
    source.path_ = std::move(path);
    return source;
}

DemSource DemSource::Text(std::string text) {
    DemSource source;
    source.kind_ = Kind::Text;
    source.text_ = std::move(text);
    return source;
}

DemSource DemSource::StandardInput() {
    DemSource source;
    source.kind_ = Kind::StandardInput;
    return source;
}

DemSource DemSource::Stream(ByteSource& bytes) {
    DemSource source;
    source.kind_ = Kind::Stream;
    source.stream_ = &bytes;
    return source;
}

namespace {

class CsvFileDestination final : public CsvDestination {
public:
    explicit CsvFileDestination(std::string path) : path_(std::move(path)) {}
    Status Open() override { return file_.Create(path_); }
    Status Write(std::string_view bytes) override { return file_.Write(bytes); }
    Status Commit() override { return file_.Commit(); }
    void Abandon() override { file_.Abandon(); }

private:
    std::string path_;
    AtomicOutputFile file_;
};

class StandardOutputDestination final : public CsvDestination {
public:
    Status Open() override {
        // the lines carry their own CR LF
        SetBinaryMode(stdout);
        return Status::Success();
    }
    Status Write(std::string_view bytes) override {
        if (bytes.empty()) return Status::Success();
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            return Status::Failure("cannot write to standard output");
        }
        return Status::Success();
    }
    Status Commit() override {
        if (std::fflush(stdout) != 0) return Status::Failure("cannot write to standard output");
        return Status::Success();
    }
    void Abandon() override { std::fflush(stdout); }
};

Status ReadStandardInput(std::string& text) {
    SetBinaryMode(stdin);
    char block[64 * 1024];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, stdin)) > 0) text.append(block, n);
    if (std::ferror(stdin) != 0) return Status::Failure("cannot read standard input");
    return Status::Success();
}

ConversionResult ConvertOrThrow(DemSource& source, CsvDestination& destination, const ConversionChoices& choices) {
    DemInputFile input;
    switch (source.kind()) {
        case DemSource::Kind::File:
            if (Status s = input.Open(source.path()); !s.ok()) return s;
            break;
        case DemSource::Kind::Text:
            input.OpenText(std::move(source.text()));
            break;
        case DemSource::Kind::StandardInput: {
            std::string text;
            if (Status s = ReadStandardInput(text); !s.ok()) return s;
            input.OpenText(std::move(text));
            break;
        }
        case DemSource::Kind::Stream:
            if (Status s = input.OpenSource(*source.stream()); !s.ok()) return s;
            break;
    }
    ConversionPlan plan;
    if (Status s = PlanConversion(input, choices.settingsPath, choices.zone, plan); !s.ok()) {
        return s;
    }
    if (Status s = destination.Open(); !s.ok()) return s;
    std::uint64_t cells = 0;
    Status walked = WalkGrid(input, plan, choices.skipCount, destination, cells, choices.threads);
    if (!walked.ok()) {
        destination.Abandon();
        return walked;
    }
    if (Status s = destination.Commit(); !s.ok()) return s;
    return ConversionCounts{cells, input.BytesRead()};
}

}  // namespace

std::unique_ptr<CsvDestination> MakeCsvFileDestination(std::string path) {
    return std::make_unique<CsvFileDestination>(std::move(path));
}

std::unique_ptr<CsvDestination> MakeStandardOutputDestination() {
    return std::make_unique<StandardOutputDestination>();
}

ConversionResult Convert(DemSource& source, CsvDestination& destination, const ConversionChoices& choices) {
    try {
        return ConvertOrThrow(source, destination, choices);
    } catch (const std::bad_alloc&) {
        destination.Abandon();
        return ConversionResult::Failure("not enough memory to convert this file");
    }
}

}  // namespace quorlin
