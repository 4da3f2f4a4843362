// zelgrab's plain parts, on every platform: the command line, the state file of --repeat (read
// as untrusted input) and the picture writer (PNG decoded back, BMP read back by the host). The
// writer's files of one picture are also kept to compare two builds byte for byte: with
// ZEL_PICTURE_DIR set and ZEL_PICTURE_MODE=write they are written there, with
// ZEL_PICTURE_MODE=compare each must equal the file there (scripts/run-wine-tests writes the
// Linux build's and has the Windows build compare its own).
#include "GrabOptions.h"
#include "LastSelection.h"
#include "PictureWriter.h"

#include "host/ZelPixelImage.h"
#include "host/ZelString.h"
#include "refhost/RefAtomicFile.h"
#include "support/HostRef.h"
#include "support/PictureExchange.h"
#include "support/PixelBytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace ZelGrab;

// Only the space character separates words. A word is stored when a space ends it and empty words
// are dropped, so two spaces in a row add nothing and "" gives an empty vector.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no space after it, so the loop leaves it unstored; without this step "-o
    // a.png" would lose its file name.
    if (!word.empty())
        words.push_back(word);
    return words;
}

TEST(ZelgrabOptions, AcceptedCommandLines) {
    struct Case {
        const char* line;
        GrabKind kind;
        PixelLayout layout;
        OutputKind output;
    };
    // The output kind follows the file's extension in either case, so A.BMP gives Bmp, and the
    // layout is Rgba unless --format says otherwise. Naming the same mode twice is accepted, while
    // two different modes are among the refused lines of the next test.
    const Case cases[] = {
        {"-o a.png", GrabKind::Full, PixelLayout::Rgba, OutputKind::Png},
        {"--active --format rgb -o A.BMP", GrabKind::Active, PixelLayout::Rgb, OutputKind::Bmp},
        {"--window --frame -o w.png", GrabKind::Window, PixelLayout::Rgba, OutputKind::Png},
        {"--region --cursor -o r.png", GrabKind::Region, PixelLayout::Rgba, OutputKind::Png},
        {"--fixed 640x480 -o f.bmp", GrabKind::Fixed, PixelLayout::Rgba, OutputKind::Bmp},
        {"--repeat --repeat -o r.png", GrabKind::Repeat, PixelLayout::Rgba, OutputKind::Png},
        {"--full --full --format rgba -o x.png", GrabKind::Full, PixelLayout::Rgba,
         OutputKind::Png},
    };
    for (const Case& c : cases) {
        const GrabParseResult result = ParseGrabArguments(Split(c.line));
        ASSERT_TRUE(result.ok) << c.line << ": " << result.error;
        EXPECT_EQ(result.options.kind, c.kind) << c.line;
        EXPECT_EQ(result.options.layout, c.layout) << c.line;
        EXPECT_EQ(result.options.outputKind, c.output) << c.line;
    }
    // The size takes a capital X as well as a small one, and --frame may go with --fixed as it
    // does with --window.
    const GrabParseResult fixed = ParseGrabArguments(Split("--fixed 640X480 --frame -o f.png"));
    EXPECT_EQ(fixed.options.fixedWidth, 640);
    EXPECT_EQ(fixed.options.fixedHeight, 480);
    EXPECT_TRUE(fixed.options.frame);
    EXPECT_TRUE(ParseGrabArguments({"--help"}).help);
}

TEST(ZelgrabOptions, RefusedCommandLines) {
    // Some lines lack something needed, such as the -o option, its value or the size after
    // --fixed; "-o .png" has an extension but no name before it. For sizes, zero, a negative
    // number, a missing height, a third number and 100001 are all refused.
    const char* lines[] = {"",
                           "--full",
                           "-o",
                           "-o picture.gif",
                           "-o .png",
                           "--bogus -o a.png",
                           "--fixed -o a.png",
                           "--fixed 0x10 -o a.png",
                           "--fixed 10x -o a.png",
                           "--fixed 100001x10 -o a.png",
                           "--fixed -5x10 -o a.png",
                           "--fixed 10x10x10 -o a.png",
                           "--format grey -o a.png",
                           "--format -o a.png",
                           "--region --window -o a.png",
                           "--repeat --fixed 10x10 -o a.png"};
    for (const char* line : lines) {
        const GrabParseResult result = ParseGrabArguments(Split(line));
        EXPECT_FALSE(result.ok) << "'" << line << "'";
        EXPECT_FALSE(result.error.empty()) << line;
        // The message has to stay on one line, so it may hold no line break, whatever the refused
        // argument was.
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << line;
    }
}

TEST(ZelgrabState, EachSelectionReadsBackAsWritten) {
    LastSelection window;
    window.kind = GrabKind::Window;
    // A negative left edge has to survive the round trip, since the rectangle may start left of
    // the origin.
    window.left = -8;
    window.top = 20;
    window.right = 640;
    window.bottom = 500;
    window.window = 0x1234abcdull;
    window.process = 4242;
    LastSelection region;
    region.kind = GrabKind::Region;
    region.left = 100;
    region.top = 100;
    region.right = 300;
    region.bottom = 250;
    for (const LastSelection& selection : {window, region}) {
        LastSelection read;
        std::string error;
        ASSERT_TRUE(ParseLastSelection(FormatLastSelection(selection), read, error)) << error;
        // The two selections are compared through their formatted text, so a field counts here
        // only if FormatLastSelection writes it.
        EXPECT_EQ(FormatLastSelection(read), FormatLastSelection(selection));
    }
}

TEST(ZelgrabState, MalformedFilesAreRefused) {
    // A correct first line, so that the texts built on it are refused for what follows. The second
    // text spells out its own first line because the version number there is what is wrong.
    const std::string head = "zelgrab last selection 1\n";
    // Rectangles are left, top, right, bottom: "10 0 10 10" is refused because left equals right
    // and the width is 0. The window line must agree with the mode: a region with window 5 is
    // refused, and so is a window selection with window 0. Trailing text, a plus sign and numbers
    // too big for their field are refused too.
    const std::string texts[] = {
        "",
        "zelgrab last selection 2\nmode full\nrect 0 0 10 10\nwindow 0 0\n",
        head + "mode repeat\nrect 0 0 10 10\nwindow 0 0\n",
        head + "mode region\nrect 0 0 10\nwindow 0 0\n",
        head + "mode region\nrect 10 0 10 10\nwindow 0 0\n",
        head + "mode region\nrect 0 0 10 5x\nwindow 0 0\n",
        head + "mode region\nrect 0 0 99999999999999999999 10\nwindow 0 0\n",
        head + "mode region\nrect 0 0 2000000 10\nwindow 0 0\n",
        head + "mode region\nrect 0 0 10 10\nwindow 5 1\n",
        head + "mode window\nrect 0 0 10 10\nwindow 0 0\n",
        head + "mode window\nrect 0 0 10 10\nwindow -5 1\n",
        head + "mode window\nrect 0 0 10 10\nwindow 5 99999999999\n",
        head + "mode region\nrect 0 0 10 10\nwindow 0 0\nextra\n",
        head + "mode region\nrect +1 0 10 10\nwindow 0 0\n",
    };
    for (const std::string& text : texts) {
        LastSelection selection;
        // A marker value: the parser may change the caller's selection only once the whole text is
        // accepted, so 77 must still be there after a refusal at any line.
        selection.left = 77;
        std::string error;
        EXPECT_FALSE(ParseLastSelection(text, selection, error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(selection.left, 77) << "changed by a refused file";
    }
}

TEST(ZelgrabState, SavedAtomicallyAndLoaded) {
    TempDir dir;
    const std::string path = dir.Path() + "/zelgrab-last.txt";
    LastSelection selection;
    selection.kind = GrabKind::Fixed;
    selection.right = 400;
    selection.bottom = 300;
    std::string error;
    ASSERT_TRUE(SaveLastSelection(path, selection, error)) << error;
    // The second save goes over a file that already exists. The changed left edge shows which save
    // the load below returns: 10 can come only from the second.
    selection.left = 10;
    ASSERT_TRUE(SaveLastSelection(path, selection, error)) << error;
    LastSelection read;
    ASSERT_TRUE(LoadLastSelection(path, read, error)) << error;
    EXPECT_EQ(read.left, 10);
    EXPECT_EQ(read.kind, GrabKind::Fixed);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the load reads it.
    std::ofstream(path) << std::string(4096, 'x');
    EXPECT_FALSE(LoadLastSelection(path, read, error));
    // The text would also fail as a malformed selection, so the message is checked to show that
    // the size was the reason.
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    // A file that does not exist is a failure too, not an empty selection.
    EXPECT_FALSE(LoadLastSelection(dir.Path() + "/missing.txt", read, error));
}

// An image with distinct pixels, rows from the bottom.
ZelPixelImage* PatternImage(int width, int height, ZelPixelImageFormat format) {
    // The caller owns the new image; the tests hand it straight to a HostRef.
    ZelPixelImage* image = new ZelPixelImage(width, height, format);
    unsigned char* pixels = image->GetPixelsToModify();
    const int bytes = PixelBytes(format);
    // The i / 13 term keeps the bytes from repeating every 256: byte 0 is 0, but byte 256 is 1792
    // + 19 = 1811, which is 19 after the cast. Swapped or shifted rows therefore show up as
    // differences.
    for (int i = 0; i < width * height * bytes; ++i)
        pixels[i] = static_cast<unsigned char>(i * 7 + i / 13);
    return image;
}

TEST(ZelgrabWriter, PngDecodesToTheSamePixelsTopRowFirst) {
    for (ZelPixelImageFormat format : {ZelPixelImageRGBA32, ZelPixelImageRGB24}) {
        // In RGB a row is 37 * 3 = 111 bytes, not a multiple of 4, so padding wrongly added to or
        // left out of a row would shift the pixels after it.
        const int width = 37, height = 11, bytes = PixelBytes(format);
        HostRef<ZelPixelImage> image(PatternImage(width, height, format));
        const std::vector<unsigned char> png = EncodePng(image.get());
        ASSERT_FALSE(png.empty());
        int w = 0, h = 0, channels = 0;
        // The last argument 0 keeps the channel count stored in the file, so the check of channels
        // below shows whether the PNG really has 4 or 3 of them.
        unsigned char* decoded =
            stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &channels, 0);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(channels, bytes);
        const unsigned char* pixels = image->GetPixelsToRead();
        long differences = 0;
        // Decoded rows run from the top and the image's from the bottom, so decoded row 0 is
        // compared with image row 10. Counting the differences gives one failure with a total
        // instead of one for each wrong byte.
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < width * bytes; ++i)
                differences +=
                    decoded[y * width * bytes + i] != pixels[(height - 1 - y) * width * bytes + i];
        EXPECT_EQ(differences, 0);
        stbi_image_free(decoded);
    }
}

TEST(ZelgrabWriter, FilesCarryTheirNameOnlyWhenComplete) {
    TempDir dir;
    HostRef<ZelPixelImage> image(PatternImage(20, 10, ZelPixelImageRGBA32));
    for (OutputKind kind : {OutputKind::Png, OutputKind::Bmp}) {
        const std::string path = dir.Path() + (kind == OutputKind::Png ? "/a.png" : "/a.bmp");
        RefAtomicFile file;
        ASSERT_TRUE(file.Create(path));
        std::string error;
        ASSERT_TRUE(WritePicture(image.get(), kind, file, error)) << error;
        // The file is opened under its final name while the RefAtomicFile is still alive, so
        // WritePicture itself must have put it there, not the destructor.
        std::FILE* written = std::fopen(path.c_str(), "rb");
        ASSERT_NE(written, nullptr);
        std::fclose(written);
    }
    HostRef<ZelPixelImage> back(
        ZelPixelImage::CreateFromFile(ZelString((dir.Path() + "/a.bmp").c_str()), ZelReadOnly, 0));
    ASSERT_TRUE(back);
    // An image without pixels leaves nothing behind.
    HostRef<ZelPixelImage> empty(new ZelPixelImage(0, 0, ZelPixelImageRGBA32));
    RefAtomicFile file;
    ASSERT_TRUE(file.Create(dir.Path() + "/b.png"));
    std::string error;
    // Create has already succeeded, so the refusal comes from the writing step, and its message
    // must name the file.
    EXPECT_FALSE(WritePicture(empty.get(), OutputKind::Png, file, error));
    EXPECT_NE(error.find("b.png"), std::string::npos);
    // The listing is taken while the refused file object is still in scope, so the failed write
    // must already have cleaned up. Sorting makes the comparison independent of the order in which
    // the directory is listed.
    std::vector<std::string> left = dir.Files();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.bmp", "a.png"}));
}

// Binary mode matters on Windows, where text mode would translate line ends and stop at a Ctrl-Z
// byte. A file that cannot be opened gives an empty vector, which the caller has to check for.
std::vector<unsigned char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

TEST(ZelgrabWriter, SameBytesOnEveryBuild) {
    // The test is skipped unless the exchange is set up. The run that writes has to come before
    // the one that compares, because the latter reads the files the former left in the directory.
    PictureExchange exchange;
    if (!ReadPictureExchange(exchange))
        GTEST_SKIP() << "ZEL_PICTURE_DIR and ZEL_PICTURE_MODE are not set";
    const std::string& directory = exchange.directory;
    const bool write = exchange.write;
    struct Case {
        const char* name;
        ZelPixelImageFormat format;
        OutputKind kind;
    };
    const Case cases[] = {{"zelgrab-rgba.png", ZelPixelImageRGBA32, OutputKind::Png},
                          {"zelgrab-rgb.png", ZelPixelImageRGB24, OutputKind::Png},
                          {"zelgrab-rgba.bmp", ZelPixelImageRGBA32, OutputKind::Bmp}};
    for (const Case& c : cases) {
        // The pattern depends only on the size and format, so both builds encode the same pixels
        // and a difference in the files comes from the writer.
        HostRef<ZelPixelImage> image(PatternImage(301, 97, c.format));
        const std::string path = directory + "/" + c.name;
        // Declared before the RefAtomicFile, so it is destroyed after it and the directory
        // outlives the file object that works in it.
        TempDir dir;
        // When comparing, this build's picture goes to the temporary directory, so the other
        // build's file is not overwritten before it is read.
        const std::string mine = write ? path : dir.Path() + "/" + c.name;
        RefAtomicFile file;
        ASSERT_TRUE(file.Create(mine)) << mine;
        std::string error;
        ASSERT_TRUE(WritePicture(image.get(), c.kind, file, error)) << error;
        if (!write) {
            const std::vector<unsigned char> other = FileBytes(path);
            // Stops at a missing or empty file, which would otherwise be reported as a difference
            // between the builds.
            ASSERT_FALSE(other.empty()) << "no file " << path;
            // Comparing with == inside EXPECT_TRUE keeps the failure message to the file's name,
            // without bytes from the two vectors.
            EXPECT_TRUE(FileBytes(mine) == other) << c.name << " differs from the other build's";
        }
    }
}

} // namespace
