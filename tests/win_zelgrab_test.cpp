// zelgrab.exe, the grab command, run as a person runs it (a process of its own) on the real
// Win32 under Wine on an X server: every mode driven by SendInput from this program, the written
// file compared with the X server's screenshot of the same area (xwd -root), --repeat across two
// runs with the state file in a private application-data folder, and refusals that write
// nothing. The screen shows known content: the root painted by xsetroot, a window of this
// program's main thread (the foreground window) and two windows of a second thread.
//
// Needs an X server (DISPLAY) with xwd and xsetroot; scripts/run-wine-tests provides both.
#include "PictureWriter.h"
#include "grab/SelectionGeometry.h"
#include "host/ZelPixelImage.h"
#include "support/HostRef.h"
#include "support/WinDesktop.h"

#include <windows.h>

#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace ZelMMediaGrab;

// A decoded picture, 0xRRGGBB per pixel from the top row, with its channel count and the
// alpha values seen.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;
    bool opaque = true;
    std::vector<std::uint32_t> pixels;
};

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

Picture Decode(const std::string& path) {
    Picture picture;
    const std::vector<unsigned char> bytes = ReadBytes(path);
    if (bytes.empty())
        return picture;
    int width = 0, height = 0, channels = 0;
    unsigned char* data =
        stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
    if (!data)
        return picture;
    picture.width = width;
    picture.height = height;
    picture.channels = channels;
    picture.pixels.resize(std::size_t(width) * height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const unsigned char* p = data + i * 4;
        picture.pixels[i] = std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
        picture.opaque = picture.opaque && p[3] == 255;
    }
    stbi_image_free(data);
    return picture;
}

// Pixels of the picture that differ from the screenshot over the screen rectangle of its size,
// outside the rectangle `skip` (screen coordinates); -1 when the sizes differ.
long Differences(const Picture& picture, const Screenshot& shot, const RECT& rect,
                 const RECT& skip = RECT{0, 0, 0, 0}) {
    if (shot.pixels.empty() || picture.width != rect.right - rect.left ||
        picture.height != rect.bottom - rect.top)
        return -1;
    long differences = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const int sx = rect.left + x, sy = rect.top + y;
            if (sx >= skip.left && sx < skip.right && sy >= skip.top && sy < skip.bottom)
                continue;
            differences += picture.pixels[std::size_t(y) * picture.width + x] != shot.At(sx, sy);
        }
    return differences;
}

// Pixels of a screen rectangle that are not the inverse of the same pixels in another shot.
long NotInverted(const Screenshot& shot, const Screenshot& plain, const GrabRect& rect) {
    long count = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            count += shot.At(x, y) != (plain.At(x, y) ^ 0xFFFFFFu);
    return count;
}

// The files of a folder (names only).
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// Whether the foreground window is zelgrab's own (it takes the mouse for a selection).
bool ZelgrabIsListening() {
    wchar_t name[64] = {};
    HWND foreground = GetForegroundWindow();
    return foreground && GetClassNameW(foreground, name, 64) &&
           lstrcmpW(name, L"ZelGrabInputWindow") == 0;
}

class ZelgrabCommand : public PatternDesktopTest {
protected:
    static void SetUpTestSuite() {
        // The runs inherit only their own standard error, not the test runner's pipes.
        for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
            SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, 0);
        PatternDesktopTest::SetUpTestSuite();
    }
    void SetUp() override {
        char folder[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        _folder = std::string(folder) + "zelgrab-test-" + std::to_string(GetCurrentProcessId()) +
                  "-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(_folder.c_str(), nullptr);
        CreateDirectoryA((_folder + "\\appdata").c_str(), nullptr);
        SetForegroundWindow(_host);
        PumpFor(100);
    }
    void TearDown() override {
        RemoveTree(_folder);
        DeleteFileA((_folder + "-stderr.txt").c_str());
    }

    static void RemoveTree(const std::string& folder) {
        for (const std::string& name : FilesIn(folder)) {
            const std::string path = folder + "\\" + name;
            if (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        }
        RemoveDirectoryA(folder.c_str());
    }

    std::string Path(const std::string& name) const { return _folder + "\\" + name; }

    // Runs zelgrab.exe (beside this program) with the arguments and this test's application-data
    // folder; the steps are sent once it has taken the mouse. Returns its exit code (-2 when it
    // had to be stopped after 30 s); its standard error goes to _messages. afterSteps runs while
    // it still runs, once the steps are sent.
    int Run(const std::string& arguments, const std::vector<InputStep>& steps = {},
            const std::function<void()>& afterSteps = nullptr) {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string program = self;
        program = program.substr(0, program.find_last_of('\\') + 1) + "zelgrab.exe";
        std::string line = "\"" + program + "\" " + arguments;
        SetEnvironmentVariableA("APPDATA", (_folder + "\\appdata").c_str());
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        const std::string errors = _folder + "-stderr.txt";
        HANDLE errorFile = CreateFileA(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = errorFile;
        startup.hStdError = errorFile;
        PROCESS_INFORMATION process = {};
        const BOOL started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                            CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
        CloseHandle(errorFile);
        if (!started)
            return -1;
        CloseHandle(process.hThread);
        const DWORD deadline = GetTickCount() + 30000;
        if (!steps.empty()) {
            // zelgrab's window becomes the foreground; its selection loop starts just after.
            const DWORD end = GetTickCount() + 10000;
            while (!ZelgrabIsListening() && LONG(end - GetTickCount()) > 0)
                PumpFor(10);
            PumpFor(500);
            for (const InputStep& step : steps) {
                SendMouse(step);
                PumpFor(40);
            }
        }
        if (afterSteps)
            afterSteps();
        // This thread's window answers zelgrab's calls while it runs; a run that does not end in
        // time is stopped.
        DWORD code = DWORD(-2);
        while (LONG(deadline - GetTickCount()) > 0) {
            const DWORD wait = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE,
                                                         deadline - GetTickCount(), QS_ALLINPUT);
            if (wait != WAIT_OBJECT_0 + 1)
                break;
            PumpFor(0);
        }
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &code);
        else
            TerminateProcess(process.hProcess, DWORD(-2));
        CloseHandle(process.hProcess);
        const std::vector<unsigned char> bytes = ReadBytes(errors);
        _messages.assign(bytes.begin(), bytes.end());
        DeleteFileA(errors.c_str());
        SetForegroundWindow(_host);
        PumpFor(100);
        return int(code);
    }

    // The picture written at name against a screenshot taken now, over rect.
    void ExpectFileShows(const std::string& name, const RECT& rect, int channels) {
        const Picture picture = Decode(Path(name));
        ASSERT_GT(picture.width, 0) << name << " is not a picture";
        EXPECT_EQ(picture.channels, channels) << name;
        EXPECT_TRUE(picture.opaque) << name;
        const Screenshot shot = TakeScreenshot();
        ASSERT_FALSE(shot.pixels.empty()) << "no screenshot";
        EXPECT_EQ(Differences(picture, shot, rect), 0) << name;
    }

    std::string _folder;
    std::string _messages;
};

RECT Screen() {
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

TEST_F(ZelgrabCommand, FullScreenInEveryFormat) {
    struct Case {
        const char* arguments;
        const char* file;
        int channels;
    };
    const Case cases[] = {{"", "full.png", 4},
                          {"--full --format rgb", "full-rgb.png", 3},
                          {"--format rgba", "full.bmp", 4},
                          {"--full --format rgb", "full-rgb.bmp", 3}};
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string(c.arguments) + " -o \"" + Path(c.file) + "\""), 0) << _messages;
        ExpectFileShows(c.file, Screen(), c.channels);
    }
}

TEST_F(ZelgrabCommand, ActiveWindowAndItsRepeat) {
    ASSERT_EQ(Run("--active -o \"" + Path("active.png") + "\""), 0) << _messages;
    ExpectFileShows("active.png", kHostRect, 4);
    // Another window in front now: the repeat still grabs the host's window, raised.
    SetWindowPos(_others->Window(0), HWND_TOP, kHostRect.left + 50, kHostRect.top + 50, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE);
    PumpFor(200);
    ASSERT_EQ(Run("--repeat -o \"" + Path("again.png") + "\""), 0) << _messages;
    ExpectFileShows("again.png", kHostRect, 4);
    SetWindowPos(_others->Window(0), HWND_TOP, kOtherA.left, kOtherA.top, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE);
    PumpFor(200);
}

TEST_F(ZelgrabCommand, RegionAndItsRepeat) {
    const RECT band = {600, 420, 900, 620};
    ASSERT_EQ(Run("--region -o \"" + Path("region.png") + "\"", {{InputStep::Move, 900, 620},
                                                                 {InputStep::Down, 900, 620},
                                                                 {InputStep::Move, 700, 500},
                                                                 {InputStep::Move, 600, 420},
                                                                 {InputStep::Up, 600, 420}}),
              0)
        << _messages;
    ExpectFileShows("region.png", band, 4);
    ASSERT_EQ(Run("--repeat --format rgb -o \"" + Path("again.bmp") + "\""), 0) << _messages;
    ExpectFileShows("again.bmp", band, 3);
}

// The window under the pointer is outlined while the pick goes on (bars just outside it, the
// inverse of what lies below), and the one under the release is grabbed.
TEST_F(ZelgrabCommand, PickedWindowAndItsRepeat) {
    const int x = (kOtherB.left + kOtherB.right) / 2, y = (kOtherB.top + kOtherB.bottom) / 2;
    Screenshot during;
    ASSERT_EQ(Run("--window -o \"" + Path("window.png") + "\"",
                  {{InputStep::Move, 200, 500},
                   {InputStep::Down, 200, 500},
                   {InputStep::Move, 600, 300},
                   {InputStep::Move, x, y}},
                  [&] {
                      PumpFor(300);
                      during = TakeScreenshot();
                      SendMouse({InputStep::Up, x, y});
                  }),
              0)
        << _messages;
    ExpectFileShows("window.png", kOtherB, 4);
    const Screenshot after = TakeScreenshot();
    ASSERT_FALSE(during.pixels.empty());
    for (const GrabRect& bar :
         ComputeHighlightBars({kOtherB.left, kOtherB.top, kOtherB.right, kOtherB.bottom}))
        EXPECT_EQ(NotInverted(during, after, bar), 0) << "no outline";
    ASSERT_EQ(Run("--repeat -o \"" + Path("again.png") + "\""), 0) << _messages;
    ExpectFileShows("again.png", kOtherB, 4);
}

TEST_F(ZelgrabCommand, FixedAreaAndItsRepeat) {
    const GrabRect placed = PlaceFixedArea({700, 650}, 200, 120, Screen().right, Screen().bottom);
    const RECT area = {placed.left, placed.top, placed.right, placed.bottom};
    ASSERT_EQ(Run("--fixed 200x120 -o \"" + Path("fixed.png") + "\"", {{InputStep::Move, 650, 600},
                                                                       {InputStep::Move, 700, 650},
                                                                       {InputStep::Down, 700, 650},
                                                                       {InputStep::Up, 700, 650}}),
              0)
        << _messages;
    ExpectFileShows("fixed.png", area, 4);
    ASSERT_EQ(Run("--repeat -o \"" + Path("again.png") + "\""), 0) << _messages;
    ExpectFileShows("again.png", area, 4);
}

// With --cursor the picture may differ from the X server's (which has no cursor in it) only
// where the cursor's image lies, from the pointer to the right and down. (Under Wine the cursor of
// another process's window cannot be read, so nothing is drawn there; on Windows it is.)
TEST_F(ZelgrabCommand, CursorOnlyAtThePointer) {
    SendMouse({InputStep::Move, 250, 240});
    PumpFor(100);
    ASSERT_EQ(Run("--cursor -o \"" + Path("cursor.png") + "\""), 0) << _messages;
    const Picture picture = Decode(Path("cursor.png"));
    const Screenshot shot = TakeScreenshot();
    const RECT cursor = {250, 240, 250 + GetSystemMetrics(SM_CXCURSOR),
                         240 + GetSystemMetrics(SM_CYCURSOR)};
    EXPECT_EQ(Differences(picture, shot, Screen(), cursor), 0);
}

// A screen rectangle of a screenshot as a PNG file (the README's picture of the rubber band).
bool SaveScreenPart(const Screenshot& shot, const RECT& rect, const std::string& path) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HostRef<ZelPixelImage> image(new ZelPixelImage(width, height, ZelPixelImageRGB24));
    unsigned char* pixels = image->GetPixelsToModify();
    if (!pixels)
        return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t rgb = shot.At(rect.left + x, rect.top + y);
            unsigned char* p = pixels + (std::size_t(height - 1 - y) * width + x) * 3;
            p[0] = rgb >> 16 & 0xFF;
            p[1] = rgb >> 8 & 0xFF;
            p[2] = rgb & 0xFF;
        }
    const std::vector<unsigned char> png = ZelGrab::EncodePng(image.get());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return !png.empty() && bool(out);
}

// While the rubber band is dragged it is on the screen, its bars the inverse of what lies below
// and its size label inside; once the button is released all of it is gone and the picture is
// what lay below. The screen during the drag is saved beside the tests (zelgrab-rubber-band.png,
// the README's picture).
TEST_F(ZelgrabCommand, RubberBandAndItsLabelWhileDragging) {
    const GrabRect band = {480, 400, 780, 560};
    Screenshot during;
    ASSERT_EQ(Run("--region -o \"" + Path("band.png") + "\"",
                  {{InputStep::Move, 480, 400},
                   {InputStep::Down, 480, 400},
                   {InputStep::Move, 600, 480},
                   {InputStep::Move, 780, 560}},
                  [&] {
                      PumpFor(300);
                      during = TakeScreenshot();
                      SendMouse({InputStep::Up, 780, 560});
                  }),
              0)
        << _messages;
    ExpectFileShows("band.png", {band.left, band.top, band.right, band.bottom}, 4);
    const Screenshot after = TakeScreenshot();
    ASSERT_FALSE(during.pixels.empty());
    const std::array<GrabRect, 4> bars = ComputeRubberBandBars(band);
    for (int bar = 0; bar < 4; ++bar)
        EXPECT_EQ(NotInverted(during, after, bars[bar]), 0) << "bar " << bar;
    // The label "300x160" near the centre.
    const GrabRect middle = {band.left + 100, band.top + 60, band.right - 100, band.bottom - 60};
    long changed = 0;
    for (int y = middle.top; y < middle.bottom; ++y)
        for (int x = middle.left; x < middle.right; ++x)
            changed += during.At(x, y) != after.At(x, y);
    EXPECT_GT(changed, 50) << "no size label";
    EXPECT_TRUE(SaveScreenPart(during,
                               {band.left - 40, band.top - 30, band.right + 40, band.bottom + 30},
                               ZEL_SCREENSHOT_DIR "/zelgrab-rubber-band.png"));
}

// --frame leaves the grabber's frame around the area while the command still runs, hatched in
// black and white; the command takes it away before it ends.
TEST_F(ZelgrabCommand, FrameStaysForAMoment) {
    const GrabRect area = {300, 500, 460, 600};
    Screenshot framed;
    ASSERT_EQ(Run("--region --frame -o \"" + Path("framed.png") + "\"",
                  {{InputStep::Move, 300, 500},
                   {InputStep::Down, 300, 500},
                   {InputStep::Move, 400, 550},
                   {InputStep::Move, 460, 600},
                   {InputStep::Up, 460, 600}},
                  [&] {
                      const DWORD end = GetTickCount() + 5000;
                      while (GetFileAttributesA(Path("framed.png").c_str()) ==
                                 INVALID_FILE_ATTRIBUTES &&
                             LONG(end - GetTickCount()) > 0)
                          PumpFor(20);
                      framed = TakeScreenshot();
                  }),
              0)
        << _messages;
    ExpectFileShows("framed.png", {area.left, area.top, area.right, area.bottom}, 4);
    const Screenshot after = TakeScreenshot();
    for (const GrabRect& bar : ComputeFrameBarRects(area, DefaultFrameWidth)) {
        const Colours shown = ColoursOf(framed, bar), gone = ColoursOf(after, bar);
        EXPECT_EQ(shown.other, 0) << "frame not shown";
        EXPECT_GT(shown.black, 0);
        EXPECT_GT(shown.white, 0);
        EXPECT_EQ(gone.black + gone.white, 0) << "frame left behind";
    }
}

// Refusals: a bad command line (exit 2), a cancelled selection and a repeat without a usable
// state file (exit 1) write nothing, not even a temporary file.
TEST_F(ZelgrabCommand, RefusalsWriteNothing) {
    struct Case {
        const char* arguments;
        int code;
    };
    const std::string out = " -o \"" + Path("out.png") + "\"";
    const Case cases[] = {{"--bogus", 2},
                          {"--fixed 0x10", 2},
                          {"--format grey", 2},
                          {"--region --window", 2},
                          {"--repeat", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.arguments + out), c.code) << c.arguments;
        EXPECT_NE(_messages.find("zelgrab: "), std::string::npos) << c.arguments;
        EXPECT_EQ(_messages.find('\n'), _messages.size() - 1) << "one line: " << _messages;
    }
    EXPECT_EQ(Run("-o \"" + Path("out.gif") + "\""), 2);
    EXPECT_EQ(Run("-o \"" + Path("missing\\out.png") + "\""), 5);
    EXPECT_NE(_messages.find("cannot write"), std::string::npos) << _messages;
    // A click without a drag selects nothing.
    EXPECT_EQ(
        Run("--region" + out,
            {{InputStep::Move, 500, 500}, {InputStep::Down, 500, 500}, {InputStep::Up, 500, 500}}),
        1);
    // A state file that is not one is ignored with a message.
    CreateDirectoryA(Path("appdata\\ZelMMediaCapture").c_str(), nullptr);
    std::ofstream(Path("appdata\\ZelMMediaCapture\\zelgrab-last.txt"))
        << "zelgrab last selection 1\nmode region\nrect 10 10 5 5\nwindow 0 0\n";
    EXPECT_EQ(Run("--repeat" + out), 1);
    EXPECT_NE(_messages.find("ignored"), std::string::npos) << _messages;
    std::vector<std::string> left = FilesIn(_folder);
    EXPECT_EQ(left, std::vector<std::string>{"appdata"});
}

} // namespace
