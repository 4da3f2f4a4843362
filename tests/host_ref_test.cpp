// The reference holder of the library and the image-list contract: a held reference is given up
// once on every way out, a replacement the host did not make keeps the held object, a handed-on
// reference is no longer the holder's, and a list gives up each entry and then the array.
#include "capture/HostRef.h"

#include "host/ZelPixelImage.h"

#include <gtest/gtest.h>

namespace {

using ZelMMediaCapture::HostRef;
using ZelMMediaCapture::ReleaseImageList;

// A reference-counted stand-in that counts the references given up.
struct Counted {
    int* released;
    void Release() { ++*released; }
};

TEST(HostRef, ReleasesOnceAndKeepsWhatNoCallMade) {
    int first = 0, second = 0;
    Counted a{&first}, b{&second};
    {
        HostRef<Counted> held(&a);
        held.ReplaceWith(nullptr); // a host call that gave nothing
        EXPECT_EQ(held.get(), &a);
        EXPECT_EQ(first, 0);
        held.ReplaceWith(&b);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(held.get(), &b);
    }
    EXPECT_EQ(second, 1);

    second = 0;
    {
        HostRef<Counted> held(&b);
        EXPECT_EQ(held.release(), &b);
        EXPECT_FALSE(held);
    }
    EXPECT_EQ(second, 0) << "a handed-on reference is the taker's";
}

TEST(ImageList, EachEntryThenTheArray) {
    ZelPixelImage* kept = new ZelPixelImage(2, 2, ZelPixelImageRGB24);
    kept->AddRef(); // the test's own reference, to see the list's go
    ZelPixelImage** list =
        new ZelPixelImage* [3] { kept, nullptr, new ZelPixelImage(1, 1, ZelPixelImageL8) };
    ReleaseImageList(list, 3);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(kept->Release(), 0u) << "the list gave up its reference, ours was the last";
    ZelPixelImage** none = nullptr;
    ReleaseImageList(none, 5); // no list: nothing to give up
}

} // namespace
