/*
 * Reads the command words of the loaders, checks and limits their numbers, holds a file name for
 * the libraries and talks to the user over stderr and standard input. The two number readers share
 * readNumber, which parses, and held, which limits; both write their results only once the whole
 * word has proved valid.
 */
#include "loaders/lib/loader_runtime.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace kavu {

namespace {

// Digits with an optional sign, saturated far beyond any range asked for.
bool readNumber(const char* begin, const char* end, long long* out) {
    constexpr long long kSaturation = 1'000'000'000'000LL;
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) negative = *begin++ == '-';
    if (begin == end) return false;
    long long value = 0;
    for (const char* p = begin; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        // Growth stops at the first value of at least kSaturation, so value stays below ten times
        // that and cannot overflow; the remaining characters are still checked to be digits.
        if (value < kSaturation) value = value * 10 + (*p - '0');
    }
    *out = negative ? -value : value;
    return true;
}

int held(long long value, int low, int high) {
    if (value < low) return low;
    if (value > high) return high;
    return static_cast<int>(value);
}

}  // namespace

void StderrLoaderUi::message(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

bool StderrLoaderUi::askOkCancel(const std::string& text, const std::string& caption) {
    message(text, caption);
    if (isatty(STDIN_FILENO) == 0) {
        std::fprintf(stderr, "%s: (no terminal to ask: Cancel)\n", caption.c_str());
        return false;
    }
    std::fprintf(stderr, "OK or Cancel? [o/C] ");
    std::string answer;
    // End of input counts as Cancel, as does an empty line.
    if (!std::getline(std::cin, answer)) return false;
    return !answer.empty() && (answer[0] == 'o' || answer[0] == 'O');
}

std::vector<std::string> commandWords(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    return words;
}

bool readHeldNumber(const std::string& word, int low, int high, int* out) {
    long long value = 0;
    if (!readNumber(word.data(), word.data() + word.size(), &value)) return false;
    *out = held(value, low, high);
    return true;
}

bool readHeldPair(const std::string& word, int low, int high, int* first, int* second) {
    size_t colon = word.find(':');
    if (colon == std::string::npos) return false;
    long long a = 0;
    long long b = 0;
    const char* text = word.data();
    // Both halves go into locals first, so a bad second number leaves *first alone. In 3:7:1 the
    // second half is 7:1, whose colon is no digit, and the word is refused.
    if (!readNumber(text, text + colon, &a) || !readNumber(text + colon + 1, text + word.size(), &b))
        return false;
    *first = held(a, low, high);
    *second = held(b, low, high);
    return true;
}

bool FileNameBuffer::assign(const std::string& name) {
    // Clearing first drops any earlier name and supplies the closing NUL, as at most 255 bytes are
    // copied over it.
    bytes_.fill(0);
    if (name.size() >= kSize || name.find('\0') != std::string::npos) return false;
    std::memcpy(bytes_.data(), name.data(), name.size());
    return true;
}

}  // namespace kavu
