#include "cli/cli_manual.h"

#include "cli/cli_options.h"
#include "common/message_catalogue.h"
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

// The width of a translated page's filled lines: what a terminal of 80 columns leaves beside
// the indentation of an option's meaning.
constexpr std::size_t kManualTextWidth = 64;

std::string CliManualPage(std::string_view version, const ManualTranslation& translate) {
    const CliUsageTexts& texts = CliUsageText();
    const bool translated = static_cast<bool>(translate);
    const auto text = [&](std::string_view english) {
        return translated ? translate(std::string(english).c_str()) : std::string(english);
    };
    // a paragraph: English as it is, for roff to fill; a translation filled here, unfilled
    const auto paragraph = [&](std::string_view english) {
        if (!translated) return Roff(english) + "\n";
        return ".nf\n" + Roff(FilledText(text(english), kManualTextWidth)) + "\n.fi\n";
    };
    std::string page;
    page.append(".TH QUORLIN2\\-CLI 1 \"\" \"quorlin2 ")
        .append(Roff(version))
        .append("\" \"")
        .append(Roff(text(N_("User Commands"))))
        .append("\"\n");
    page.append(".SH ").append(text(N_("NAME"))).append("\n");
    page.append(Roff(texts.program)).append(" \\- ").append(Roff(text(texts.summary))).append("\n");
    page.append(".SH ").append(text(N_("SYNOPSIS"))).append("\n.B ").append(Roff(texts.program)).append("\n");
    page.append(Roff(text(texts.synopsis))).append("\n");
    page.append(".SH ").append(text(N_("DESCRIPTION"))).append("\n").append(paragraph(texts.description));
    page.append(".SH ").append(text(N_("OPTIONS"))).append("\n");
    for (const CliOptionInfo& option : CliOptionTable()) {
        page.append(".TP\n");
        if (!option.shortName.empty()) page.append("\\fB").append(Roff(option.shortName)).append("\\fR, ");
        page.append("\\fB").append(Roff(option.name)).append("\\fR");
        if (!option.valueName.empty()) page.append(" \\fI").append(Roff(option.valueName)).append("\\fR");
        page.append("\n").append(paragraph(option.meaning));
        if (!option.defaultText.empty()) {
            const std::string note = translated ? Format(translate("(default: {0})"), text(option.defaultText))
                                                : "(default: " + std::string(option.defaultText) + ")";
            page.append(Roff(note)).append("\n");
        }
    }
    page.append(".PP\n").append(paragraph(texts.notes));
    page.append(".SH \"").append(text(N_("EXIT STATUS"))).append("\"\n");
    for (const CliExitStatus& status : CliExitStatusTable()) {
        page.append(".TP\n.B ").append(FormatInt(status.code)).append("\n").append(paragraph(status.meaning));
    }
    return page;
}

}  // namespace quorlin
