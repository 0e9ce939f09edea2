#include "archive/libzip_reason.h"

#include "common/message_catalogue.h"

namespace quorlin {

std::string Reason(const std::string& pattern, const char* message) {
    std::string text = message != nullptr && *message != '\0' ? std::string(message) : Tr("unknown error");
    if (text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return Format(pattern, text);
}

std::string ErrorReason(const std::string& pattern, zip_error_t* error) {
    return Reason(pattern, zip_error_strerror(error));
}

std::string CodeReason(const std::string& pattern, int code, int detail) {
    zip_error_t error;
    zip_error_init(&error);
    zip_error_set(&error, code, detail);
    std::string reason = ErrorReason(pattern, &error);
    zip_error_fini(&error);
    return reason;
}

}  // namespace quorlin
