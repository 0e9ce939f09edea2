#pragma once
// Owners of what GDAL hands out, and its messages caught as a reason.

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "common/status.h"

namespace quorlin::gdal {

// The errors of a write that found no room: a full disk, a full quota, a file size limit.
#ifdef EDQUOT
inline constexpr int kNoRoom[] = {ENOSPC, EDQUOT, EFBIG};
#else
inline constexpr int kNoRoom[] = {ENOSPC, EFBIG};
#endif

// GDAL reports through a handler of each thread; its messages become the reason instead of
// lines of its own on stderr. A full disk is heard from any of them: libtiff's last words
// after a failed write ("Write error at scanline 0", "Error fetching directory count") say
// nothing of it.
class Quiet {
public:
    Quiet() {
        CPLPushErrorHandlerEx(Hear, this);
        CPLErrorReset();
    }
    ~Quiet() { CPLPopErrorHandler(); }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
    bool Failed() const { return CPLGetLastErrorType() >= CE_Failure; }
    // "cannot write PATH: GDAL's words", or `reason` for GDAL's words when it is given; the
    // system's words for a full disk or a file size limit when GDAL met one
    Status Failure(const std::string& what, const std::string& reason = {}) const {
        if (full_ != 0) return Status::Failure(what + ": " + SystemErrorText(full_));
        const std::string said = reason.empty() ? std::string(CPLGetLastErrorMsg()) : reason;
        return Status::Failure(said.empty() ? what : what + ": " + said);
    }

private:
    static void CPL_STDCALL Hear(CPLErr kind, CPLErrorNum, const char* message) {
        auto* self = static_cast<Quiet*>(CPLGetErrorHandlerUserData());
        if (self == nullptr || kind < CE_Failure || message == nullptr || self->full_ != 0) return;
        // GDAL words a failed write in the system's own text
        for (const int error : kNoRoom) {
            if (std::strstr(message, SystemErrorText(error).c_str()) != nullptr) self->full_ = error;
        }
    }

    int full_ = 0;  // ENOSPC, EDQUOT or EFBIG when a message told of one
};

struct DatasetCloser {
    void operator()(void* dataset) const {
        if (dataset != nullptr) GDALClose(dataset);
    }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

struct SrsReleaser {
    void operator()(void* srs) const {
        if (srs != nullptr) OSRRelease(static_cast<OGRSpatialReferenceH>(srs));
    }
};
using Srs = std::unique_ptr<void, SrsReleaser>;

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
