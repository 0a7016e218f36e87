// baxolin with AWEMAN scripted: what it asks of the library for each command line,
// in which order, and what it reports.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "loaders/baxolin/baxolin.h"
#include "tests/loaders/loader_recorder.h"

namespace kavu::test {
namespace {

// Drives baxolinMain with a fake AWEMAN and a recording UI that both write into one EventLog, then
// compares that log with the expected lines, so calls, arguments, messages and their order are
// checked together. A Case row gives the words of a command line and the results the library
// should return; run() builds a fresh log, UI and library for it. The last test leaves the program
// out and checks aweResultText directly. kHandle is 119 in decimal, which is why the expected
// lines say handle=119; being nonzero, it can be told from the 0 that remains when the open fails.
constexpr uint32_t kHandle = 0x77;

// Results by command; a successful open stores kHandle. Each call is logged with
// what the structures held at the time.
class ScriptedAweman final : public AweLibrary {
public:
    explicit ScriptedAweman(EventLog& log) : log_(log) {}
    // A command without an entry returns 0, which is success, so a row lists just the commands
    // that should fail.
    std::map<uint16_t, int32_t> results;

    // Logs the call before returning the scripted result, so a failing call leaves its line too.
    // std::get throws when a parameter holds another type than the command expects, so a wrong
    // parameter type ends the test instead of being logged.
    int32_t manager(uint32_t handle, uint16_t command, AweParam param1, AweParam param2) override {
        int32_t result = results.count(command) ? results[command] : 0;
        std::string h = std::to_string(handle);
        switch (command) {
            case kAweOpen: {
                uint32_t* variable = std::get<uint32_t*>(param1);
                log_.push_back("AWE_OPEN handle=" + h + " p2=" + std::to_string(std::get<int32_t>(param2)));
                // Stored on success alone. After a failed open the program goes on with the value
                // its variable already had, and the failure test expects that to be 0.
                if (result == 0) *variable = kHandle;
                break;
            }
            case kAweClose:
                log_.push_back("AWE_CLOSE handle=" + h + " p1=" + std::to_string(std::get<int32_t>(param1)) +
                               " p2=" + std::to_string(std::get<int32_t>(param2)));
                break;
            case kAweClearUserBank:
                log_.push_back("AWE_CLEAR_USER_BANK handle=" + h +
                               " bank=" + std::to_string(std::get<int32_t>(param1)) +
                               " p2=" + std::to_string(std::get<int32_t>(param2)));
                break;
            case kAweLoadUserBank:
                log_.push_back("AWE_LOAD_USER_BANK handle=" + h +
                               " bank=" + std::to_string(std::get<int32_t>(param1)) + " " +
                               describe(std::get<const AweFileDescriptor*>(param2)));
                break;
            case kAweLoadUserInstr: {
                const auto* target = std::get<const AweInstrumentTarget*>(param1);
                bool zeros = target->reserved == 0;
                // The bytes the program leaves unused must be zero. The marker text appears in the
                // log just when one of them is not, so an expected line without it also checks the
                // zeroing.
                for (uint8_t b : target->unused) zeros = zeros && b == 0;
                log_.push_back("AWE_LOAD_USER_INSTR handle=" + h + " bank=" + std::to_string(target->bankNo) +
                               " dst=" + std::to_string(target->dstInst) + (zeros ? "" : " (not zeroed)") +
                               " " + describe(std::get<const AweFileDescriptor*>(param2)));
                break;
            }
            // No expected log contains this line, so a command outside the five above makes the
            // comparison fail.
            default:
                log_.push_back("unknown command " + std::to_string(command));
        }
        return result;
    }

private:
    // Turns the descriptor into text during the call, so the log doesn't depend on how long the
    // program keeps the structure or the name.
    static std::string describe(const AweFileDescriptor* d) {
        return "size=" + std::to_string(d->bufferSize) + " src=" + std::to_string(d->srcInst) +
               (d->reserved ? " (not zeroed)" : "") + " file=" + d->fileName;
    }
    EventLog& log_;
};

// The recorder writes "message ", the caption, a colon and then the text; these constants hold the
// complete line, caption BAXOLIN.EXE included.
const std::string kSyntax =
    "message BAXOLIN.EXE: Invalid number of arguments!\n\nSyntax:  BAXOLIN BankNo [[SrcInst:DstInst] "
    "BankFileName]";
const std::string kBadNumber =
    "message BAXOLIN.EXE: Invalid number!\n\nSyntax:  BAXOLIN BankNo [[SrcInst:DstInst] BankFileName]";
const std::string kOpen = "AWE_OPEN handle=0 p2=0";
const std::string kClose = "AWE_CLOSE handle=119 p1=0 p2=0";

struct Case {
    const char* what;
    std::vector<std::string> words;
    // Copied into ScriptedAweman::results by run(); empty means that all calls succeed.
    std::map<uint16_t, int32_t> results;
    EventLog expected;
};

// The log is declared first because the UI and the library hold references to it. The exit code is
// expected to be 0 for failing rows as well: errors show up in the messages alone.
EventLog run(const Case& c) {
    EventLog log;
    RecordingLoaderUi ui(log);
    ScriptedAweman library(log);
    library.results = c.results;
    EXPECT_EQ(baxolinMain(c.words, library, ui), 0);
    return log;
}

// The number of words picks the command: one clears the bank, two load a bank, three load one
// instrument. Banks are held to 1..127 and instruments to 0..127, so "5:200" gives src=5 dst=127
// and "-1:-900" gives src=0 dst=0. A wrong count or a malformed number is reported before anything
// else happens: those logs hold the message alone, without wait, open or restore.
TEST(Baxolin, ArgumentsChooseTheCommandAndAreHeldWithinRange) {
    // 300 characters don't fit in the 256 bytes that size= reports. The row with 255 characters is
    // the longest name that fits, as the terminating zero takes the last byte.
    const std::string longName(300, 'x');
    const Case cases[] = {
        {"one word clears, 0 held to bank 1",
         {"0"},
         {},
         {"wait", kOpen, "AWE_CLEAR_USER_BANK handle=119 bank=1 p2=0", kClose, "restore"}},
        {"two words load the bank, 300 held to 127",
         {"300", "/tmp/a b.sbk"},
         {},
         {"wait", kOpen, "AWE_LOAD_USER_BANK handle=119 bank=127 size=256 src=0 file=/tmp/a b.sbk", kClose,
          "restore"}},
        {"three words load one instrument, 200 held to 127",
         {"127", "5:200", "/k/KAVU.SBK"},
         {},
         {"wait", kOpen, "AWE_LOAD_USER_INSTR handle=119 bank=127 dst=127 size=256 src=5 file=/k/KAVU.SBK",
          kClose, "restore"}},
        {"negative numbers held to the lowest",
         {"-4", "-1:-900", "f.sbk"},
         {},
         {"wait", kOpen, "AWE_LOAD_USER_INSTR handle=119 bank=1 dst=0 size=256 src=0 file=f.sbk", kClose,
          "restore"}},
        {"numbers of any length are held",
         {"+99999999999999999999999"},
         {},
         {"wait", kOpen, "AWE_CLEAR_USER_BANK handle=119 bank=127 p2=0", kClose, "restore"}},
        {"a name too long for the buffer reaches the library empty, not cut",
         {"127", longName},
         {{kAweLoadUserBank, kAweErrPathnameInvalid}},
         {"wait", kOpen, "AWE_LOAD_USER_BANK handle=119 bank=127 size=256 src=0 file=",
          "message BAXOLIN.EXE: AWEMAN:AWE_LOAD_USER_BANK - AWE_ERR_PATHNAME_INVALID", kClose, "restore"}},
        {"a name of 255 characters fits",
         {"1", std::string(255, 'n')},
         {},
         {"wait", kOpen, "AWE_LOAD_USER_BANK handle=119 bank=1 size=256 src=0 file=" + std::string(255, 'n'),
          kClose, "restore"}},
        {"no words", {}, {}, {kSyntax}},
        {"four words", {"127", "1:2", "f.sbk", "more"}, {}, {kSyntax}},
        {"a bank that is no number", {"abc"}, {}, {kBadNumber}},
        {"a bank with trailing letters", {"12x", "f.sbk"}, {}, {kBadNumber}},
        {"an empty bank word", {"", "f.sbk"}, {}, {kBadNumber}},
        {"an instrument pair without colon", {"127", "5", "f.sbk"}, {}, {kBadNumber}},
        {"an instrument pair missing its second number", {"127", "5:", "f.sbk"}, {}, {kBadNumber}},
        {"an instrument pair of three", {"127", "1:2:3", "f.sbk"}, {}, {kBadNumber}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c), c.expected) << c.what;
}

// A failed call doesn't end the sequence. Each failure adds its message directly after the line of
// the call, and the close and the restore still come last. In the first row all three calls fail:
// the open with kAweErrDllBusy, then the clear and the close with handle 0, which gives three
// messages between wait and restore.
TEST(Baxolin, EveryFailureIsReportedAndTheCloseStillFollows) {
    const std::string kOpenFailed = "message BAXOLIN.EXE: AWEMAN:AWE_OPEN - AWE_ERR_DLL_BUSY";
    const Case cases[] = {
        {"open fails: the clear and the close still run, with the handle still 0",
         {"127"},
         {{kAweOpen, kAweErrDllBusy}, {kAweClearUserBank, kAweErrUseridInvalid}, {kAweClose, 1}},
         {"wait", kOpen, kOpenFailed, "AWE_CLEAR_USER_BANK handle=0 bank=127 p2=0",
          "message BAXOLIN.EXE: AWEMAN:AWE_CLEAR_USER_BANK - error", "AWE_CLOSE handle=0 p1=0 p2=0",
          "message BAXOLIN.EXE: AWEMAN:AWE_CLOSE - error", "restore"}},
        {"open fails, the rest succeeds",
         {"127", "f.sbk"},
         {{kAweOpen, kAweErrDllBusy}},
         {"wait", kOpen, kOpenFailed, "AWE_LOAD_USER_BANK handle=0 bank=127 size=256 src=0 file=f.sbk",
          "AWE_CLOSE handle=0 p1=0 p2=0", "restore"}},
        {"a failed bank load",
         {"127", "f.sbk"},
         {{kAweLoadUserBank, kAweErrDramInsufficient}},
         {"wait", kOpen, "AWE_LOAD_USER_BANK handle=119 bank=127 size=256 src=0 file=f.sbk",
          "message BAXOLIN.EXE: AWEMAN:AWE_LOAD_USER_BANK - AWE_ERR_DRAM_INSUFFICIENT", kClose, "restore"}},
        {"a failed instrument load and close",
         {"127", "0:5", "f.sbk"},
         {{kAweLoadUserInstr, kAweErrUserObjInvalid}, {kAweClose, 7}},
         {"wait", kOpen, "AWE_LOAD_USER_INSTR handle=119 bank=127 dst=5 size=256 src=0 file=f.sbk",
          "message BAXOLIN.EXE: AWEMAN:AWE_LOAD_USER_INSTR - error", kClose,
          "message BAXOLIN.EXE: AWEMAN:AWE_CLOSE - error", "restore"}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c), c.expected) << c.what;
}

// The text depends on the command as well as on the number: 107 is AWE_ERR_PATHNAME_INVALID for a
// bank load but an unknown error for an open, and 101 is the other way round, named for the open
// and unknown for the bank load. The rows for clear, instrument load and close expect plain
// "error" whatever the number. The results are written as numbers, which ties the texts to the
// values themselves.
TEST(Baxolin, EachResultHasItsText) {
    struct Text {
        uint16_t command;
        int32_t result;
        const char* text;
    } const texts[] = {
        {kAweOpen, 101, "AWEMAN:AWE_OPEN - AWE_ERR_DEVICE_DRV_INVALID"},
        {kAweOpen, 111, "AWEMAN:AWE_OPEN - AWE_ERR_ACCESS_NOT_PERMITTED"},
        {kAweOpen, 112, "AWEMAN:AWE_OPEN - AWE_ERR_VERSION_INVALID"},
        {kAweOpen, 201, "AWEMAN:AWE_OPEN - AWE_ERR_DLL_BUSY"},
        {kAweOpen, 204, "AWEMAN:AWE_OPEN - AWE_ERR_SYSMEM_INSUFFICIENT"},
        {kAweOpen, 107, "AWEMAN:AWE_OPEN - unknown error"},
        {kAweOpen, -1, "AWEMAN:AWE_OPEN - unknown error"},
        {kAweLoadUserBank, 102, "AWEMAN:AWE_LOAD_USER_BANK - AWE_ERR_USERID_INVALID"},
        {kAweLoadUserBank, 106, "AWEMAN:AWE_LOAD_USER_BANK - AWE_ERR_UBANK_INVALID"},
        {kAweLoadUserBank, 107, "AWEMAN:AWE_LOAD_USER_BANK - AWE_ERR_PATHNAME_INVALID"},
        {kAweLoadUserBank, 108, "AWEMAN:AWE_LOAD_USER_BANK - AWE_ERR_USER_OBJ_INVALID"},
        {kAweLoadUserBank, 202, "AWEMAN:AWE_LOAD_USER_BANK - AWE_ERR_DEVICE_BUSY"},
        {kAweLoadUserBank, 203, "AWEMAN:AWE_LOAD_USER_BANK - AWE_ERR_RESOURCE_INSUFFICIENT"},
        {kAweLoadUserBank, 204, "AWEMAN:AWE_LOAD_USER_BANK - AWE_ERR_SYSMEM_INSUFFICIENT"},
        {kAweLoadUserBank, 205, "AWEMAN:AWE_LOAD_USER_BANK - AWE_ERR_DRAM_INSUFFICIENT"},
        {kAweLoadUserBank, 101, "AWEMAN:AWE_LOAD_USER_BANK - unknown error"},
        {kAweLoadUserBank, 100, "AWEMAN:AWE_LOAD_USER_BANK - unknown error"},
        {kAweClearUserBank, 106, "AWEMAN:AWE_CLEAR_USER_BANK - error"},
        {kAweLoadUserInstr, 108, "AWEMAN:AWE_LOAD_USER_INSTR - error"},
        {kAweClose, 102, "AWEMAN:AWE_CLOSE - error"},
    };
    // Command and result are printed on a mismatch, since the texts alone don't show which number
    // was looked up.
    for (const Text& t : texts)
        EXPECT_EQ(aweResultText(t.command, t.result), t.text) << t.command << " " << t.result;
}

}  // namespace
}  // namespace kavu::test
