// The settings store that stands in for the registry: two roots (the machine's and
// the user's), each an INI file under $XDG_CONFIG_HOME/QZR-Software/ whose sections
// are key paths ("SOFTWARE\QZR-Software\KAVU") and whose entries are typed values.
// Key paths and value names compare without regard to ASCII letter case. Every
// change is written through at once, atomically, so that a crash never leaves a
// half-written file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavu {

enum class SettingsRoot { Machine, User };

enum class SettingsType { String, Binary, Number };  // Number: 32 bits, little-endian

// The folder of the roots' files and the file of one root.
std::string settingsFolder();
std::string settingsFile(SettingsRoot root);

class SettingsKey {
public:
    // Opens the key, creating it when needed (it appears in the file with its first
    // value). False when the folder cannot be made or the file is unreadable.
    bool open(SettingsRoot root, const std::string& keyPath);
    bool isOpen() const { return open_; }
    void close() { open_ = false; }

    // Copies the value's data into dst as the registry does: false, leaving dst as it
    // was, when the value is missing or holds more than size bytes. A string's data
    // ends with its NUL; a number's data is its four bytes.
    bool query(const std::string& name, void* dst, size_t size) const;
    // Sets the value with its type; false when the file cannot be written (the value
    // then keeps what it held before).
    bool set(const std::string& name, SettingsType type, const void* data, size_t size);

private:
    SettingsRoot root_ = SettingsRoot::User;
    std::string path_;
    bool open_ = false;
};

// Removes the key and every key below it from the root's file (the file itself when
// nothing is left in it). True when the key is gone afterwards.
bool deleteSettingsKey(SettingsRoot root, const std::string& keyPath);

// The text form of the roots' files, exposed for the tests of the format.
struct SettingsValue {
    std::string name;
    SettingsType type = SettingsType::String;
    std::vector<uint8_t> data;
};
struct SettingsSection {
    std::string keyPath;
    std::vector<SettingsValue> values;
};
// Malformed lines are skipped: the file is the user's to edit.
std::vector<SettingsSection> parseSettingsText(const std::string& text);
std::string formatSettingsText(const std::vector<SettingsSection>& sections);

}  // namespace kavu
