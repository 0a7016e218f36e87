// The two shared error texts: an operation that fails names itself and says why.
#pragma once

namespace kavu {

constexpr int kErrorTextSize = 256;

// Thread-local, so that independent stores can work on separate threads.
extern thread_local char lastErrorWhere[kErrorTextSize];
extern thread_local char lastErrorText[kErrorTextSize];

// Records a failure and returns 0, so a routine can `return setError(...)`.
int setError(const char* where, const char* text);
void clearError();

}  // namespace kavu
