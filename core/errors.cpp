/*
 * Keeps the latest failure of each thread in four variables, which a new failure replaces
 * together, and joins them into one message on request.
 */
#include "core/errors.h"

#include <cstdio>
#include <cstring>

namespace kavu {

thread_local char lastErrorWhere[kErrorTextSize];
thread_local char lastErrorText[kErrorTextSize];
thread_local std::string lastErrorFile;
thread_local int lastErrorReason = 0;

int setError(const char* where, const char* text) {
    // snprintf cuts the text to 255 characters and still ends it with a zero; null is stored as an
    // empty text.
    std::snprintf(lastErrorWhere, sizeof lastErrorWhere, "%s", where ? where : "");
    std::snprintf(lastErrorText, sizeof lastErrorText, "%s", text ? text : "");
    lastErrorFile.clear();
    lastErrorReason = 0;
    return 0;
}

int setFileError(const char* where, const char* text, const std::string& file, int reason) {
    // Must come first: setError clears the file and the reason that are stored below.
    setError(where, text);
    lastErrorFile = file;
    lastErrorReason = reason;
    return 0;
}

std::string lastErrorMessage() {
    std::string text = lastErrorText;
    if (lastErrorFile.empty()) return text;
    text += "\n\n'" + lastErrorFile + "'";
    if (lastErrorReason) text += std::string(" (") + std::strerror(lastErrorReason) + ")";
    return text;
}

void clearError() {
    lastErrorWhere[0] = 0;
    lastErrorText[0] = 0;
    lastErrorFile.clear();
    lastErrorReason = 0;
}

}  // namespace kavu
