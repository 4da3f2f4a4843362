// The host images' pixel buffers: buffers given back are reused for the same size and come
// back zeroed unless the taker writes them whole, the pool keeps no more than its bounds, and
// images made while others are destroyed on other threads always start zeroed.
#include "host/ZelPixelImage.h"
#include "refhost/ImageOverwrite.h"
#include "refhost/PixelBufferPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

namespace {

bool AllZero(const unsigned char* bytes, std::size_t count) {
    return std::all_of(bytes, bytes + count, [](unsigned char v) { return v == 0; });
}

// A buffer of the pool with every byte set, as a drawing leaves it.
unsigned char* DirtyBuffer(PixelBufferPool& pool, std::size_t bytes) {
    unsigned char* buffer = pool.Take(bytes);
    if (buffer)
        std::memset(buffer, 0xA5, bytes);
    return buffer;
}

TEST(PixelBufferPool, GivenBackIsTakenAgainZeroedForTheSameSizeOnly) {
    PixelBufferPool pool(1 << 20);
    const std::size_t bytes = 3000;
    unsigned char* older = DirtyBuffer(pool, bytes);
    unsigned char* newer = DirtyBuffer(pool, bytes);
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    pool.Give(older, bytes);
    pool.Give(newer, bytes);
    EXPECT_EQ(pool.KeptBytes(), 2 * bytes);

    // The newest of the size comes back first, zeroed.
    unsigned char* again = pool.Take(bytes);
    EXPECT_EQ(again, newer);
    EXPECT_TRUE(AllZero(again, bytes));
    EXPECT_EQ(pool.KeptBytes(), bytes);

    // Another size gets a new buffer (which may lie where the freed one was), and the oldest
    // kept one is freed for it.
    unsigned char* other = pool.Take(bytes + 1);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(AllZero(other, bytes + 1));
    EXPECT_EQ(pool.KeptBytes(), 0u);

    pool.Give(again, bytes);
    pool.Give(other, bytes + 1);
    pool.Give(nullptr, bytes); // ignored
    EXPECT_EQ(pool.KeptBytes(), 2 * bytes + 1);
    EXPECT_EQ(pool.Take(0), nullptr);
}

// A taker that writes every byte gets a kept buffer as it was left, and is told so; a new
// buffer is zeros.
TEST(PixelBufferPool, KeptBuffersAreZeroedOnlyForTakersThatNeedIt) {
    PixelBufferPool pool(1 << 20);
    const std::size_t bytes = 5000;
    bool zeroed = false;
    unsigned char* fresh = pool.Take(bytes, zeroed);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(zeroed);
    EXPECT_TRUE(AllZero(fresh, bytes));
    std::memset(fresh, 0xA5, bytes);
    pool.Give(fresh, bytes);
    unsigned char* kept = pool.Take(bytes, zeroed);
    EXPECT_EQ(kept, fresh);
    EXPECT_FALSE(zeroed);
    EXPECT_EQ(kept[0], 0xA5);
    EXPECT_EQ(kept[bytes - 1], 0xA5);
    pool.Give(kept, bytes);
    unsigned char* zeros = pool.Take(bytes);
    EXPECT_TRUE(AllZero(zeros, bytes));
    pool.Give(zeros, bytes);
}

// An image on a reused buffer reads as zeros however it is first reached, and cuts, zooms and
// format changes of it (which write their images whole) hold exactly their source's pixels.
TEST(PixelBufferPool, ImagesOnReusedBuffersReadAsZerosAndCopiesAsTheirSource) {
    const int width = 64, height = 48;
    const std::size_t bytes = std::size_t(width) * height * 4;
    const auto dirtied = [&] {
        ZelPixelImage* image = new ZelPixelImage(width, height, ZelPixelImageRGBA32);
        std::memset(image->GetPixelsToModify(), 0x5A, bytes);
        image->Release();
        return new ZelPixelImage(width, height, ZelPixelImageRGBA32);
    };
    ZelPixelImage* read = dirtied();
    EXPECT_TRUE(AllZero(read->GetPixelsToRead(), bytes));
    read->Release();
    ZelPixelImage* cutOf = dirtied();
    ZelPixelImage* cut = cutOf->CreateSubImage(0, 0, width, height);
    ZelPixelImage* zoomed = cutOf->CreateZoomedImage(width, height, 0);
    ASSERT_NE(cut, nullptr);
    ASSERT_NE(zoomed, nullptr);
    EXPECT_TRUE(AllZero(cut->GetPixelsToRead(), bytes));
    EXPECT_TRUE(AllZero(zoomed->GetPixelsToRead(), bytes));
    ASSERT_EQ(cutOf->ChangeFormat(ZelPixelImageRGB24), 1);
    EXPECT_TRUE(AllZero(cutOf->GetPixelsToRead(), std::size_t(width) * height * 3));
    cut->Release();
    zoomed->Release();
    cutOf->Release();
    // Pixels taken to be overwritten are what the taker wrote.
    ZelPixelImage* written = dirtied();
    unsigned char* pixels = RefPixelsToOverwrite(written);
    std::memset(pixels, 0x11, bytes);
    EXPECT_EQ(written->GetPixelsToRead()[bytes / 2], 0x11);
    written->Release();
}

TEST(PixelBufferPool, KeepsNoMoreThanItsCapacityAndCount) {
    struct Case {
        std::size_t capacity, bytes, given, keptBuffers;
    };
    const Case cases[] = {
        {10000, 3000, 5, 3},  // bytes: the oldest go first
        {10000, 10001, 1, 0}, // larger than the whole capacity
        {1 << 20, 100, PixelBufferPool::kMaxKept + 4, PixelBufferPool::kMaxKept}, // count
        {0, 100, 2, 0}, // a pool that keeps nothing
    };
    for (const Case& c : cases) {
        PixelBufferPool pool(c.capacity);
        std::vector<unsigned char*> buffers;
        for (std::size_t i = 0; i < c.given; ++i)
            buffers.push_back(DirtyBuffer(pool, c.bytes));
        for (unsigned char* buffer : buffers)
            pool.Give(buffer, c.bytes);
        EXPECT_EQ(pool.KeptBytes(), c.keptBuffers * c.bytes) << c.capacity << " " << c.bytes;
        // The newest are the ones kept, taken newest first.
        std::vector<unsigned char*> taken;
        for (std::size_t i = 0; i < c.keptBuffers; ++i) {
            taken.push_back(pool.Take(c.bytes));
            EXPECT_EQ(taken.back(), buffers[c.given - 1 - i]);
            EXPECT_TRUE(AllZero(taken.back(), c.bytes));
        }
        for (unsigned char* buffer : taken)
            pool.Give(buffer, c.bytes);
    }
}

TEST(PixelBufferPool, LargeMappedBuffersAreKeptAndZeroedToo) {
    const std::size_t bytes = std::size_t(9) << 20; // mapped from the system, not the heap
    PixelBufferPool pool(std::size_t(32) << 20);
    unsigned char* buffer = DirtyBuffer(pool, bytes);
    ASSERT_NE(buffer, nullptr);
    pool.Give(buffer, bytes);
    unsigned char* again = pool.Take(bytes);
    EXPECT_EQ(again, buffer);
    EXPECT_TRUE(AllZero(again, bytes));
    pool.Give(again, bytes);
}

// Tiles made on one thread while others drop theirs, as a capture with copy workers does:
// every new image of the shared pool starts zeroed whoever gave its buffer back.
TEST(PixelBufferPoolThreads, ImagesMadeWhileOthersAreDroppedStartZeroed) {
    const int width = 300, height = 200, rounds = 200, threads = 4;
    const std::size_t bytes = std::size_t(width) * height * 4;
    std::vector<std::thread> droppers;
    std::vector<int> notZero(threads, 0);
    for (int t = 0; t < threads; ++t) {
        droppers.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                ZelPixelImage* image = new ZelPixelImage(width, height, ZelPixelImageRGBA32);
                if (!AllZero(image->GetPixelsToRead(), bytes))
                    ++notZero[t];
                std::memset(image->GetPixelsToModify(), 0xFF, bytes);
                image->Release();
            }
        });
    }
    for (std::thread& thread : droppers)
        thread.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(notZero[t], 0) << "thread " << t;
}

} // namespace
