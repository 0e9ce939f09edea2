/*
 * Answers questions about the terminal, fetches the arguments and writes UTF-8 text, with one set
 * of functions for Windows and one for other systems. ConsoleText chooses its route once, when it
 * is built: ConsoleWriterOf returns a writer for a real Windows console and an empty one
 * otherwise. With an empty writer, Write passes the bytes to the stream; with a writer, it gathers
 * them in pending_, cuts at a whole character with WholeUtf8Length and hands over UTF-16.
 */
#include "common/platform_console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <utility>

#include "common/platform_text.h"

namespace quorlin {

#ifdef _WIN32

namespace {

// The console's writer when the stream is a console, else none.
ConsoleText::ConsoleWriter ConsoleWriterOf(std::FILE* stream) {
    if (stream == nullptr) return {};
    const int fd = _fileno(stream);
    if (fd < 0) return {};
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    // a file, a pipe or the NUL device has no console mode
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return {};
    // The handle still belongs to the stream's descriptor, so the writer may be used only while
    // that stream is open.
    return [handle](std::u16string_view units) {
        // older consoles refuse one long write, so it goes in parts, never between the two
        // halves of a surrogate pair
        constexpr std::size_t kPart = 8192;
        while (!units.empty()) {
            std::size_t count = units.size() < kPart ? units.size() : kPart;
            // With a high surrogate as unit 8192, the part shrinks to 8191 and the pair opens the
            // next one.
            if (count < units.size() && units[count - 1] >= 0xD800 && units[count - 1] <= 0xDBFF) --count;
            DWORD written = 0;
            // Zero units written counts as failure, since the loop would otherwise never advance.
            if (!WriteConsoleW(handle, units.data(), static_cast<DWORD>(count), &written, nullptr) || written == 0) {
                return false;
            }
            units.remove_prefix(written < count ? written : count);
        }
        return true;
    };
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

std::size_t TerminalColumns(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
    // the window's width, not the buffer's, which may be far wider
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

// In text mode each LF gains a CR on output, so a line already ending in CR LF would end in CR CR
// LF.
void SetBinaryMode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
    // The array and its strings are one block, so it is freed once, after the last argument is
    // converted.
    LocalFree(wide);
    return args;
}

#else

namespace {

ConsoleText::ConsoleWriter ConsoleWriterOf(std::FILE*) { return {}; }

}  // namespace

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

std::size_t TerminalColumns(std::FILE* stream) {
    struct winsize size {};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

void SetBinaryMode(std::FILE*) {}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

#endif

std::size_t WholeUtf8Length(std::string_view text) {
    const std::size_t size = text.size();
    std::size_t trail = 0;
    while (trail < 3 && trail < size && (static_cast<unsigned char>(text[size - 1 - trail]) & 0xC0) == 0x80) ++trail;
    // Empty text, or nothing but trailing bytes: there is no lead byte to look at, and the index
    // below would wrap around.
    if (trail == size) return size;
    const unsigned char lead = static_cast<unsigned char>(text[size - 1 - trail]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    // "a" followed by E2 82 has one trailing byte after a lead that needs two, so the result is 1
    // and both bytes wait. A byte that is no valid lead keeps length 1, so malformed text is
    // passed on and not held back.
    return trail + 1 < length ? size - 1 - trail : size;
}

ConsoleText::ConsoleText(std::FILE* stream) : stream_(stream), console_(ConsoleWriterOf(stream)) {}

// The stream may be null if a writer is given; with an empty writer it must be open.
ConsoleText::ConsoleText(std::FILE* stream, ConsoleWriter console) : stream_(stream), console_(std::move(console)) {}

ConsoleText::~ConsoleText() {
    // Only the start of an unfinished character can still be waiting here.
    if (console_ && !pending_.empty()) console_(Utf16FromUtf8(pending_));
}

bool ConsoleText::Write(std::string_view text) {
    if (!console_) {
        const bool written = std::fwrite(text.data(), 1, text.size(), stream_) == text.size();
        return std::fflush(stream_) == 0 && written;
    }
    // what went to the stream before comes first on the console
    if (stream_ != nullptr) std::fflush(stream_);
    pending_.append(text);
    const std::size_t whole = WholeUtf8Length(pending_);
    if (whole == 0) return true;
    const bool written = console_(Utf16FromUtf8(std::string_view(pending_).substr(0, whole)));
    // Erased even when the console refused the text, so a failed part is not sent again with the
    // next one.
    pending_.erase(0, whole);
    return written;
}

}  // namespace quorlin
