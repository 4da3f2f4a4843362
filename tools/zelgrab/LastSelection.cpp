// LastSelection: the state file of --repeat.
#include "LastSelection.h"

#include "refhost/RefAtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace ZelGrab {

namespace {

// Converts a selection to and from a four-line text and keeps that text in a file.
// FormatLastSelection and ParseLastSelection mirror each other, so a change to the wording or
// order of lines in one needs the same change in the other. LoadLastSelection limits the size
// before it parses, and SaveLastSelection formats first and then commits the finished file.
// Failures are returned as false with a reason, and the parser fills the caller's selection as its
// last step, so a refused text leaves it as it was.
const char kHeader[] = "zelgrab last selection 1";
// A state file is a few dozen bytes; anything much larger is not one.
const std::size_t kMaxFileSize = 512;
// Coordinates of a rectangle: screens, also several side by side, lie well inside.
const long long kMinCoordinate = -1000000;
const long long kMaxCoordinate = 1000000;

// A decimal integer (optional minus sign, then digits only) within [low, high].
bool ParseInteger(const std::string& text, long long low, long long high, long long& value) {
    // A lone minus sign leaves no digits after start and is refused, as is empty text.
    std::size_t start = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (text.size() == start || text.size() > 20)
        return false;
    // strtoll itself would accept leading spaces, a plus sign and trailing letters; this check
    // keeps them out.
    for (std::size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    // strtoll reports overflow through errno alone and does not clear it on success, so an older
    // error would otherwise be taken for one of its own.
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// The words of one line, split at single spaces.
std::vector<std::string> Words(const std::string& line) {
    // Extraction treats any run of white space as one break, so a carriage return at the end of a
    // line does not stick to the last word.
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

bool KindFromName(const std::string& name, GrabKind& kind) {
    // Repeat is left out: it is a way to grab and not a selection, so a file with that mode is
    // refused.
    const GrabKind kinds[] = {GrabKind::Full, GrabKind::Active, GrabKind::Window, GrabKind::Region,
                              GrabKind::Fixed};
    for (GrabKind candidate : kinds)
        if (name == GrabKindName(candidate)) {
            kind = candidate;
            return true;
        }
    return false;
}

} // namespace

std::string FormatLastSelection(const LastSelection& selection) {
    std::ostringstream out;
    out << kHeader << "\nmode " << GrabKindName(selection.kind) << "\nrect " << selection.left
        << ' ' << selection.top << ' ' << selection.right << ' ' << selection.bottom << "\nwindow "
        << selection.window << ' ' << selection.process << '\n';
    return out.str();
}

bool ParseLastSelection(const std::string& text, LastSelection& selection, std::string& error) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // The newline after the last line adds no empty fifth line, so the text passes with or without
    // it.
    while (std::getline(in, line))
        lines.push_back(line);
    if (lines.size() != 4 || lines[0] != kHeader) {
        error = "not a zelgrab state file";
        return false;
    }
    LastSelection parsed;
    const std::vector<std::string> mode = Words(lines[1]), rect = Words(lines[2]),
                                   window = Words(lines[3]);
    if (mode.size() != 2 || mode[0] != "mode" || !KindFromName(mode[1], parsed.kind)) {
        error = "bad mode line";
        return false;
    }
    long long values[4] = {};
    bool rectOk = rect.size() == 5 && rect[0] == "rect";
    // The size test in rectOk guards the indexing, and the loop stops at the first bad number. The
    // index is one ahead because word 0 is the keyword.
    for (int i = 0; rectOk && i < 4; ++i)
        rectOk = ParseInteger(rect[std::size_t(i) + 1], kMinCoordinate, kMaxCoordinate, values[i]);
    // Right and bottom are exclusive, so equal edges mean an empty rectangle: 100 100 300 250
    // passes, 100 100 100 250 does not.
    if (!rectOk || values[2] <= values[0] || values[3] <= values[1]) {
        error = "bad rectangle";
        return false;
    }
    parsed.left = int(values[0]);
    parsed.top = int(values[1]);
    parsed.right = int(values[2]);
    parsed.bottom = int(values[3]);
    long long handle = 0, process = 0;
    // The process limit is the largest 32-bit value, so the narrowing cast further down loses
    // nothing.
    if (window.size() != 3 || window[0] != "window" ||
        !ParseInteger(window[1], 0, (1LL << 62), handle) ||
        !ParseInteger(window[2], 0, 0xFFFFFFFFLL, process)) {
        error = "bad window line";
        return false;
    }
    const bool needsWindow = parsed.kind == GrabKind::Window || parsed.kind == GrabKind::Active;
    // The two must agree: mode window with handle 0 is refused, and so is mode region with handle
    // 1234.
    if (needsWindow != (handle != 0)) {
        error = needsWindow ? "a window selection without a window" : "a window it cannot use";
        return false;
    }
    parsed.window = std::uint64_t(handle);
    parsed.process = std::uint32_t(process);
    selection = parsed;
    return true;
}

std::string LastSelectionPath(const std::string& appDataFolder) {
    std::string path = appDataFolder;
    // A folder given with or without its last separator leads to the same path.
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    return path + "ZelMMediaCapture\\zelgrab-last.txt";
}

bool LoadLastSelection(const std::string& path, LastSelection& selection, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "no earlier selection (" + path + " does not exist)";
        return false;
    }
    // One byte more than allowed is asked for, so an oversized file shows itself without being
    // read to its end: 512 bytes pass, while a file of 513 or more yields 513 and is refused.
    std::string text(kMaxFileSize + 1, '\0');
    in.read(&text[0], std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    if (text.size() > kMaxFileSize) {
        error = path + " is too large for a state file; ignored";
        return false;
    }
    std::string why;
    if (!ParseLastSelection(text, selection, why)) {
        error = path + " is ignored: " + why;
        return false;
    }
    return true;
}

bool SaveLastSelection(const std::string& path, const LastSelection& selection,
                       std::string& error) {
    std::error_code code;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // The error_code overload does not throw, and its result is not examined; Create below decides
    // whether the file can be written.
    if (!folder.empty())
        std::filesystem::create_directories(folder, code);
    RefAtomicFile file;
    if (!file.Create(path)) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = FormatLastSelection(selection);
    // Commit is reached only after every byte was accepted by the stream, so a short write does
    // not replace the earlier file.
    if (std::fwrite(text.data(), 1, text.size(), file.Stream()) != text.size() || !file.Commit()) {
        // The message is built before Abandon, whose cleanup could change errno.
        error = "cannot write " + path + ": " + std::strerror(errno);
        file.Abandon();
        return false;
    }
    return true;
}

} // namespace ZelGrab
