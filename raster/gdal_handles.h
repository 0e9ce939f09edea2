#pragma once
// Owners of what GDAL hands out, and its messages caught as a reason.

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>

#include <memory>
#include <string>

#include "common/status.h"

namespace quorlin::gdal {

// GDAL reports through a handler of each thread; its messages become the reason instead of
// lines of its own on stderr.
class Quiet {
public:
    Quiet() {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~Quiet() { CPLPopErrorHandler(); }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
    bool Failed() const { return CPLGetLastErrorType() >= CE_Failure; }
    // "cannot write PATH: GDAL's words"
    Status Failure(const std::string& what) const {
        const std::string said = CPLGetLastErrorMsg();
        return Status::Failure(said.empty() ? what : what + ": " + said);
    }
};

struct DatasetCloser {
    void operator()(void* dataset) const {
        if (dataset != nullptr) GDALClose(dataset);
    }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

class StringList {
public:
    StringList() = default;
    ~StringList() { CSLDestroy(list_); }
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;
    void Add(const std::string& item) { list_ = CSLAddString(list_, item.c_str()); }
    char** get() const { return list_; }

private:
    char** list_ = nullptr;
};

}  // namespace quorlin::gdal
