#include "core/errors.h"

#include <cstdio>

namespace kavu {

thread_local char lastErrorWhere[kErrorTextSize];
thread_local char lastErrorText[kErrorTextSize];

int setError(const char* where, const char* text) {
    std::snprintf(lastErrorWhere, sizeof lastErrorWhere, "%s", where ? where : "");
    std::snprintf(lastErrorText, sizeof lastErrorText, "%s", text ? text : "");
    return 0;
}

void clearError() {
    lastErrorWhere[0] = 0;
    lastErrorText[0] = 0;
}

}  // namespace kavu
