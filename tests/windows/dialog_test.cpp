// Drives the real native dialog under wine: its layout read back from the live window, the
// About item, the version resource, and a dropped batch converted end to end through the
// dialog layer. With a folder, pictures of the main dialog, the About box and the summary of
// sixty failures go there as PNG files. GoogleTest cases, as on Linux; those of MainDialog share
// one dialog and run in the order they are written (no --gtest_shuffle).
//   quorlin2_dialog_test.exe [GTEST OPTIONS] SAMPLE.xml [PICTURES]

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <commctrl.h>
#include <commdlg.h>
#include <cderr.h>
#include <dlgs.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dialog_core.h"
#include "app/win32/dialog_layout.h"
#include "app/win32/file_selection.h"
#include "app/output_choices.h"
#include "app/win32/main_dialog.h"
#include "app/win32/output_registry.h"
#include "app/win32/resource.h"
#include "batch/jobs.h"
#include "convert/converter.h"
#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "common/platform_text.h"
#include "quorlin_version.h"
#include "tests/support/file_gate.h"

namespace quorlin {
namespace {

std::wstring g_pictures;  // the folder for the pictures, empty for none
std::wstring g_sample;    // the sample tile, a full path
std::wstring g_folder;    // the tests' own folder, with its trailing separator

// Appends one PNG chunk: a big-endian length that counts `data` alone, the four letters of the
// type, the data, and a CRC over type and data together. Empty data, as for IEND, gives a chunk of
// 12 bytes with the length 0.
void AppendChunk(std::string& png, const char* type, const std::string& data) {
    const auto size = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((size >> shift) & 0xFF);
    const std::string body = std::string(type, 4) + data;
    png += body;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((crc >> shift) & 0xFF);
}

// The four bytes with the highest first, as IHDR keeps width and height: 300 is 0x012C and gives
// 00 00 01 2C.
std::string BigEndian(std::uint32_t value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
    return bytes;
}

// Saves what the screen shows of `window`, its frame included, as NAME.png in the pictures'
// folder, read back from the screen as a user would see it.
void SavePicture(HWND window, const char* name) {
    if (g_pictures.empty()) return;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    Sleep(300);
    RECT frame;
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0) return;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first, as PNG keeps it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ before = SelectObject(memory, bitmap);
    const bool copied =
        BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY | CAPTUREBLT) != FALSE;
    GdiFlush();
    std::string rows;
    const auto* pixels = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < height; ++y) {
        rows += '\0';  // no filter
        for (int x = 0; x < width; ++x) {
            const unsigned char* bgrx = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
            rows += static_cast<char>(bgrx[2]);
            rows += static_cast<char>(bgrx[1]);
            rows += static_cast<char>(bgrx[0]);
        }
    }
    SelectObject(memory, before);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    EXPECT_TRUE(copied) << std::string(name) + ": the screen reads back";

    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
              static_cast<uLong>(rows.size()), 9);
    packed.resize(packedSize);
    std::string png = "\x89PNG\r\n\x1a\n";
    // 8 bits per sample, RGB, no interlace
    AppendChunk(png, "IHDR",
                BigEndian(static_cast<std::uint32_t>(width)) + BigEndian(static_cast<std::uint32_t>(height)) +
                    std::string("\x08\x02\0\0\0", 5));
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", "");
    CreateDirectoryW(g_pictures.c_str(), nullptr);
    const std::wstring path = g_pictures + L"\\" + WideFromUtf8(name) + L".png";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    const bool saved = file != INVALID_HANDLE_VALUE &&
                       WriteFile(file, png.data(), static_cast<DWORD>(png.size()), &written, nullptr) &&
                       written == png.size();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    EXPECT_TRUE(saved) << "picture saved: " + Utf8FromWide(path);
    if (saved) {
        const std::string line = "screenshot: " + Utf8FromWide(path) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}

// The version resource of the dialog's resource script (this program lists it among its
// sources, as quorlin2.exe does) carries PROJECT_VERSION.
TEST(VersionResource, IsTheProjectVersion) {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    EXPECT_TRUE(size > 0) << "a version resource";
    if (size == 0) return;
    std::vector<char> data(size);
    EXPECT_TRUE(GetFileVersionInfoW(path, 0, size, data.data()) != FALSE) << "the version resource reads";
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        EXPECT_TRUE(HIWORD(fixed->dwFileVersionMS) == QUORLIN_VERSION_MAJOR &&
                    LOWORD(fixed->dwFileVersionMS) == QUORLIN_VERSION_MINOR &&
                    HIWORD(fixed->dwFileVersionLS) == QUORLIN_VERSION_PATCH && LOWORD(fixed->dwFileVersionLS) == 0)
            << "the file version is PROJECT_VERSION";
        EXPECT_TRUE(fixed->dwProductVersionMS == fixed->dwFileVersionMS &&
                    fixed->dwProductVersionLS == fixed->dwFileVersionLS)
            << "the product version is the file version";
    } else {
        ADD_FAILURE() << "the version resource has its fixed part";
    }
    for (const wchar_t* key :
         {L"\\StringFileInfo\\041104B0\\FileVersion", L"\\StringFileInfo\\041104B0\\ProductVersion"}) {
        value = nullptr;
        length = 0;
        const bool found = VerQueryValueW(data.data(), key, &value, &length) && length > 0;
        EXPECT_EQ(found ? Utf8FromWide(static_cast<const wchar_t*>(value)) : std::string(), QUORLIN_VERSION_FULL_TEXT)
            << Utf8FromWide(key);
    }
}

// Looks at `condition` about every 10 ms until it holds or the time is up, since the dialog works
// on threads of its own and posted messages take effect later. The call after the deadline still
// counts a condition that came true during the last sleep. Conditions run on the test's thread and
// may run many times, so they must bear repeating; those that store a window handle overwrite it
// at each look.
bool WaitFor(const std::function<bool()>& condition, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// GetWindowTextLengthW may give more than the real length, so the buffer is cut to what
// GetWindowTextW says it copied. The extra unit is for the terminating null; a window that is
// already gone gives an empty text.
std::string TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(window))) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(std::max(0, GetWindowTextW(window, text.data(), static_cast<int>(text.size())))));
    return Utf8FromWide(text);
}

std::string ClassOf(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return Utf8FromWide(buffer);
}

// The file's bytes, or an empty string when it cannot be opened. A check that compares two files
// must therefore also ask that one of them is not empty, as CheckDroppedBatch does, or two missing
// files would count as equal.
std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE) return;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// True for a folder as well as for a file.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The child whose text is `text`: the static labels have no id of their own.
HWND ChildWithText(HWND parent, const std::string& text) {
    // The callback is a plain function pointer and cannot capture, so what is sought and what was
    // found travel in a struct behind the LPARAM. FALSE ends the enumeration at the first match,
    // and `found` stays null without one. The other enumerations in these tests hand their data
    // over in the same way.
    struct Search {
        std::string text;
        HWND found;
    } search{text, nullptr};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (TextOf(child) == s->text) {
                s->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A top-level dialog window of this process owned by `owner` (the About box, a message box).
HWND OwnedDialog(HWND owner) {
    struct Search {
        HWND owner;
        HWND found;
    } search{owner, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            // "#32770" is the window class of dialogs, message boxes included. The owner tells the
            // boxes apart when two are open: the list of failures belongs to the summary box and
            // not to the main dialog, so CheckLongSummaryFitsTheScreen looks for it with the box
            // as owner.
            if (process == GetCurrentProcessId() && GetWindow(window, GW_OWNER) == s->owner &&
                IsWindowVisible(window) && ClassOf(window) == "#32770") {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The longest static text of a message box: its message.
std::string MessageBoxText(HWND box) {
    std::string longest;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            auto* text = reinterpret_cast<std::string*>(data);
            // Windows takes class names without regard to case, while this comparison of strings
            // does not, hence the two spellings.
            if (ClassOf(child) == "Static" || ClassOf(child) == "STATIC") {
                const std::string t = TextOf(child);
                if (t.size() > text->size()) *text = t;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&longest));
    return longest;
}

// CB_GETLBTEXT is not told how large the buffer is, so an item must stay below 256 units with its
// terminating null. The items expected here, such as "BL" and "100", are far shorter.
std::vector<std::string> ListItems(HWND combo) {
    std::vector<std::string> items;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t buffer[256] = {};
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        items.push_back(Utf8FromWide(buffer));
    }
    return items;
}

// Turns a list into one text, in the order given, so that a single comparison covers both items
// and order and a failure shows the whole list.
std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

// Gives "left,top WxH", so the edges 10, 20, 110 and 70 read "10,20 100x50".
std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// Where a control given in dialog units goes in the units the dialog was fitted to: position
// and size are converted each on its own, so the right edge is not the converted x + width.
RECT PixelsOf(HWND dialog, int x, int y, int width, int height) {
    const PixelRect r = DialogRectToPixels(DialogUnitsOf(dialog), x, y, width, height);
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

// The size a control's text needs in the control's own font, as the control draws it: a
// left-aligned static breaks at words within its width (and within words too, with
// SS_EDITCONTROL), a button keeps to one line and shows its access key.
SIZE TextNeeds(HWND control, bool isButton) {
    RECT box;
    GetClientRect(control, &box);
    const std::wstring text = WideFromUtf8(TextOf(control));
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    // With DT_CALCRECT the call below draws nothing and instead sets `needed` to the space the
    // text would take. The other flags have to match the way the control draws, or the measured
    // lines would break at other places than the shown ones.
    UINT flags = DT_CALCRECT | DT_EXPANDTABS;
    if (isButton) {
        flags |= DT_SINGLELINE;
    } else {
        flags |= DT_NOPREFIX | DT_WORDBREAK | ((style & SS_EDITCONTROL) ? DT_EDITCONTROL : 0);
    }
    HDC dc = GetDC(control);
    // A device context starts with the system font, so the control's own font is selected before
    // measuring. The former one goes back before the context is released.
    HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    // A static is measured at its own client width, so the text wraps as on the screen and the
    // height tells how many lines it needs; a word too wide for it comes back as a larger width. A
    // button's width starts at 1 << 20 pixels, so that its single line is not held to the width it
    // has.
    RECT needed{0, 0, isButton ? 1 << 20 : box.right, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, flags);
    SelectObject(dc, before);
    ReleaseDC(control, dc);
    return SIZE{needed.right - needed.left, needed.bottom - needed.top};
}

// The labels once lost their last characters and the instruction its third line under the
// font replacement: every shown static text and button text fits its control in the
// dialog's real font (a button within its edge, two pixels a side).
void CheckTextsFit(HWND dialog, const std::string& name) {
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            const auto* name = reinterpret_cast<const std::string*>(data);
            const bool isButton = ClassOf(child) == "Button" || ClassOf(child) == "BUTTON";
            const bool isStatic = ClassOf(child) == "Static" || ClassOf(child) == "STATIC";
            if (!IsWindowVisible(child) || TextOf(child).empty() || !(isButton || isStatic)) return TRUE;
            if (isStatic && (GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) != SS_LEFT) return TRUE;
            const SIZE needed = TextNeeds(child, isButton);
            RECT box;
            GetClientRect(child, &box);
            if (isButton) InflateRect(&box, -2, -2);
            EXPECT_TRUE(needed.cx <= box.right - box.left && needed.cy <= box.bottom - box.top)
                << *name + ": \"" + TextOf(child) + "\" needs " + std::to_string(needed.cx) + "x" +
                       std::to_string(needed.cy) + ", has " + RectText(box);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&name));
}

// Dialogs once opened in the top-left corner: `window` is centred on `on` (within a pixel of
// rounding), or pushed inside the work area when it does not fit there.
void CheckCentred(HWND window, const RECT& on, const std::string& name) {
    RECT frame;
    GetWindowRect(window, &frame);
    const LONG dx = (frame.left + frame.right) - (on.left + on.right);
    const LONG dy = (frame.top + frame.bottom) - (on.top + on.bottom);
    EXPECT_TRUE(dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2)
        << name + " centred: at " + RectText(frame) + " on " + RectText(on);
}

// The part of the window's monitor that the task bar leaves free. GetMonitorInfoW refuses a
// structure whose cbSize is not set, and MONITOR_DEFAULTTONEAREST finds a monitor even for a
// window that lies off every screen.
RECT WorkArea(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

// A drop of these paths, as the shell hands it to a window.
HDROP MakeDrop(const std::vector<std::wstring>& paths) {
    // A drop is a DROPFILES header followed by the paths, each ended by a null, and one more null
    // that ends the list; that last one is the 1 to start from. Paths of 10 and 12 units need 1 +
    // 11 + 13 = 25.
    std::size_t chars = 1;
    for (const std::wstring& path : paths) chars += path.size() + 1;
    // GHND asks for movable memory filled with zeros, so the nulls between and after the paths are
    // already there and the loop copies just the characters.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(header + 1);
    for (const std::wstring& path : paths) {
        std::wmemcpy(names, path.c_str(), path.size());
        names += path.size() + 1;
    }
    GlobalUnlock(memory);
    // The block is not freed here: by the rules of WM_DROPFILES it belongs to the window that
    // receives the message, which ends with DragFinish. Each drop needs a block of its own.
    return static_cast<HDROP>(memory);
}

using testing::FileGate;

// True when `text` is the label of a file the gate was told of (the label once a stop is
// asked for, with `stopping`).
bool NamesAToldFile(const FileGate& gate, const std::string& text, bool stopping = false) {
    for (const std::string& label : gate.Labels()) {
        if (text == (stopping ? StoppingLabel(label) : label)) return true;
    }
    return false;
}

std::vector<std::string> Sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// The main dialog that the cases of MainDialog drive, one after the other in the order they are
// written: each begins where the one before left the dialog, and the last closes it. It has the
// real conversion; every file of a batch is told to the gate just before that, and a closed gate
// holds them there.
class MainDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // wine's own registry: the dialog starts without the key
        RegDeleteTreeW(HKEY_CURRENT_USER, kOutputRegistryKey);
        gate_ = std::make_unique<FileGate>();
        Cquorlin2Dlg::Options options;
        options.observeFile = gate_->Observer();
        options.outputCalls.chooseFolder = [](HWND, const std::string&) {
            return Utf8FromWide(g_folder) + "出力 フォルダ";
        };
        dialog_ = std::make_unique<Cquorlin2Dlg>(GetModuleHandleW(nullptr), options);
        ui_ = std::thread([] { closedWith_ = dialog_->DoModal(); });
        started_ = WaitFor([] {
            window_ = dialog_->Window();
            return window_ != nullptr && IsWindowVisible(window_) &&
                   SendMessageW(GetDlgItem(window_, IDC_COMBO_SKIP), CB_GETCOUNT, 0, 0) > 0;
        });
    }

    static void TearDownTestSuite() {
        if (ui_.joinable()) {
            // a dialog that did not start may hang in its modal loop; the program ends it
            if (!started_) {
                ui_.detach();
                return;
            }
            // the cases stopped before the last one closed it
            if (IsWindow(window_)) PostMessageW(window_, WM_COMMAND, IDCANCEL, 0);
            ui_.join();
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, kOutputRegistryKey);
    }

    void SetUp() override { ASSERT_TRUE(started_) << "the dialog starts and fills its lists"; }

    inline static std::unique_ptr<FileGate> gate_;
    inline static std::unique_ptr<Cquorlin2Dlg> dialog_;
    inline static std::thread ui_;
    inline static HWND window_ = nullptr;
    inline static bool started_ = false;
    inline static INT_PTR closedWith_ = 0;
};

TEST_F(MainDialog, LayoutIsTheTemplates) {
    HWND dialog = window_;
    struct Control {
        const char* name;
        int id;
        const char* text;
        int x, y, width, height;
    };
    // template 102, in dialog units, grown by the output row, which moves the buttons down
    const Control controls[] = {
        {"process button", IDOK, nullptr, 65, 65, 38, 16},
        {"exit button", IDCANCEL, nullptr, 104, 65, 39, 16},
        {"coordinate list", IDC_COMBO_COORDINATE, nullptr, 35, 31, 32, 72},
        {"instruction label", IDC_STATIC_MESSAGE, nullptr, 8, 9, 136, 21},
        {"skip list", IDC_COMBO_SKIP, nullptr, 115, 31, 29, 77},
        {"skip caption", 0, kSkipLabelText, 81, 33, 31, 8},
        {"coordinate caption", 0, kCoordinateLabelText, 9, 33, 25, 8},
        {"format caption", 0, kOutputFormatLabelText, 9, 50, 31, 8},
        {"output button", IDC_OUTPUT_PLACE, nullptr, 104, 47, 40, 14},
    };
    std::vector<LONG> dropShortfalls;  // template height less dropped-down height, per list
    LONG closedHeight = 0;
    for (const Control& c : controls) {
        HWND control = c.text != nullptr ? ChildWithText(dialog, c.text) : GetDlgItem(dialog, c.id);
        EXPECT_TRUE(control != nullptr) << std::string(c.name) + " exists";
        if (control == nullptr) continue;
        const RECT expected = PixelsOf(dialog, c.x, c.y, c.width, c.height);
        RECT actual;
        GetWindowRect(control, &actual);
        if (c.id == IDC_COMBO_COORDINATE || c.id == IDC_COMBO_SKIP) {
            // a closed combo box is one line tall; its template height is that of the box
            // dropped down, checked below
            RECT dropped;
            SendMessageW(control, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
            dropShortfalls.push_back((expected.bottom - expected.top) - (dropped.bottom - dropped.top));
            closedHeight = actual.bottom - actual.top;
            actual.bottom = actual.top + (expected.bottom - expected.top);
        }
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_TRUE(EqualRect(&actual, &expected) != FALSE)
            << std::string(c.name) + " at " + RectText(actual) + ", expected " + RectText(expected);
    }

    // Windows reports the whole dropped-down box, so the shortfall is 0; wine leaves out the
    // edit field's height at creation. Either way both lists fall short alike, which holds
    // only when each drops as far as its own template height says.
    EXPECT_TRUE(dropShortfalls.size() == 2 && dropShortfalls[0] == dropShortfalls[1] && dropShortfalls[0] >= 0 &&
                dropShortfalls[0] < 2 * closedHeight)
        << "the lists drop down by their template heights (shortfalls " +
               (dropShortfalls.size() == 2
                    ? std::to_string(dropShortfalls[0]) + " and " + std::to_string(dropShortfalls[1])
                    : std::string("?")) +
               " px)";

    RECT client;
    GetClientRect(dialog, &client);
    const RECT size = PixelsOf(dialog, 0, 0, 151, 84);
    EXPECT_TRUE(EqualRect(&client, &size) != FALSE)
        << "client area " + RectText(client) + ", expected " + RectText(size);
    CheckTextsFit(dialog, "main dialog");
    SavePicture(dialog, "win32-main-dialog");
    CheckCentred(dialog, WorkArea(dialog), "the main dialog on the work area");

    // the format list under the two lists, above the buttons
    {
        RECT format, coordinate, process;
        GetWindowRect(GetDlgItem(dialog, IDC_COMBO_FORMAT), &format);
        GetWindowRect(GetDlgItem(dialog, IDC_COMBO_COORDINATE), &coordinate);
        GetWindowRect(GetDlgItem(dialog, IDOK), &process);
        EXPECT_TRUE(format.top >= coordinate.bottom && format.bottom <= process.top)
            << "the format list between the lists and the buttons: " + RectText(format);
        EXPECT_EQ(Joined(ListItems(GetDlgItem(dialog, IDC_COMBO_FORMAT))),
                  "CSV,GeoTIFF,COG,Terrain-RGB (GeoTIFF),タイル (MBTiles)")
            << "format list";
        EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_OUTPUT_PLACE)), kOutputPlaceButtonText) << "output button";
        const LONG_PTR style = GetWindowLongPtrW(GetDlgItem(dialog, IDC_COMBO_FORMAT), GWL_STYLE);
        EXPECT_TRUE((style & 3) == CBS_DROPDOWNLIST && (style & WS_TABSTOP))
            << "the format list is a list without an edit field";
    }

    // tab order is template order, the output row after it
    const int order[] = {IDOK,       IDCANCEL,   IDC_COMBO_COORDINATE, IDC_STATIC_MESSAGE, IDC_COMBO_SKIP,
                         IDC_STATIC, IDC_STATIC, IDC_STATIC,           IDC_COMBO_FORMAT,   IDC_OUTPUT_PLACE};
    HWND child = GetWindow(dialog, GW_CHILD);
    for (int id : order) {
        EXPECT_TRUE(child != nullptr && GetDlgCtrlID(child) == id)
            << "control " + std::to_string(id) + " in template order";
        if (child != nullptr) child = GetWindow(child, GW_HWNDNEXT);
    }

    const LONG_PTR style = GetWindowLongPtrW(dialog, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
    EXPECT_TRUE((style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)) ==
                (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME))
        << "pop-up with caption, system menu and modal frame";
    EXPECT_TRUE((style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0) << "no minimise or maximise box";
    EXPECT_TRUE((exStyle & WS_EX_ACCEPTFILES) != 0 && (exStyle & WS_EX_APPWINDOW) != 0)
        << "accepts files, shows in the task bar";
    for (int id : {IDC_COMBO_COORDINATE, IDC_COMBO_SKIP}) {
        HWND combo = GetDlgItem(dialog, id);
        const LONG_PTR comboStyle = GetWindowLongPtrW(combo, GWL_STYLE);
        // the box hands its scroll bar on to its drop-down list
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        GetComboBoxInfo(combo, &info);
        const LONG_PTR listStyle = info.hwndList != nullptr ? GetWindowLongPtrW(info.hwndList, GWL_STYLE) : 0;
        EXPECT_TRUE((comboStyle & 3) == CBS_DROPDOWN && (comboStyle & WS_TABSTOP) && !(comboStyle & CBS_SORT) &&
                    !(comboStyle & CBS_AUTOHSCROLL) && (listStyle & WS_VSCROLL))
            << "list " + std::to_string(id) + ": unsorted drop-down with an edit field and a scroll bar, style " +
                   std::to_string(comboStyle) + ", list style " + std::to_string(listStyle);
    }
    EXPECT_TRUE((GetWindowLongPtrW(GetDlgItem(dialog, IDOK), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON)
        << "処理 is the default button";

    EXPECT_EQ(TextOf(dialog), kMainDialogCaption) << "caption";
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_STATIC_MESSAGE)), kInstructionText) << "label";
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDOK)), kProcessButtonText) << "process button";
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDCANCEL)), kExitButtonText) << "exit button";
}

TEST_F(MainDialog, ListsIconAndAboutBox) {
    HWND dialog = window_;
    HWND coordinate = GetDlgItem(dialog, IDC_COMBO_COORDINATE);
    HWND skip = GetDlgItem(dialog, IDC_COMBO_SKIP);
    // the settings file beside the executable is the project's quorlin.ini with zones 1 to 19
    EXPECT_EQ(Joined(ListItems(coordinate)), "BL,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19") << "coordinate list";
    const std::vector<std::string> skipItems = ListItems(skip);
    EXPECT_TRUE(skipItems.size() == 101 && skipItems.front() == "0" && skipItems.back() == "100")
        << "skip list 0 to 100";
    EXPECT_TRUE(SendMessageW(coordinate, CB_GETCURSEL, 0, 0) == 0 && SendMessageW(skip, CB_GETCURSEL, 0, 0) == 0)
        << "first items selected";
    SendMessageW(dialog, WM_SHOWWINDOW, TRUE, 0);
    EXPECT_TRUE(SendMessageW(coordinate, CB_GETCOUNT, 0, 0) == 20 && SendMessageW(skip, CB_GETCOUNT, 0, 0) == 101)
        << "a second show leaves the lists as they are";

    HICON icon = reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0));
    EXPECT_TRUE(icon != nullptr) << "big icon set";
    EXPECT_TRUE(reinterpret_cast<HICON>(SendMessageW(dialog, WM_QUERYDRAGICON, 0, 0)) == icon)
        << "drag icon is the icon";

    HMENU menu = GetSystemMenu(dialog, FALSE);
    const int count = GetMenuItemCount(menu);
    wchar_t text[256] = {};
    GetMenuStringW(menu, IDM_ABOUTBOX, text, 256, MF_BYCOMMAND);
    EXPECT_EQ(Utf8FromWide(text), kAboutMenuText) << "system menu About item";
    EXPECT_TRUE(count >= 2 && GetMenuItemID(menu, count - 1) == IDM_ABOUTBOX &&
                (GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR) != 0)
        << "separator and About item last in the system menu";

    // the low four bits of a system command are the menu's own: 16 + 5 still means About
    PostMessageW(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX + 5, 0);
    HWND about = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (about = OwnedDialog(dialog)) != nullptr; })) << "About box opens";
    if (about == nullptr) return;
    EXPECT_EQ(TextOf(about), kAboutCaption) << "About caption";
    EXPECT_TRUE(ChildWithText(about, kAboutVersionText) != nullptr) << "About version line";
    HWND ok = GetDlgItem(about, IDOK);
    EXPECT_EQ(TextOf(ok), kAboutOkText) << "About OK button";
    struct Control {
        const char* name;
        HWND window;
        int x, y, width, height;
    };
    HWND version = ChildWithText(about, kAboutVersionText);
    for (const Control& c :
         {Control{"About version line", version, 40, 10, 119, 8}, Control{"About OK", ok, 178, 7, 50, 16}}) {
        if (c.window == nullptr) continue;
        const RECT expected = PixelsOf(about, c.x, c.y, c.width, c.height);
        RECT actual;
        GetWindowRect(c.window, &actual);
        MapWindowPoints(nullptr, about, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_TRUE(EqualRect(&actual, &expected) != FALSE)
            << std::string(c.name) + " at " + RectText(actual) + ", expected " + RectText(expected);
    }
    // the icon control sizes itself to the icon, so only its place is the template's
    struct IconSearch {
        HWND found;
    } iconControl{nullptr};
    EnumChildWindows(
        about,
        [](HWND child, LPARAM data) -> BOOL {
            if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
                reinterpret_cast<IconSearch*>(data)->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&iconControl));
    const bool hasIcon = iconControl.found != nullptr && SendMessageW(iconControl.found, STM_GETICON, 0, 0) != 0;
    if (iconControl.found != nullptr) {
        const RECT expected = PixelsOf(about, 11, 17, 20, 20);
        RECT actual;
        GetWindowRect(iconControl.found, &actual);
        MapWindowPoints(nullptr, about, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_TRUE(actual.left == expected.left && actual.top == expected.top)
            << "About icon at " + RectText(actual) + ", expected at " + RectText(expected);
    }
    EXPECT_TRUE(hasIcon) << "About box shows the icon";
    CheckTextsFit(about, "About box");
    SavePicture(about, "win32-about-box");
    RECT owner;
    GetWindowRect(dialog, &owner);
    CheckCentred(about, owner, "the About box on the main dialog");
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(about); })) << "About box closes with OK";
}

TEST(OpenDialog, ResultsBecomePaths) {
    struct Case {
        const char* name;
        std::wstring result;  // as the dialog leaves it in its buffer
        std::size_t fileOffset;
        const char* paths;
    };
    const Case cases[] = {
        {"one chosen file", std::wstring(L"C:\\dem\\tile.xml") + L'\0' + L'\0', 7, "C:\\dem\\tile.xml"},
        {"several files, dialog order",
         std::wstring(L"C:\\データ") + L'\0' + L"b.xml" + L'\0' + L"a.xml" + L'\0' + L'\0', 7,
         "C:\\データ\\b.xml,C:\\データ\\a.xml"},
        {"files in a drive's root", std::wstring(L"C:\\") + L'\0' + L"x.xml" + L'\0' + L"y.xml" + L'\0' + L'\0', 4,
         "C:\\x.xml,C:\\y.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Joined(PathsFromOpenResult(c.result, c.fileOffset)), c.paths);
    }
}

// A choice too long for the buffer is asked again with the buffer the dialog asked for, after
// the user is told; another failure of the dialog is a reason with its code. The dialog is a
// stand-in that answers as GetOpenFileNameW does.
TEST(OpenDialog, FailuresAreAskedAgainOrSaid) {
    struct Growth {
        const char* name;
        std::size_t oldChars;
        wchar_t firstUnit;
        std::size_t expected;
    };
    for (const Growth& g : {Growth{"the size the dialog asks for", 26000, 40000, 40000},
                            Growth{"a size that wrapped past 16 bits doubles", 65534, 1200, 131068},
                            Growth{"no more than it had doubles", 26000, 26000, 52000},
                            Growth{"past the most, none", kOpenResultMaxChars, 0, 0}}) {
        EXPECT_TRUE(GrownOpenResultChars(g.oldChars, g.firstUnit) == g.expected)
            << std::string("open buffer growth: ") + g.name + ": " +
                   std::to_string(GrownOpenResultChars(g.oldChars, g.firstUnit));
    }

    std::vector<DWORD> sizes;
    std::vector<std::string> notices;
    const std::wstring answer = std::wstring(L"C:\\長い名前") + L'\0' + L"a.xml" + L'\0' + L"b.xml" + L'\0' + L'\0';
    const auto tooSmallOnce = [&](OPENFILENAMEW& dialog, DWORD& error) {
        sizes.push_back(dialog.nMaxFile);
        if (sizes.size() == 1) {
            dialog.lpstrFile[0] = static_cast<wchar_t>(30000);
            error = FNERR_BUFFERTOOSMALL;
            return false;
        }
        std::copy(answer.begin(), answer.end(), dialog.lpstrFile);
        dialog.nFileOffset = 8;
        return true;
    };
    std::vector<std::string> paths;
    Status status = SelectInputFiles(
        nullptr, "x|*.xml||", paths, [&](const std::string& text) { notices.push_back(text); }, tooSmallOnce);
    EXPECT_TRUE(status.ok() && Joined(paths) == "C:\\長い名前\\a.xml,C:\\長い名前\\b.xml")
        << "a choice too long for the buffer is taken the second time: " + Joined(paths);
    EXPECT_TRUE(sizes.size() == 2 && sizes[0] == kOpenResultChars && sizes[1] == 30000)
        << "the second dialog has the buffer the first asked for";
    EXPECT_TRUE(notices.size() == 1) << "the user is told to choose again";

    paths.clear();
    status = SelectInputFiles(
        nullptr, "x|*.xml||", paths, [](const std::string&) {},
        [](OPENFILENAMEW&, DWORD& error) {
            error = FNERR_INVALIDFILENAME;
            return false;
        });
    EXPECT_TRUE(!status.ok() && status.reason().find("0x3002") != std::string::npos && paths.empty())
        << "another failure of the dialog names its code: " + status.reason();
    status = SelectInputFiles(
        nullptr, "x|*.xml||", paths, [](const std::string&) {},
        [](OPENFILENAMEW&, DWORD& error) {
            error = 0;
            return false;
        });
    EXPECT_TRUE(status.ok() && paths.empty()) << "a cancelled dialog is no failure and chooses nothing";
}

std::size_t LineFeeds(const std::wstring& path, char& last);

// Drops a good tile, a broken one and a text file: the batch runs off the UI thread with the
// inputs disabled, converts the two XML files side by side, and ends with a summary naming the
// broken one.
TEST_F(MainDialog, DroppedBatchRunsBesideTheDialog) {
    HWND dialog = window_;
    FileGate& gate = *gate_;
    const std::wstring& folder = g_folder;
    const std::wstring& sample = g_sample;
    const std::wstring good = folder + L"標高 サンプル.v1.xml";
    const std::wstring bad = folder + L"壊れた.XML";
    const std::wstring text = folder + L"メモ.txt";
    EXPECT_TRUE(CopyFileW(sample.c_str(), good.c_str(), FALSE) != FALSE) << "sample copied";
    WriteBytes(bad, "not a DEM file\r\n");
    WriteBytes(text, "not a DEM file either\r\n");

    HWND skip = GetDlgItem(dialog, IDC_COMBO_SKIP);
    SendMessageW(skip, CB_SETCURSEL, 1, 0);
    gate.Close();
    PostMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({good, text, bad})), 0);

    // every file that began is held before it is read
    EXPECT_TRUE(WaitFor([&] { return gate.Count() >= 1; })) << "the first file reaches its conversion";
    EXPECT_TRUE(WaitFor([&] { return NamesAToldFile(gate, TextOf(GetDlgItem(dialog, IDC_STATIC_MESSAGE))); }))
        << "label shows a file being converted, got \"" + TextOf(GetDlgItem(dialog, IDC_STATIC_MESSAGE)) + "\"";
    for (int id : {IDOK, IDC_COMBO_COORDINATE, IDC_COMBO_SKIP, IDC_COMBO_FORMAT, IDC_OUTPUT_PLACE}) {
        EXPECT_TRUE(!IsWindowEnabled(GetDlgItem(dialog, id)))
            << "control " + std::to_string(id) + " disabled during the batch";
    }
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) != FALSE)
        << "終了 stays enabled during the batch, to stop it";
    EXPECT_TRUE((GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) == 0) << "no drops taken during the batch";
    HWND progress = GetDlgItem(dialog, IDC_PROGRESS_BATCH);
    EXPECT_TRUE(progress != nullptr && IsWindowVisible(progress)) << "a progress bar during the batch";
    if (progress != nullptr) {
        EXPECT_TRUE(SendMessageW(progress, PBM_GETRANGE, FALSE, 0) == kProgressBarSteps &&
                    SendMessageW(progress, PBM_GETPOS, 0, 0) == 0)
            << "progress: nothing of the batch's bytes done yet";
    }
    // the dialog still answers while the worker converts
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) != 0)
        << "dialog responsive during the batch";
    gate.Open();

    HWND box = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (box = OwnedDialog(dialog)) != nullptr; })) << "failure summary shown";
    if (box != nullptr) {
        const std::string summary = MessageBoxText(box);
        const std::string where = Utf8FromWide(folder.substr(0, folder.size() - 1));
        EXPECT_TRUE(summary.find(Format(Tr("{0} file in {1} was not converted:"), "1", where) + "\n壊れた.XML: ") !=
                        std::string::npos &&
                    summary.find(Utf8FromWide(bad)) == std::string::npos && summary.find("メモ") == std::string::npos &&
                    summary.find("サンプル") == std::string::npos)
            << "summary names only the broken file: \"" + summary + "\"";
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); })) << "summary closes";
    }
    EXPECT_EQ(Joined(Sorted(gate.Inputs())), Joined(Sorted({Utf8FromWide(good), Utf8FromWide(bad)})))
        << "the two XML files converted, the text file not";
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; })) << "inputs enabled again";
    {
        // what was done, in the label instead of a box to click
        char last = 0;
        const std::size_t cells = LineFeeds(folder + L"標高 サンプル.csv", last);
        EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_STATIC_MESSAGE)),
                  Format(Tr("{0} file converted, {1} cells. Output: {2}"), "1", FormatGroupedCount(cells),
                         Utf8FromWide(folder.substr(0, folder.size() - 1))))
            << "the label says what the batch did";
    }
    EXPECT_TRUE((GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0) << "drops taken again";
    EXPECT_TRUE(progress == nullptr || !IsWindowVisible(progress)) << "no progress bar after the batch";
    RECT label;
    GetWindowRect(GetDlgItem(dialog, IDC_STATIC_MESSAGE), &label);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&label), 2);
    const RECT templateLabel = PixelsOf(dialog, 8, 9, 136, 21);
    EXPECT_TRUE(EqualRect(&label, &templateLabel) != FALSE) << "the label back at its template size " + RectText(label);

    const std::wstring csv = folder + L"標高 サンプル.csv";
    const std::wstring reference = folder + L"reference.csv";
    const ConversionResult direct = ConvertDemFile(Utf8FromWide(sample), Utf8FromWide(reference), "", 0, 1);
    EXPECT_TRUE(direct.ok() && !ReadBytes(csv).empty() && ReadBytes(csv) == ReadBytes(reference))
        << "the dropped tile's CSV beside it, as a direct conversion with skip 1 writes it";
    EXPECT_TRUE(!Exists(folder + L"壊れた.csv") && !Exists(folder + L"メモ.csv"))
        << "no CSV for the broken or the text file";
}

// The process button through the real open dialog: the test goes to the folder and chooses
// two files by name, as a user types them; both are converted and the dialog stays open.
TEST_F(MainDialog, ProcessButtonConvertsTheChosenFiles) {
    HWND dialog = window_;
    const std::wstring& folder = g_folder;
    const std::wstring& sample = g_sample;
    for (const wchar_t* name : {L"b 二.xml", L"a 一.xml"}) CopyFileW(sample.c_str(), (folder + name).c_str(), FALSE);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    HWND open = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (open = OwnedDialog(dialog)) != nullptr; })) << "処理 opens the open dialog";
    if (open == nullptr) return;
    // the file-type list: DEM files with their archives first, chosen; the XML files; all files
    HWND types = GetDlgItem(open, cmb1);
    std::vector<std::string> typeTexts;
    for (LRESULT i = 0; types != nullptr && i < SendMessageW(types, CB_GETCOUNT, 0, 0); ++i) {
        wchar_t type[256] = {};
        SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(type));
        typeTexts.push_back(Utf8FromWide(type));
    }
    EXPECT_EQ(Joined(typeTexts), std::string(kOpenFilterArchiveDescription) + "," + kOpenFilterDescription + "," +
                                     kOpenFilterAllDescription)
        << "open dialog file types";
    EXPECT_TRUE(types != nullptr && SendMessageW(types, CB_GETCURSEL, 0, 0) == 0) << "DEM files chosen at first";

    const std::wstring folderPath = folder.substr(0, folder.size() - 1);
    SetDlgItemTextW(open, cmb13, folderPath.c_str());
    PostMessageW(open, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] {
        wchar_t current[MAX_PATH] = {};
        SendMessageW(open, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(current));
        return _wcsicmp(current, folderPath.c_str()) == 0;
    })) << "the open dialog goes to the typed folder";
    SetDlgItemTextW(open, cmb13, L"\"b 二.xml\" \"a 一.xml\"");
    PostMessageW(open, WM_COMMAND, IDOK, 0);
    const std::string before = TextOf(GetDlgItem(dialog, IDC_STATIC_MESSAGE));
    // the label changes once the batch has ended
    EXPECT_TRUE(WaitFor([&] {
        return Exists(folder + L"a 一.csv") && Exists(folder + L"b 二.csv") &&
               IsWindowEnabled(GetDlgItem(dialog, IDOK)) && TextOf(GetDlgItem(dialog, IDC_STATIC_MESSAGE)) != before;
    })) << "the two chosen files converted";
    EXPECT_TRUE(!IsWindow(open) && IsWindow(dialog) && IsWindowVisible(dialog)) << "the dialog stays open after 処理";
}

// A typed "20" once opened the open dialog and, after a file was chosen, said in English that
// nothing was selected: now it is said first, and no file dialog opens.
void CheckFocusStaysOnProcess(HWND dialog);
void CheckDroppedFolder(HWND dialog, const std::wstring& folder, const std::wstring& sample);
void CheckZoneRegions(HWND dialog);

TEST_F(MainDialog, FocusStaysOnProcess) { CheckFocusStaysOnProcess(window_); }

TEST_F(MainDialog, ADroppedFolderConvertsTheTilesBelowIt) { CheckDroppedFolder(window_, g_folder, g_sample); }

TEST_F(MainDialog, ZonesShowTheirRegions) { CheckZoneRegions(window_); }

TEST_F(MainDialog, TypedTextNamingNoItemIsSaidFirst) {
    HWND dialog = window_;
    FileGate& gate = *gate_;
    HWND coordinate = GetDlgItem(dialog, IDC_COMBO_COORDINATE);
    const std::size_t before = gate.Count();
    SetWindowTextW(coordinate, L"20");
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    HWND box = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (box = OwnedDialog(dialog)) != nullptr; }))
        << "a message for a typed zone not in the list";
    if (box == nullptr) return;
    const std::string text = MessageBoxText(box);
    EXPECT_TRUE(text.find("座標系「20」") != std::string::npos) << "the message names the typed text: \"" + text + "\"";
    EXPECT_TRUE(GetDlgItem(box, cmb1) == nullptr) << "no open dialog";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); })) << "the message closes";
    EXPECT_TRUE(WaitFor([&] { return OwnedDialog(dialog) == nullptr; })) << "nothing opens after it";
    // a typed text equal to an item selects it
    SetWindowTextW(coordinate, L"BL");
    SendMessageW(coordinate, CB_SETCURSEL, 3, 0);
    SetWindowTextW(coordinate, L"BL");
    PostMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({L"C:\\nowhere\\none.xml"})), 0);
    EXPECT_TRUE(WaitFor([&] { return gate.Count() == before + 1; })) << "a typed item converts";
    HWND summary = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (summary = OwnedDialog(dialog)) != nullptr; })) << "the missing file is reported";
    if (summary != nullptr) PostMessageW(summary, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return OwnedDialog(dialog) == nullptr && IsWindowEnabled(GetDlgItem(dialog, IDOK)); }))
        << "the dialog is ready again";
    EXPECT_TRUE(SendMessageW(coordinate, CB_GETCURSEL, 0, 0) == 0) << "the typed BL selected its item";
}

// The window lies in the work area and its button is shown, enabled and inside both.
void CheckOnTheScreenWithItsButton(HWND window, HWND button, const std::string& name) {
    const RECT work = WorkArea(window);
    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_TRUE(frame.left >= work.left && frame.top >= work.top && frame.right <= work.right &&
                frame.bottom <= work.bottom)
        << name + " " + RectText(frame) + " within the work area " + RectText(work);
    RECT place{};
    if (button != nullptr) GetWindowRect(button, &place);
    EXPECT_TRUE(button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button) && place.left >= frame.left &&
                place.right <= frame.right && place.top >= frame.top && place.bottom <= frame.bottom &&
                place.bottom <= work.bottom)
        << name + ": its button shown, enabled and inside it at " + RectText(place);
}

// 31 failures once made a box taller than the screen, its OK button off it, and then asked
// はい/いいえ where the user expects OK. Sixty failures at a user's deep download folder: the box
// lists what fits, says how many more, has OK, and its second button opens the whole list in
// a scrollable, read-only field.
void CheckLongSummaryFitsTheScreen(HWND dialog) {
    std::vector<std::wstring> paths;
    for (int i = 0; i < 60; ++i) {
        paths.push_back(
            L"C:\\Users\\山田 太郎\\Documents\\基盤地図情報 ダウンロード 2016年10月\\FG-GML-5339-45-DEM5A\\"
            L"FG-GML-5339-45-" +
            std::to_wstring(10 + i) + L"-DEM5A-20161001.xml");
    }
    PostMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
    HWND box = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (box = OwnedDialog(dialog)) != nullptr; })) << "a summary of 60 failures";
    if (box == nullptr) return;
    const std::string text = MessageBoxText(box);
    EXPECT_TRUE(text.find("ほか ") != std::string::npos && text.find("-10-DEM5A") != std::string::npos &&
                text.find("-69-DEM5A") == std::string::npos)
        << "the first failures, then how many more: \"" + text + "\"";
    {
        std::size_t folderSaid = 0;
        for (std::size_t at = text.find("FG-GML-5339-45-DEM5A"); at != std::string::npos;
             at = text.find("FG-GML-5339-45-DEM5A", at + 1)) {
            ++folderSaid;
        }
        std::size_t listed = 0;
        for (std::size_t at = text.find("-DEM5A-20161001.xml: "); at != std::string::npos;
             at = text.find("-DEM5A-20161001.xml: ", at + 1)) {
            ++listed;
        }
        EXPECT_TRUE(folderSaid == 1 && text.find("\nFG-GML-5339-45-10-DEM5A-20161001.xml: ") != std::string::npos)
            << "the folder said once, in the first line, and the files below it: \"" + text + "\"";
        EXPECT_TRUE(listed > 12) << "more than the 12 files of whole paths are listed: " + std::to_string(listed);
    }
    EXPECT_TRUE(GetDlgItem(box, IDYES) == nullptr && GetDlgItem(box, IDNO) == nullptr) << "no yes/no question";
    CheckOnTheScreenWithItsButton(box, GetDlgItem(box, IDOK), "the summary box");
    EXPECT_EQ(TextOf(GetDlgItem(box, IDOK)), "OK") << "the summary's OK button";
    EXPECT_TRUE((GetWindowLongPtrW(GetDlgItem(box, IDOK), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON) << "OK is the default";
    HWND more = GetDlgItem(box, IDC_SHOW_DETAILS);
    EXPECT_TRUE(more != nullptr && IsWindowVisible(more) && IsWindowEnabled(more)) << "a button for the whole list";
    CheckTextsFit(box, "the summary box");
    SavePicture(box, "win32-failure-summary");

    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDC_SHOW_DETAILS, BN_CLICKED), reinterpret_cast<LPARAM>(more));
    HWND details = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (details = OwnedDialog(box)) != nullptr; }))
        << "the whole list in a dialog of its own";
    if (details != nullptr) {
        HWND edit = GetDlgItem(details, IDC_EDIT_DETAILS);
        const LONG_PTR style = edit != nullptr ? GetWindowLongPtrW(edit, GWL_STYLE) : 0;
        EXPECT_TRUE((style & ES_READONLY) && (style & ES_MULTILINE) && (style & WS_VSCROLL))
            << "a read-only, scrollable field";
        std::wstring all(65536, L'\0');
        all.resize(edit != nullptr ? static_cast<std::size_t>(GetWindowTextW(edit, all.data(), 65536)) : 0);
        EXPECT_TRUE(Utf8FromWide(all).find("-69-DEM5A-20161001.xml") != std::string::npos)
            << "the field holds the last failure";
        CheckOnTheScreenWithItsButton(details, GetDlgItem(details, IDOK), "the list dialog");
        CheckTextsFit(details, "the list dialog");
        SavePicture(details, "win32-failure-details");
        PostMessageW(details, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(details); })) << "the list closes";
    }
    EXPECT_TRUE(IsWindow(box) != FALSE) << "the summary stays after the list";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box) && IsWindowEnabled(GetDlgItem(dialog, IDOK)); }))
        << "the summary closes";
}

std::string TakeMessage(HWND dialog);
std::string RegistryText(const wchar_t* name);

// With the raster writer beside the dialog, GeoTIFF and COG are chosen like CSV and kept per
// user; CSV is chosen again for the checks that follow.
void CheckRasterFormatsChosen(HWND dialog) {
    HWND format = GetDlgItem(dialog, IDC_COMBO_FORMAT);
    for (const auto& [index, kept] : {std::pair{1, "geotiff"}, std::pair{2, "cog"}, std::pair{0, "csv"}}) {
        SendMessageW(format, CB_SETCURSEL, index, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_COMBO_FORMAT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(format));
        EXPECT_TRUE(SendMessageW(format, CB_GETCURSEL, 0, 0) == index)
            << std::string("the format stays chosen: ") + kept;
        EXPECT_EQ(RegistryText(L"format"), kept) << "the format kept in the registry";
    }
}

// The raster formats show greyed: choosing one keeps CSV and says why under the list, and the
// list itself carries the reason as its tip.
void CheckRasterFormatsRefused(HWND dialog) {
    HWND format = GetDlgItem(dialog, IDC_COMBO_FORMAT);
    const LONG_PTR style = GetWindowLongPtrW(format, GWL_STYLE);
    EXPECT_TRUE((style & CBS_OWNERDRAWFIXED) && (style & CBS_HASSTRINGS)) << "the format list draws its items";
    SendMessageW(format, CB_SETCURSEL, 1, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_COMBO_FORMAT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(format));
    EXPECT_TRUE(SendMessageW(format, CB_GETCURSEL, 0, 0) == 0) << "GeoTIFF is refused: CSV stays chosen";
    struct Tips {
        std::vector<HWND> shown;
        std::vector<HWND> all;
    } tips;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId() && ClassOf(window) == "tooltips_class32") {
                auto* t = reinterpret_cast<Tips*>(data);
                t->all.push_back(window);
                if (IsWindowVisible(window)) t->shown.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tips));
    EXPECT_TRUE(tips.shown.size() == 1) << "one tip shown under the list after the refusal: " +
                                               std::to_string(tips.shown.size());
    // the reason, on the shown tip and on the list's own
    int withReason = 0;
    for (HWND tip : tips.all) {
        TOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        for (int i = 0; SendMessageW(tip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tool));
             ++i) {
            wchar_t text[512] = {};
            tool.lpszText = text;
            SendMessageW(tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
            if (Utf8FromWide(text) == kRasterUnavailableText) ++withReason;
        }
    }
    EXPECT_TRUE(withReason >= 2) << "the reason on the list and under it: " + std::to_string(withReason) + " tools";
    if (!tips.shown.empty()) SavePicture(dialog, "win32-main-dialog-raster-refused");
    SendMessageW(format, CB_SETCURSEL, 2, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_COMBO_FORMAT, CBN_CLOSEUP), reinterpret_cast<LPARAM>(format));
    EXPECT_TRUE(SendMessageW(format, CB_GETCURSEL, 0, 0) == 0) << "COG chosen in the dropped list is refused too";
}

TEST_F(MainDialog, RasterFormatsAsTheBuildWritesThem) {
    if (Cquorlin2Dlg::kRastersAvailable) {
        CheckRasterFormatsChosen(window_);
    } else {
        CheckRasterFormatsRefused(window_);
    }
}

// Drives the output dialog that 出力先... opens with `act`, which closes it.
void InOutputDialog(HWND dialog, const std::function<void(HWND)>& act) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_OUTPUT_PLACE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_OUTPUT_PLACE)));
    HWND output = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (output = OwnedDialog(dialog)) != nullptr; }))
        << "出力先... opens the output dialog";
    if (output == nullptr) return;
    act(output);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(output); })) << "the output dialog closes";
    // the dialog's thread keeps the answer after the output dialog is gone; a sent message is
    // answered once that is done
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
}

void Click(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::string RegistryText(const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kOutputRegistryKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return "(no key)";
    }
    wchar_t text[1024] = {};
    DWORD bytes = sizeof text - sizeof(wchar_t);
    DWORD type = 0;
    const LSTATUS read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return "(none)";
    return type == REG_SZ ? Utf8FromWide(text) : "(not text)";
}

// The output dialog as the user fills it: a bad fill value is said and keeps it open; OK keeps
// the choices under HKEY_CURRENT_USER, the label says where the files go, and a dialog opened
// next time has them again. Ends with the defaults kept.
TEST_F(MainDialog, OutputDialogKeepsTheChoicesInTheRegistry) {
    HWND dialog = window_;
    const std::wstring& folder = g_folder;
    const std::string out = Utf8FromWide(folder) + "出力 フォルダ";
    InOutputDialog(dialog, [&](HWND output) {
        EXPECT_EQ(TextOf(output), kOutputDialogCaption) << "output dialog caption";
        EXPECT_TRUE(IsDlgButtonChecked(output, IDC_BESIDE_INPUTS) == BST_CHECKED &&
                    IsDlgButtonChecked(output, IDC_LEAVE_OUT) == BST_CHECKED)
            << "the defaults: beside the inputs, nothing filled";
        EXPECT_TRUE(!IsWindowEnabled(GetDlgItem(output, IDC_FOLDER_EDIT)) &&
                    !IsWindowEnabled(GetDlgItem(output, IDC_FILL_EDIT)))
            << "the fields of the choices not taken are disabled";
        for (const auto& [id, text] :
             {std::pair{IDC_BESIDE_INPUTS, kBesideInputsText}, std::pair{IDC_CHOSEN_FOLDER, kChosenFolderText},
              std::pair{IDC_MERGED_FILE, kMergedFileText}, std::pair{IDC_LEAVE_OUT, kLeaveOutText},
              std::pair{IDC_FILL, kFillText}, std::pair{IDC_FOLDER_BROWSE, kBrowseText},
              std::pair{IDCANCEL, kOutputCancelText}}) {
            EXPECT_EQ(TextOf(GetDlgItem(output, id)), text) << "output dialog text " + std::to_string(id);
        }
        CheckTextsFit(output, "the output dialog");
        CheckCentred(
            output,
            [&] {
                RECT r;
                GetWindowRect(dialog, &r);
                return r;
            }(),
            "the output dialog on the main dialog");
        SavePicture(output, "win32-output-dialog");
        Click(output, IDC_CHOSEN_FOLDER);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(output, IDC_FOLDER_EDIT)) != FALSE)
            << "the folder field with its choice";
        Click(output, IDC_FOLDER_BROWSE);
        EXPECT_EQ(TextOf(GetDlgItem(output, IDC_FOLDER_EDIT)), out) << "the browsed folder";
        Click(output, IDC_FILL);
        SetDlgItemTextW(output, IDC_FILL_EDIT, L"0,5");
        PostMessageW(output, WM_COMMAND, IDOK, 0);
        const std::string refused = TakeMessage(output);
        EXPECT_TRUE(refused.find("埋める値「0,5」") != std::string::npos) << "a bad fill value is said: " + refused;
        EXPECT_TRUE(IsWindow(output) != FALSE) << "the output dialog stays open after it";
        SetDlgItemTextW(output, IDC_FILL_EDIT, L"0");
        CheckTextsFit(output, "the output dialog filled in");
        SavePicture(output, "win32-output-dialog-filled");
        PostMessageW(output, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(RegistryText(L"format") + "|" + RegistryText(L"folder") + "|" + RegistryText(L"merge") + "|" +
                  RegistryText(L"fill"),
              "csv|" + out + "||0")
        << "the choices under HKEY_CURRENT_USER\\Software\\quorlin2\\output";
    const std::string label = TextOf(GetDlgItem(dialog, IDC_STATIC_MESSAGE));
    EXPECT_TRUE(label.find("出力先: ") != std::string::npos && label.find("フォルダ") != std::string::npos)
        << "the label names the folder: " + label;
    CheckTextsFit(dialog, "the main dialog with a folder");
    SavePicture(dialog, "win32-main-dialog-folder");
    const OutputChoices kept = LoadOutputChoices();
    EXPECT_TRUE(kept.folder == out && kept.fill && *kept.fill == 0.0) << "the choices read back from the registry";

    InOutputDialog(dialog, [&](HWND output) {
        EXPECT_TRUE(IsDlgButtonChecked(output, IDC_CHOSEN_FOLDER) == BST_CHECKED &&
                    TextOf(GetDlgItem(output, IDC_FOLDER_EDIT)) == out &&
                    IsDlgButtonChecked(output, IDC_FILL) == BST_CHECKED &&
                    TextOf(GetDlgItem(output, IDC_FILL_EDIT)) == "0")
            << "the output dialog opens with the kept choices";
        Click(output, IDC_BESIDE_INPUTS);
        Click(output, IDC_LEAVE_OUT);
        PostMessageW(output, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(RegistryText(L"folder") + "|" + RegistryText(L"fill"), "|") << "the defaults kept again";
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_STATIC_MESSAGE)), kInstructionText) << "the label back to its text";
}

TEST_F(MainDialog, LongSummaryFitsTheScreen) { CheckLongSummaryFitsTheScreen(window_); }

// Values another program or a later version left in the key never give a format this build
// cannot write, nor a place nobody chose.
TEST(OutputRegistry, GarbledValuesGiveTheDefaults) {
    // wine's own registry: the case starts and ends without the key
    RegDeleteTreeW(HKEY_CURRENT_USER, kOutputRegistryKey);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kOutputRegistryKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    const auto set = [&](const wchar_t* name, const std::wstring& text) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    };
    set(L"format", L"tiff");
    set(L"folder", L"out");
    set(L"fill", L"sea");
    const DWORD number = 7;
    RegSetValueExW(key, L"merge", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(key);
    const OutputChoices garbled = LoadOutputChoices();
    EXPECT_TRUE(garbled.format == OutputFormat::Csv && garbled.folder.empty() && garbled.merge.empty() && !garbled.fill)
        << "garbled values give the defaults";
    RegDeleteTreeW(HKEY_CURRENT_USER, kOutputRegistryKey);
}

// Whether a text fits the static's client area, drawn as the static draws it.
LabelFits FitsLabel(HWND label) {
    return [label](const std::string& candidate) {
        RECT client{};
        GetClientRect(label, &client);
        const std::wstring text = WideFromUtf8(candidate);
        HDC dc = GetDC(label);
        HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
        RECT needed{0, 0, client.right, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        SelectObject(dc, before);
        ReleaseDC(label, dc);
        return needed.bottom - needed.top <= client.bottom && needed.right - needed.left <= client.right;
    };
}

// True when the label shows a file the gate was told of, shortened to fit its line over the
// bar (as the stop's label, with `stopping`).
bool ShowsAToldFile(const FileGate& gate, HWND label, bool stopping = false) {
    const std::string text = TextOf(label);
    for (const std::string& told : gate.Labels()) {
        const std::string expected =
            stopping ? StoppingLabel(told, FitsLabel(label)) : CurrentFileLabel(told, FitsLabel(label));
        if (text == expected) return true;
    }
    return false;
}

// After 処理, also when the open dialog was cancelled, the focus is on 処理 again: the next
// Return opens the open dialog once more, it never quits.
void CheckFocusStaysOnProcess(HWND dialog) {
    HWND process = GetDlgItem(dialog, IDOK);
    const DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
    const auto focus = [thread] {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
    };
    for (const char* how : {"a click", "Return"}) {
        if (std::string(how) == "a click") {
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(process));
        } else {
            // as the keyboard gives it to the control with the focus
            HWND at = focus();
            PostMessageW(at != nullptr ? at : dialog, WM_KEYDOWN, VK_RETURN, 0);
            PostMessageW(at != nullptr ? at : dialog, WM_KEYUP, VK_RETURN, 0xC0000001);
        }
        HWND open = nullptr;
        EXPECT_TRUE(WaitFor([&] { return (open = OwnedDialog(dialog)) != nullptr; }))
            << std::string(how) + " on 処理 opens the open dialog";
        if (open == nullptr) return;
        PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(open) && IsWindowEnabled(process) && focus() == process; }))
            << std::string("after ") + how + " and a cancelled open dialog the focus is on 処理";
        EXPECT_TRUE(IsWindowVisible(dialog) != FALSE) << "the dialog stays open";
    }
}

// A folder dropped converts the DEM files below it, as the command line does; its other files
// are left alone; the label then says the files went beside their inputs.
void CheckDroppedFolder(HWND dialog, const std::wstring& folder, const std::wstring& sample) {
    const std::wstring dropped = folder + L"ダウンロード";
    CreateDirectoryW(dropped.c_str(), nullptr);
    CreateDirectoryW((dropped + L"\\5339").c_str(), nullptr);
    CopyFileW(sample.c_str(), (dropped + L"\\a.xml").c_str(), FALSE);
    CopyFileW(sample.c_str(), (dropped + L"\\5339\\b.xml").c_str(), FALSE);
    WriteBytes(dropped + L"\\メモ.txt", "notes\r\n");
    PostMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({dropped})), 0);
    const std::string before = TextOf(GetDlgItem(dialog, IDC_STATIC_MESSAGE));
    // the label changes once the batch has ended
    EXPECT_TRUE(WaitFor([&] {
        return Exists(dropped + L"\\a.csv") && Exists(dropped + L"\\5339\\b.csv") &&
               IsWindowEnabled(GetDlgItem(dialog, IDOK)) && TextOf(GetDlgItem(dialog, IDC_STATIC_MESSAGE)) != before;
    })) << "the DEM files below a dropped folder are converted";
    EXPECT_TRUE(!Exists(dropped + L"\\メモ.csv")) << "not its other files";
    EXPECT_TRUE(OwnedDialog(dialog) == nullptr) << "no message for a batch that went well";
    char last = 0;
    const std::size_t cells = LineFeeds(dropped + L"\\a.csv", last);
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_STATIC_MESSAGE)),
              Format(Tr("{0} files converted, {1} cells, each beside its input."), "2", FormatGroupedCount(2 * cells)))
        << "the label says what the batch did";
    CheckTextsFit(dialog, "the main dialog after a batch");
    SavePicture(dialog, "win32-main-dialog-done");
}

// The dropped-down zone list shows the region beside each zone and what "BL" is, in a list
// wide enough for them; the items, which the edit field shows and the batch reads, stay the
// settings file's keys.
void CheckZoneRegions(HWND dialog) {
    HWND coordinate = GetDlgItem(dialog, IDC_COMBO_COORDINATE);
    const LONG_PTR style = GetWindowLongPtrW(coordinate, GWL_STYLE);
    EXPECT_TRUE((style & CBS_OWNERDRAWFIXED) && (style & CBS_HASSTRINGS) && (style & 3) == CBS_DROPDOWN)
        << "the coordinate list draws its items and keeps its edit field";
    EXPECT_EQ(Joined(ListItems(coordinate)), "BL,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19")
        << "the items stay the keys";
    HDC dc = GetDC(coordinate);
    HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(coordinate, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const std::string& item : ListItems(coordinate)) {
        const std::wstring text = WideFromUtf8(CoordinateItemShown(item));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        widest = std::max<int>(widest, size.cx);
    }
    SelectObject(dc, before);
    ReleaseDC(coordinate, dc);
    const LRESULT dropped = SendMessageW(coordinate, CB_GETDROPPEDWIDTH, 0, 0);
    EXPECT_TRUE(dropped >= widest + GetSystemMetrics(SM_CXVSCROLL))
        << "the open list is wide enough for its regions: " + std::to_string(dropped) + " for " +
               std::to_string(widest);
    SendMessageW(coordinate, CB_SETCURSEL, 9, 0);
    SendMessageW(coordinate, CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (GetComboBoxInfo(coordinate, &info) && info.hwndList != nullptr) {
        EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(info.hwndList) != FALSE; })) << "the zone list drops down";
        SavePicture(info.hwndList, "win32-zone-list");
    }
    SendMessageW(coordinate, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(TextOf(coordinate), "9") << "the edit field shows the key";
    SendMessageW(coordinate, CB_SETCURSEL, 0, 0);
}

// quorlin2.exe FOLDER: the DEM files below it are converted once the dialog is up.
void CheckFolderGivenAtStart(const std::wstring& folder, const std::wstring& sample) {
    const std::wstring given = folder + L"開始 フォルダ";
    CreateDirectoryW(given.c_str(), nullptr);
    CopyFileW(sample.c_str(), (given + L"\\c.xml").c_str(), FALSE);
    Cquorlin2Dlg::Options options;
    options.startFiles = {Utf8FromWide(given)};
    Cquorlin2Dlg dialog(GetModuleHandleW(nullptr), options);
    std::thread ui([&] { dialog.DoModal(); });
    HWND window = nullptr;
    if (!WaitFor([&] { return (window = dialog.Window()) != nullptr && IsWindowVisible(window); })) {
        EXPECT_TRUE(false) << "the dialog with a folder on its command line starts";
        ui.detach();
        return;
    }
    EXPECT_TRUE(WaitFor([&] { return Exists(given + L"\\c.csv") && IsWindowEnabled(GetDlgItem(window, IDOK)); }))
        << "the DEM file below the command line's folder converted";
    PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    ui.join();
}

// Closing while a batch runs stops it after the files in flight, whose CSVs are whole; no other
// file begins, and then the dialog closes. Two more files than the dialog has workers, every
// worker held on its file, so that two wait for one.
TEST_F(MainDialog, CloseDuringABatchWaitsForTheFilesInFlight) {
    HWND dialog = window_;
    FileGate& gate = *gate_;
    const std::wstring& folder = g_folder;
    const std::wstring& sample = g_sample;
    const std::size_t jobs = DefaultJobCount();
    std::vector<std::wstring> inputs;
    for (std::size_t i = 0; i < jobs + 2; ++i) {
        // real GSI names, two of them, so that the label would wrap under the bar
        inputs.push_back(folder + L"FG-GML-5339-45-" + std::to_wstring(10 + i) +
                         L"-DEM5A-20161001-FG-GML-5339-45-11-DEM5A-20161001.xml");
        CopyFileW(sample.c_str(), inputs.back().c_str(), FALSE);
    }
    const std::size_t before = gate.Count();
    gate.Close();
    PostMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(inputs)), 0);
    EXPECT_TRUE(WaitFor([&] { return gate.Count() == before + jobs; })) << "the last batch starts on every worker";
    HWND label = GetDlgItem(dialog, IDC_STATIC_MESSAGE);
    EXPECT_TRUE(WaitFor([&] { return ShowsAToldFile(gate, label); }))
        << "the label names a file in flight: \"" + TextOf(label) + "\"";
    EXPECT_TRUE(FitsLabel(label)(TextOf(label)))
        << "the label of the file in flight on its line over the bar: \"" + TextOf(label) + "\"";
    EXPECT_TRUE(TextOf(label).find("…") != std::string::npos && TextOf(label).find("20161001") != std::string::npos)
        << "a long name loses its middle, keeps its end: \"" + TextOf(label) + "\"";
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(IsWindowVisible(dialog) != FALSE) << "a close during the batch waits for the files in flight";
    const std::string stopping = TextOf(label);
    EXPECT_TRUE(ShowsAToldFile(gate, label, true))
        << "the label says the batch stops after a file in flight: \"" + stopping + "\"";
    EXPECT_TRUE(FitsLabel(label)(stopping)) << "the stopping label on its line over the bar: \"" + stopping + "\"";
    SavePicture(dialog, "win32-main-dialog-stopping");
    gate.Open();
    // before it closes, the dialog says how many files the stop left unconverted
    HWND box = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (box = OwnedDialog(dialog)) != nullptr; }))
        << "a message before the dialog closes";
    if (box != nullptr) {
        const std::string said = MessageBoxText(box);
        EXPECT_TRUE(said.find(Format(Tr("interrupted: {0} files left unconverted"), "2")) != std::string::npos)
            << "it says how many files the stop left: \"" + said + "\"";
        SavePicture(box, "win32-stopped");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); })) << "the dialog closes once the files in flight are done";
    const std::vector<std::string> all = gate.Inputs();
    const std::vector<std::string> told(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    std::size_t whole = 0;
    std::size_t none = 0;
    for (const std::wstring& input : inputs) {
        const std::wstring csv = input.substr(0, input.size() - 4) + L".csv";
        if (std::find(told.begin(), told.end(), Utf8FromWide(input)) != told.end()) {
            whole += Exists(csv) ? 1 : 0;
        } else {
            none += Exists(csv) ? 0 : 1;
        }
    }
    EXPECT_TRUE(whole == jobs) << "the files in flight were finished before the dialog closed";
    EXPECT_TRUE(none == 2 && gate.Count() == before + jobs) << "no file after the ones in flight";
    // a dialog that did not close is closed now, so that the test ends
    if (IsWindow(dialog)) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    ui_.join();
    EXPECT_EQ(closedWith_, IDCANCEL) << "the dialog ends with IDCANCEL";
}

// Waits for a message box over `dialog`, returns its text and closes it.
std::string TakeMessage(HWND dialog) {
    HWND box = nullptr;
    // The text returned when the time runs out holds none of the words the callers look for, so
    // their checks fail and show it.
    if (!WaitFor([&] { return (box = OwnedDialog(dialog)) != nullptr; })) return "(no message)";
    const std::string text = MessageBoxText(box);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    // Without this wait the next TakeMessage could find the same box again and return its text a
    // second time.
    WaitFor([&] { return !IsWindow(box); });
    return text;
}

// quorlin2.exe FILE...: the files of the command line are converted as a drop of them once
// the dialog is up, and it stays open. Then 処理 with a dialog that fails: said, not silent.
TEST(DialogStart, CommandLineFilesThenFailedOpenDialogs) {
    const std::wstring& folder = g_folder;
    const std::wstring& sample = g_sample;
    const std::wstring given = folder + L"開始 タイル.xml";
    CopyFileW(sample.c_str(), given.c_str(), FALSE);
    FileGate gate;
    std::atomic<int> openRuns{0};
    Cquorlin2Dlg::Options options;
    options.startFiles = {Utf8FromWide(given), Utf8FromWide(folder + L"メモ.txt")};
    options.observeFile = gate.Observer();
    options.openDialog = [&](OPENFILENAMEW& dialog, DWORD& error) {
        const int run = ++openRuns;
        if (run == 1) {
            error = CDERR_INITIALIZATION;
            return false;
        }
        if (run == 2) {
            dialog.lpstrFile[0] = static_cast<wchar_t>(kOpenResultChars + 100);
            error = FNERR_BUFFERTOOSMALL;
            return false;
        }
        const std::wstring chosen = given + L'\0';
        std::copy(chosen.begin(), chosen.end(), dialog.lpstrFile);
        dialog.nFileOffset = static_cast<WORD>(folder.size());
        return true;
    };
    Cquorlin2Dlg dialog(GetModuleHandleW(nullptr), options);
    std::thread ui([&] { dialog.DoModal(); });
    HWND window = nullptr;
    if (!WaitFor([&] { return (window = dialog.Window()) != nullptr && IsWindowVisible(window); })) {
        ADD_FAILURE() << "the dialog with files on its command line starts";
        ui.detach();
        return;
    }
    const std::wstring csv = folder + L"開始 タイル.csv";
    EXPECT_TRUE(WaitFor([&] { return Exists(csv) && IsWindowEnabled(GetDlgItem(window, IDOK)); }))
        << "the command line's tile converted once the dialog is up";
    EXPECT_EQ(Joined(gate.Inputs()), Utf8FromWide(given)) << "only what a drop takes is converted";
    EXPECT_TRUE(IsWindowVisible(window) != FALSE) << "the dialog stays open after the command line's files";

    {
        const LPARAM button = reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK));
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), button);
        const std::string failed = TakeMessage(window);
        EXPECT_TRUE(failed.find("0x0002") != std::string::npos)
            << "a failed open dialog is said with its code: " + failed;
        EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(GetDlgItem(window, IDOK)) != FALSE; })) << "ready after it";

        DeleteFileW(csv.c_str());
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), button);
        const std::string again = TakeMessage(window);
        EXPECT_TRUE(
            again.find(Tr("The list of chosen files was too long for the open dialog's answer. The dialog opens "
                          "again: please choose the files once more; this time they fit.")) != std::string::npos)
            << "a choice too long for the buffer asks to choose again: " + again;
        EXPECT_TRUE(WaitFor([&] { return Exists(csv) && gate.Count() == 2; })) << "the second choice is converted";
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }
    EXPECT_TRUE(openRuns.load() == 3)
        << "the open dialog ran once per 処理 and once more for the choice that did not fit";
    ui.join();
}

// A "gml:" tile of 3000 x 2000 cells, every one with a value: seconds of work under wine.
void WriteLargeTile(const std::wstring& path) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Dataset>\r\n\t<DEM gml:id=\"DEM001\">\r\n"
        "\t\t<gml:Envelope srsName=\"fguuid:jgd2011.bl\">\r\n\t\t\t<gml:lowerCorner>35 139</gml:lowerCorner>\r\n"
        "\t\t\t<gml:upperCorner>35.1 139.1</gml:upperCorner>\r\n\t\t</gml:Envelope>\r\n"
        "\t\t\t\t<gml:low>0 0</gml:low>\r\n\t\t\t\t<gml:high>2999 1999</gml:high>\r\n"
        "\t\t\t\t<gml:DataBlock>\r\n\r\n<gml:tupleList>\r\n";
    // A cell takes at most 18 bytes: ten for "地表面," in UTF-8, four digits, and ".5" with its line
    // end. Six million cells make 108,000,000, so the string does not have to grow and be copied
    // on the way.
    text.reserve(110'000'000);
    for (int i = 0; i < 3000 * 2000; ++i) {
        text += "地表面,";
        text += std::to_string(100 + i % 2311);
        text += ".5\r\n";
    }
    text +=
        "</gml:tupleList>\r\n\r\n\t\t\t\t<gml:sequenceRule order=\"+x-y\">Linear</gml:sequenceRule>\r\n"
        "\t\t\t\t<gml:startPoint>0 0</gml:startPoint>\r\n\t</DEM>\r\n</Dataset>\r\n";
    WriteBytes(path, text);
}

// The line feeds of a file and its last byte.
std::size_t LineFeeds(const std::wstring& path, char& last) {
    last = 0;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    // Read in blocks of 1 MiB, as the CSV has millions of lines. Each block sets `last` again, so
    // it ends as the last byte of the file, and stays 0 for a file that is empty or cannot be
    // opened.
    std::vector<char> block(1 << 20);
    std::size_t count = 0;
    DWORD got = 0;
    while (ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &got, nullptr) && got > 0) {
        count += static_cast<std::size_t>(std::count(block.begin(), block.begin() + got, '\n'));
        last = block[got - 1];
    }
    CloseHandle(file);
    return count;
}

// `folder` must end in a backslash, as the "*" is put straight behind it. The names are sorted by
// their UTF-8 bytes and so do not depend on the file system's order: "later.xml" comes before
// "大きい.csv", since 'l' is 0x6C and "大" begins with 0xE5.
std::string FolderListing(const std::wstring& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") names.push_back(Utf8FromWide(name));
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    std::sort(names.begin(), names.end());
    return Joined(names);
}

void RemoveFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveFolder(folder + name + L"\\");
            } else {
                DeleteFileW((folder + name).c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// A batch of one large tile, small files held on the other workers and two more after them:
// the bar moves while the tile is read and never goes back; "終了" then says in the label that
// the batch stops after the files in flight, the tile is converted whole, as are the held
// files, and the dialog closes without converting the two later ones or leaving a temporary file.
TEST(DialogStart, AFolderGivenAtStartIsConverted) { CheckFolderGivenAtStart(g_folder, g_sample); }

TEST(RealConversion, LargeTileMovesTheBarAndStopsWhole) {
    const std::wstring folder = g_folder + L"large\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring& sample = g_sample;
    const std::wstring large = folder + L"大きい.xml";
    WriteLargeTile(large);
    const std::size_t jobs = DefaultJobCount();
    std::vector<std::wstring> inputs{large};
    for (std::size_t i = 1; i <= jobs + 1; ++i) {
        inputs.push_back(folder + L"later" + std::to_wstring(i) + L".xml");
        CopyFileW(sample.c_str(), inputs.back().c_str(), FALSE);
    }
    FileGate gate(false);
    Cquorlin2Dlg::Options options;
    const BatchFileStarted held = gate.Observer();
    options.observeFile = [held](const BatchFile& file, std::size_t index, std::size_t count) {
        if (file.label != "大きい") held(file, index, count);
    };
    Cquorlin2Dlg dialog(GetModuleHandleW(nullptr), options);
    std::thread ui([&] { dialog.DoModal(); });
    HWND window = nullptr;
    const bool started = WaitFor([&] {
        window = dialog.Window();
        return window != nullptr && IsWindowVisible(window) &&
               SendMessageW(GetDlgItem(window, IDC_COMBO_SKIP), CB_GETCOUNT, 0, 0) > 0;
    });
    EXPECT_TRUE(started) << "a dialog with the real conversion starts";
    if (!started) {
        gate.Open();
        ui.detach();
        return;
    }
    HWND progress = GetDlgItem(window, IDC_PROGRESS_BATCH);
    PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(inputs)), 0);
    EXPECT_TRUE(WaitFor([&] { return gate.Count() == jobs - 1; })) << "every other worker holds a small file";
    std::vector<LRESULT> positions;
    const bool moved = WaitFor(
        [&] {
            const LRESULT position = SendMessageW(progress, PBM_GETPOS, 0, 0);
            positions.push_back(position);
            return position > 0;
        },
        60);
    const LRESULT inFlight = positions.back();
    EXPECT_TRUE(moved && inFlight < kProgressBarSteps) << "the bar moves while the large tile is read: at " +
                                                              std::to_string(inFlight) + " after " +
                                                              std::to_string(positions.size()) + " looks";
    for (int i = 0; i < 20; ++i) {
        positions.push_back(SendMessageW(progress, PBM_GETPOS, 0, 0));
        Sleep(5);
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << "the bar never goes back";
    SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
    const std::string label = TextOf(GetDlgItem(window, IDC_STATIC_MESSAGE));
    EXPECT_TRUE(label == StoppingLabel("大きい") || NamesAToldFile(gate, label, true))
        << "the label says the batch stops after a file in flight: \"" + label + "\"";
    gate.Open();
    // once the tile is converted, how many files the stop left unconverted, then the close
    HWND box = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (box = OwnedDialog(window)) != nullptr; }, 120))
        << "a message once the tile is converted";
    if (box != nullptr) {
        const std::string said = MessageBoxText(box);
        EXPECT_TRUE(said.find(Format(Tr("interrupted: {0} files left unconverted"), "2")) != std::string::npos)
            << "it says the two files the stop left: \"" + said + "\"";
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(window); }, 120)) << "the dialog closes once the tile is converted";
    ui.join();
    char last = 0;
    EXPECT_TRUE(LineFeeds(folder + L"大きい.csv", last) == 3000u * 2000u && last == '\n') << "the tile's CSV is whole";
    std::vector<std::string> names{Utf8FromWide(L"大きい.csv")};
    for (const std::wstring& input : inputs) names.push_back(Utf8FromWide(input.substr(folder.size())));
    for (const std::string& name : gate.Labels()) names.push_back(name + ".csv");
    EXPECT_EQ(FolderListing(folder), Joined(Sorted(names)))
        << "the held files converted, the two later ones not, no temporary file left";
    for (const std::wstring& input : inputs) DeleteFileW(input.c_str());
    for (const std::string& name : gate.Labels()) DeleteFileW((folder + WideFromUtf8(name) + L".csv").c_str());
    DeleteFileW((folder + L"大きい.csv").c_str());
}

}  // namespace
}  // namespace quorlin

int main() {
    // GoogleTest takes its options from the wide command line, which keeps the sample's name
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    testing::InitGoogleTest(&count, args);
    if (count < 2 || count > 3) {
        std::fputs("usage: quorlin2_dialog_test [GTEST OPTIONS] SAMPLE.xml [PICTURES]\n", stderr);
        return 2;
    }
    wchar_t full[MAX_PATH * 4] = {};
    GetFullPathNameW(args[1], MAX_PATH * 4, full, nullptr);
    quorlin::g_sample = full;
    if (count == 3) {
        wchar_t pictures[MAX_PATH * 4] = {};
        GetFullPathNameW(args[2], MAX_PATH * 4, pictures, nullptr);
        quorlin::g_pictures = pictures;
    }
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    quorlin::g_folder = std::wstring(temp) + L"quorlin2 テスト " + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(quorlin::g_folder.c_str(), nullptr);
    // in the user's language, as the program starts
    quorlin::ChooseUserLanguage();
    const int status = RUN_ALL_TESTS();
    quorlin::RemoveFolder(quorlin::g_folder);
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\quorlin2");
    LocalFree(args);
    std::fflush(stdout);
    // a dialog thread of a failed start may still hang in its modal loop
    ExitProcess(static_cast<UINT>(status));
}
