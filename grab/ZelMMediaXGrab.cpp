// ZelMMediaXGrab: construction, module grab state, the grab modes and the grabs of the last
// selection, the "Key pressed" relay, and the wrappers of the capture layer and the frame.
#include "grab/ZelMMediaXGrab.h"

#include "grab/GrabState.h"
#include "grab/MessagePump.h"
#include "grab/ScreenCapture.h"
#include "grab/SelectionWindow.h"
#include "grab/ZelPlatform.h"
#include "host/ZelApplication.h"
#include "host/ZelPixelImage.h"
#include "host/ZelViewer.h"

#include <new>

namespace ZelMMediaGrab {
namespace {

// Length of every coordinate array passed in or stored here. The fixed-area grab reads the width
// from index 2 and the height from index 3, so {0, 0, 320, 240} asks for an area of 320 x 240
// pixels.
constexpr int VideoCoordinateCount = 4;

bool IsEmpty(const RECT& rect) {
    return IsEmptyRect(ToGrabRect(rect));
}

// The absolute difference, so a rectangle with swapped edges still has a positive size: left 300
// and right 100 give 200.
LONG Width(const RECT& rect) {
    return rect.right > rect.left ? rect.right - rect.left : rect.left - rect.right;
}

LONG Height(const RECT& rect) {
    return rect.bottom > rect.top ? rect.bottom - rect.top : rect.top - rect.bottom;
}

// Surrounds the rectangle with a new frame.
void FrameRectangle(const RECT& rect) {
    // The area is set before the strips are computed from it, and the old windows are destroyed
    // before new ones are created, so two frames never stand side by side.
    SetFrameArea(rect.left, rect.top, rect.right, rect.bottom);
    ComputeFrameRects();
    DestroyFrameWindows();
    CreateFrameWindows();
}

// Moves the window to the top of the Z order and has its frame recomputed and redrawn, without
// activating it: a picked window of another thread that became the foreground window would
// take the mouse capture of the next pick away.
void RaiseWindow(HWND window) {
    // A null insert-after handle is HWND_TOP. Position and size arguments are ignored because of
    // SWP_NOMOVE and SWP_NOSIZE.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

// Repaints the window and everything pending, then captures the window's rectangle.
HBITMAP CaptureRepaintedWindow(HWND window) {
    UpdateWindow(window);
    PumpMessages();
    return CaptureWindow(window);
}

// Captures the window and frames its rectangle. A null or destroyed window captures nothing.
HBITMAP CaptureAndFrameWindow(HWND window) {
    if (window == nullptr || !IsWindow(window)) {
        return nullptr;
    }
    // The capture comes before the framing, so the new frame is not yet on the screen when the
    // pixels are read. The rectangle is read after the message pump has run, in case the window
    // moved meanwhile.
    HBITMAP bitmap = CaptureRepaintedWindow(window);
    RECT rect = {};
    GetWindowRect(window, &rect);
    FrameRectangle(rect);
    return bitmap;
}

// Lets the user pick a window. When the pick yields null, the last picked window is used again, or
// the recorded owner window if there was none. The handle may outlive its window, hence the
// IsWindow test before anything touches it.
HBITMAP GrabPickedWindow() {
    GrabState& state = ModuleState();
    if (state.lastPickedWindow == nullptr) {
        state.lastPickedWindow = state.ownerWindow;
    }
    SetCursor(LoadCursorW(nullptr, IDC_UPARROW));
    HWND picked = PickWindow();
    if (picked != nullptr) {
        state.lastPickedWindow = picked;
    }
    HWND window = state.lastPickedWindow;
    if (window == nullptr || !IsWindow(window)) {
        // Nothing to grab: no selection is left to repeat either.
        state.selectionWindow = nullptr;
        return nullptr;
    }
    state.selectionWindow = window;
    RaiseWindow(window);
    return CaptureAndFrameWindow(window);
}

// Prefers the owner recorded by SelectAndCapture and falls back to the selection window. The
// choice is written back to selectionWindow so that a later grab from the last selection repeats
// the same window.
HBITMAP CaptureActiveWindow() {
    GrabState& state = ModuleState();
    HWND window = state.ownerWindow != nullptr ? state.ownerWindow : state.selectionWindow;
    state.selectionWindow = window;
    return CaptureAndFrameWindow(window);
}

HBITMAP GrabDraggedArea() {
    GrabState& state = ModuleState();
    const RECT rect = TrackRubberBand();
    // Returning before lastArea is written keeps the previous area available for a repeat when the
    // user selected nothing.
    if (IsEmpty(rect)) {
        return nullptr;
    }
    HBITMAP bitmap = CaptureScreenRect(rect);
    state.lastArea = rect;
    state.lastAreaValid = true;
    FrameRectangle(rect);
    return bitmap;
}

// The host's main application when it can repaint its display, else null.
ZelInteractiveApplication* InteractiveMainApplication() {
    ZelApplication* application = ZelApplication::MainApplication();
    // static_cast does no check of its own, so the class name test must come first.
    if (application == nullptr || !application->IsAKindOf(ZelInteractiveApplication::ClassName())) {
        return nullptr;
    }
    return static_cast<ZelInteractiveApplication*>(application);
}

// Without coordinates the area is as large as the screen; right and bottom serve as width and
// height because the full-screen rectangle starts at 0, 0. Sizes of zero or less are rejected
// before the modal loop starts, so the user is not asked to place an area that cannot be captured.
HBITMAP GrabFixedArea(const int* coordinates, const RECT& fullScreen) {
    GrabState& state = ModuleState();
    const int width = coordinates != nullptr ? coordinates[2] : fullScreen.right;
    const int height = coordinates != nullptr ? coordinates[3] : fullScreen.bottom;
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    const RECT area = TrackFixedArea(width, height, fullScreen.right, fullScreen.bottom,
                                     InteractiveMainApplication());
    // The frame of the last move goes before the capture and what it covered is repainted: a
    // click right after a move would otherwise capture what is left of an earlier frame inside
    // the area (without a compositor the screen shows it until the windows below repaint).
    DestroyFrameWindows();
    PumpMessages();
    HBITMAP bitmap = CaptureScreenRect(area);
    state.lastArea = area;
    state.lastAreaValid = true;
    FrameRectangle(area);
    return bitmap;
}

// Places the frame around the window's current rectangle: moved when the size is unchanged,
// created anew otherwise.
void ReframeWindow(HWND window) {
    GrabState& state = ModuleState();
    RECT rect = {};
    GetWindowRect(window, &rect);
    // Compared before SetFrameArea receives the new rectangle, so the test is against the previous
    // area. A window moved from (0, 0, 800, 600) to (50, 40, 850, 640) is still 800 x 600, and its
    // frame windows are only moved.
    const bool sameSize =
        Width(rect) == Width(state.frameArea) && Height(rect) == Height(state.frameArea);
    SetFrameArea(rect.left, rect.top, rect.right, rect.bottom);
    ComputeFrameRects();
    if (sameSize) {
        MoveFrameWindows();
    } else {
        DestroyFrameWindows();
        CreateFrameWindows();
    }
}

// Turns a failed or cancelled grab into 0; otherwise the result of StoreLastBitmap is passed on.
// Callers in this class take 1 as success.
int StoreCapture(HBITMAP bitmap) {
    return bitmap != nullptr ? StoreLastBitmap(bitmap) : 0;
}

// The screen device context and the full-screen rectangle, released at the end of a grab.
class ScreenContext {
public:
    // The rectangle is zeroed first, so left and top stay 0 and only the far edges are filled in
    // from the device context.
    ScreenContext() : _dc(GetDC(nullptr)), _fullScreen() {
        _fullScreen.right = GetDeviceCaps(_dc, HORZRES);
        _fullScreen.bottom = GetDeviceCaps(_dc, VERTRES);
    }
    ~ScreenContext() { ReleaseDC(nullptr, _dc); }
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;

    const RECT& FullScreen() const { return _fullScreen; }

private:
    HDC _dc;
    RECT _fullScreen;
};

} // namespace
} // namespace ZelMMediaGrab

using namespace ZelMMediaGrab;

// The object constructed last, which receives the key callbacks. Assignment does not change it,
// and destroying that object leaves it null rather than going back to an earlier one.
ZelMMediaXGrab* ZelMMediaXGrab::_instance = nullptr;
// Holds the result of InitGrabState. It is shared by all objects, because the grab state itself
// exists once per process.
int ZelMMediaXGrab::_IsCaptureOn = 0;
char ZelMMediaXGrab::_keyChar = 0;

ZelMMediaXGrab::ZelMMediaXGrab()
    // The main application of whatever kind: it is only ever compared with null.
    : _application(ZelApplication::MainApplication()), _grabMode(GrabCurrentViewer),
      _currentViewer(nullptr), _pixelImage(nullptr), _videoCoordinates(nullptr) {
    // Unlike the constructor with arguments, this one initialises the module state even when it is
    // already on, which drops an existing selection and frame.
    _IsCaptureOn = InitGrabState();
    _instance = this;
}

ZelMMediaXGrab::ZelMMediaXGrab(ZelInteractiveApplication* application, ZelViewer* viewer)
    : _application(application), _grabMode(GrabCurrentViewer), _currentViewer(viewer),
      _pixelImage(nullptr), _videoCoordinates(nullptr) {
    // A state that is already initialised is kept, so the selection made through another object
    // survives.
    if (_IsCaptureOn == 0) {
        _IsCaptureOn = InitGrabState();
    }
    _instance = this;
}

// The copy shares the pixel image through a reference of its own but gets its own coordinate
// array. _videoCoordinates has to start as null, because SetVideoCoordinates reads it to decide
// whether to allocate.
ZelMMediaXGrab::ZelMMediaXGrab(const ZelMMediaXGrab& other)
    : ZelCallbackManager(other), _application(other._application), _grabMode(other._grabMode),
      _currentViewer(other._currentViewer), _pixelImage(other._pixelImage),
      _videoCoordinates(nullptr) {
    if (_pixelImage != nullptr) {
        _pixelImage->AddRef();
    }
    SetVideoCoordinates(other._videoCoordinates);
    _instance = this;
}

ZelMMediaXGrab& ZelMMediaXGrab::operator=(const ZelMMediaXGrab& other) {
    if (this == &other) {
        return *this;
    }
    ZelCallbackManager::operator=(other);
    _application = other._application;
    _grabMode = other._grabMode;
    _currentViewer = other._currentViewer;
    // The new image is referenced before the old one is released. If both objects hold the same
    // image, its count goes up by one and down by one and ends where it was.
    if (other._pixelImage != nullptr) {
        other._pixelImage->AddRef();
    }
    ReleasePixelImage();
    _pixelImage = other._pixelImage;
    SetVideoCoordinates(other._videoCoordinates);
    return *this;
}

ZelMMediaXGrab::~ZelMMediaXGrab() {
    _grabMode = GrabCurrentViewer;
    _application = nullptr;
    _currentViewer = nullptr;
    ReleasePixelImage();
    delete[] _videoCoordinates;
    _videoCoordinates = nullptr;
    if (_IsCaptureOn) {
        TeardownGrabState();
    }
    // Cleared so that the next constructor with arguments initialises the module state again.
    _IsCaptureOn = 0;
    if (_instance == this) {
        _instance = nullptr;
    }
}

ZelMMediaXGrab* ZelMMediaXGrab::GetInstance() {
    return _instance;
}

const char* ZelMMediaXGrab::KeyPressedMessage() {
    return "Key pressed";
}

// The callbacks get no data with the message, so the key is stored before the dispatch for them to
// fetch with GetKeyPressed. It is stored even when no object exists to relay it.
void ZelMMediaXGrab::KeyPressed(char key) {
    _keyChar = key;
    if (_instance != nullptr) {
        _instance->DispatchCallbacks(KeyPressedMessage(), nullptr, nullptr);
    }
}

char ZelMMediaXGrab::GetKeyPressed() {
    return _keyChar;
}

GrabMode ZelMMediaXGrab::GetGrabMode() {
    return _grabMode;
}

void ZelMMediaXGrab::SetGrabMode(GrabMode mode) {
    _grabMode = mode;
}

// Null is ignored, so a viewer once set can be replaced but not cleared through this method.
void ZelMMediaXGrab::SetCurrentViewer(ZelViewer* viewer) {
    if (viewer != nullptr) {
        _currentViewer = viewer;
    }
}

// Copies four ints, so the caller keeps its array, which must hold at least that many. An existing
// buffer is reused; null frees it. If the allocation fails the pointer stays null, and a
// fixed-area grab through XGrab then takes the screen size.
void ZelMMediaXGrab::SetVideoCoordinates(int* coordinates) {
    if (coordinates == nullptr) {
        delete[] _videoCoordinates;
        _videoCoordinates = nullptr;
        return;
    }
    if (_videoCoordinates == nullptr) {
        _videoCoordinates = new (std::nothrow) int[VideoCoordinateCount];
        if (_videoCoordinates == nullptr) {
            return;
        }
    }
    for (int i = 0; i < VideoCoordinateCount; ++i) {
        _videoCoordinates[i] = coordinates[i];
    }
}

void ZelMMediaXGrab::ReleasePixelImage() {
    if (_pixelImage != nullptr) {
        _pixelImage->Release();
        _pixelImage = nullptr;
    }
}

// Sets up the shared state for a fresh start and forgets the windows of earlier grabs. It returns
// 1 in every case, and the constructors store that as the capture flag.
int ZelMMediaXGrab::InitGrabState() {
    GrabState& state = ModuleState();
    ResetDisplayResolution();
    state.moduleInstance = ModuleInstanceHandle();
    state.excludedWindow = nullptr;
    state.lastPickedWindow = nullptr;
    state.ownerWindow = nullptr;
    ResetSelection();
    return 1;
}

int ZelMMediaXGrab::TeardownGrabState() {
    GrabState& state = ModuleState();
    state.lastPickedWindow = nullptr;
    state.ownerWindow = nullptr;
    ResetSelection();
    // Cleared only after ResetSelection, which still has to unregister the frame's window class.
    // SelectAndCapture fetches the handle again when it finds null, so grabbing works after a
    // teardown.
    state.moduleInstance = nullptr;
    return 1;
}

// Runs a new grab: records the foreground window and its owners, removes the old frame, lets the
// user select according to the mode, then stores the bitmap. Returns 0 when nothing was captured.
// The coordinates matter only for the fixed area and may be null.
int ZelMMediaXGrab::SelectAndCapture(GrabMode mode, int* coordinates) {
    GrabState& state = ModuleState();
    state.selectionWindow = nullptr;
    state.bandRecorded = false;
    ScreenContext screen;
    // Read before the frame is hidden and messages are pumped, since either could change which
    // window is in the foreground.
    state.selectionWindow = GetForegroundWindow();
    HWND owner =
        state.selectionWindow != nullptr ? GetWindow(state.selectionWindow, GW_OWNER) : nullptr;
    // This is the owner of the owner, two steps up. A foreground window whose owner has no owner
    // itself leaves ownerWindow null, and the active window grab then takes the foreground window.
    state.ownerWindow = owner != nullptr ? GetWindow(owner, GW_OWNER) : nullptr;
    if (state.moduleInstance == nullptr) {
        state.moduleInstance = ModuleInstanceHandle();
    }
    state.excludedWindow = state.selectionWindow;
    HideFrameWindows();
    // Lets the windows under the hidden frame repaint, so that its remains do not end up in the
    // new capture.
    PumpMessages();
    ResetSelection();

    HBITMAP bitmap = nullptr;
    switch (mode) {
    case GrabWindow:
        bitmap = GrabPickedWindow();
        break;
    case GrabActiveWindow:
        bitmap = CaptureActiveWindow();
        break;
    case GrabAreaRectangle:
        bitmap = GrabDraggedArea();
        break;
    case GrabFullScreen:
        bitmap = CaptureScreenRect(screen.FullScreen());
        // A full screen grab leaves no window to repeat: the window and area repeats return 0
        // until a selection window is recorded again.
        state.selectionWindow = nullptr;
        break;
    case GrabFixedAreaRectangle:
        bitmap = GrabFixedArea(coordinates, screen.FullScreen());
        break;
    default:
        break;
    }
    return StoreCapture(bitmap);
}

// Repeats a grab without asking the user. Windows are captured where they are now, areas at their
// stored screen position: an area of (100, 100, 420, 340) yields the same 320 x 240 pixels of
// screen, whatever is shown there by then.
int ZelMMediaXGrab::RecaptureLastSelection(GrabMode mode) {
    GrabState& state = ModuleState();
    ScreenContext screen;
    if (state.selectionWindow == nullptr) {
        state.selectionWindow = GetForegroundWindow();
    }
    HBITMAP bitmap = nullptr;
    switch (mode) {
    case GrabWindow:
    case GrabActiveWindow:
        if (state.selectionWindow == nullptr || !IsWindow(state.selectionWindow)) {
            break;
        }
        // The window may have been moved or resized since the last grab, so the frame is fitted
        // again before the capture. Only the picked window is raised; the active window keeps its
        // place in the Z order.
        ReframeWindow(state.selectionWindow);
        if (mode == GrabWindow) {
            RaiseWindow(state.selectionWindow);
        }
        bitmap = CaptureRepaintedWindow(state.selectionWindow);
        break;
    case GrabFullScreen:
        bitmap = CaptureScreenRect(screen.FullScreen());
        break;
    case GrabAreaRectangle:
    case GrabFixedAreaRectangle:
        // Both area modes share one stored area, so the most recent selection of either kind is
        // the one repeated.
        if (state.lastAreaValid) {
            bitmap = CaptureScreenRect(state.lastArea);
        }
        break;
    default:
        break;
    }
    return StoreCapture(bitmap);
}

int ZelMMediaXGrab::XGrabWindow() {
    // Remembered so that XGrabFromLastSelection repeats this kind of grab. The other grab methods
    // below do the same with their modes.
    _grabMode = GrabWindow;
    return SelectAndCapture(GrabWindow, nullptr);
}

int ZelMMediaXGrab::XGrabActiveWindow() {
    _grabMode = GrabActiveWindow;
    return SelectAndCapture(GrabActiveWindow, nullptr);
}

int ZelMMediaXGrab::XGrabAreaRectangle() {
    _grabMode = GrabAreaRectangle;
    return SelectAndCapture(GrabAreaRectangle, nullptr);
}

int ZelMMediaXGrab::XGrabFullScreen() {
    _grabMode = GrabFullScreen;
    return SelectAndCapture(GrabFullScreen, nullptr);
}

int ZelMMediaXGrab::XGrabFixedAreaRectangle(int* coordinates) {
    _grabMode = GrabFixedAreaRectangle;
    return SelectAndCapture(GrabFixedAreaRectangle, coordinates);
}

int ZelMMediaXGrab::XGrab(GrabMode mode) {
    // GetXGrabPixelImage prefers a held image to the last bitmap, so an old image left here would
    // hide the result of the new grab.
    ReleasePixelImage();
    switch (mode) {
    case GrabWindow:
        return XGrabWindow();
    case GrabActiveWindow:
        return XGrabActiveWindow();
    case GrabAreaRectangle:
        return XGrabAreaRectangle();
    case GrabFullScreen:
        return XGrabFullScreen();
    case GrabFixedAreaRectangle:
        return XGrabFixedAreaRectangle(_videoCoordinates);
    default:
        DestroyXGrabArea();
        return XGrabCurrentViewer();
    }
}

int ZelMMediaXGrab::XGrabFromLastSelection() {
    ReleasePixelImage();
    switch (_grabMode) {
    case GrabWindow:
        return XGrabWindowFromLastSelection();
    case GrabActiveWindow:
        return XGrabActiveWindowFromLastSelection();
    case GrabAreaRectangle:
        return XGrabAreaRectangleFromLastSelection();
    case GrabFullScreen:
        return XGrabFullScreenFromLastSelection();
    case GrabFixedAreaRectangle:
        return XGrabFixedAreaRectangleFromLastSelection();
    default:
        return XGrabCurrentViewer();
    }
}

int ZelMMediaXGrab::XGrabWindowFromLastSelection() {
    // Checked here because RecaptureLastSelection would otherwise fall back to the foreground
    // window, which the user never picked. The active window variant below allows that fallback.
    return ModuleState().selectionWindow != nullptr ? RecaptureLastSelection(GrabWindow) : 0;
}

int ZelMMediaXGrab::XGrabActiveWindowFromLastSelection() {
    return RecaptureLastSelection(GrabActiveWindow);
}

int ZelMMediaXGrab::XGrabAreaRectangleFromLastSelection() {
    return ModuleState().selectionWindow != nullptr ? RecaptureLastSelection(GrabAreaRectangle) : 0;
}

int ZelMMediaXGrab::XGrabFixedAreaRectangleFromLastSelection() {
    return ModuleState().selectionWindow != nullptr ? RecaptureLastSelection(GrabFixedAreaRectangle)
                                                    : 0;
}

int ZelMMediaXGrab::XGrabFullScreenFromLastSelection() {
    return RecaptureLastSelection(GrabFullScreen);
}

// Takes the size from the viewer, from the held image, or else from a fresh capture of the last
// selection, so a size query can grab the screen and replace the last bitmap. Viewer sizes are
// truncated: 639.9 becomes 639. Both outputs stay -1 if no source answers, and the result is 1
// only when both are positive.
int ZelMMediaXGrab::GetXGrabAreaSize(int& width, int& height) {
    width = -1;
    height = -1;
    if (_grabMode == GrabCurrentViewer) {
        if (_currentViewer != nullptr) {
            float viewerWidth = 0.0f;
            float viewerHeight = 0.0f;
            _currentViewer->GetGraphicSize(&viewerWidth, &viewerHeight);
            width = static_cast<int>(viewerWidth);
            height = static_cast<int>(viewerHeight);
        }
    } else if (_pixelImage != nullptr) {
        _pixelImage->GetSize(width, height);
    } else if (XGrabFromLastSelection() == 1) {
        ZelPixelImage* image = GetXGrabPixelImage();
        if (image != nullptr) {
            image->GetSize(width, height);
            // The image from GetXGrabPixelImage belongs to the caller, so it is released once its
            // size is known.
            image->Release();
        }
    }
    return width > 0 && height > 0 ? 1 : 0;
}

ZelPixelImage* ZelMMediaXGrab::GetImageGrabFromLastSelection() {
    // Requires an application even though the capture itself does not use this pointer; without
    // one, no grab is attempted.
    if (_application == nullptr) {
        return nullptr;
    }
    return XGrabFromLastSelection() == 1 ? GetXGrabPixelImage() : nullptr;
}

ZelPixelImage* ZelMMediaXGrab::GetXGrabPixelImage() {
    if (_pixelImage != nullptr) {
        return _pixelImage->Duplicate();
    }
    return MakePixelImageFromLastBitmap();
}

unsigned char* ZelMMediaXGrab::ConvertToRGBA(ZelMMediaXGrabImage& image) {
    // The namespace must be spelled out: the member of the same name hides the free function, and
    // an unqualified call would recurse. The same holds for the three wrappers below.
    return ZelMMediaGrab::ConvertToRGBA(image);
}

unsigned char* ZelMMediaXGrab::ConvertToRGB(ZelMMediaXGrabImage& image) {
    return ZelMMediaGrab::ConvertToRGB(image);
}

ZelMMediaDisplayResolution& ZelMMediaXGrab::GetDisplayInfos() {
    return ZelMMediaGrab::GetDisplayInfos();
}

void ZelMMediaXGrab::SetCursorGrab(int on) {
    ZelMMediaGrab::SetCursorGrab(on);
}

// Ends the shared state but leaves the capture flag set, so the destructor still runs its own
// teardown.
int ZelMMediaXGrab::DestroyXGrabArea() {
    return TeardownGrabState();
}

int ZelMMediaXGrab::SetXGrabAreaVisible() {
    GrabState& state = ModuleState();
    if (!state.bandRecorded && state.highlightedWindow == nullptr) {
        return 0;
    }
    // Set before the toggle so that the outcome does not depend on how often the colour was
    // toggled earlier.
    state.frameSolid = true;
    ToggleFrameColor();
    return 1;
}

// Acts only when a rubber band was recorded or a window is highlighted, and returns 0 otherwise.
// The frame windows are hidden, not destroyed; DestroyXGrabArea removes them.
int ZelMMediaXGrab::SetXGrabAreaHiden() {
    GrabState& state = ModuleState();
    if (!state.bandRecorded && state.highlightedWindow == nullptr) {
        return 0;
    }
    HideFrameWindows();
    return 1;
}
