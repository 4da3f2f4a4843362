// The exit codes' paragraph of the usage texts.
#include "tools/common/ExitCodeText.h"

#include "tools/common/OptionTable.h"

namespace ZelTools {

std::string ExitCodeText(const std::vector<ExitCodeMeaning>& meanings, std::size_t width) {
    // A code stays on the line of its meaning.
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < meanings.size(); ++i) {
        pieces.push_back(std::to_string(static_cast<int>(meanings[i].code)) + " " +
                         meanings[i].meaning + (i + 1 < meanings.size() ? "," : "."));
    }
    if (!pieces.empty())
        pieces.front() = "Exit codes: " + pieces.front();
    return WrapPieces(pieces, 0, 0, width) + "\n";
}

} // namespace ZelTools
