/*
 * Composes the About text, with the format counts taken at each call, and parses the pop-up help
 * source into a map from control id to text.
 */
#include "shell/help_logic.h"

#include <cstdlib>
#include <sstream>

#include "core/wavestore.h"
#include "tables/tables.h"

namespace kavu {

const char kHelpContentsPage[] = "index.html";
const char kAboutTitle[] = "About KAVU";

std::string aboutText() {
    return std::string(kProgramTitle) + "\nAudio & Wavetable Instrument Converter & Player\n\n" +
           kProductBanner + ".\nIt reads " + std::to_string(readableFormatCount()) +
           " formats of sample files, tracker modules, sampler disk images and wavetable banks, and "
           "writes wavesamples and instruments to " +
           std::to_string(writableFormatCount()) + " file formats.";
}

namespace {

std::string unescapeLineBreaks(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash before another character, or at the very end of the text, is kept as it
        // stands.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            result += '\n';
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

}  // namespace

std::map<int, std::string> parsePopupTexts(const std::string& text) {
    std::map<int, std::string> popups;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Files with CR LF line ends leave a CR behind after getline.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        char* end = nullptr;
        long id = std::strtol(line.c_str(), &end, 10);
        // strtol leaves end at the start of the line when it finds no number; ids of zero or below
        // are skipped too.
        if (end == line.c_str() || id <= 0) continue;
        std::string rest(end);
        size_t start = rest.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        // When an id occurs twice, the later line replaces the earlier one.
        popups[static_cast<int>(id)] = unescapeLineBreaks(rest.substr(start));
    }
    return popups;
}

}  // namespace kavu
