// The two shared error texts: an operation that fails names itself and says why.
#pragma once

#include <string>

namespace kavu {

constexpr int kErrorTextSize = 256;

// Thread-local, so that independent stores can work on separate threads.
extern thread_local char lastErrorWhere[kErrorTextSize];
extern thread_local char lastErrorText[kErrorTextSize];
// What a front end adds for the user: the file the failure concerns ("" when the
// caller's own file) and the system's reason (an errno value, 0 when none).
extern thread_local std::string lastErrorFile;
extern thread_local int lastErrorReason;

// Records a failure and returns 0, so a routine can `return setError(...)`.
int setError(const char* where, const char* text);
// The same, naming the file and the system's reason.
int setFileError(const char* where, const char* text, const std::string& file, int reason);
void clearError();
// lastErrorText for a message box: with the file it concerns and the system's reason
// on a line of their own when the failure named a file.
std::string lastErrorMessage();

}  // namespace kavu
