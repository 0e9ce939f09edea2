#pragma once
// The program's standard streams and command line, on every platform.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin {

// True when the stream (stdin, stdout or stderr) is a terminal or console, not a file or pipe.
bool IsTerminal(std::FILE* stream);

// The columns of the terminal or console window that `stream` shows in; 0 when it is none or
// does not tell. Asked again for each redraw, so that a resized window is followed.
std::size_t TerminalColumns(std::FILE* stream);

// Makes the stream pass its bytes unchanged: on Windows no CR is added before LF on the way
// out and none taken away on the way in; elsewhere streams always do so, and nothing is done.
void SetBinaryMode(std::FILE* stream);

// The arguments after the program name, as UTF-8. On Windows they are taken from the wide
// command line, so that paths arrive intact whatever the code page; argv is used when the
// system does not give it.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Text a person reads (messages, help, progress) on a standard stream, given as UTF-8. When the
// stream is a Windows console, the text goes to it as UTF-16 (WriteConsoleW): the console
// would otherwise show the bytes in its own code page (932 on Japanese Windows), and a
// Japanese file name would come out garbled. A UTF-8 sequence cut by the end of one Write
// waits there for the rest of it in the next. Redirected to a file or pipe, and on other
// systems, the bytes go to the stream unchanged, UTF-8 for whatever reads them. CSV data
// never goes through here: its bytes stay exactly as converted.
class ConsoleText {
public:
    // Hands UTF-16 units to the console; false when it did not take them all.
    using ConsoleWriter = std::function<bool(std::u16string_view units)>;

    // Text for `stream`, to its console when it is one.
    explicit ConsoleText(std::FILE* stream);
    // Text for `stream` as if it were a console that `console` writes to.
    ConsoleText(std::FILE* stream, ConsoleWriter console);
    // A sequence still cut short is written as one U+FFFD.
    ~ConsoleText();
    ConsoleText(const ConsoleText&) = delete;
    ConsoleText& operator=(const ConsoleText&) = delete;

    bool ToConsole() const { return static_cast<bool>(console_); }

    // Writes `text` and flushes the stream; false when it could not be written.
    bool Write(std::string_view text);

private:
    std::FILE* stream_;
    ConsoleWriter console_;
    std::string pending_;  // the start of a UTF-8 sequence whose rest has not come yet
};

// How much of `text` is whole UTF-8 for the console: all of it, unless it ends in the start
// of a sequence that more bytes could still complete. Ill-formed bytes count as whole; the
// conversion replaces them.
std::size_t WholeUtf8Length(std::string_view text);

}  // namespace quorlin
