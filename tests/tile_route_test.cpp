// Where a capture's tiles go: the one decision from the capture's options, for each grab and for
// the blocks of a capture viewpoint by viewpoint.
#include "capture/TileRoute.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ZelMMediaCapture;

// The route in words: each grab's destinations in their order, its order of tiles and memory
// kind, then after "|" what the blocks of a capture viewpoint by viewpoint make.
std::string Describe(const TileRoute& route) {
    static const char* const kinds[] = {"assembled", "listed", "files", "callback"};
    std::string text;
    const auto add = [&text](bool on, const char* word) {
        if (on)
            text += std::string(word) + " ";
    };
    add(route.assembled, "assembled");
    add(route.sink, "sink");
    add(route.files, "files");
    add(route.callback, "callback");
    add(route.list, "list");
    add(route.inOrder, "in-order");
    add(route.drawingListed, "drawing-listed");
    text += std::string("memory:") + kinds[static_cast<int>(route.memory)] + " | ";
    add(route.wholeResult, "whole-result");
    add(route.combinedList, "combined-list");
    add(route.combinedFiles, "combined-files");
    return text;
}

TEST(TileRoute, OptionsDecideEveryDestination) {
    const struct {
        TileOptions options;
        const char* route;
    } cases[] = {
        {{}, "assembled memory:assembled | whole-result "},
        // Tile files only replace delivered tiles: an assembled capture writes none.
        {{.files = true}, "assembled memory:assembled | whole-result "},
        // The blocks are still stitched into a result, memory allowing.
        {{.callback = true}, "callback in-order memory:callback | whole-result "},
        {{.callback = true, .files = true}, "files in-order memory:files | whole-result "},
        {{.list = true}, "list memory:listed | combined-list "},
        // A block drawn once lists its one drawing; a plain capture drawn once lists nothing.
        {{.list = true, .blocks = true}, "list drawing-listed memory:listed | combined-list "},
        // The list is still made, its entries empty: the files are the tiles.
        {{.list = true, .files = true}, "files list memory:files | combined-list combined-files "},
        {{.list = true, .sink = true}, "sink list in-order memory:listed | combined-list "},
        {{.sink = true, .files = true}, "sink files in-order memory:files | "},
        // Blocks whose combined tiles are cut from the result are drawn into it...
        {{.list = true, .blocks = true, .listFromPicture = true},
         "assembled memory:assembled | whole-result combined-list "},
        // ... unless their tiles go to a callback too: then they are listed as well.
        {{.callback = true, .list = true, .blocks = true, .listFromPicture = true},
         "callback list in-order drawing-listed memory:listed | whole-result combined-list "},
        {{.list = true, .sink = true, .blocks = true, .listFromPicture = true},
         "sink in-order memory:callback | combined-list "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(ChooseTileRoute(c.options)), c.route);
}

} // namespace
