// The platform layer (common/platform_*.h, common/path_text.h) where its Windows half runs:
// the wide file API under UTF-8 names, the converters against the system's own, text and
// binary streams, the wide command line. Run under wine with one argument, "標高 𠮷.xml".

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/executable_path.h"
#include "common/interrupt_cleanup.h"
#include "common/path_text.h"
#include "common/platform_console.h"
#include "common/platform_file.h"
#include "common/platform_folder.h"
#include "common/platform_path.h"
#include "common/platform_process.h"
#include "common/platform_text.h"
#include "common/status.h"

namespace quorlin {
namespace {

// Converts without the platform layer, which makes it an independent yardstick for WideFromUtf8.
// The first call has no buffer and returns the number of UTF-16 units, the second fills exactly
// that many. The length is passed explicitly, so no terminator is counted. The system call returns
// 0 for zero bytes, so an empty text gives an empty result.
std::wstring SystemWide(const std::string& text) {
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
    return wide;
}

// The reverse of SystemWide, by the same measure-then-fill pair of calls. The count here is in
// UTF-8 bytes, and a failed or empty conversion gives an empty string.
std::string SystemUtf8(const std::wstring& text) {
    const int count =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
    if (count > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), count, nullptr,
                            nullptr);
    return narrow;
}

// Converts with SystemWide rather than WideFromUtf8, so a file that the platform layer made under
// a wrongly converted name is not found here. A folder counts as existing too, and a failed query
// of whatever kind reads as absent.
bool Exists(const std::string& utf8Path) {
    return GetFileAttributesW(SystemWide(utf8Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Returns a marker text instead of failing, so a comparison with the expected bytes fails and the
// message shows why. The checks compare CR and LF exactly, which works only while OpenForReading
// gives a stream that does not translate line ends. A read error ends the loop just as the end of
// the file does.
std::string ReadBytes(const std::string& utf8Path) {
    std::string text;
    FileHandle file = OpenForReading(utf8Path);
    if (!file) return "(cannot open)";
    char block[256];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, file.get())) > 0) text.append(block, n);
    return text;
}

// The names in `folder` (with its trailing separator), "." and ".." left out.
int CountEntries(const std::string& folder) {
    WIN32_FIND_DATAW found{};
    // The pattern is folder plus "*", so without the trailing separator it would match names
    // beginning with the folder's own name instead of its contents.
    const HANDLE search = FindFirstFileW(SystemWide(folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    // FindFirstFileW has already delivered the first entry, so the body must run before
    // FindNextFileW is asked for another.
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") ++count;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

void Write(std::FILE* file, const std::string& bytes) { std::fwrite(bytes.data(), 1, bytes.size(), file); }

// The converters give what the system's give for well-formed text, and replace what is not.
TEST(WindowsPlatform, TextConvertsAsTheSystemDoes) {
    for (const std::string& text :
         {std::string("D:\\dem\\tile.xml"), std::string("標高 サンプル.v1.xml"),
          std::string("a\xF0\x9F\x97\xBB\xF0\xA0\xAE\xB7"), std::string("\xF4\x8F\xBF\xBF")}) {
        EXPECT_TRUE(WideFromUtf8(text) == SystemWide(text)) << "WideFromUtf8 agrees with MultiByteToWideChar: " + text;
        EXPECT_TRUE(Utf8FromWide(SystemWide(text)) == text) << "Utf8FromWide round trip: " + text;
        EXPECT_TRUE(SystemUtf8(WideFromUtf8(text)) == text) << "WideCharToMultiByte reads WideFromUtf8: " + text;
    }
    EXPECT_TRUE(WideFromUtf8("a\x80"
                             "b") == L"a\uFFFDb")
        << "invalid UTF-8 becomes U+FFFD";
    EXPECT_TRUE(Utf8FromWide(std::wstring{L'a', wchar_t(0xD83D), L'b'}) ==
                "a\xEF\xBF\xBD"
                "b")
        << "a lone surrogate becomes U+FFFD";
    // code page 932 gives what glibc's CP932 gives on Linux (expected text from Python's cp932)
    struct Cp932 {
        const char* bytes;
        const char* utf8;
    };
    for (const Cp932& c : {Cp932{"\x95\x57\x8D\x82\x83\x5E\x83\x43\x83\x8B.xml", "標高タイル.xml"},
                           Cp932{"\x95\x5C\xB6\xC5", "表ｶﾅ"}, Cp932{"\x81\x60\x87\x40\xEE\xE0", "\xEF\xBD\x9E①髙"},
                           Cp932{"\x80\xA0\xFF"
                                 "a\x95",
                                 "\uFFFD\uFFFD\uFFFDa\uFFFD"}}) {
        EXPECT_TRUE(Utf8FromCp932(c.bytes) == c.utf8)
            << std::string("Utf8FromCp932 gives ") + c.utf8 + ", not " + Utf8FromCp932(c.bytes);
    }
}

// A folder of its own in the user's temporary folder, under a Japanese name with a space.
class WindowsPlatformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder = WithTrailingSeparator(Utf8FromWide(temp) + "quorlin2 プラットフォーム " +
                                       std::to_string(GetCurrentProcessId()));
        CreateDirectoryW(WideFromUtf8(folder).c_str(), nullptr);
    }
    void TearDown() override { RemoveDirectoryW(WideFromUtf8(folder).c_str()); }

    std::string folder;
};

TEST_F(WindowsPlatformFiles, FilesUnderWideNames) {
    const std::string name = folder + "標高 𠮷.csv";
    const std::string temp = folder + ".標高 𠮷.1.tmp";
    int error = 0;
    FileHandle file = CreateExclusive(temp, error);
    EXPECT_TRUE(static_cast<bool>(file)) << "CreateExclusive under a Japanese and non-BMP name";
    if (file) {
        Write(file.get(), "0123456789\r\n");
        EXPECT_TRUE(std::fflush(file.get()) == 0 && TruncateAt(file.get(), 4)) << "TruncateAt";
        Write(file.get(), "a\nb\r\n");  // a binary stream: no CR comes before the LF
        EXPECT_TRUE(file.Close()) << "FileHandle::Close";
    }
    EXPECT_TRUE(Exists(temp)) << "the file has the wide name of the UTF-8 path";
    EXPECT_TRUE(ReadBytes(temp) == "0123a\nb\r\n") << "the created file's bytes: " + ReadBytes(temp);
    {
        // a leading dot hides nothing on Windows; after the rename the CSV is an ordinary file
        // (wine keeps no temporary mark, so only the hidden one is looked for)
        const DWORD marks = GetFileAttributesW(WideFromUtf8(temp).c_str());
        EXPECT_TRUE(marks != INVALID_FILE_ATTRIBUTES && (marks & FILE_ATTRIBUTE_HIDDEN) != 0)
            << "CreateExclusive makes a hidden file: attributes " + std::to_string(marks);
    }
    error = 0;
    EXPECT_TRUE(!CreateExclusive(temp, error) && error == EEXIST) << "CreateExclusive refuses an existing file";

    FileHandle earlier = CreateExclusive(name, error);
    if (earlier) Write(earlier.get(), "earlier and longer");
    earlier.Close();
    error = 0;
    EXPECT_TRUE(RenameOver(temp, name, error)) << "RenameOver an existing file: error " + std::to_string(error);
    EXPECT_TRUE(ReadBytes(name) == "0123a\nb\r\n" && !Exists(temp)) << "RenameOver replaced the file";
    {
        const DWORD marks = GetFileAttributesW(WideFromUtf8(name).c_str());
        EXPECT_TRUE(marks != INVALID_FILE_ATTRIBUTES &&
                    (marks & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY)) == 0)
            << "the renamed file is neither hidden nor temporary: attributes " + std::to_string(marks);
    }
    error = 0;
    EXPECT_TRUE(!RenameOver(temp, name, error) && error != 0) << "RenameOver of a missing file fails";
    // the system's own words for the system's own code, not a blanket "Input/output error"
    const std::string why = SystemErrorText(error);
    EXPECT_TRUE(!why.empty() && why != SystemErrorText(EIO) && why.back() != '.' && why.back() != '\n')
        << "the reason of a failed rename: " + why;

    // what Ctrl+C does while a conversion writes: the open temporary file is removed
    FileHandle inFlight = CreateExclusive(temp, error);
    EXPECT_TRUE(static_cast<bool>(inFlight)) << "CreateExclusive for a file in flight";
    const int token = ListTemporaryFile(temp);
    RemoveTemporaryFiles();
    inFlight.Close();
    EXPECT_TRUE(!Exists(temp)) << "an interruption removes an open temporary file";
    UnlistTemporaryFile(token);

    errno = 0;
    EXPECT_TRUE(!OpenForReading(folder + "none.xml") && errno != 0 && SystemErrorText(errno) != SystemErrorText(EIO))
        << "OpenForReading of a missing file says why: " + SystemErrorText(errno);
    {
        FileHandle read = OpenForReading(name);
        std::uint64_t length = 0;
        char bytes[3] = {};
        EXPECT_TRUE(read && FileLength(read.get(), length) && length == 9) << "FileLength: " + std::to_string(length);
        EXPECT_TRUE(read && ReadAt(read.get(), 3, bytes, 3) && std::string(bytes, 3) == "3a\n") << "ReadAt";
        EXPECT_TRUE(read && !ReadAt(read.get(), 8, bytes, 2)) << "ReadAt past the end fails";
    }
    EXPECT_TRUE(NotAFileToRead(name).empty()) << "NotAFileToRead of a file";
    EXPECT_TRUE(NotAFileToRead(folder) == "it is a folder") << "NotAFileToRead of a folder";
    // names that reach a device in every folder, and a pipe: refused without a read or a wait
    for (const char* device : {"NUL", "aux.xml", "CON.xml", "com1.xml", "LPT1 .csv"}) {
        EXPECT_TRUE(NotAFileToRead(folder + device) == "not a regular file")
            << std::string("NotAFileToRead of ") + device;
    }
    const std::string pipeName = "\\\\.\\pipe\\quorlin2-platform-" + std::to_string(GetCurrentProcessId());
    const HANDLE pipe =
        CreateNamedPipeW(WideFromUtf8(pipeName).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 512, 512, 0, nullptr);
    EXPECT_TRUE(pipe != INVALID_HANDLE_VALUE) << "CreateNamedPipeW";
    if (pipe != INVALID_HANDLE_VALUE) {
        EXPECT_TRUE(NotAFileToRead(pipeName) == "not a regular file") << "NotAFileToRead of a pipe";
        EXPECT_TRUE(!OpenForReading(pipeName)) << "OpenForReading of a pipe is refused";
        CloseHandle(pipe);
    }
    // a file name is counted in UTF-16 units: 𠮷 takes two, 標 one
    EXPECT_TRUE(FileNameLength("標高 𠮷.xml") == 9) << "FileNameLength in UTF-16 units";
    EXPECT_TRUE(!IsTerminal(OpenForReading(name).get())) << "a file is no terminal";
    EXPECT_TRUE(RemoveFile(name) && !Exists(name)) << "RemoveFile";
    EXPECT_TRUE(!RemoveFile(name)) << "RemoveFile of a missing file fails";

    // bytes only this process reads back: nothing of them stays in the folder once closed
    {
        const int before = CountEntries(folder);
        FileHandle unseen = CreateUnseenFile(folder, error);
        EXPECT_TRUE(static_cast<bool>(unseen))
            << "CreateUnseenFile under a Japanese name: error " + std::to_string(error);
        if (unseen) {
            Write(unseen.get(), "5238-74\r\n");
            char bytes[9] = {};
            EXPECT_TRUE(SeekTo(unseen.get(), 0) && std::fread(bytes, 1, 9, unseen.get()) == 9 &&
                        std::string(bytes, 9) == "5238-74\r\n")
                << "CreateUnseenFile reads back what was written";
            unseen.Close();
        }
        EXPECT_TRUE(CountEntries(folder) == before) << "nothing is left of a closed unseen file";
        error = 0;
        EXPECT_TRUE(!CreateUnseenFile(folder + "none\\", error) && error != 0)
            << "CreateUnseenFile in a missing folder fails";
    }
}

// `bytes` with CR, LF and Ctrl+Z spelled out, for a message on one line.
std::string Escaped(const std::string& bytes) {
    std::string shown;
    for (const char c : bytes) {
        shown += c == '\r'     ? std::string("\\r")
                 : c == '\n'   ? std::string("\\n")
                 : c == '\x1A' ? std::string("^Z")
                               : std::string(1, c);
    }
    return shown;
}

// SetBinaryMode, which standard input gets for a DEM file and standard output for a CSV: a
// stream opened as text adds a CR before each LF on the way out, and on the way in takes the
// CR of a CR LF away and ends at a Ctrl+Z; once made binary it passes every byte. Each
// direction is also tried with the mode left as text, which shows the checks tell the two apart.
TEST_F(WindowsPlatformFiles, BinaryModeKeepsTheBytes) {
    const std::string path = folder + "text.txt";
    for (const bool binary : {false, true}) {
        const std::string mode = binary ? "binary mode" : "text mode";
        {
            FileHandle stream(_wfopen(WideFromUtf8(path).c_str(), L"w"));
            if (binary) SetBinaryMode(stream.get());
            Write(stream.get(), "a\nb\r\n");
        }
        const std::string written = ReadBytes(path);
        EXPECT_TRUE(written == (binary ? "a\nb\r\n" : "a\r\nb\r\r\n"))
            << "BinaryModeKeepsTheBytes written in " + mode + ": " + Escaped(written);
        {
            int error = 0;
            RemoveFile(path);
            FileHandle file = CreateExclusive(path, error);
            Write(file.get(),
                  "a\r\nb\x1A"
                  "c");
        }
        std::string read;
        {
            FileHandle stream(_wfopen(WideFromUtf8(path).c_str(), L"r"));
            if (binary) SetBinaryMode(stream.get());
            char block[16];
            std::size_t n;
            while (stream && (n = std::fread(block, 1, sizeof block, stream.get())) > 0) read.append(block, n);
        }
        EXPECT_TRUE(read == (binary ? "a\r\nb\x1A"
                                      "c"
                                    : "a\nb"))
            << "BinaryModeKeepsTheBytes read in " + mode + ": " + Escaped(read);
        RemoveFile(path);
    }
}

// Folders and names past MAX_PATH, listings, long names of short ones, full paths.
TEST_F(WindowsPlatformFiles, Folders) {
    std::string deep = folder + "long";
    for (int level = 0; level < 12; ++level) deep += "\\folder " + std::to_string(level) + " フォルダー名";
    EXPECT_TRUE(deep.size() > 300) << "the deep folder is longer than MAX_PATH";
    EXPECT_TRUE(MakeFolders(deep).ok() && IsFolder(deep)) << "MakeFolders past MAX_PATH";
    EXPECT_TRUE(MakeFolders(deep).ok()) << "MakeFolders of a folder that exists";
    const std::string tile = deep + "\\tile.xml";
    int error = 0;
    {
        FileHandle file = CreateExclusive(tile, error);
        EXPECT_TRUE(static_cast<bool>(file)) << "CreateExclusive past MAX_PATH: error " + std::to_string(error);
        if (file) Write(file.get(), "12345");
    }
    std::uint64_t size = 0;
    EXPECT_TRUE(FileSize(tile, size) && size == 5) << "FileSize past MAX_PATH: " + std::to_string(size);
    EXPECT_TRUE(ReadBytes(tile) == "12345") << "OpenForReading past MAX_PATH";
    EXPECT_TRUE(ReadBytes("\\\\?\\" + tile) == "12345") << "OpenForReading of a \\\\?\\ path";
    const Result<std::vector<FolderEntry>> listed = ListFolder(deep);
    EXPECT_TRUE(listed.ok() && listed->size() == 1 && listed.value()[0].name == "tile.xml" &&
                listed.value()[0].size == 5 && !listed.value()[0].isFolder)
        << "ListFolder past MAX_PATH: " + listed.reason();
    const Result<std::vector<FolderEntry>> matches = ListMatches(deep + "\\*.xml");
    EXPECT_TRUE(matches.ok() && matches->size() == 1 && matches.value()[0].name == tile)
        << "ListMatches gives the folders as written";
    const Result<std::vector<FolderEntry>> none = ListMatches(deep + "\\*.zip");
    EXPECT_TRUE(none.ok() && none->empty()) << "ListMatches of nothing is empty";
    EXPECT_TRUE(!ListFolder(folder + "missing").ok()) << "ListFolder of a missing folder fails";
    EXPECT_TRUE(SameFile(tile, "\\\\?\\" + tile) && SameFile(deep + "\\..\\" + BaseName(deep) + "\\tile.xml", tile))
        << "SameFile past MAX_PATH, by other spellings";
    EXPECT_TRUE(!SameFile(tile, deep) && !SameFile(tile, deep + "\\none.xml")) << "SameFile of other files";
    // one CSV spelled in every way a user or the system writes it is one key; Windows names
    // compare without their case
    std::string slashes = tile;
    for (char& c : slashes) {
        if (c == '\\') c = '/';
    }
    const std::string spellings[] = {"\\\\?\\" + tile, slashes, deep + "\\.\\..\\" + BaseName(deep) + "\\TILE.XML"};
    for (const std::string& spelling : spellings) {
        EXPECT_TRUE(PathKey(spelling) == PathKey(tile)) << "PathKey of " + spelling + ": " + PathKey(spelling);
    }
    EXPECT_TRUE(PathKey(deep + "\\tile.csv") != PathKey(tile)) << "PathKey of another file";
    // names that differ in the case of letters beyond ASCII are one name too, as the file
    // system compares them; a letter is not spelled out in two ("ß" is not "SS")
    struct SameName {
        const char* a;
        const char* b;
        bool same;
    };
    for (const SameName& c : {SameName{"Ä.csv", "ä.csv", true}, SameName{"Ａ.csv", "ａ.csv", true},
                              SameName{"Ωμέγα.csv", "ΩΜΈΓΑ.csv", true}, SameName{"Ж.csv", "ж.csv", true},
                              SameName{"ß.csv", "SS.csv", false}, SameName{"標高.csv", "標高.CSV", true}}) {
        EXPECT_TRUE((PathKey(deep + "\\" + c.a) == PathKey(deep + "\\" + c.b)) == c.same)
            << std::string("PathKey of ") + c.a + " and " + c.b;
    }
    EXPECT_TRUE(PathKey("\\\\?\\UNC\\server\\share\\A.csv") == PathKey("\\\\server\\share\\a.csv"))
        << "PathKey of a \\\\?\\UNC\\ path: " + PathKey("\\\\?\\UNC\\server\\share\\A.csv");
    // the kind of a path is told at any length, as the reasons that name it are
    EXPECT_TRUE(KindOfPath(deep) == PathKind::Folder && KindOfPath(tile) == PathKind::File &&
                KindOfPath(deep + "\\none.xml") == PathKind::Nothing)
        << "KindOfPath past MAX_PATH";
    EXPECT_TRUE(NotAFileToRead(deep) == "it is a folder" && NotAFileToRead(tile).empty())
        << "NotAFileToRead past MAX_PATH";
    // a TEMP folder past MAX_PATH still takes the temporary copy of standard input
    {
        wchar_t temp[MAX_PATH + 1] = {};
        wchar_t tmp[MAX_PATH + 1] = {};
        const bool hadTemp = GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH + 1) > 0;
        const bool hadTmp = GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH + 1) > 0;
        SetEnvironmentVariableW(L"TEMP", WideFromUtf8(deep).c_str());
        SetEnvironmentVariableW(L"TMP", WideFromUtf8(deep).c_str());
        std::string reason;
        FileHandle copy = CreateUnnamedTemporaryFile(reason);
        EXPECT_TRUE(static_cast<bool>(copy)) << "CreateUnnamedTemporaryFile in a TEMP past MAX_PATH: " + reason;
        char back[5] = {};
        EXPECT_TRUE(copy && std::fwrite("12345", 1, 5, copy.get()) == 5 && ReadAt(copy.get(), 0, back, 5) &&
                    std::string(back, 5) == "12345")
            << "the temporary copy past MAX_PATH reads back";
        copy.Close();
        const Result<std::vector<FolderEntry>> left = ListFolder(deep);
        EXPECT_TRUE(left.ok() && left->size() == 1) << "the temporary copy is gone once it is closed";
        SetEnvironmentVariableW(L"TEMP", hadTemp ? temp : nullptr);
        SetEnvironmentVariableW(L"TMP", hadTmp ? tmp : nullptr);
    }
    // what Ctrl+C does to a temporary file past MAX_PATH, open or closed, given by a full or
    // a relative path: it is removed
    {
        wchar_t current[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, current);
        SetCurrentDirectoryW(WideFromUtf8(folder).c_str());
        const std::string relative = deep.substr(folder.size()) + "\\.tile.csv.2.tmp";
        const std::string paths[] = {deep + "\\.tile.csv.1.tmp", relative};
        FileHandle open = CreateExclusive(paths[0], error);
        { FileHandle closed = CreateExclusive(paths[1], error); }
        const int tokens[] = {ListTemporaryFile(paths[0]), ListTemporaryFile(paths[1])};
        SetCurrentDirectoryW(current);
        EXPECT_TRUE(KindOfPath(paths[0]) == PathKind::File && KindOfPath(folder + relative) == PathKind::File)
            << "temporary files past MAX_PATH are made";
        RemoveTemporaryFiles();
        open.Close();
        EXPECT_TRUE(KindOfPath(paths[0]) == PathKind::Nothing)
            << "an interruption removes an open temporary file past MAX_PATH";
        EXPECT_TRUE(KindOfPath(folder + relative) == PathKind::Nothing)
            << "an interruption removes a temporary file past MAX_PATH listed by a relative path";
        for (const int token : tokens) UnlistTemporaryFile(token);
        RemoveFile(paths[0]);
        RemoveFile(folder + relative);
    }
    EXPECT_TRUE(RemoveFile(tile)) << "RemoveFile past MAX_PATH";
    for (std::string at = deep; at.size() > folder.size(); at = FolderOf(at).substr(0, FolderOf(at).size() - 1)) {
        RemoveDirectoryW(SystemPath(at).c_str());
    }

    // an 8.3 name gives the CSV its long name
    const std::string longName = folder + "FG-GML-5238-74-00-DEM5A-20161001.xml";
    { FileHandle file = CreateExclusive(longName, error); }
    wchar_t shortName[MAX_PATH] = {};
    if (GetShortPathNameW(WideFromUtf8(longName).c_str(), shortName, MAX_PATH) > 0 &&
        Utf8FromWide(shortName) != longName) {
        const std::string given = FolderOf(longName) + BaseName(Utf8FromWide(shortName));
        EXPECT_TRUE(WithLongFileName(given) == longName)
            << "WithLongFileName of " + given + ": " + WithLongFileName(given);
        // "C:FG-G~MJ4.XML" in C:'s current folder keeps its drive
        wchar_t current[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, current);
        SetCurrentDirectoryW(WideFromUtf8(folder).c_str());
        const std::string drive = folder.substr(0, 2);
        const std::string relative = drive + BaseName(given);
        EXPECT_TRUE(WithLongFileName(relative) == drive + BaseName(longName))
            << "WithLongFileName of " + relative + ": " + WithLongFileName(relative);
        SetCurrentDirectoryW(current);
    }
    EXPECT_TRUE(WithLongFileName(folder + "none.xml") == folder + "none.xml") << "WithLongFileName of a missing file";
    RemoveFile(longName);

    // NTFS takes a lone surrogate in a name (wine refuses to make one, so there it is left out)
    const std::wstring lone = WideFromUtf8(folder) + L"bad" + wchar_t(0xD800) + L".xml";
    const HANDLE handle = CreateFileW(lone.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        const Result<std::vector<FolderEntry>> names = ListFolder(folder);
        bool shown = false;
        for (const FolderEntry& entry : names.value()) {
            if (entry.name == "bad\\uD800.xml") shown = !entry.nameConverts;
        }
        EXPECT_TRUE(shown) << "ListFolder shows a lone surrogate by its number";
        DeleteFileW(lone.c_str());
    }

    // a folder whose name ends in a dot is a folder of its own beside the one without it:
    // every path to it and below it reaches it, and none reaches its sibling
    {
        const std::string p = folder + "p\\";
        CreateDirectoryW(WideFromUtf8(p).c_str(), nullptr);
        CreateDirectoryW(WideFromUtf8("\\\\?\\" + p + "a").c_str(), nullptr);
        CreateDirectoryW(WideFromUtf8("\\\\?\\" + p + "a.").c_str(), nullptr);
        CreateDirectoryW(WideFromUtf8("\\\\?\\" + p + "q.").c_str(), nullptr);
        { FileHandle file = CreateExclusive(p + "a\\x.xml", error); }
        {
            FileHandle file = CreateExclusive(p + "a.\\y.xml", error);
            if (file) Write(file.get(), "dotted");
        }
        const Result<std::vector<FolderEntry>> dotted = ListFolder(p + "a.");
        EXPECT_TRUE(dotted.ok() && dotted->size() == 1 && dotted.value()[0].name == "y.xml")
            << "ListFolder of a folder whose name ends in a dot: " +
                   (dotted.ok() && !dotted->empty() ? dotted.value()[0].name : dotted.reason());
        EXPECT_TRUE(KindOfPath(p + "q.") == PathKind::Folder && IsFolder(p + "q.") && ListFolder(p + "q.").ok())
            << "a folder whose name ends in a dot is one";
        EXPECT_TRUE(KindOfPath(p + "a.\\y.xml") == PathKind::File && KindOfPath(p + "a.\\x.xml") == PathKind::Nothing &&
                    ReadBytes(p + "a.\\y.xml") == "dotted")
            << "a file below a folder whose name ends in a dot";
        EXPECT_TRUE(!SameFile(p + "a", p + "a.") && PathKey(p + "a.\\y.xml") != PathKey(p + "a\\y.xml"))
            << "a folder whose name ends in a dot is not its sibling";
        EXPECT_TRUE(FullPath(p + "a.\\.\\y.xml") == p + "a.\\y.xml" &&
                    FullPath(p + "a.\\..\\a\\x.xml") == p + "a\\x.xml")
            << "FullPath keeps a name's dot and takes out . and ..: " + FullPath(p + "a.\\.\\y.xml");
        // a short name in such a folder gives its long name too
        const std::string longName = p + "a.\\FG-GML-5238-74-00-DEM5A-20161001.xml";
        { FileHandle file = CreateExclusive(longName, error); }
        wchar_t shortName[MAX_PATH] = {};
        if (GetShortPathNameW(SystemPath(longName).c_str(), shortName, MAX_PATH) > 0 &&
            BaseName(Utf8FromWide(shortName)) != BaseName(longName)) {
            const std::string given = p + "a.\\" + BaseName(Utf8FromWide(shortName));
            EXPECT_TRUE(WithLongFileName(given) == longName)
                << "WithLongFileName in a folder whose name ends in a dot: " + WithLongFileName(given);
        }
        RemoveFile(longName);
        RemoveFile(p + "a\\x.xml");
        RemoveFile(p + "a.\\y.xml");
        for (const char* name : {"a", "a.", "q."}) RemoveDirectoryW(SystemPath(p + name).c_str());
        RemoveDirectoryW(SystemPath(p).c_str());
    }

    const std::string full = FullPath("Z:tile.xml");
    EXPECT_TRUE(full.size() > 3 && full.substr(0, 3) == "Z:\\" && BaseName(full) == "tile.xml")
        << "FullPath of a drive-relative path: " + full;
    EXPECT_TRUE(FullPath("a\\..\\b.xml") == FullPath("b.xml")) << "FullPath takes out ..";
    EXPECT_TRUE(SystemPath("C:\\a") == L"\\\\?\\C:\\a") << "SystemPath of a full path";
}

// A running process, this one or the system's, is told from one that has ended, so that a
// killed run's temporary files are told from a running one's.
TEST(WindowsPlatform, AProcessThatEndedIsNotRunning) {
    EXPECT_TRUE(ProcessIsRunning(CurrentProcessId()));
    wchar_t command[] = L"cmd.exe /c exit 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                               &child));
    WaitForSingleObject(child.hProcess, INFINITE);
    const DWORD id = child.dwProcessId;
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_FALSE(ProcessIsRunning(id));
    EXPECT_FALSE(ProcessIsRunning(0xFFFFFFF0u));
}

TEST(WindowsPlatform, PathsFollowWindowsRules) {
    EXPECT_TRUE(PathStyle::Native == PathStyle::Windows) << "the native path style is Windows's";
    EXPECT_TRUE(WithTrailingSeparator("C:\\out") == "C:\\out\\" && JoinPath("C:\\in", "a.xml") == "C:\\in\\a.xml")
        << "the native separator is a backslash";
    EXPECT_TRUE(FoldNameCase("C:\\Dem\\A.XML") == "c:\\dem\\a.xml") << "file names fold their case";
    const std::string folder = ExecutableDirectory();
    EXPECT_TRUE(!folder.empty() && folder.back() == '\\') << "ExecutableDirectory ends with a backslash: " + folder;
    EXPECT_TRUE(CurrentProcessId() == GetCurrentProcessId()) << "CurrentProcessId";
}

// Messages reach a console as UTF-16 (a cut sequence whole) and a redirection as the bytes.
TEST_F(WindowsPlatformFiles, ConsoleShowsTheCharactersThemselves) {
    EXPECT_TRUE(!ConsoleText(stdout).ToConsole()) << "standard output on a pipe is no console";
    const std::string path = folder + "メッセージ.txt";
    {
        int error = 0;
        FileHandle file = CreateExclusive(path, error);
        ConsoleText text(file.get());
        EXPECT_TRUE(!text.ToConsole()) << "a file is no console";
        EXPECT_EQ(TerminalColumns(file.get()), 0) << "a file has no width";
        text.Write("標\xE9");
        text.Write("\xAB\x98\n");
    }
    EXPECT_TRUE(ReadBytes(path) == "標高\n") << "a file gets the UTF-8 bytes unchanged";
    RemoveFile(path);

    // a console of this program's own, read back cell by cell
    FreeConsole();
    if (!AllocConsole()) {
        EXPECT_TRUE(false) << "a console can be made";
        return;
    }
    HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    const int fd = output == INVALID_HANDLE_VALUE
                       ? -1
                       : _open_osfhandle(reinterpret_cast<intptr_t>(output), _O_WRONLY | _O_BINARY);
    std::FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
    EXPECT_TRUE(stream != nullptr) << "the console opens as a stream";
    if (stream == nullptr) return;
    // the progress line is cut to the window's width; a console of 40 columns says 40
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output, &info);
    const SMALL_RECT narrow{0, 0, 39, static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top)};
    if (SetConsoleWindowInfo(output, TRUE, &narrow)) {
        EXPECT_EQ(TerminalColumns(stream), 40) << "a console of 40 columns is 40 wide";
    } else {
        EXPECT_GT(TerminalColumns(stream), 0) << "a console tells its width";
    }
    {
        ConsoleText text(stream);
        EXPECT_TRUE(text.ToConsole()) << "the console is taken for one";
        // 標 and 𠮷 each cut between two writes
        EXPECT_TRUE(text.Write("標\xE9") && text.Write("\xAB\x98 \xF0\xA0") && text.Write("\xAE\xB7|"))
            << "the console takes the text";
    }
    wchar_t cells[32] = {};
    DWORD read = 0;
    ReadConsoleOutputCharacterW(output, cells, 32, COORD{0, 0}, &read);
    std::wstring shown(cells, read);
    shown = shown.substr(0, shown.find(L'|') == std::wstring::npos ? shown.size() : shown.find(L'|') + 1);
    EXPECT_TRUE(shown == L"\u6A19\u9AD8 \U00020BB7|")
        << "the console shows the characters themselves: " + Utf8FromWide(shown);
    std::fclose(stream);
    FreeConsole();
}

// The default job count follows the process affinity mask, as under "start /affinity 1".
TEST(WindowsPlatform, UsableCpusAreThoseOfTheAffinityMask) {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    ASSERT_NE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system), 0);
    unsigned inMask = 0;
    for (DWORD_PTR bits = process; bits != 0; bits &= bits - 1) ++inMask;
    EXPECT_EQ(UsableCpuCount(), inMask);
    if (inMask < 2) GTEST_SKIP() << "one CPU in the affinity mask";
    const DWORD_PTR lowest = process & (~process + 1);
    if (!SetProcessAffinityMask(GetCurrentProcess(), lowest)) GTEST_SKIP() << "the host keeps its mask";
    EXPECT_EQ(UsableCpuCount(), 1u);
    SetProcessAffinityMask(GetCurrentProcess(), process);
}

// Run with the one argument "標高 𠮷.xml" (and whatever GoogleTest's own flags are given).
TEST(WindowsPlatform, CommandLineArgumentsComeFromTheWideCommandLine) {
    const std::vector<std::string> args = CommandLineArguments(0, nullptr);
    EXPECT_NE(std::find(args.begin(), args.end(), "標高 𠮷.xml"), args.end())
        << "CommandLineArguments from the wide command line: " << (args.empty() ? std::string("none") : args[0]);
}

}  // namespace
}  // namespace quorlin

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
