// SFZ text as its players parse it, for the tests of the SFZ writer.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kavu::test {

using Opcodes = std::map<std::string, std::string>;

struct Header {
    std::string name;  // region, group, ...
    Opcodes opcodes;
};

// Comments from "//" to the end of the line, <header> tags, and key=value opcodes whose
// value runs to the next opcode (sample names may hold spaces).
inline std::vector<Header> parseSfz(const std::string& text) {
    std::string clean;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) clean += line.substr(0, line.find("//")) + "\n";
    std::vector<Header> headers;
    std::istringstream words(clean);
    std::string lastKey;
    for (std::string word; words >> word;) {
        if (word.front() == '<' && word.back() == '>') {
            headers.push_back({word.substr(1, word.size() - 2), {}});
            lastKey.clear();
        } else if (const size_t eq = word.find('='); eq != std::string::npos && !headers.empty()) {
            lastKey = word.substr(0, eq);
            headers.back().opcodes[lastKey] = word.substr(eq + 1);
        } else if (!lastKey.empty()) {
            headers.back().opcodes[lastKey] += " " + word;
        }
    }
    return headers;
}

inline std::vector<Opcodes> regions(const std::vector<Header>& headers) {
    std::vector<Opcodes> out;
    for (const Header& h : headers)
        if (h.name == "region") out.push_back(h.opcodes);
    return out;
}

}  // namespace kavu::test
