/*
 * Turns a libzip error into the text that fills {0} of a caller's pattern. ErrorReason first asks
 * ZipErrorText for a translated wording and falls back on libzip's own message through Reason,
 * which fits its first letter to the middle of a sentence. CodeReason wraps a bare code in a
 * temporary error, so that both kinds of caller get the same wording.
 */
#include "archive/libzip_reason.h"

#include <cerrno>

#include "common/message_catalogue.h"
#include "common/status.h"

namespace quorlin {

std::string Reason(const std::string& pattern, const char* message) {
    std::string text = message != nullptr && *message != '\0' ? std::string(message) : Tr("unknown error");
    // A second capital marks an abbreviation, which keeps its case: "Read error" becomes "read
    // error", but "CRC error" stays. The test covers ASCII letters only, so a translated text in
    // UTF-8 passes unchanged.
    if (text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return Format(pattern, text);
}

namespace {

// libzip's error in the user's language: the ones a damaged, odd or unreadable archive
// gives have words of ours, a system error the system's own; any other keeps libzip's.
std::string ZipErrorText(zip_error_t* error) {
    const int system = zip_error_code_system(error);
    // Used only by the read, seek and open cases below; a code of 0 names no failure, so EIO takes
    // its place.
    const std::string systemText = SystemErrorText(system != 0 ? system : EIO);
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_NOZIP:
            return Tr("not a zip archive");
        case ZIP_ER_INCONS:
            return Tr("the archive is inconsistent: damaged, or not wholly downloaded");
        case ZIP_ER_EOF:
            return Tr("the archive ends too early: damaged, or not wholly downloaded");
        case ZIP_ER_CRC:
            return Tr("CRC error");
        case ZIP_ER_COMPRESSED_DATA:
        case ZIP_ER_ZLIB:
            return Tr("the compressed data are invalid");
        case ZIP_ER_COMPNOTSUPP:
            return Tr("the compression method is not supported");
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            return Tr("the member is encrypted, and encrypted members are not read");
        case ZIP_ER_MULTIDISK:
            return Tr("an archive split into several parts is not supported");
        case ZIP_ER_NOENT:
            return Tr("no such file");
        case ZIP_ER_MEMORY:
            return Tr("not enough memory");
        case ZIP_ER_READ:
            return Format(Tr("read error: {0}"), systemText);
        case ZIP_ER_SEEK:
        case ZIP_ER_TELL:
            return Format(Tr("seek error: {0}"), systemText);
        case ZIP_ER_OPEN:
            return Format(Tr("cannot open for reading: {0}"), systemText);
        default:
            break;
    }
    // Empty tells ErrorReason that there is no wording here for this code.
    return {};
}

}  // namespace

std::string ErrorReason(const std::string& pattern, zip_error_t* error) {
    // These texts go into the pattern as they are, without the change of case in Reason.
    if (std::string text = ZipErrorText(error); !text.empty()) return Format(pattern, text);
    return Reason(pattern, zip_error_strerror(error));
}

std::string CodeReason(const std::string& pattern, int code, int detail) {
    zip_error_t error;
    zip_error_init(&error);
    zip_error_set(&error, code, detail);
    // The text has to be built before zip_error_fini, which frees the message libzip keeps inside
    // the error; `reason` is a copy of its own.
    std::string reason = ErrorReason(pattern, &error);
    zip_error_fini(&error);
    return reason;
}

}  // namespace quorlin
