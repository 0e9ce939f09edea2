#pragma once
// The user's language for the texts a user reads: messages, reasons, help. The English text
// written in the source is the key; a catalogue gives its Japanese form. Numbers and CSV
// fields never pass through here, so the language never changes what a conversion writes.

#include <string>
#include <string_view>
#include <vector>

namespace quorlin {

// Chooses the language from the user's settings: on Linux LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG (through the messages category alone, so numbers keep the "C" rules), on Windows the
// user's display language. Call once at start-up, before any thread; until then, and when no
// catalogue fits, every text stays English.
void ChooseUserLanguage();

// The language chosen, as a value that a module with a copy of this library of its own (a
// Windows DLL) is handed by the program when it is loaded; a Linux module shares the program's
// choice, and this carries nothing there.
struct ChosenLanguage {
    std::string_view catalogue;  // the compiled catalogue, empty for English
};
ChosenLanguage ProgramLanguage();
// In a module, before its threads start: Tr answers as in the program.
void UseProgramLanguage(const ChosenLanguage& language);

// `english` in the chosen language; `english` itself when the catalogue has no entry.
std::string Tr(const char* english);

// Marks a text of a table for the catalogue where it is written, and gives it back unchanged:
// the table keeps the English text, and Tr translates it where it is shown.
constexpr const char* N_(const char* english) { return english; }

// `pattern` with each "{N}" replaced by args[N], so that a translation may put the parts in
// its own order; "{{" and "}}" stand for one brace. A placeholder without an argument stays.
std::string FormatArgs(std::string_view pattern, const std::vector<std::string>& args);

template <typename... Args>
std::string Format(std::string_view pattern, const Args&... args) {
    return FormatArgs(pattern, {std::string(args)...});
}

}  // namespace quorlin
