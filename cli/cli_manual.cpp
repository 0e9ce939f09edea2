#include "cli/cli_manual.h"

#include "cli/cli_options.h"
#include "common/number_text.h"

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
    page.append(".TH QUORLIN2\\-CLI 1 \"\" \"quorlin2 ").append(Roff(version)).append("\" \"User Commands\"\n");
    page.append(".SH NAME\n").append(Roff(texts.program)).append(" \\- ").append(Roff(texts.summary)).append("\n");
    page.append(".SH SYNOPSIS\n.B ").append(Roff(texts.program)).append("\n").append(Roff(texts.synopsis)).append("\n");
    page.append(".SH DESCRIPTION\n").append(Roff(texts.description)).append("\n");
    page.append(".SH OPTIONS\n");
    for (const CliOptionInfo& option : CliOptionTable()) {
        page.append(".TP\n");
        if (!option.shortName.empty()) page.append("\\fB").append(Roff(option.shortName)).append("\\fR, ");
        page.append("\\fB").append(Roff(option.name)).append("\\fR");
        if (!option.valueName.empty()) page.append(" \\fI").append(Roff(option.valueName)).append("\\fR");
        page.append("\n").append(Roff(option.meaning)).append("\n");
        if (!option.defaultText.empty()) page.append("(default: ").append(Roff(option.defaultText)).append(")\n");
    }
    page.append(".PP\n").append(Roff(texts.notes)).append("\n");
    page.append(".SH \"EXIT STATUS\"\n");
    for (const CliExitStatus& status : CliExitStatusTable()) {
        page.append(".TP\n.B ").append(FormatInt(status.code)).append("\n").append(Roff(status.meaning)).append("\n");
    }
    return page;
}

}  // namespace quorlin
