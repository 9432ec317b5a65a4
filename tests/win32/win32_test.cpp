// The Win32 platform's own parts on the real (wine's) Windows API: icons
// from the embedded pictures, the sound guard, the help text, handles, the
// file calls' Windows side and the code page.
#include <gtest/gtest.h>

#include "platform/help_sections.h"

#include "platform/codepage.h"
#include "platform/ini_store.h"
#include "platform/os_files.h"
#include "platform/win32/help_viewer.h"
#include "platform/win32/icon_cache.h"
#include "platform/win32/sound.h"
#include "platform/win32/win32_platform.h"
#include "res/picture_data.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../engine_fixture.h"

namespace kelvo::win32 {
namespace {

using kelvo::testing::ReadFile;
using kelvo::testing::TempDir;

TEST(Win32Icons, EveryPictureBecomesAnIcon) {
    const IconCache icons;
    for (kelvo::HICON picture = 1; picture <= static_cast<kelvo::HICON>(kPictureCount); ++picture) {
        ::HICON icon = icons.Icon(picture);
        ASSERT_NE(icon, nullptr) << PictureName(picture);
        ICONINFO info{};
        ASSERT_TRUE(::GetIconInfo(icon, &info)) << PictureName(picture);
        BITMAP colour{};
        ::GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, ::GetSystemMetrics(SM_CXSMICON)) << PictureName(picture);
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        EXPECT_EQ(icons.Icon(picture), icon);  // made once
    }
    EXPECT_EQ(icons.Icon(0), nullptr);
    EXPECT_EQ(icons.Icon(kPictureCount + 1), nullptr);
}

TEST(Win32Icons, IcoDirectoryEntriesAreChecked) {
    const auto bytes = PictureIcoBytes(kPictureQuestion);
    std::size_t offset = 0, length = 0;
    ASSERT_TRUE(FindIcoImage(bytes.data(), bytes.size(), 16, offset, length));
    EXPECT_LE(offset + length, bytes.size());
    // Cut short: the entry points past the end.
    EXPECT_FALSE(FindIcoImage(bytes.data(), 22 + 10, 16, offset, length));
    const unsigned char notIcon[6] = {0, 0, 2, 0, 1, 0};  // a cursor file
    EXPECT_FALSE(FindIcoImage(notIcon, sizeof notIcon, 16, offset, length));
}

TEST(Win32Sound, WaveLengthFromTheHeader) {
    const std::vector<unsigned char> chime = ChimeWave();
    const WaveLength length = WaveFileLength(chime.data(), chime.size());
    ASSERT_TRUE(length.known);
    EXPECT_NEAR(length.seconds, 0.4, 0.01);
    EXPECT_FALSE(WaveFileLength(chime.data(), 20).known);
    const char text[] = "not a sound file at all";
    EXPECT_FALSE(WaveFileLength(reinterpret_cast<const unsigned char*>(text), sizeof text).known);
}

// A sound call that never returns in time is given up after the sound's
// length plus the margin; until it comes back, further sounds are skipped.
TEST(Win32Sound, AStalledCallIsAbandonedAndBlocksNothing) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    SoundPlayer player(
        [release](const std::string&, const std::vector<unsigned char>&) {
            while (!*release)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return true;
        },
        0.2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(player.Play(""), SoundOutcome::Abandoned);  // the chime: 0.4 s + 0.2 s
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 0.55);
    EXPECT_LT(waited, 3.0);
    EXPECT_EQ(player.Play(""), SoundOutcome::SkippedWhileStuck);
    *release = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SoundPlayer quick([](const std::string&, const std::vector<unsigned char>&) { return true; });
    EXPECT_EQ(quick.Play(""), SoundOutcome::PlayedChime);
    EXPECT_EQ(player.Play(""), SoundOutcome::PlayedChime);  // the stuck call came back
}

TEST(Win32Sound, FilesAndFailures) {
    TempDir dir;
    const std::string path = dir / "x.wav";
    {
        const std::vector<unsigned char> wave = ChimeWave();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
    }
    std::string played;
    SoundPlayer player([&played](const std::string& p, const std::vector<unsigned char>&) {
        played = p;
        return false;
    });
    EXPECT_EQ(player.Play(path), SoundOutcome::Failed);
    EXPECT_EQ(played, path);
}

TEST(Win32Help, TheHelpDocumentAsText) {
    std::ifstream in(KELVO_SOURCE_DIR "/res/help/KELVO.HLP", std::ios::binary);
    std::ostringstream html;
    html << in.rdbuf();
    const std::string text = HelpHtmlToText(html.str());
    EXPECT_EQ(text.rfind("■ Kelvo ヘルプ", 0), 0u) << text.substr(0, 80);
    EXPECT_EQ(text.find('<'), std::string::npos);
    EXPECT_EQ(text.find("&amp;"), std::string::npos);
    EXPECT_EQ(text.find("\r\n\r\n\r\n"), std::string::npos);
    // Windows' own places, not the Linux ones.
    const std::string windows = HelpHtmlToText(HelpForSystem(html.str(), "windows"));
    EXPECT_NE(windows.find("%APPDATA%\\Kelvo\\kelvo.ini"), std::string::npos);
    EXPECT_EQ(windows.find("~/.config"), std::string::npos);
    EXPECT_EQ(windows.find("/usr/share"), std::string::npos);
    // The example log keeps its lines.
    EXPECT_NE(windows.find("\r\n\"電源\",\"通算時間\",\"充電量\",\"放電率\"\r\n\"DC\",0,85,0\r\n"), std::string::npos);
    // Table columns padded to the widest cell, a wide character two columns.
    EXPECT_EQ(HelpHtmlToText("<p>a &lt;b&gt; &amp; c</p>\n<table>\n<tr><th>残量</th><th>x</th></tr>\n"
                             "<tr><td>10% 未満</td><td>空</td></tr>\n<tr><td>ﾛｸﾞ</td><td>y</td></tr>\n</table>"),
              "a <b> & c\r\n\r\n  残量      x\r\n  10% 未満  空\r\n  ﾛｸﾞ       y\r\n");
    EXPECT_EQ(HelpHtmlToText("<pre>\"a\",1\n\"b\",2</pre>"), "\"a\",1\r\n\"b\",2\r\n");
}

TEST(Win32Help, EachSystemKeepsItsOwnBlocks) {
    const char* html =
        "<p>all</p>\n<div class=\"linux\">\n<p>L</p>\n</div>\n<div class=\"windows\">\n<p>W</p>\n</div>\n";
    EXPECT_EQ(HelpForSystem(html, "windows"), "<p>all</p>\n<div class=\"windows\">\n<p>W</p>\n</div>\n");
    EXPECT_EQ(HelpForSystem(html, "linux"), "<p>all</p>\n<div class=\"linux\">\n<p>L</p>\n</div>\n");
}

TEST(Win32Handles, WindowHandlesSurviveTheEnginesThirtyTwoBits) {
    // Message-only: the suite runs with no display.
    ::HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1,
                                      reinterpret_cast<::HWND>(static_cast<INT_PTR>(-3)) /* HWND_MESSAGE */, nullptr,
                                      nullptr, nullptr);
    // The suite runs with no display; under wine, making even a message-only
    // window failed once in a parallel run of a fresh prefix (cause not
    // found). The end-to-end test uses real handles throughout.
    if (window == nullptr) GTEST_SKIP() << "no window could be made here (error " << ::GetLastError() << ")";
    EXPECT_EQ(FromEngine(ToEngine(window)), window);
    EXPECT_EQ(FromEngine(0), nullptr);
    ::DestroyWindow(window);
}

// kelvo.ini as Notepad and the other Windows tools write it: a new file
// gets CR LF, and a file with LF line ends keeps them.
TEST(Win32Files, ANewSettingsFileHasWindowsLineEnds) {
    TempDir dir;
    const IniStore store(std::filesystem::path(dir.path).make_preferred().string());
    const IniEntry entries[] = {{"Step", "1"}, {"Count", "7"}};
    ASSERT_TRUE(store.Write("kelvo", "BATTERY", entries));
    EXPECT_EQ(kelvo::testing::ReadFile(store.PathFor("kelvo")), "[BATTERY]\r\nStep=1\r\nCount=7\r\n");
    { std::ofstream(store.PathFor("unix"), std::ios::binary) << "[BATTERY]\nStep=3\n"; }
    ASSERT_TRUE(store.Write("unix", "BATTERY", entries));
    EXPECT_EQ(kelvo::testing::ReadFile(store.PathFor("unix")), "[BATTERY]\nStep=1\nCount=7\n");
}

TEST(Win32Files, BackslashesDrivesAndReplacingRenames) {
    TempDir dir;
    const std::string native = std::filesystem::path(dir.path).make_preferred().string();
    EXPECT_EQ(native.find('/'), std::string::npos);
    EXPECT_EQ(os::KindOf(native), os::PathKind::Directory);
    EXPECT_TRUE(os::MakeDirectory(native.substr(0, 2)));  // "C:" is there already
    EXPECT_TRUE(os::MakeDirectory(native + "\\sub"));
    EXPECT_EQ(os::KindOf(native + "\\sub"), os::PathKind::Directory);
    EXPECT_EQ(os::LastPathSeparator("a/b\\c"), 3u);
    { std::ofstream(native + "\\old") << "old"; }
    { std::ofstream(native + "\\new") << "new"; }
    EXPECT_TRUE(os::RenameOnto(native + "\\new", native + "\\old"));
    EXPECT_EQ(ReadFile(native + "\\old"), "new");
    EXPECT_EQ(os::KindOf(native + "\\new"), os::PathKind::Missing);
}

// scripts/wine-run runs everything as on a Japanese Windows.
TEST(Win32CodePage, TheSystemCodePageIsTheEnginesCodePage) {
    EXPECT_EQ(::GetACP() == 932 ? CodePage::Cp932 : CodePage::Utf8, LocaleCodePage());
    EXPECT_EQ(FromAnsi(ToAnsi("残り５分を切りました", CodePage::Cp932), CodePage::Cp932), "残り５分を切りました");
}

}  // namespace
}  // namespace kelvo::win32
