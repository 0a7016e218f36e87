// The help pages and the pop-up texts of dialog controls.
#pragma once

#include <map>
#include <string>

namespace kavu {

constexpr int kHelpContentsTopic = 400;

extern const char kHelpContentsPage[];  // the contents page within the help resources
extern const char kAboutTitle[];
std::string aboutText();

// Pop-up texts, one per line: the control id, blanks, the text ("\n" for a line
// break). Lines starting with '#' and lines without an id are skipped.
std::map<int, std::string> parsePopupTexts(const std::string& text);

}  // namespace kavu
