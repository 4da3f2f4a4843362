// Comparison of two pictures for tests: the share of pixels whose channels all lie within a
// tolerance, the largest channel difference, and the count of bytes that differ.
#ifndef IMAGECOMPARE_H
#define IMAGECOMPARE_H

#include "host/ZelPixelImage.h"
#include "support/PixelBytes.h"

#include <cstdlib>
#include <string>

// Reduces each pixel of two pictures to its worst channel difference, from which both the share
// within tolerance and the overall maximum follow. If the pictures cannot be compared, why gives
// the reason and both figures keep their initial zeros, so a largestDifference of 0 means equality
// only when comparable is true.
struct ImageDifference {
    bool comparable = false;      // same size and format
    double withinTolerance = 0.0; // share of pixels, 0 to 1
    int largestDifference = 0;
    std::string why;
};

inline ImageDifference CompareImages(const ZelPixelImage* a, const ZelPixelImage* b,
                                     int tolerance = 2) {
    ImageDifference result;
    if (!a || !b) {
        result.why = "missing image";
        return result;
    }
    int aw = 0, ah = 0, bw = 0, bh = 0;
    a->GetSize(aw, ah);
    b->GetSize(bw, bh);
    if (aw != bw || ah != bh || a->GetFormat() != b->GetFormat()) {
        result.why = "size or format differs: " + std::to_string(aw) + "x" + std::to_string(ah) +
                     " f" + std::to_string(a->GetFormat()) + " vs " + std::to_string(bw) + "x" +
                     std::to_string(bh) + " f" + std::to_string(b->GetFormat());
        return result;
    }
    result.comparable = true;
    const int bpp = PixelBytes(*a);
    const unsigned char* pa = a->GetPixelsToRead();
    const unsigned char* pb = b->GetPixelsToRead();
    const long long pixels = static_cast<long long>(aw) * ah;
    long long good = 0;
    for (long long i = 0; i < pixels; ++i) {
        int worst = 0;
        for (int c = 0; c < bpp; ++c) {
            int d = std::abs(int(pa[i * bpp + c]) - int(pb[i * bpp + c]));
            if (d > worst)
                worst = d;
        }
        if (worst > result.largestDifference)
            result.largestDifference = worst;
        if (worst <= tolerance)
            ++good;
    }
    result.withinTolerance = pixels ? double(good) / double(pixels) : 1.0;
    return result;
}

// Number of bytes in which two images of the same size and format differ; -1 when they are not
// comparable (a missing image, another size or format).
inline long long DifferingBytes(const ZelPixelImage* a, const ZelPixelImage* b) {
    if (!a || !b)
        return -1;
    int aw = 0, ah = 0, bw = 0, bh = 0;
    a->GetSize(aw, ah);
    b->GetSize(bw, bh);
    if (aw != bw || ah != bh || a->GetFormat() != b->GetFormat())
        return -1;
    const long long bytes = static_cast<long long>(aw) * ah * PixelBytes(*a);
    const unsigned char* p = a->GetPixelsToRead();
    const unsigned char* q = b->GetPixelsToRead();
    long long differing = 0;
    for (long long i = 0; i < bytes; ++i)
        differing += p[i] != q[i];
    return differing;
}

#endif
