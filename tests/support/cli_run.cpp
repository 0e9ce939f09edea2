#include "tests/support/cli_run.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "common/platform_text.h"
#else
#include <sys/wait.h>
#endif

#include "tests/support/files.h"

namespace quorlin::testing {

std::string HostQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q.push_back(c);
    }
    return q + "'";
}

#ifndef _WIN32

std::string Quote(const std::string& s) { return HostQuote(s); }

CliRun RunShell(const std::string& command, const TempDir& dir) {
    const std::string outFile = dir.File(".stdout");
    const std::string errFile = dir.File(".stderr");
    // The braces make the redirections cover every command in the line.
    const std::string whole = "{ " + command + " ; } >" + Quote(outFile) + " 2>" + Quote(errFile);
    const int raw = std::system(whole.c_str());
    CliRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(outFile);
    r.err = ReadFile(errFile);
    std::remove(outFile.c_str());
    std::remove(errFile.c_str());
    return r;
}

std::string HostPath(const std::string& path) { return path; }

CliRun RunHostShell(const std::string& command, const TempDir& dir) { return RunShell(command, dir); }

#else

namespace {

// Runs `line` with its standard output and error going to the files `outFile` and `errFile`;
// its exit code, or -1 when it cannot start.
int RunWithOutputIn(const std::wstring& line, const std::string& outFile, const std::string& errFile) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE out = CreateFileW(WideFromUtf8(outFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                             0, nullptr);
    HANDLE err = CreateFileW(WideFromUtf8(errFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                             0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::wstring command = line;
    PROCESS_INFORMATION process{};
    int status = -1;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
    return status;
}

}  // namespace

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

CliRun RunShell(const std::string& command, const TempDir& dir) {
    const std::string outFile = dir.File(".stdout");
    const std::string errFile = dir.File(".stderr");
    // /s: cmd.exe takes the whole line between the outer quotes as it is
    CliRun r;
    r.status = RunWithOutputIn(L"cmd.exe /d /s /c \"" + WideFromUtf8(command) + L"\"", outFile, errFile);
    r.out = ReadFile(outFile);
    r.err = ReadFile(errFile);
    std::remove(outFile.c_str());
    std::remove(errFile.c_str());
    return r;
}

std::string HostPath(const std::string& path) {
    // wine's own call; a Windows that is no wine has none, and no Linux tools either
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) return path;
    char* name = unixName(WideFromUtf8(path).c_str());
    if (name == nullptr) return path;
    std::string unixPath = name;
    HeapFree(GetProcessHeap(), 0, name);
    return unixPath;
}

CliRun RunHostShell(const std::string& command, const TempDir& dir) {
    // "start /unix" gives neither the exit status nor the output back, and its /wait does not
    // wait for a Linux program: the shell writes them to files of `dir`, the status last and
    // whole (renamed into place), and it is waited for here, for at most two minutes
    const std::string outFile = dir.File(".host-stdout");
    const std::string errFile = dir.File(".host-stderr");
    const std::string statusFile = dir.File(".host-status");
    std::remove(statusFile.c_str());
    const std::string status = HostQuote(HostPath(statusFile));
    const std::string script = "{ " + command + " ; } >" + HostQuote(HostPath(outFile)) + " 2>" +
                               HostQuote(HostPath(errFile)) + "; echo $? >" + status + ".part && mv " + status +
                               ".part " + status;
    const int started = RunWithOutputIn(L"cmd.exe /d /c start /unix /bin/sh -c \"" + WideFromUtf8(script) + L"\"",
                                        dir.File(".host-start-out"), dir.File(".host-start-err"));
    CliRun r;
    for (int waited = 0; started == 0 && waited < 120000 && !FileExists(statusFile); waited += 20) Sleep(20);
    const std::string written = ReadFile(statusFile);
    r.status = written.empty() ? -1 : std::atoi(written.c_str());
    r.out = ReadFile(outFile);
    r.err = ReadFile(errFile) + ReadFile(dir.File(".host-start-err"));
    for (const std::string& file :
         {outFile, errFile, statusFile, dir.File(".host-start-out"), dir.File(".host-start-err")}) {
        std::remove(file.c_str());
    }
    return r;
}

#endif

}  // namespace quorlin::testing
