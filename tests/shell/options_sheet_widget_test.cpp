// The options sheet headless: its pages, the Enable click and Cancel, confirming,
// and the uninstall on a temporary home.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "shell/desktop_association.h"
#include "shell/options_sheet.h"
#include "shell/settings_logic.h"
#include "support/temp_home.h"
#include "support/test_support.h"

namespace kavu {
namespace {

// One log for all ports, so that the order of calls between them can be checked. confirm is the
// answer to the uninstall question and is read when the question is asked, so it can be changed
// after the ports are made.
struct SheetCalls {
    std::vector<std::string> log;
    bool confirm = false;
};

// The callbacks keep a reference to calls, which therefore has to outlive the sheet. The tests
// declare it first for that reason.
OptionsPorts portsFor(SheetCalls& calls) {
    OptionsPorts ports;
    ports.devices.waveOutputs = {"Speakers", "Headphones"};
    ports.devices.midiInputs = {"Keyboard"};
    // The second entry carries row 3, not 1, so mixing up the list position with the synthesizer
    // row shows in the results.
    ports.devices.synths = {{"Gravis UltraSound", 0}, {"Sound Blaster AWE32", 3}};
    ports.audition.close = [&calls] { calls.log.push_back("close"); };
    ports.audition.open = [&calls](int32_t in, int32_t out) {
        calls.log.push_back("open " + std::to_string(in) + " " + std::to_string(out));
        return 1;
    };
    ports.confirmUninstall = [&calls] {
        calls.log.push_back("ask");
        return calls.confirm;
    };
    ports.uninstall = [&calls] { calls.log.push_back("uninstall"); };
    return ports;
}

// Covers what an untouched sheet shows. The second page does not exist until its tab is chosen, so
// its controls are asked for only after the switch.
TEST(OptionsSheet, PagesShowTheCurrentSettings) {
    SheetCalls calls;
    ProgramSettings current;
    current.dacOutDev = 1;
    OptionsSheet sheet(current, portsFor(calls), nullptr);
    EXPECT_EQ(sheet.windowTitle(), "KAVU Program Properties");
    ASSERT_EQ(sheet.tabs()->count(), 2);
    EXPECT_EQ(sheet.tabs()->tabText(0), "General");
    EXPECT_EQ(sheet.tabs()->tabText(1), "Auditioning");
    EXPECT_FALSE(sheet.pageBuilt(1));
    auto* waveOut = sheet.control<QComboBox>(kCtlWaveOut);
    ASSERT_EQ(waveOut->count(), 2);
    EXPECT_EQ(waveOut->currentText(), "Headphones");
    EXPECT_EQ(sheet.control<QPushButton>(kCtlUninstall)->text(), "Unistall...");

    sheet.tabs()->setCurrentIndex(1);
    ASSERT_TRUE(sheet.pageBuilt(1));
    auto* midiIn = sheet.control<QComboBox>(kCtlMidiIn);
    EXPECT_EQ(midiIn->itemText(0), "Dummy device");
    // Entry 0 is the dummy device, so device 0 sits at entry 1.
    EXPECT_EQ(midiIn->currentText(), "Keyboard");  // mtInDev 0
    EXPECT_EQ(sheet.control<QComboBox>(kCtlWaveSynth)->currentText(), "Gravis UltraSound");
    EXPECT_FALSE(sheet.control<QCheckBox>(kCtlAuditionEnable)->isChecked());
    // Auditioning is off by default, and the lists are greyed together with their labels.
    for (int id : {kCtlMidiIn, kCtlMidiInLabel, kCtlWaveSynth, kCtlWaveSynthLabel})
        EXPECT_FALSE(sheet.control(id)->isEnabled()) << id;
}

TEST(OptionsSheet, CancelAfterEnableChangesNothing) {
    SheetCalls calls;
    ProgramSettings current;
    // The second round opens a new sheet on the same settings. It would start out checked if the
    // first click had leaked into them.
    for (int round = 0; round < 2; ++round) {
        OptionsSheet sheet(current, portsFor(calls), nullptr);
        sheet.tabs()->setCurrentIndex(1);
        auto* enable = sheet.control<QCheckBox>(kCtlAuditionEnable);
        EXPECT_FALSE(enable->isChecked());  // the next opening shows the stored state again
        // The click enables the lists at once, before anything is confirmed.
        enable->click();
        EXPECT_TRUE(sheet.control(kCtlMidiIn)->isEnabled());
        EXPECT_TRUE(sheet.control(kCtlWaveSynthLabel)->isEnabled());
        sheet.reject();
    }
    EXPECT_EQ(current.mtEnable, 0u);
    // Cancel must not close or reopen the devices either.
    EXPECT_TRUE(calls.log.empty());
}

// Changes on both pages are confirmed together. List positions are turned into device numbers:
// MIDI entry 0 becomes -1 and synthesizer entry 1 becomes row 3. The old device is closed before
// the new one is opened, and a setting that no page edits keeps its value.
TEST(OptionsSheet, OkAppliesThePagesAndReopensAuditioning) {
    SheetCalls calls;
    ProgramSettings current;
    current.szLastFile = "/kept.wav";
    OptionsSheet sheet(current, portsFor(calls), nullptr);
    sheet.control<QComboBox>(kCtlWaveOut)->setCurrentIndex(1);
    sheet.tabs()->setCurrentIndex(1);
    sheet.control<QCheckBox>(kCtlAuditionEnable)->click();
    sheet.control<QComboBox>(kCtlMidiIn)->setCurrentIndex(0);
    sheet.control<QComboBox>(kCtlWaveSynth)->setCurrentIndex(1);
    sheet.accept();
    EXPECT_EQ(current.dacOutDev, 1u);
    EXPECT_EQ(current.mtEnable, 1u);
    EXPECT_EQ(current.mtInDev, -1);
    EXPECT_EQ(current.mtOutDev, 3);  // the row the entry carries
    EXPECT_EQ(current.szLastFile, "/kept.wav");
    EXPECT_EQ(calls.log, (std::vector<std::string>{"close", "open -1 3"}));
}

// The Auditioning tab is never opened, so its page is never built and has no selections to read.
// Confirming must then leave the devices alone.
TEST(OptionsSheet, OnlyTheGeneralPageAppliesWhenAuditioningWasNeverShown) {
    SheetCalls calls;
    ProgramSettings current;
    OptionsSheet sheet(current, portsFor(calls), nullptr);
    sheet.accept();
    EXPECT_EQ(current.dacOutDev, 0u);
    EXPECT_TRUE(calls.log.empty());  // auditioning is not touched
}

TEST(OptionsSheet, UninstallAsksThenCleansUpAndEndsTheSheet) {
    test::RecordingHost host;
    SheetCalls calls;
    ProgramSettings current;
    {
        // The block ends the refused sheet before the second one is made, so the two runs share
        // nothing but the log and the settings.
        OptionsSheet sheet(current, portsFor(calls), nullptr);
        sheet.control<QPushButton>(kCtlUninstall)->click();  // Cancel
        EXPECT_EQ(calls.log, std::vector<std::string>{"ask"});
        EXPECT_FALSE(sheet.uninstalled());
        EXPECT_TRUE(host.messages.empty());
    }
    calls.log.clear();
    calls.confirm = true;
    OptionsSheet sheet(current, portsFor(calls), nullptr);
    // Shown on purpose: a sheet that was never visible would pass the check for being closed.
    sheet.show();
    sheet.control<QPushButton>(kCtlUninstall)->click();
    EXPECT_EQ(calls.log, (std::vector<std::string>{"ask", "uninstall"}));
    EXPECT_TRUE(sheet.uninstalled());
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Registry cleaned up!\n\nYou may manually now remove all the program files.");
    EXPECT_EQ(host.messages[0].title, "Uninstall - KAVU");
}

// Runs the real load, save and uninstall against a temporary home, which is set up before anything
// can read or write settings.
TEST(OptionsSheet, TheRealUninstallLeavesTheHomeClean) {
    test::TempHome home;
    test::RecordingHost host;  // says Yes to every association
    home.addSystemGlob("audio/x-wav", "*.wav");
    ProgramSettings current;
    bool removed = false;
    DesktopAssociation desktop;
    loadSettingsFrom({current, removed}, "/usr/bin/kavu", desktop);
    saveSettingsTo({current, removed});
    // Something must have been written first, or the empty home at the end would prove nothing.
    ASSERT_FALSE(home.filesInHome().empty());

    SheetCalls calls;
    calls.confirm = true;
    OptionsPorts ports = portsFor(calls);
    // Replaces the logging callback with the real removal. The settings and the removed flag are
    // passed by the same names to load, uninstall and save, so all three work on one state.
    ports.uninstall = [&] { uninstallFrom({current, removed}, desktop); };
    OptionsSheet sheet(current, std::move(ports), nullptr);
    sheet.control<QPushButton>(kCtlUninstall)->click();
    // Saving after the uninstall must not write the settings back, or the home would no longer be
    // empty.
    saveSettingsTo({current, removed});  // the shutdown that follows
    EXPECT_EQ(home.filesInHome(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kavu
