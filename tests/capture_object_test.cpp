// The capture object: construction, viewports, setters, the tile list, copies, the
// free-memory query and the once-per-process reading of "ZelPrintKVTForceGeneric".
#include "capture/NonGenericAllowed.h"
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelPixelImage.h"
#include "host/ZelSupport.h"
#include "host/ZelViewer.h"

#include "support/GrabbingViewerAccess.h"
#include "support/ScopedEnv.h"
#include "support/SizedViewer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

using Access = ZelMMediaCaptureViewerTest;

// Left empty because these tests compare only its address with the stored callback and never run a
// capture that would call it.
void Progress(int) {}
// Each tile handed over carries a reference that the receiver must give up. The null check lets
// the function accept a call that brings no tile.
void PixelReceiver(int, int, ZelPixelImage* tile, float, float) {
    if (tile)
        tile->Release();
}

// Sets the host's current viewer for the life of the fixture.
class CaptureObjectTest : public testing::Test {
protected:
    void SetUp() override {
        // Viewers with nothing to show: the capture object only stores them.
        _viewer = new SizedViewer(200.0f, 100.0f);
        // Both viewers have the same size, so only their addresses tell them apart. Tests pass
        // this one when an explicitly given viewer must be distinguishable from the host's current
        // one.
        _other = new SizedViewer(200.0f, 100.0f);
        _support = new ZelSupport(320.0f, 240.0f);
        ZelViewer::SetCurrentViewer(_viewer);
    }
    void TearDown() override {
        // Cleared before the releases, so the host does not go on naming a viewer whose reference
        // the fixture has given up. It also resets the host for the next test, whatever the test
        // body last set.
        ZelViewer::SetCurrentViewer(nullptr);
        _viewer->Release();
        _other->Release();
        _support->Release();
    }
    // Each of the three objects is created afresh for every test, and the fixture holds one
    // reference to each until TearDown.
    SizedViewer* _viewer = nullptr;
    SizedViewer* _other = nullptr;
    ZelSupport* _support = nullptr;
};

TEST_F(CaptureObjectTest, DefaultObjectTakesTheCurrentViewer) {
    ZelMMediaCaptureViewer object;
    EXPECT_EQ(Access::Read(object).viewer, _viewer);
}

// The order of choice is viewer, then support, then current viewer. A given viewer makes the
// constructor drop the support, and a given support keeps the current viewer out, so at most one
// of the two fields is set.
TEST_F(CaptureObjectTest, ConstructorChoosesViewerSupportOrCurrentViewer) {
    const struct {
        const char* what;
        ZelViewer* viewer;
        ZelSupport* support;
        bool current; // the host has a current viewer
        ZelViewer* expectedViewer;
        ZelSupport* expectedSupport;
    } cases[] = {
        {"viewer and support", _other, _support, true, _other, nullptr},
        {"viewer only", _other, nullptr, true, _other, nullptr},
        {"support only", nullptr, _support, true, nullptr, _support},
        {"neither, with a current viewer", nullptr, nullptr, true, _viewer, nullptr},
        {"neither, without a current viewer", nullptr, nullptr, false, nullptr, nullptr},
        {"support only, without a current viewer", nullptr, _support, false, nullptr, _support},
    };
    for (const auto& c : cases) {
        // Must precede the construction, because the constructor is what asks the host for its
        // current viewer. The last case leaves none set, which does not matter to the object built
        // after the loop, since that one is given its viewer.
        ZelViewer::SetCurrentViewer(c.current ? _viewer : nullptr);
        ZelMMediaCaptureViewer object(c.viewer, ZelMMediaCaptureViewerSupport, Progress, c.support);
        const Access::Fields f = Access::Read(object);
        EXPECT_EQ(f.viewer, c.expectedViewer) << c.what;
        EXPECT_EQ(f.support, c.expectedSupport) << c.what;
        // The named mode passed above is stored as the number 1.
        EXPECT_EQ(f.captureMode, 1) << c.what;
        EXPECT_EQ(f.progressCallback, &Progress) << c.what;
    }
    // Values outside the named modes are kept as they are.
    ZelMMediaCaptureViewer other(_other, static_cast<ZelMMediaCaptureMode>(9));
    EXPECT_EQ(Access::Read(other).captureMode, 9);
}

// The four numbers are two corners, and a viewport is refused when the third is below the first or
// the fourth below the second. {10, 10, 5, 20} fails on 5 < 10, {0, 5, 1, 4} on 4 < 5. For
// {INT_MAX, 0, INT_MIN, 0} the corners have to be compared directly: a wrapped 32-bit difference
// INT_MIN - INT_MAX would be 1 and look valid.
TEST_F(CaptureObjectTest, RejectedViewportsChangeNothing) {
    ZelMMediaCaptureViewer object(_viewer);
    // A snapshot of the fields by value, so the comparison in the loop covers them all, including
    // the flag that a first viewport is pending.
    const Access::Fields before = Access::Read(object);
    const int rejected[][4] = {
        {10, 10, 5, 20}, {0, 5, 1, 4}, {1, 1, 0, 0}, {INT_MAX, 0, INT_MIN, 0}, {-1, 0, -2, 0}};
    for (const auto& v : rejected) {
        object.SetCaptureViewerViewport(v[0], v[1], v[2], v[3]);
        EXPECT_TRUE(Access::Read(object) == before)
            << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3];
    }
    // The first viewport is still to come.
    object.SetCaptureViewerViewport(1, 2, 30, 40);
    const Access::Fields after = Access::Read(object);
    const int expected[4] = {1, 2, 30, 40};
    EXPECT_TRUE(Access::Fields::Same(after.firstViewport, expected));
    EXPECT_TRUE(Access::Fields::Same(after.viewport, expected));
    EXPECT_EQ(after.firstViewportPending, 0);
}

// Equal corners such as {5, 5, 5, 5} are accepted, as are negative ones. {INT_MIN, 0, INT_MAX, 0}
// is in order although its width does not fit an int: a wrapped difference would be -1 and wrongly
// refuse it.
TEST_F(CaptureObjectTest, OnlyTheFirstAcceptedViewportBecomesTheFirstViewport) {
    const struct {
        int v[4];
    } accepted[] = {
        {{5, 5, 5, 5}}, {{0, 0, 100, 50}}, {{-20, -10, -5, 0}}, {{INT_MIN, 0, INT_MAX, 0}}};
    for (const auto& first : accepted) {
        // A new object for each case, since an object takes its first viewport only once.
        ZelMMediaCaptureViewer object(_viewer);
        object.SetCaptureViewerViewport(first.v[0], first.v[1], first.v[2], first.v[3]);
        object.SetCaptureViewerViewport(10, 20, 30, 40);
        const Access::Fields f = Access::Read(object);
        EXPECT_TRUE(Access::Fields::Same(f.firstViewport, first.v)) << first.v[0];
        const int second[4] = {10, 20, 30, 40};
        EXPECT_TRUE(Access::Fields::Same(f.viewport, second));
        EXPECT_EQ(f.firstViewportPending, 0);
    }
}

TEST_F(CaptureObjectTest, ViewportAfterACaptureChangesOnlyTheViewport) {
    ZelViewer::SetCurrentViewer(nullptr);
    ZelMMediaCaptureViewer object; // nothing to capture: the capture gives null
    // Even a capture that gives null uses up the pending state, so the viewport set next goes to
    // the current viewport alone and the first one stays all zero.
    EXPECT_EQ(object.GrabTiledViewer(40, 30), nullptr);
    EXPECT_EQ(Access::Read(object).firstViewportPending, 0);
    object.SetCaptureViewerViewport(1, 2, 3, 4);
    const Access::Fields f = Access::Read(object);
    const int zeros[4] = {0, 0, 0, 0}, set[4] = {1, 2, 3, 4};
    EXPECT_TRUE(Access::Fields::Same(f.firstViewport, zeros));
    EXPECT_TRUE(Access::Fields::Same(f.viewport, set));
}

TEST_F(CaptureObjectTest, SettersStoreTheirValues) {
    ZelMMediaCaptureViewer object(_viewer);
    const struct {
        int on;
        int stored;
    } blanking[] = {{7, 1}, {0, 0}, {-1, 1}, {1, 1}, {INT_MIN, 1}};
    for (const auto& b : blanking) {
        // Any non-zero value is stored as 1, negative ones included, so the field only holds 0 or
        // 1.
        object.SetTextBlankingMode(b.on);
        EXPECT_EQ(Access::Read(object).textBlankingMode, b.stored) << b.on;
    }
    object.SetImageList(5);
    // Unlike the blanking mode, these settings are kept exactly as given: a negative thread mode
    // is not corrected, and color components outside 0 to 1 are not clamped.
    object.SetMultiThreadMode(-3);
    object.SetProgessIndicator(2);
    object.SetImageFormat(9);
    object.SetBackgroundColor(-1.0f, 2.5f, 0.25f);
    object.SetCallbackPixel(PixelReceiver);
    Access::Fields f = Access::Read(object);
    EXPECT_EQ(f.imageListMode, 5);
    EXPECT_EQ(f.multiThreadMode, -3);
    EXPECT_EQ(f.progressIndicator, 2);
    EXPECT_EQ(f.imageFormat, 9);
    // Exact comparison is sound here, because -1, 2.5 and 0.25 all have exact float
    // representations.
    EXPECT_EQ(f.backgroundColor[0], -1.0f);
    EXPECT_EQ(f.backgroundColor[1], 2.5f);
    EXPECT_EQ(f.backgroundColor[2], 0.25f);
    EXPECT_EQ(f.callbackPixel, &PixelReceiver);
    object.SetCallbackPixel(nullptr);
    EXPECT_EQ(Access::Read(object).callbackPixel, nullptr);
}

TEST_F(CaptureObjectTest, ImageListOfANewObjectIsEmpty) {
    ZelMMediaCaptureViewer object(_viewer);
    // Started at -1 to show that the call really writes zeros when there is no list, rather than
    // leaving the variables untouched.
    int columns = -1, rows = -1, width = -1, height = -1;
    EXPECT_EQ(object.GetImageList(&columns, &rows, &width, &height), nullptr);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(object.GetImageList(nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(CaptureObjectTest, ImageListWritesOnlyThroughGivenPointers) {
    // Six null entries for 3 columns by 2 rows. The array is on the stack and declared before the
    // object, so it outlives it, and the object's destructor must not try to free it.
    ZelPixelImage* entries[6] = {};
    ZelMMediaCaptureViewer object(_viewer);
    Access::SetLastCapture(object, entries, 3, 2, 300, 200);
    EXPECT_EQ(object.GetImageList(nullptr, nullptr, nullptr, nullptr), entries);
    int columns = -1, height = -1;
    // This call and the next ask for complementary pairs of outputs, so between them each value is
    // checked while its neighbors are null.
    EXPECT_EQ(object.GetImageList(&columns, nullptr, nullptr, &height), entries);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(height, 200);
    int rows = -1, width = -1;
    EXPECT_EQ(object.GetImageList(nullptr, &rows, &width, nullptr), entries);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(width, 300);
}

// Copying is shallow: the copies hold the same list pointer, take no references to the images and
// free nothing when they go.
TEST_F(CaptureObjectTest, CopiesShareTheListAndLeaveItIntact) {
    ZelPixelImage** list = new ZelPixelImage*[2];
    list[0] = new ZelPixelImage(4, 4, ZelPixelImageRGBA32);
    list[1] = nullptr;
    ZelMMediaCaptureViewer original(_viewer, ZelMMediaCaptureViewerSupportKeepColor, Progress);
    original.SetCaptureViewerViewport(1, 1, 9, 9);
    original.SetCallbackPixel(PixelReceiver);
    Access::SetLastCapture(original, list, 2, 1, 8, 4);
    {
        ZelMMediaCaptureViewer copy(original);
        EXPECT_TRUE(Access::Read(copy) == Access::Read(original));
        int columns = 0;
        EXPECT_EQ(copy.GetImageList(&columns, nullptr, nullptr, nullptr), list);
        EXPECT_EQ(columns, 2);
    }
    {
        // Built with another viewer, mode, callback and a support, so that equality after the
        // assignment shows these fields were overwritten and not equal beforehand.
        ZelMMediaCaptureViewer assigned(_other, ZelMMediaCaptureOffScreenCopy, nullptr, _support);
        assigned = original;
        EXPECT_TRUE(Access::Read(assigned) == Access::Read(original));
        EXPECT_EQ(assigned.GetImageList(nullptr, nullptr, nullptr, nullptr), list);
    }
    // Neither destructor freed anything: the list and its image still belong to the caller.
    EXPECT_EQ(original.GetImageList(nullptr, nullptr, nullptr, nullptr), list);
    // The image started with one reference, so 2 here means the copies neither kept an extra one
    // (which would give 3) nor gave up the caller's.
    EXPECT_EQ(list[0]->AddRef(), 2ul);
    list[0]->Release();
    EXPECT_EQ(list[0]->GetFormat(), ZelPixelImageRGBA32);
    {
        ZelMMediaCaptureViewer* held = new ZelMMediaCaptureViewer(original);
        delete held;
    }
    // Zero confirms that this was the last reference. The original still points to the list when
    // it is deleted below, so its own destructor must not touch it either.
    EXPECT_EQ(list[0]->Release(), 0ul);
    delete[] list;
}

TEST(CaptureFreeMemory, NullPointerFailsAndTheSettingIsReported) {
    // 0x80004005 is the Windows code E_FAIL; the cast turns it into the negative int that the
    // function returns. Success is 0.
    EXPECT_EQ(ZelMMediaCaptureViewer::GetFreeMemory(nullptr), static_cast<int>(0x80004005));
    {
        ScopedEnv low("ZELREF_FREE_MEMORY", "777");
        unsigned long bytes = 1;
        EXPECT_EQ(ZelMMediaCaptureViewer::GetFreeMemory(&bytes), 0);
        EXPECT_EQ(bytes, 777ul);
    }
    {
        // Above 32 bits: the figure is not cut to 32 bits.
        ScopedEnv large("ZELREF_FREE_MEMORY", "8589934593");
        unsigned long bytes = 0;
        EXPECT_EQ(ZelMMediaCaptureViewer::GetFreeMemory(&bytes), 0);
        EXPECT_TRUE(bytes == 8589934593ul || bytes < 8589934593ul) << bytes;
        EXPECT_GT(bytes, 0ul);
    }
    // With the setting absent the query must still succeed and report a non-zero figure.
    ScopedEnv unset("ZELREF_FREE_MEMORY", nullptr);
    unsigned long bytes = 0;
    EXPECT_EQ(ZelMMediaCaptureViewer::GetFreeMemory(&bytes), 0);
    EXPECT_GT(bytes, 0ul);
}

// The module value is read at the first construction of the process. Each case runs in a
// freshly started copy of this program (the "threadsafe" death-test style re-executes it), so
// its first construction really is the first.
int FirstConstructionGives(bool setBefore, bool setAfter) {
    // -1 stands for "not read yet". The codes 10 and 11 lie outside the real values 0 and 1, so
    // the exit code of the child process tells a broken step from a wrong value.
    if (ZelMMediaCapture::NonGenericAllowed() != -1)
        return 10; // not read before any construction
    ScopedEnv forceGeneric("ZelPrintKVTForceGeneric", setBefore ? "" : nullptr);
    ZelMMediaCaptureViewer first;
    const int value = ZelMMediaCapture::NonGenericAllowed();
    // Reverses the variable after the first reading. With (false, true) the value is 1, and a
    // second reading by either later construction would turn it into 0 and give 11.
    forceGeneric.Set(setAfter ? "1" : nullptr);
    ZelMMediaCaptureViewer second;
    ZelMMediaCaptureViewer copy(second);
    if (ZelMMediaCapture::NonGenericAllowed() != value)
        return 11; // read again
    return value;
}

TEST(CaptureForceGenericDeathTest, ReadOncePerProcess) {
    // Has to be set before the first EXPECT_EXIT. The child carries its result out as the exit
    // code, and std::_Exit ends it at once without running static destructors.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Absent at the first construction: 1, and setting it later changes nothing.
    EXPECT_EXIT(std::_Exit(FirstConstructionGives(false, true)), testing::ExitedWithCode(1), "");
    // Present (even empty) at the first construction: 0, and removing it later changes nothing.
    EXPECT_EXIT(std::_Exit(FirstConstructionGives(true, false)), testing::ExitedWithCode(0), "");
}

} // namespace
