// Tile files: the switch, the names, reading back and moving, and real captures that write the
// expected files, move them to the combined names, and whose files reassemble into the same
// picture as an assembled capture.
#include "capture/TileFiles.h"
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelString.h"
#include "host/ZelSystem.h"
#include "refhost/RefViewer.h"
#include "support/HostRef.h"
#include "support/ImageCompare.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ZelMMediaCapture;

// A fresh temporary directory, named as TILING_TEMP_DIRECTORY with a trailing separator, and
// removed with its files at the end.
class TileFileDirectoryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temporary.Path().empty());
        directory = temporary.Path() + "/";
        tileDirectory.Set(directory.c_str());
    }
    void TearDown() override {
        if (viewer)
            viewer->Release();
    }

    // The names in the directory but hidden ones.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const std::string& name : temporary.Files()) {
            if (name[0] != '.')
                names.insert(name);
        }
        return names;
    }

    static std::set<std::string> GridNames(int block, int columns, int rows) {
        std::set<std::string> names;
        for (int c = 1; c <= columns; ++c)
            for (int r = 1; r <= rows; ++r)
                names.insert("image_" + std::to_string(block) + "_" + std::to_string(c) + "_" +
                             std::to_string(r) + ".bmp");
        return names;
    }

    void Touch(const std::string& name) const {
        FILE* file = std::fopen((directory + name).c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("x", file);
        std::fclose(file);
    }

    // The combined files (block 0 names) of a columns x rows grid put together bottom row first,
    // checking that each reads back as an RGB image. Null when a file is missing.
    ZelPixelImage* ReassembleFiles(int columns, int rows, int width, int height) const {
        ZelPixelImage* picture = new ZelPixelImage(width, height, ZelPixelImageRGB24);
        unsigned char* out = picture->GetPixelsToModify();
        std::memset(out, 0, static_cast<size_t>(width) * height * 3);
        int y0 = 0;
        for (int r = 1; r <= rows; ++r) {
            int x0 = 0, th = 0;
            for (int c = 1; c <= columns; ++c) {
                const std::string name =
                    directory + "image_0_" + std::to_string(c) + "_" + std::to_string(r) + ".bmp";
                ZelPixelImage* tile =
                    ZelPixelImage::CreateFromFile(ZelString(name.c_str()), ZelReadOnly, 0);
                if (!tile) {
                    ADD_FAILURE() << "missing " << name;
                    picture->Release();
                    return nullptr;
                }
                EXPECT_EQ(tile->GetFormat(), ZelPixelImageRGB24) << name;
                int tw = 0;
                tile->GetSize(tw, th);
                const unsigned char* in = tile->GetPixelsToRead();
                for (int y = 0; y < th && y0 + y < height && x0 < width; ++y)
                    std::memcpy(out + (static_cast<size_t>(y0 + y) * width + x0) * 3,
                                in + static_cast<size_t>(y) * tw * 3,
                                static_cast<size_t>(std::min(tw, width - x0)) * 3);
                x0 += tw;
                tile->Release();
            }
            y0 += th;
        }
        return picture;
    }

    // An assembled capture of the viewer in RGB.
    ZelPixelImage* AssembledCapture(int width, int height) const {
        ZelMMediaCaptureViewer capture(viewer);
        capture.SetImageFormat(2);
        return capture.GrabTiledViewer(width, height);
    }

    // With the files switched off again, an assembled capture of the same request shows what
    // the combined files of the columns x rows grid show.
    void ExpectFilesShowTheAssembledCapture(int columns, int rows, int width, int height) {
        withFiles.Set(nullptr);
        HostRef<ZelPixelImage> assembled(AssembledCapture(width, height));
        HostRef<ZelPixelImage> files(ReassembleFiles(columns, rows, width, height));
        const ImageDifference difference = CompareImages(files.get(), assembled.get(), 2);
        EXPECT_TRUE(difference.comparable) << difference.why;
        EXPECT_GE(difference.withinTolerance, 0.995);
    }

    // A whole-area viewpoint of 120 x 120, its tiles going to files.
    void UseSingleViewerWithFiles() {
        viewer = RefViewer::Create(RefLayout::Single, 120, 120);
        ASSERT_NE(viewer, nullptr);
        withFiles.Set("1");
    }

    TempDir temporary{"zel_tile_files_"};
    std::string directory;
    ScopedEnv tileDirectory{"TILING_TEMP_DIRECTORY", nullptr};
    ScopedEnv withFiles{"CAPTURE_VIEWER_WITH_FILES", nullptr};
    RefViewer* viewer = nullptr;
};

TEST(TileFileSwitch, OnlyTheFirstCharacterCounts) {
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{"1", true},    {"10", true}, {"1x", true}, {"0", false},
                 {"yes", false}, {"", false},  {" 1", false}};
    ScopedEnv withFiles("CAPTURE_VIEWER_WITH_FILES", nullptr);
    for (const Case& c : cases) {
        withFiles.Set(c.value);
        EXPECT_EQ(TileFilesEnabled(), c.on) << "'" << c.value << "'";
    }
    withFiles.Set(nullptr);
    EXPECT_FALSE(TileFilesEnabled());
}

TEST(TileFileNames, DirectoryTextAndNumbers) {
    const ZelUnicodeString folder("D/");
    EXPECT_STREQ(BlockTileFileName(folder, 0, 2, 3).CastToCharPtr(), "D/image_0_2_3.bmp");
    EXPECT_STREQ(BlockTileFileName(folder, 1, 2, 3).CastToCharPtr(), "D/image_1_2_3.bmp");
    EXPECT_STREQ(CombinedTileFileName(folder, 4, 1).CastToCharPtr(), "D/image_0_4_1.bmp");
    EXPECT_STREQ(BlockTileFileName(folder, 12, 10, 100).CastToCharPtr(), "D/image_12_10_100.bmp");
    // No separator is added: the names start with the directory's last component.
    EXPECT_STREQ(BlockTileFileName(ZelUnicodeString("/tmp/tiles"), 0, 1, 1).CastToCharPtr(),
                 "/tmp/tilesimage_0_1_1.bmp");
    // Text that looks like a format is taken as it stands.
    EXPECT_STREQ(BlockTileFileName(ZelUnicodeString("%s%d/"), 0, 1, 1).CastToCharPtr(),
                 "%s%d/image_0_1_1.bmp");
}

TEST(TileFileNames, DirectoryFromTheVariableOrTheHost) {
    ScopedEnv tileDirectory("TILING_TEMP_DIRECTORY", "/somewhere/else/");
    EXPECT_STREQ(TileFileDirectory().CastToCharPtr(), "/somewhere/else/");
    tileDirectory.Set(nullptr);
    EXPECT_STREQ(TileFileDirectory().CastToCharPtr(), ZelGetTempDirectory());
}

TEST_F(TileFileDirectoryFixture, WritingReadingBackAndRemoving) {
    const ZelUnicodeString folder(directory.c_str());
    EXPECT_EQ(ReadBlockTileFile(folder, 0, 1, 1), nullptr) << "missing file";
    Touch("image_0_1_1.bmp");
    EXPECT_EQ(ReadBlockTileFile(folder, 0, 1, 1), nullptr) << "not a BMP";
    RemoveTileFile(BlockTileFileName(folder, 0, 1, 1));
    EXPECT_EQ(Files(), (std::set<std::string>{"image_0_1_1.bmp"})) << "only tiles are removed";

    ZelPixelImage* tile = new ZelPixelImage(3, 2, ZelPixelImageRGBA32);
    std::memset(tile->GetPixelsToModify(), 200, 3 * 2 * 4);
    int error = 0;
    EXPECT_TRUE(WriteTileFile(tile, TileFileDirectory(), 2, 1, 3, &error));
    EXPECT_EQ(tile->GetFormat(), ZelPixelImageRGB24) << "converted before writing";
    ZelPixelImage* back = ReadBlockTileFile(folder, 2, 1, 3);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFormat(), ZelPixelImageRGB24);
    back->Release();
    EXPECT_EQ(Files(), (std::set<std::string>{"image_0_1_1.bmp", "image_2_1_3.bmp"}));
    RemoveTileFile(BlockTileFileName(folder, 2, 1, 3));
    EXPECT_EQ(Files(), (std::set<std::string>{"image_0_1_1.bmp"}));

    // A folder at the tile's name: the write fails with the reason, nothing else is left.
    ASSERT_EQ(mkdir((directory + "image_0_2_1.bmp").c_str(), 0777), 0);
    EXPECT_FALSE(WriteTileFile(tile, TileFileDirectory(), 0, 2, 1, &error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(Files(), (std::set<std::string>{"image_0_1_1.bmp", "image_0_2_1.bmp"}));
    rmdir((directory + "image_0_2_1.bmp").c_str());
    tile->Release();
}

TEST_F(TileFileDirectoryFixture, PlainCaptureWritesItsGridOfFiles) {
    // A whole-area viewpoint of 120 x 120 at 240 x 240: a plain capture of 2 x 2 tiles.
    ASSERT_NO_FATAL_FAILURE(UseSingleViewerWithFiles());
    ZelMMediaCaptureViewer capture(viewer);
    capture.SetImageList(1);
    EXPECT_EQ(capture.GrabTiledViewer(240, 240), nullptr);
    EXPECT_EQ(Files(), GridNames(0, 2, 2));
    int columns = 0, rows = 0;
    ZelPixelImage** list = capture.GetImageList(&columns, &rows, nullptr, nullptr);
    ASSERT_EQ(columns * rows, 4);
    for (int i = 0; list && i < 4; ++i)
        EXPECT_EQ(list[i], nullptr);
    delete[] list;

    ExpectFilesShowTheAssembledCapture(2, 2, 240, 240);
}

TEST_F(TileFileDirectoryFixture, MultiViewpointCaptureMovesFilesToCombinedNames) {
    // Two side-by-side blocks of 4 x 6 tiles: the combined grid of 8 x 6 files.
    viewer = RefViewer::Create(RefLayout::SideBySide, 200, 120);
    ASSERT_NE(viewer, nullptr);
    withFiles.Set("10");
    ZelMMediaCaptureViewer capture(viewer);
    capture.SetImageList(1);
    ZelPixelImage* result = capture.GrabTiledViewer(400, 240);
    if (result)
        result->Release();
    EXPECT_EQ(Files(), GridNames(0, 8, 6));
    int columns = 0, rows = 0, width = 0, height = 0;
    ZelPixelImage** list = capture.GetImageList(&columns, &rows, &width, &height);
    EXPECT_EQ(columns, 8);
    EXPECT_EQ(rows, 6);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 240);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < columns * rows; ++i)
        EXPECT_EQ(list[i], nullptr) << i;
    delete[] list;

    ExpectFilesShowTheAssembledCapture(8, 6, 400, 240);
}

TEST_F(TileFileDirectoryFixture, ForcedGridWritesEveryTile) {
    // Off-screen drawings of at most 100 x 100 double the 2 x 2 grid of the plain capture.
    ASSERT_NO_FATAL_FAILURE(UseSingleViewerWithFiles());
    ZelMMediaCaptureViewer capture(viewer);
    capture.SetImageList(1);
    {
        ScopedEnv smallDrawings("ZELREF_MAX_PBUFFER", "100x100");
        EXPECT_EQ(capture.GrabTiledViewer(240, 240), nullptr);
    }
    EXPECT_EQ(Files(), GridNames(0, 4, 4));
    delete[] capture.GetImageList(nullptr, nullptr, nullptr, nullptr);
}

// The files of a multi-viewpoint capture are exactly its combined list: the same cells, the same
// pixels, nothing else in the folder. The reference grids list their blocks from the top row
// down, so the first block does not lie at the bottom left and the combined names of block 0's
// files are taken by other blocks' tiles; the stacked layout lists the bottom block first.
TEST_F(TileFileDirectoryFixture, MultiBlockFilesAreExactlyTheCombinedList) {
    const struct {
        RefLayout layout;
        const char* name;
    } layouts[] = {{RefLayout::Grid2x2, "grid2x2"},
                   {RefLayout::Grid3x3, "grid3x3"},
                   {RefLayout::Stacked, "stacked"}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        RefViewer* grid = RefViewer::Create(layout.layout, 240, 144);
        ASSERT_NE(grid, nullptr);
        withFiles.Set(nullptr);
        ZelMMediaCaptureViewer inMemory(grid);
        inMemory.SetImageFormat(2);
        inMemory.SetImageList(1);
        HostRef<ZelPixelImage> picture(inMemory.GrabTiledViewer(720, 432));
        int columns = 0, rows = 0;
        ZelPixelImage** list = inMemory.GetImageList(&columns, &rows, nullptr, nullptr);
        ASSERT_NE(list, nullptr);

        withFiles.Set("1");
        ZelMMediaCaptureViewer toFiles(grid);
        toFiles.SetImageList(1);
        HostRef<ZelPixelImage> again(toFiles.GrabTiledViewer(720, 432));
        int fileColumns = 0, fileRows = 0;
        delete[] toFiles.GetImageList(&fileColumns, &fileRows, nullptr, nullptr);
        EXPECT_EQ(fileColumns, columns);
        EXPECT_EQ(fileRows, rows);
        EXPECT_EQ(toFiles.GetTileFileFailures(nullptr, nullptr, nullptr, nullptr), 0);

        std::set<std::string> listed;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                ZelPixelImage* tile = list[r * columns + c];
                if (!tile)
                    continue;
                const std::string name =
                    "image_0_" + std::to_string(c + 1) + "_" + std::to_string(r + 1) + ".bmp";
                listed.insert(name);
                HostRef<ZelPixelImage> file(ZelPixelImage::CreateFromFile(
                    ZelString((directory + name).c_str()), ZelReadOnly, 0));
                const ImageDifference difference = CompareImages(file.get(), tile, 0);
                EXPECT_TRUE(difference.comparable) << name << ": " << difference.why;
                EXPECT_EQ(difference.withinTolerance, 1.0) << name;
                tile->Release();
            }
        }
        delete[] list;
        EXPECT_FALSE(listed.empty());
        EXPECT_EQ(Files(), listed);
        for (const std::string& name : temporary.Files())
            unlink((directory + name).c_str());
        grid->Release();
    }
}

// A link planted at a tile's name is replaced by the tile, its target untouched; a tile that
// cannot be written (a folder holds its name) is reported with its place and reason.
TEST_F(TileFileDirectoryFixture, LinksAreReplacedAndFailedTilesReported) {
#if defined(_WIN32)
    GTEST_SKIP() << "no symbolic links on Windows";
#endif
    TempDir outside("zel_tile_target_");
    const std::string target = outside / "target";
    {
        FILE* file = std::fopen(target.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("keep", file);
        std::fclose(file);
    }
    ASSERT_EQ(symlink(target.c_str(), (directory + "image_0_2_1.bmp").c_str()), 0);
    ASSERT_EQ(mkdir((directory + "image_0_1_2.bmp").c_str(), 0777), 0);
    Touch("image_0_1_2.bmp/inside"); // a folder that nothing may remove

    ASSERT_NO_FATAL_FAILURE(UseSingleViewerWithFiles());
    ZelMMediaCaptureViewer capture(viewer);
    capture.SetImageList(1);
    EXPECT_EQ(capture.GrabTiledViewer(240, 240), nullptr);
    delete[] capture.GetImageList(nullptr, nullptr, nullptr, nullptr);

    int block = -1, column = -1, row = -1, error = -1;
    EXPECT_EQ(capture.GetTileFileFailures(&block, &column, &row, &error), 1);
    EXPECT_EQ(block, 0);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(Files(), (std::set<std::string>{"image_0_1_1.bmp", "image_0_1_2.bmp",
                                              "image_0_2_1.bmp", "image_0_2_2.bmp"}));
    struct stat info;
    ASSERT_EQ(lstat((directory + "image_0_2_1.bmp").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    FILE* file = std::fopen(target.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, file), 4u);
    std::fclose(file);
    EXPECT_STREQ(text, "keep");
    unlink((directory + "image_0_1_2.bmp/inside").c_str());
    rmdir((directory + "image_0_1_2.bmp").c_str());
}

} // namespace
