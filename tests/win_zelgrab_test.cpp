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

// Waits until zelgrab listens: its input window is the foreground window and shown on the X
// display (the X server sends the pointer to it). Its selection loop starts just after; input
// that comes before the loop would be handed to the window and lost, hence the short margin.
void WaitUntilListening() {
    const DWORD end = GetTickCount() + 10000;
    while (!ZelgrabIsListening() && LONG(end - GetTickCount()) > 0)
        PumpFor(10);
    const std::string shown = UnixTempFile("listening");
    RunUnix("for i in $(seq 500); do [ $(xdotool search --onlyvisible --name '^zelgrab selection$' "
            "2>/dev/null | wc -l) -ge 2 ] && break; sleep 0.02; done; touch " +
                shown,
            shown);
    DeleteFileA(WindowsPath(shown).c_str());
    PumpFor(100);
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

    // The user's hand while zelgrab runs: called once zelgrab listens; zelgrab is waited for
    // when it returns.
    using Hand = std::function<void()>;

    // Runs zelgrab.exe (beside this program) with the arguments and this test's application-data
    // folder; the hand acts once zelgrab has taken the mouse. Returns its exit code (-2 when it
    // had to be stopped after 30 s); its standard error goes to _messages.
    int Run(const std::string& arguments, const Hand& hand = nullptr) {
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
        if (hand) {
            WaitUntilListening();
            hand();
        }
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

    // A hand that sends the steps with SendInput, straight into Wine's input queues, then does
    // what is left to do.
    static Hand Sent(std::vector<InputStep> steps, Hand then = nullptr) {
        return [steps, then] {
            for (const InputStep& step : steps) {
                SendMouse(step);
                PumpFor(40);
            }
            if (then)
                then();
        };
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
    ASSERT_EQ(Run("--region -o \"" + Path("region.png") + "\"", Sent({{InputStep::Move, 900, 620},
                                                                      {InputStep::Down, 900, 620},
                                                                      {InputStep::Move, 700, 500},
                                                                      {InputStep::Move, 600, 420},
                                                                      {InputStep::Up, 600, 420}})),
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
    ASSERT_EQ(
        Run("--window -o \"" + Path("window.png") + "\"", Sent({{InputStep::Move, 200, 500},
                                                                {InputStep::Down, 200, 500},
                                                                {InputStep::Move, 600, 300},
                                                                {InputStep::Move, x, y}},
                                                               [&] {
                                                                   PumpFor(300);
                                                                   during = TakeScreenshot();
                                                                   SendMouse({InputStep::Up, x, y});
                                                               })),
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
    ASSERT_EQ(
        Run("--fixed 200x120 -o \"" + Path("fixed.png") + "\"", Sent({{InputStep::Move, 650, 600},
                                                                      {InputStep::Move, 700, 650},
                                                                      {InputStep::Down, 700, 650},
                                                                      {InputStep::Up, 700, 650}})),
        0)
        << _messages;
    ExpectFileShows("fixed.png", area, 4);
    ASSERT_EQ(Run("--repeat -o \"" + Path("again.png") + "\""), 0) << _messages;
    ExpectFileShows("again.png", area, 4);
}

// With --cursor the picture may differ from the X server's (which has no cursor in it) only
// where the cursor's image lies, from the pointer to the right and down. (Under Wine the cursor of
// another process's window cannot be read, so the standard arrow is drawn there.)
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
                  Sent({{InputStep::Move, 480, 400},
                        {InputStep::Down, 480, 400},
                        {InputStep::Move, 600, 480},
                        {InputStep::Move, 780, 560}},
                       [&] {
                           PumpFor(300);
                           during = TakeScreenshot();
                           SendMouse({InputStep::Up, 780, 560});
                       })),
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
                  Sent({{InputStep::Move, 300, 500},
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
                       })),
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
    EXPECT_EQ(Run("--region" + out, Sent({{InputStep::Move, 500, 500},
                                          {InputStep::Down, 500, 500},
                                          {InputStep::Up, 500, 500}})),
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

// ---- The X server's mouse, with a window manager -----------------------------------------------

// Runs a shell command on the Unix side and waits until it ends.
bool RunUnixCommand(const std::string& command) {
    const std::string done = UnixTempFile("command.done");
    const bool ended = RunUnix(command + "; touch " + done, done);
    DeleteFileA(WindowsPath(done).c_str());
    return ended;
}

// The hand on the X server's mouse and keyboard: xdotool's commands through XTEST, which the X
// server treats as a real mouse: the events go to the X window under the pointer.
bool Xdotool(const std::string& commands) {
    return RunUnixCommand("xdotool " + commands);
}

// Screenshots until `shown` holds for one (a mark drawn by another process reaches the screen a
// moment after the input that made it); the last one taken, with at most 5 s of tries.
Screenshot ScreenWhen(const std::function<bool(const Screenshot&)>& shown) {
    Screenshot shot;
    const DWORD end = GetTickCount() + 5000;
    do {
        shot = TakeScreenshot();
        if (!shot.pixels.empty() && shown(shot))
            break;
    } while (LONG(end - GetTickCount()) > 0);
    return shot;
}

// Pixels of a screen rectangle that differ between two shots.
long Changed(const Screenshot& a, const Screenshot& b, const GrabRect& rect) {
    long count = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            count += a.At(x, y) != b.At(x, y);
    return count;
}

// zelgrab as a person runs it on an X desktop: openbox manages the windows, and the mouse and
// the keyboard are the X server's (xdotool), which Wine only hears of over its own windows. The
// pictures are compared with the X server's screenshot taken before the run (the screen as it
// was when the selection began) and after it (nothing of the selection is left).
class ZelgrabXMouse : public ZelgrabCommand {
protected:
    static void SetUpTestSuite() {
        const std::string ready = UnixTempFile("openbox.ready");
        ASSERT_TRUE(RunUnix("openbox --sm-disable --startup 'touch " + ready +
                                "' >/dev/null 2>&1 "
                                "& echo $! > " +
                                UnixTempFile("openbox.pid"),
                            ready))
            << "openbox did not start";
        DeleteFileA(WindowsPath(ready).c_str());
        ZelgrabCommand::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        ZelgrabCommand::TearDownTestSuite();
        const std::string pid = UnixTempFile("openbox.pid");
        RunUnixCommand("p=$(cat " + pid +
                       "); kill $p; while kill -0 $p 2>/dev/null; do sleep "
                       "0.05; done; rm -f " +
                       pid);
    }
    void SetUp() override {
        ZelgrabCommand::SetUp();
        _before = TakeScreenshot();
        ASSERT_FALSE(_before.pixels.empty()) << "no screenshot";
    }

    // The picture written at name against the screen before the run and now, over rect.
    void ExpectFileShowsTheScreen(const std::string& name, const RECT& rect) {
        const Picture picture = Decode(Path(name));
        ASSERT_GT(picture.width, 0) << name << " is not a picture";
        EXPECT_EQ(Differences(picture, _before, rect), 0) << name << " against the screen before";
        EXPECT_EQ(Differences(picture, TakeScreenshot(), rect), 0) << name << " against it after";
    }
    // Nothing written and nothing left on the screen. The windows that were below the selection
    // repaint after the command has ended, each in its own time on a loaded machine, so the
    // screen is given a few seconds to come back.
    void ExpectNothingWrittenOrLeft(const char* what) {
        EXPECT_EQ(FilesIn(_folder), std::vector<std::string>{"appdata"}) << what;
        const Screenshot after = ScreenWhen([&](const Screenshot& shot) {
            return Changed(_before, shot, {0, 0, shot.width, shot.height}) == 0;
        });
        EXPECT_EQ(Changed(_before, after, {0, 0, after.width, after.height}), 0) << what;
    }
    std::string Out(const std::string& name) const { return " -o \"" + Path(name) + "\""; }

    Screenshot _before;
};

// The rubber band and its size label are on the screen while the X mouse drags; the picture is
// what lay below.
TEST_F(ZelgrabXMouse, RegionDragged) {
    const GrabRect band = {600, 420, 900, 620};
    Screenshot during;
    ASSERT_EQ(Run("--region" + Out("region.png"),
                  [&] {
                      Xdotool(
                          "mousemove 600 420 sleep 0.05 mousedown 1 sleep 0.05 mousemove 700 500 "
                          "sleep 0.05 mousemove 900 620");
                      during = ScreenWhen([&](const Screenshot& shot) {
                          for (const GrabRect& bar : ComputeRubberBandBars(band))
                              if (NotInverted(shot, _before, bar) != 0)
                                  return false;
                          return true;
                      });
                      Xdotool("mouseup 1");
                  }),
              0)
        << _messages;
    ExpectFileShowsTheScreen("region.png", {band.left, band.top, band.right, band.bottom});
    for (const GrabRect& bar : ComputeRubberBandBars(band))
        EXPECT_EQ(NotInverted(during, _before, bar), 0) << "no rubber band";
    EXPECT_GT(Changed(during, _before,
                      {band.left + 100, band.top + 60, band.right - 100, band.bottom - 60}),
              50)
        << "no size label";
}

// The window under the X pointer is outlined and the one under the release grabbed; a release
// over no Windows window (the root) grabs nothing and says so.
TEST_F(ZelgrabXMouse, WindowPicked) {
    const int x = (kOtherB.left + kOtherB.right) / 2, y = (kOtherB.top + kOtherB.bottom) / 2;
    Screenshot during;
    ASSERT_EQ(Run("--window" + Out("window.png"),
                  [&] {
                      Xdotool("mousemove 200 500 sleep 0.05 mousedown 1 sleep 0.05 mousemove 600 "
                              "300 sleep 0.05 mousemove " +
                              std::to_string(x) + " " + std::to_string(y));
                      during = ScreenWhen([&](const Screenshot& shot) {
                          for (const GrabRect& bar : ComputeHighlightBars(
                                   {kOtherB.left, kOtherB.top, kOtherB.right, kOtherB.bottom}))
                              if (NotInverted(shot, _before, bar) != 0)
                                  return false;
                          return true;
                      });
                      Xdotool("mouseup 1");
                  }),
              0)
        << _messages;
    ExpectFileShowsTheScreen("window.png", kOtherB);
    for (const GrabRect& bar :
         ComputeHighlightBars({kOtherB.left, kOtherB.top, kOtherB.right, kOtherB.bottom}))
        EXPECT_EQ(NotInverted(during, _before, bar), 0) << "no outline";

    RemoveTree(_folder);
    CreateDirectoryA(_folder.c_str(), nullptr);
    CreateDirectoryA((_folder + "\\appdata").c_str(), nullptr);
    EXPECT_EQ(Run("--window" + Out("root.png"),
                  [] {
                      Xdotool("mousemove 200 500 sleep 0.05 mousedown 1 sleep 0.05 mousemove 700 "
                              "800 sleep 0.1 mouseup 1");
                  }),
              1);
    EXPECT_NE(_messages.find("no Windows window"), std::string::npos) << _messages;
    ExpectNothingWrittenOrLeft("a pick over the root");
}

// The fixed area's frame follows the X pointer; the press places the area.
TEST_F(ZelgrabXMouse, FixedAreaPlaced) {
    const GrabRect placed = PlaceFixedArea({700, 650}, 200, 120, Screen().right, Screen().bottom);
    Screenshot during;
    ASSERT_EQ(Run("--fixed 200x120" + Out("fixed.png"),
                  [&] {
                      Xdotool("mousemove 650 600 sleep 0.05 mousemove 700 650");
                      during = ScreenWhen([&](const Screenshot& shot) {
                          for (const GrabRect& bar :
                               ComputeFrameBarRects(placed, DefaultFrameWidth))
                              if (ColoursOf(shot, bar).other != 0)
                                  return false;
                          return true;
                      });
                      Xdotool("mousedown 1 sleep 0.05 mouseup 1");
                  }),
              0)
        << _messages;
    ExpectFileShowsTheScreen("fixed.png", {placed.left, placed.top, placed.right, placed.bottom});
    for (const GrabRect& bar : ComputeFrameBarRects(placed, DefaultFrameWidth)) {
        const Colours shown = ColoursOf(during, bar);
        EXPECT_EQ(shown.other, 0) << "no frame while placing";
        EXPECT_GT(shown.black, 0);
    }
    // A quick click right after the move: its press and release come in together, the placement
    // ends at once, and nothing of the frames of the moves is in the picture.
    ASSERT_EQ(Run("--fixed 200x120" + Out("quick.png"),
                  [] { Xdotool("mousemove 650 600 sleep 0.05 mousemove 700 650 click 1"); }),
              0)
        << _messages;
    ExpectFileShowsTheScreen("quick.png", {placed.left, placed.top, placed.right, placed.bottom});
}

// Escape and the right button cancel every selection, before the drag or in the middle of it:
// exit 1, "cancelled", nothing written, nothing left on the screen.
TEST_F(ZelgrabXMouse, EscapeAndTheRightButtonCancel) {
    struct Case {
        const char* mode;
        const char* hand;
    };
    const Case cases[] = {
        {"--region", "key Escape"},
        {"--region", "mousedown 1 sleep 0.05 mousemove 400 560 sleep 0.1 key Escape"},
        {"--region", "mousedown 1 sleep 0.05 mousemove 400 560 sleep 0.1 click 3"},
        {"--window", "click 3"},
        {"--window", "mousedown 1 sleep 0.05 mousemove 660 220 sleep 0.1 key Escape"},
        {"--fixed 100x80", "mousemove 400 560 sleep 0.1 key Escape"},
        {"--fixed 100x80", "mousemove 400 560 sleep 0.1 click 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.mode + Out("cancelled.png"),
                      [&] { Xdotool(std::string("mousemove 300 500 sleep 0.05 ") + c.hand); }),
                  1)
            << c.mode << " / " << c.hand;
        Xdotool("mouseup 1");
        EXPECT_NE(_messages.find("cancelled"), std::string::npos) << _messages;
        ExpectNothingWrittenOrLeft(c.hand);
    }
}

// SIGINT (Ctrl+C in the terminal) while the selection waits: exit 130, nothing written.
TEST_F(ZelgrabXMouse, InterruptedBySigint) {
    const std::string name = "sigint-" + std::to_string(GetCurrentProcessId()) + ".png";
    EXPECT_EQ(Run("--region" + Out(name),
                  [&] {
                      // The pattern's "[.]" keeps it from matching the shell that runs it.
                      RunUnixCommand("kill -INT $(pgrep -f 'zelgrab[.]exe.*" + name + "')");
                  }),
              130);
    EXPECT_NE(_messages.find("interrupted"), std::string::npos) << _messages;
    ExpectNothingWrittenOrLeft("an interrupted selection");
}

// With an X program focused there is no active Windows window: exit 1 and a message, never the
// whole screen.
TEST_F(ZelgrabXMouse, ActiveXProgramIsRefused) {
    // The host's window holds the X focus first, so that Wine hears that it leaves: Wine learns
    // of the X focus only from its own windows, and after other tests the X focus may lie on none
    // although Wine still counts the host's as the active one.
    const auto host = reinterpret_cast<std::uintptr_t>(GetPropA(_host, "__wine_x11_whole_window"));
    ASSERT_NE(host, 0u);
    Xdotool("windowfocus --sync " + std::to_string(host));
    PumpFor(100);
    const std::string pid = UnixTempFile("xlogo.pid");
    ASSERT_TRUE(RunUnixCommand("xlogo -geometry 200x150+1000+700 >/dev/null 2>&1 & echo $! > " +
                               pid +
                               "; xdotool search --sync --onlyvisible --class xlogo "
                               "windowactivate --sync >/dev/null 2>&1"));
    // Wine hears of the focus that left its window once this thread handles its events.
    const DWORD end = GetTickCount() + 5000;
    while (GetForegroundWindow() == _host && LONG(end - GetTickCount()) > 0)
        PumpFor(10);
    EXPECT_NE(GetForegroundWindow(), _host) << "xlogo did not take the focus";
    EXPECT_EQ(Run("--active" + Out("active.png")), 1);
    EXPECT_NE(_messages.find("no Windows window"), std::string::npos) << _messages;
    EXPECT_EQ(FilesIn(_folder), std::vector<std::string>{"appdata"});
    RunUnixCommand("p=$(cat " + pid +
                   "); kill $p; while kill -0 $p 2>/dev/null; do sleep 0.05; "
                   "done; rm -f " +
                   pid);
}

// --repeat of a picked window raises it above what came to cover it since.
TEST_F(ZelgrabXMouse, RepeatRaisesTheWindow) {
    const int x = (kOtherA.left + kOtherA.right) / 2, y = (kOtherA.top + kOtherA.bottom) / 2;
    ASSERT_EQ(Run("--window" + Out("window.png"),
                  [&] {
                      Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) +
                              " sleep 0.05 mousedown 1 sleep 0.05 mousemove " +
                              std::to_string(x + 5) + " " + std::to_string(y) +
                              " sleep 0.1 mouseup 1");
                  }),
              0)
        << _messages;
    // The other window over half of it.
    HWND cover = _others->Window(1);
    SetWindowPos(cover, HWND_TOP, x, kOtherA.top + 20, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    PumpFor(300);
    ASSERT_EQ(Run("--repeat" + Out("again.png")), 0) << _messages;
    const Picture picture = Decode(Path("again.png"));
    long wrong = picture.width == kOtherA.right - kOtherA.left ? 0 : -1;
    for (int py = 0; wrong >= 0 && py < picture.height; ++py)
        for (int px = 0; px < picture.width; ++px) {
            const COLORREF c = PatternColor(2, px, py);
            const std::uint32_t rgb =
                std::uint32_t(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
            wrong += picture.pixels[std::size_t(py) * picture.width + px] != rgb;
        }
    EXPECT_EQ(wrong, 0) << "the repeated window is not whole in the picture";
    SetWindowPos(cover, HWND_TOP, kOtherB.left, kOtherB.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    PumpFor(300);
}

// --cursor over the root, where Win32 has no cursor image of another process: the standard
// arrow at the pointer, and nothing else differs from the screen.
TEST_F(ZelgrabXMouse, CursorDrawnOverTheRoot) {
    ASSERT_TRUE(Xdotool("mousemove 1000 900"));
    ASSERT_EQ(Run("--cursor" + Out("cursor.png")), 0) << _messages;
    const Picture picture = Decode(Path("cursor.png"));
    const RECT cursor = {1000, 900, 1000 + GetSystemMetrics(SM_CXCURSOR),
                         900 + GetSystemMetrics(SM_CYCURSOR)};
    EXPECT_EQ(Differences(picture, _before, Screen(), cursor), 0);
    long drawn = 0;
    for (int y = cursor.top; y < cursor.bottom; ++y)
        for (int x = cursor.left; x < cursor.right; ++x)
            drawn += picture.pixels[std::size_t(y) * picture.width + x] != _before.At(x, y);
    EXPECT_GT(drawn, 20) << "no arrow at the pointer";
}

} // namespace
