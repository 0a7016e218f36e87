// domiret with WFGATE scripted: the entry points it calls for each command line, in
// which order, and the questions and messages of a failed load.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "loaders/domiret/domiret.h"
#include "tests/loaders/loader_recorder.h"

namespace kavu::test {
namespace {

// Drives domiretMain with a fake WFGATE and a recording UI that share one EventLog, and compares
// the complete log with the expected one. A Case row scripts the load results, the answers to the
// retry question and the reply to the card query; check() hands them to the fakes, runs the
// program and compares. Since a load is preceded by 512 slot clears, clearedThen() and concat()
// assemble the long expected logs. kTask is passed to domiretMain and has to come back as the
// first argument of wfgAttach.
constexpr uint16_t kTask = 4321;

// Logs every call; the loads answer from a script (success when it is used up), the
// query answers queryResult.
class ScriptedWfgate final : public WfgateLibrary {
public:
    explicit ScriptedWfgate(EventLog& log) : log_(log) {}
    // Shared by wfgLoadFile and wfgLoadInstrument and used from the front: {0, 1} makes the first
    // load fail and the retry succeed.
    std::deque<uint16_t> loadResults;
    // With 1 the program goes straight on to wfgInitSetting; with 0 it is expected to call
    // wfgInitSetup first.
    uint16_t queryResult = 1;

    void wfgAttach(uint16_t task, uint16_t flags) override { log("wfgAttach", task, flags); }
    void wfgInitStart() override { log_.push_back("wfgInitStart()"); }
    uint16_t wfgInitQuery(uint16_t card) override {
        log("wfgInitQuery", card);
        return queryResult;
    }
    void wfgInitSetup(uint16_t card, uint32_t options) override { log("wfgInitSetup", card, options); }
    void wfgInitSetting(int16_t setting) override { log("wfgInitSetting", setting); }
    void wfgInitFinish(uint16_t card) override { log("wfgInitFinish", card); }
    void wfgReset(uint16_t card) override { log("wfgReset", card); }
    void wfgClearSlot(uint16_t card, uint16_t slot) override { log("wfgClearSlot", card, slot); }
    void wfgPrepareLoad1(uint16_t card) override { log("wfgPrepareLoad1", card); }
    void wfgPrepareLoad2(uint16_t card) override { log("wfgPrepareLoad2", card); }
    // The call is logged before its result is taken from the script, so a failed load still leaves
    // its line in front of the question that follows it.
    uint16_t wfgLoadFile(uint16_t card, const char* fileName) override {
        log_.push_back("wfgLoadFile(" + std::to_string(card) + "," + fileName + ")");
        return nextLoad();
    }
    uint16_t wfgLoadInstrument(uint16_t card, uint16_t instNo, const char* fileName) override {
        log_.push_back("wfgLoadInstrument(" + std::to_string(card) + "," + std::to_string(instNo) + "," +
                       fileName + ")");
        return nextLoad();
    }
    void wfgDetach(uint16_t card) override { log("wfgDetach", card); }

private:
    // Formats a call as name(a,b). The fold runs over the arguments from left to right; the
    // separator is empty for the first and a comma from then on, so 4321 and 0 give
    // "wfgAttach(4321,0)". Signed arguments keep their sign, as in "wfgInitSetting(-1)".
    template <typename... Args>
    void log(const char* name, Args... args) {
        std::string text = std::string(name) + "(";
        const char* separator = "";
        ((text += separator + std::to_string(args), separator = ","), ...);
        log_.push_back(text + ")");
    }
    uint16_t nextLoad() {
        // A row that isn't about failure can leave its loads empty; front() on an empty deque
        // would be undefined.
        if (loadResults.empty()) return 1;
        uint16_t result = loadResults.front();
        loadResults.pop_front();
        return result;
    }
    EventLog& log_;
};

const std::string kSyntax =
    "message DOMIRET.EXE: Invalid number of arguments!\n\nSyntax:  DOMIRET [InstNo] FileName";
const std::string kBadNumber = "message DOMIRET.EXE: Invalid number!\n\nSyntax:  DOMIRET [InstNo] FileName";
// The prefix "ask" marks an OK/Cancel question, "message" a plain box. That difference lets the
// tests tell the first failure, which asks, from the second, which just informs.
const std::string kRetry = "ask DOMIRET.EXE: Couldn't load file!\nReset synthesizer and try again?";
const std::string kGiveUp = "message DOMIRET.EXE: Still can't load file!\nI'm giving up!";
const std::string kAttach = "wfgAttach(4321,0)";

// The 512 slot clears, highest first, and the two preparations.
EventLog clearedThen(EventLog rest) {
    // The order counts as much as the number: a slot left out, cleared twice or cleared from 0
    // upwards changes the log and fails the comparison. The load and what follows it go in rest.
    EventLog events;
    for (int slot = 511; slot >= 0; --slot) events.push_back("wfgClearSlot(0," + std::to_string(slot) + ")");
    events.emplace_back("wfgPrepareLoad1(0)");
    events.emplace_back("wfgPrepareLoad2(0)");
    events.insert(events.end(), rest.begin(), rest.end());
    return events;
}

// Joins the parts of a log, so that the attach can stand before the block from clearedThen() and
// the detach after it.
EventLog concat(std::initializer_list<EventLog> parts) {
    EventLog all;
    for (const EventLog& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Case {
    const char* what;
    std::vector<std::string> words;
    std::deque<uint16_t> loads;
    std::deque<bool> answers;
    EventLog expected;
    // Last and with a default, so rows can leave it out; the one row that needs the card's setup
    // ends with 0.
    uint16_t query = 1;
};

// The scripts are copied into the fakes, which use them up while the Case stays unchanged. Exit
// code 0 is expected for each row, refused command lines and failed loads included.
void check(const Case& c) {
    EventLog log;
    RecordingLoaderUi ui(log);
    ui.answers = c.answers;
    ScriptedWfgate library(log);
    library.loadResults = c.loads;
    library.queryResult = c.query;
    EXPECT_EQ(domiretMain(c.words, kTask, library, ui), 0);
    EXPECT_EQ(log, c.expected) << c.what;
}

// InstNo is held to 0..127 and selects wfgLoadInstrument; without it the file goes to wfgLoadFile.
// __INIT__ and __RESET__ count as requests just when the last word matches exactly, including
// case, and they clear no slots. In the rows that load or make a request, the attach comes first
// and the detach precedes restore.
TEST(Domiret, RequestsAndLoads) {
    const std::string path = "/run/user/1/kavu-x/KAVU.WFP";
    const Case cases[] = {
        {"the upload: 0 and a path load program 0 after clearing every slot",
         {"0", path},
         {},
         {},
         concat({{"wait", kAttach},
                 clearedThen({"wfgLoadInstrument(0,0," + path + ")"}),
                 {"wfgDetach(0)", "restore"}})},
        {"a path alone loads the file as a whole",
         {"/b/bank.wfb"},
         {},
         {},
         concat(
             {{"wait", kAttach}, clearedThen({"wfgLoadFile(0,/b/bank.wfb)"}), {"wfgDetach(0)", "restore"}})},
        {"InstNo 200 is held to 127",
         {"200", "p.wfp"},
         {},
         {},
         concat({{"wait", kAttach},
                 clearedThen({"wfgLoadInstrument(0,127,p.wfp)"}),
                 {"wfgDetach(0)", "restore"}})},
        {"InstNo -3 is held to 0",
         {"-3", "p.wfp"},
         {},
         {},
         concat({{"wait", kAttach},
                 clearedThen({"wfgLoadInstrument(0,0,p.wfp)"}),
                 {"wfgDetach(0)", "restore"}})},
        {"initialisation of a card that is set up",
         {"__INIT__"},
         {},
         {},
         {"wait", kAttach, "wfgInitStart()", "wfgInitQuery(0)", "wfgInitSetting(-1)", "wfgInitFinish(0)",
          "wfgDetach(0)", "restore"}},
        {"initialisation of a card that needs its setup, InstNo ignored",
         {"9", "__INIT__"},
         {},
         {},
         {"wait", kAttach, "wfgInitStart()", "wfgInitQuery(0)", "wfgInitSetup(0,0)", "wfgInitSetting(-1)",
          "wfgInitFinish(0)", "wfgDetach(0)", "restore"},
         0},
        {"5 and __RESET__ reset; InstNo is ignored",
         {"5", "__RESET__"},
         {},
         {},
         {"wait", kAttach, "wfgReset(0)", "wfgDetach(0)", "restore"}},
        {"__RESET__ alone",
         {"__RESET__"},
         {},
         {},
         {"wait", kAttach, "wfgReset(0)", "wfgDetach(0)", "restore"}},
        {"lower-case __init__ is a file name",
         {"__init__"},
         {},
         {},
         concat({{"wait", kAttach}, clearedThen({"wfgLoadFile(0,__init__)"}), {"wfgDetach(0)", "restore"}})},
        {"__RESET__ with trailing text is a file name",
         {"__RESET__x"},
         {},
         {},
         concat(
             {{"wait", kAttach}, clearedThen({"wfgLoadFile(0,__RESET__x)"}), {"wfgDetach(0)", "restore"}})},
    };
    for (const Case& c : cases) check(c);
}

// Follow the last row: the first 0 brings the question, the answer true leads to wfgReset(0) and
// the same load again, and the second 0 brings the final message instead of another question. The
// 512 clears and the preparations appear once, before the first attempt. The detach follows
// whichever way it ends.
TEST(Domiret, AFailedLoadMayBeRetriedOnceAfterAReset) {
    const Case cases[] = {
        {"fails, Cancel: nothing more",
         {"0", "p.wfp"},
         {0},
         {false},
         concat({{"wait", kAttach},
                 clearedThen({"wfgLoadInstrument(0,0,p.wfp)", kRetry}),
                 {"wfgDetach(0)", "restore"}})},
        {"fails, OK, then loads: the slots are not cleared again",
         {"0", "p.wfp"},
         {0, 1},
         {true},
         concat({{"wait", kAttach},
                 clearedThen(
                     {"wfgLoadInstrument(0,0,p.wfp)", kRetry, "wfgReset(0)", "wfgLoadInstrument(0,0,p.wfp)"}),
                 {"wfgDetach(0)", "restore"}})},
        {"fails twice: exactly two message boxes and still the detach",
         {"bank.wfb"},
         {0, 0},
         {true},
         concat({{"wait", kAttach},
                 clearedThen(
                     {"wfgLoadFile(0,bank.wfb)", kRetry, "wfgReset(0)", "wfgLoadFile(0,bank.wfb)", kGiveUp}),
                 {"wfgDetach(0)", "restore"}})},
    };
    for (const Case& c : cases) check(c);
}

// The command line is checked before the library is touched, so these logs contain no attach and
// therefore no detach, though wait and restore still surround the message. An InstNo that a
// request would ignore must still be a number: "x1" with __RESET__ is refused. The long name has
// 256 characters, the slash and 255 letters, one more than allowed.
TEST(Domiret, WrongCommandLinesDoNothingButSaySo) {
    const Case cases[] = {
        {"no words", {}, {}, {}, {"wait", kSyntax, "restore"}},
        {"three words", {"0", "a.wfp", "b.wfp"}, {}, {}, {"wait", kSyntax, "restore"}},
        {"InstNo that is no number", {"zero", "a.wfp"}, {}, {}, {"wait", kBadNumber, "restore"}},
        {"InstNo that is no number, with a request",
         {"x1", "__RESET__"},
         {},
         {},
         {"wait", kBadNumber, "restore"}},
        {"a name too long for the buffer: refused before the slots are cleared",
         {"0", "/" + std::string(255, 'a')},
         {},
         {},
         {"wait", "message DOMIRET.EXE: Couldn't load file!\nThe file name is longer than 255 characters.",
          "restore"}},
    };
    for (const Case& c : cases) check(c);
    // 255 characters still fit.
    const std::string fits(255, 'f');
    // With the 256-character row above, this fixes the limit from both sides. The name must reach
    // wfgLoadFile uncut, since the expected line holds all of it.
    check({"a name of 255 characters",
           {fits},
           {},
           {},
           concat({{"wait", kAttach},
                   clearedThen({"wfgLoadFile(0," + fits + ")"}),
                   {"wfgDetach(0)", "restore"}})});
}

}  // namespace
}  // namespace kavu::test
