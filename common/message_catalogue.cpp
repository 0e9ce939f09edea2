#include "common/message_catalogue.h"

#include <cstddef>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>

#include "common/mo_catalogue.h"
#else
#include <libintl.h>

#include <clocale>

#include "common/executable_path.h"
#endif

namespace quorlin {

#ifdef _WIN32

// msgfmt's image of po/ja.po, built into the program (generated at build time)
extern const unsigned char kJapaneseCatalogue[];
extern const std::size_t kJapaneseCatalogueSize;

namespace {
// set once by ChooseUserLanguage before any thread starts, read only afterwards
std::string_view chosenCatalogue;
}  // namespace

void ChooseUserLanguage() {
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE) {
        chosenCatalogue = std::string_view(reinterpret_cast<const char*>(kJapaneseCatalogue), kJapaneseCatalogueSize);
    }
}

ChosenLanguage ProgramLanguage() { return ChosenLanguage{chosenCatalogue}; }

void UseProgramLanguage(const ChosenLanguage& language) { chosenCatalogue = language.catalogue; }

std::string Tr(const char* english) {
    if (const auto translated = FindTranslation(chosenCatalogue, english)) return std::string(*translated);
    return english;
}

#else

namespace {
constexpr const char* kDomain = "quorlin2";

// The catalogues of the build tree when the program runs from build/bin, else those of the
// installed share/locale, found from the program's folder as the settings file is.
std::string LocaleDirectory() {
    const std::string folder = ExecutableDirectory();
    if (folder.empty()) return {};
    std::error_code ec;
    const std::filesystem::path buildTree = std::filesystem::path(folder) / "../share/locale";
    if (std::filesystem::is_directory(buildTree / "ja/LC_MESSAGES", ec)) return buildTree.lexically_normal().string();
    return (std::filesystem::path(folder) / QUORLIN_LOCALE_DIR_FROM_PROGRAM).lexically_normal().string();
}
}  // namespace

void ChooseUserLanguage() {
    // the messages category alone: LC_NUMERIC and the rest stay "C"
    if (std::setlocale(LC_MESSAGES, "") == nullptr) return;
    const std::string directory = LocaleDirectory();
    if (!directory.empty()) bindtextdomain(kDomain, directory.c_str());
    // the program's text is UTF-8 whatever the user's character set; the C library's own
    // reasons (strerror) too, or under the "C" character set they would come as "?????"
    bind_textdomain_codeset(kDomain, "UTF-8");
    bind_textdomain_codeset("libc", "UTF-8");
}

std::string Tr(const char* english) { return dgettext(kDomain, english); }

// the C library's choice is the process's own, which a module shares
ChosenLanguage ProgramLanguage() { return {}; }

void UseProgramLanguage(const ChosenLanguage&) {}

#endif

std::string FormatArgs(std::string_view pattern, const std::vector<std::string>& args) {
    std::string text;
    text.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
            text += c;
            ++i;
            continue;
        }
        if (c == '{') {
            std::size_t end = i + 1;
            std::size_t index = 0;
            while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9' && end - i <= 3) {
                index = index * 10 + static_cast<std::size_t>(pattern[end] - '0');
                ++end;
            }
            if (end > i + 1 && end < pattern.size() && pattern[end] == '}' && index < args.size()) {
                text += args[index];
                i = end;
                continue;
            }
        }
        text += c;
    }
    return text;
}

}  // namespace quorlin
