// The run-time part both loader programs share: their words, numbers and file name
// buffer, and what they show (message boxes and the wait cursor).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace kavu {

// What a loader program shows. Message boxes have a caption and an OK button, or
// OK and Cancel.
class LoaderUi {
public:
    virtual ~LoaderUi() = default;
    virtual void beginWait() = 0;
    virtual void endWait() = 0;
    virtual void message(const std::string& text, const std::string& caption) = 0;
    // True for OK.
    virtual bool askOkCancel(const std::string& text, const std::string& caption) = 0;
};

// Shows the wait cursor for its lifetime, restoring the previous one after.
class WaitCursor {
public:
    explicit WaitCursor(LoaderUi& ui) : ui_(ui) { ui_.beginWait(); }
    ~WaitCursor() { ui_.endWait(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    LoaderUi& ui_;
};

// Message boxes as lines on stderr ("CAPTION: text"). A question is put to the
// terminal when standard input is one; without a terminal (started by kavu) the
// answer is Cancel. The wait cursor of a windowless program shows nothing.
class StderrLoaderUi final : public LoaderUi {
public:
    void beginWait() override {}
    void endWait() override {}
    void message(const std::string& text, const std::string& caption) override;
    bool askOkCancel(const std::string& text, const std::string& caption) override;
};

// The words of the command line after the program's name.
std::vector<std::string> commandWords(int argc, char** argv);

// A decimal number ("%d": an optional sign and digits, nothing else) held within
// [low, high]; numbers beyond the range, however long, are held too. False when the
// word is no number, and then *out is left alone.
bool readHeldNumber(const std::string& word, int low, int high, int* out);
// Two such numbers separated by a colon ("%d:%d"), each held within [low, high].
bool readHeldPair(const std::string& word, int low, int high, int* first, int* second);

// The 256-byte file name buffer that the libraries read. A name that does not fit
// (with its terminating NUL) is not cut: the buffer stays empty, which no library
// takes for a file.
class FileNameBuffer {
public:
    static constexpr size_t kSize = 256;
    // False when the name is too long (or holds a NUL) and the buffer was left empty.
    bool assign(const std::string& name);
    const char* data() const { return bytes_.data(); }
    std::string text() const { return bytes_.data(); }

private:
    std::array<char, kSize> bytes_{};
};

}  // namespace kavu
