/*
 * Moves the output choices between the current user's registry key and the program, with one text
 * per setting. Loading reads each value by itself, so one unusable value costs only its own
 * setting, and leaves the meaning of the texts to ChoicesFromTexts. Saving takes the texts from
 * TextsOf and reports one failure for the key as a whole.
 */
#include "app/win32/output_registry.h"

#include <windows.h>

#include <string>

#include "common/message_catalogue.h"
#include "common/platform_text.h"

namespace quorlin {
namespace {

// A REG_SZ value as UTF-8; empty when it is missing or of another type.
std::string ReadText(HKEY key, const char* name) {
    const std::wstring wideName = WideFromUtf8(name);
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) {
        return {};
    }
    // One character more than the size asks for, so the buffer is never empty and an odd byte
    // count still fits: 5 bytes give 2 + 1 characters, 6 bytes.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    // Goes in as the room in bytes and comes back as the bytes stored; a value that outgrew the
    // room since the first call fails and reads as empty.
    DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    // a value need not end in a zero, and may hold one before its end
    text.resize(got / sizeof(wchar_t));
    if (const std::size_t zero = text.find(L'\0'); zero != std::wstring::npos) text.resize(zero);
    return Utf8FromWide(text);
}

}  // namespace

OutputChoices LoadOutputChoices() {
    HKEY key = nullptr;
    // Without the key there is nothing to close, and default-constructed choices are returned.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kOutputRegistryKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
    OutputChoiceTexts texts;
    texts.format = ReadText(key, kFormatKey);
    texts.folder = ReadText(key, kFolderKey);
    texts.merge = ReadText(key, kMergeKey);
    texts.fill = ReadText(key, kFillKey);
    RegCloseKey(key);
    return ChoicesFromTexts(texts);
}

Status SaveOutputChoices(const OutputChoices& choices) {
    const std::string where = "HKEY_CURRENT_USER\\" + Utf8FromWide(kOutputRegistryKey);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kOutputRegistryKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return Status::Failure(Format(kChoicesNotKeptText, where));
    }
    const OutputChoiceTexts texts = TextsOf(choices);
    bool written = true;
    for (const auto& [name, value] : {std::pair{kFormatKey, &texts.format}, std::pair{kFolderKey, &texts.folder},
                                      std::pair{kMergeKey, &texts.merge}, std::pair{kFillKey, &texts.fill}}) {
        const std::wstring wide = WideFromUtf8(*value);
        // The size counts bytes and includes the closing zero: three characters give (3 + 1) * 2 =
        // 8 on Windows.
        const auto bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
        // The call stands before `written`, so a failure neither skips the later values nor is
        // forgotten. Values already written stay.
        written = RegSetValueExW(key, WideFromUtf8(name).c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(wide.c_str()), bytes) == ERROR_SUCCESS &&
                  written;
    }
    RegCloseKey(key);
    if (!written) return Status::Failure(Format(kChoicesNotKeptText, where));
    return Status::Success();
}

}  // namespace quorlin
