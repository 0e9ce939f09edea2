#include "convert/source_conversion.h"

#include "convert/archive_input.h"
#include "convert/batch.h"
#include "convert/output_file.h"
#include "demxml/line_reader.h"

namespace quorlin {
namespace {

class FileSink final : public CsvSink {
public:
    explicit FileSink(AtomicOutputFile& file) : file_(file) {}
    Status Write(std::string_view bytes) override { return file_.Write(bytes); }

private:
    AtomicOutputFile& file_;
};

}  // namespace

ConversionResult ConvertOpenedDem(DemInputFile& input, const std::string& settingsPath, std::int32_t zone,
                                  std::int32_t skipCount, CsvSink& sink) {
    ConversionResult result;
    ConversionPlan plan;
    if (Status s = PlanConversion(input, settingsPath, zone, plan); !s.ok()) {
        result.reason = s.reason();
        result.bytesRead = input.BytesRead();
        return result;
    }
    std::uint64_t cells = 0;
    Status walked = WalkGrid(input, plan, skipCount, sink, cells);
    result.bytesRead = input.BytesRead();
    if (!walked.ok()) {
        result.reason = walked.reason();
        return result;
    }
    result.ok = true;
    result.cellsWritten = cells;
    return result;
}

ConversionResult ConvertDemSource(ByteSource& source, const std::string& outputPath,
                                  const std::string& settingsPath, std::int32_t zone, std::int32_t skipCount) {
    ConversionResult result;
    DemInputFile input;
    if (Status s = input.OpenSource(source); !s.ok()) {
        result.reason = s.reason();
        return result;
    }
    // the header is read before the output is created, so a file that is no tile leaves
    // nothing behind
    ConversionPlan plan;
    if (Status s = PlanConversion(input, settingsPath, zone, plan); !s.ok()) {
        result.reason = s.reason();
        result.bytesRead = input.BytesRead();
        return result;
    }
    AtomicOutputFile output;
    if (Status s = output.Create(outputPath); !s.ok()) {
        result.reason = s.reason();
        return result;
    }
    FileSink sink(output);
    std::uint64_t cells = 0;
    Status walked = WalkGrid(input, plan, skipCount, sink, cells);
    result.bytesRead = input.BytesRead();
    if (!walked.ok()) {
        output.Abandon();
        result.reason = walked.reason();
        return result;
    }
    if (Status s = output.Commit(); !s.ok()) {
        result.reason = s.reason();
        return result;
    }
    result.ok = true;
    result.cellsWritten = cells;
    return result;
}

void ConvertArchive(const std::string& archivePath, const std::string& outputFolder,
                    const std::string& settingsPath, std::int32_t zone, std::int32_t skipCount,
                    const std::function<void(const ArchiveFileResult&)>& report) {
    const std::string folder = outputFolder.empty() ? FolderOf(archivePath) : outputFolder;
    VisitArchive(
        archivePath,
        [&](const ArchiveMember& member, ByteSource& source) {
            ArchiveFileResult file;
            file.where = member.where;
            file.outputPath = OutputPathFor(folder + member.fileName);
            file.result = ConvertDemSource(source, file.outputPath, settingsPath, zone, skipCount);
            report(file);
        },
        [&](const std::string& where, const std::string& reason) {
            ArchiveFileResult file;
            file.where = where;
            file.result.reason = reason;
            report(file);
        });
}

}  // namespace quorlin
