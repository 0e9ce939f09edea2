// The end of a Windows session (a logoff, a shutdown) while work is in flight, under wine: the
// system asks every top-level window with WM_QUERYENDSESSION and then ends the session with
// WM_ENDSESSION, after which it may end the process at any moment. The command line's
// interrupt cleanup and the dialog during a batch must let the session end and leave no
// temporary file. Each case runs in a child process of this program, which the session's end
// is sent to. GoogleTest cases, as on Linux.
//   quorlin2_session_end_test.exe [GTEST OPTIONS] SAMPLE.xml

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/win32/main_dialog.h"
#include "common/interrupt_cleanup.h"
#include "common/platform_console.h"
#include "common/platform_file.h"
#include "common/platform_folder.h"
#include "common/platform_text.h"

namespace quorlin {
namespace {

std::string g_sample;  // the sample tile

// A file in flight, made and listed as a conversion makes its temporary CSV.
void MakeListedFile(const std::string& path) {
    const int token = ListTemporaryFile(path);
    static_cast<void>(token);
    int error = 0;
    FileHandle file = CreateExclusive(path, error);
    if (file) std::fwrite("partial", 1, 7, file.get());
    // left open, as a conversion in flight has it
    static_cast<void>(file.release());
}

// The child for the command line: the interrupt cleanup installed, a file in flight, then
// waiting for the end.
int CommandLineChild(const std::string& folder) {
    InstallInterruptCleanup(FirstInterrupt::AsksToStop);
    MakeListedFile(folder + ".tile.csv.1.tmp");
    Sleep(60000);
    return 3;  // the session's end did not end the process
}

// The child for the dialog: a batch of one tile, held before its conversion while a file of
// it is in flight.
int DialogChild(const std::string& folder, const std::string& tile) {
    Cquorlin2Dlg::Options options;
    options.startFiles = {tile};
    options.observeFile = [folder](const BatchFile&, std::size_t, std::size_t) {
        MakeListedFile(folder + ".tile.csv.2.tmp");
        Sleep(60000);
    };
    Cquorlin2Dlg dialog(GetModuleHandleW(nullptr), std::move(options));
    dialog.DoModal();
    return 3;
}

struct FoundWindow {
    DWORD process = 0;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
    auto* found = reinterpret_cast<FoundWindow*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == found->process) found->windows.push_back(window);
    return TRUE;
}

// Starts this program as a child with `mode`, waits until `ready` exists, sends the session's
// end to each of its top-level windows, as the system does, and tells how the child ended.
void EndSessionOf(const std::string& mode, const std::string& folder, const std::string& tile, const std::string& ready,
                  const std::string& what) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // the folder without its last backslash, which would quote the quote after it
    const std::string bare = folder.substr(0, folder.size() - 1);
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + WideFromUtf8(mode) + L" \"" + WideFromUtf8(bare) +
                           L"\" \"" + WideFromUtf8(tile) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
        ADD_FAILURE() << what << ": the child starts";
        return;
    }
    FoundWindow found;
    found.process = child.dwProcessId;
    // the file in flight is there, and a window to hear the session's end
    for (int wait = 0; wait < 300; ++wait) {
        found.windows.clear();
        EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&found));
        if (KindOfPath(ready) == PathKind::File && !found.windows.empty()) break;
        Sleep(100);
    }
    EXPECT_TRUE(KindOfPath(ready) == PathKind::File) << what + ": the file in flight is made";
    EXPECT_TRUE(!found.windows.empty()) << what + ": a top-level window hears the session's end";
    bool agreed = true;
    for (HWND window : found.windows) {
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer) &&
            answer == 0) {
            agreed = false;
        }
    }
    EXPECT_TRUE(agreed) << what + ": the session may end";
    for (HWND window : found.windows) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
    }
    // what the system would do a moment later
    const bool ended = WaitForSingleObject(child.hProcess, 5000) == WAIT_OBJECT_0;
    EXPECT_TRUE(KindOfPath(ready) == PathKind::Nothing) << what + ": no temporary file is left";
    if (!ended) TerminateProcess(child.hProcess, 4);
    WaitForSingleObject(child.hProcess, 5000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

TEST(SessionEnd, LeavesNoTemporaryFile) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::string folder = Utf8FromWide(temp) + "quorlin2 session " + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryW(WideFromUtf8(folder).c_str(), nullptr);
    const std::string tile = folder + "tile.xml";
    CopyFileW(WideFromUtf8(g_sample).c_str(), WideFromUtf8(tile).c_str(), FALSE);

    struct Case {
        const char* what;
        const char* mode;
        const char* inFlight;  // the child's temporary file, in the folder
    };
    const Case cases[] = {
        {"the command line", "--command-line-child", ".tile.csv.1.tmp"},
        {"the dialog during a batch", "--dialog-child", ".tile.csv.2.tmp"},
    };
    for (const Case& c : cases) EndSessionOf(c.mode, folder, tile, folder + c.inFlight, c.what);
    EXPECT_EQ(KindOfPath(folder + "tile.csv"), PathKind::Nothing)
        << "the dialog wrote no CSV of the tile it was held at";

    for (const Case& c : cases) RemoveFile(folder + c.inFlight);
    RemoveFile(folder + "tile.csv");
    RemoveFile(tile);
    RemoveDirectoryW(WideFromUtf8(folder).c_str());
}

}  // namespace
}  // namespace quorlin

int main(int argc, char** argv) {
    using namespace quorlin;
    const std::vector<std::string> args = CommandLineArguments(argc, argv);
    if (args.size() == 3 && args[0] == "--command-line-child") return CommandLineChild(args[1] + "\\");
    if (args.size() == 3 && args[0] == "--dialog-child") return DialogChild(args[1] + "\\", args[2]);
    // GoogleTest takes its options from the wide command line, which keeps the sample's name
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    testing::InitGoogleTest(&count, wide);
    if (count != 2) {
        std::fputs("usage: quorlin2_session_end_test.exe [GTEST OPTIONS] SAMPLE.xml\n", stderr);
        return 2;
    }
    g_sample = Utf8FromWide(wide[1]);
    LocalFree(wide);
    return RUN_ALL_TESTS();
}
