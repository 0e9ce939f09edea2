#include "cli/cli_manual.h"

#include "cli/cli_options.h"

namespace quorlin {
namespace {

// Text as roff shows it: backslashes and minus signs escaped, and no line taken for a request
// because it begins with a dot or an apostrophe. The breaks of --help stay; roff fills the
// lines again to the reader's width.
std::string Roff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        lineStart = c == '\n';
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string CliManualPage(std::string_view version) {
    const CliUsageTexts& texts = CliUsageText();
    std::string page;
    page += ".TH QUORLIN2\\-CLI 1 \"\" \"quorlin2 " + Roff(version) + "\" \"User Commands\"\n";
    page += ".SH NAME\n" + Roff(texts.program) + " \\- " + Roff(texts.summary) + "\n";
    page += ".SH SYNOPSIS\n.B " + Roff(texts.program) + "\n" + Roff(texts.synopsis) + "\n";
    page += ".SH DESCRIPTION\n" + Roff(texts.description) + "\n";
    page += ".SH OPTIONS\n";
    for (const CliOptionInfo& option : CliOptionTable()) {
        page += ".TP\n";
        if (!option.shortName.empty()) page += "\\fB" + Roff(option.shortName) + "\\fR, ";
        page += "\\fB" + Roff(option.name) + "\\fR";
        if (!option.valueName.empty()) page += " \\fI" + Roff(option.valueName) + "\\fR";
        page += "\n" + Roff(option.meaning) + "\n";
        if (!option.defaultText.empty()) page += "(default: " + Roff(option.defaultText) + ")\n";
    }
    page += ".PP\n" + Roff(texts.notes) + "\n";
    page += ".SH \"EXIT STATUS\"\n" + Roff(texts.exitStatus) + "\n";
    return page;
}

}  // namespace quorlin
