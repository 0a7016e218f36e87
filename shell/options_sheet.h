// The options sheet "KAVU Program": the "General" page (wave output of the player,
// the uninstall) and the "Auditioning" page (Enable, MIDI input, wave synthesizer).
// Pages are built when first shown; OK applies the built pages in page order, Cancel
// writes nothing. There is no Apply button.
#pragma once

#include <QDialog>
#include <functional>
#include <map>

#include "core/wavestore.h"
#include "shell/options_logic.h"

class QTabWidget;

namespace kavu {

// What the sheet needs from the rest of the program; the defaults use the device
// lists, the auditioning layer and the settings store.
struct OptionsPorts {
    OptionsDevices devices;
    AuditionReopen audition;
    std::function<bool()> confirmUninstall;  // OK pressed on the uninstall question
    std::function<void()> uninstall;
};
OptionsPorts defaultOptionsPorts(WaveStore& store, QWidget* owner);

class OptionsSheet : public QDialog {
    Q_OBJECT
public:
    OptionsSheet(ProgramSettings& current, OptionsPorts ports, QWidget* owner);

    QTabWidget* tabs() const { return tabs_; }
    bool pageBuilt(int index) const { return built_[index]; }
    bool uninstalled() const { return uninstalled_; }
    QWidget* control(int id) const;
    template <typename T>
    T* control(int id) const {
        return qobject_cast<T*>(control(id));
    }

    void accept() override;

private:
    void buildPage(int index);
    void buildGeneralPage(QWidget* page);
    void buildAuditioningPage(QWidget* page);
    void setDeviceControlsEnabled(bool on);
    void runUninstall();
    void keep(int id, QWidget* control);

    ProgramSettings& current_;
    ProgramSettings edit_;
    OptionsPorts ports_;
    QTabWidget* tabs_;
    bool built_[2] = {false, false};
    bool uninstalled_ = false;
    std::map<int, QWidget*> controls_;
};

enum class OptionsOutcome { Closed, Uninstalled };

// Shows the sheet over the current settings; after an uninstall the caller ends the
// program (the Exit command).
OptionsOutcome showOptions(QWidget* owner, ProgramSettings& current, OptionsPorts ports);

}  // namespace kavu
