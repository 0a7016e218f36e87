/*
 * Turns MIDI messages from an open output into per-channel instrument choices for one of three
 * emulated synthesizers, whose state outlives the outputs. A program change is stored, the
 * channel's old choice is cleared, the device looks up the new one, and the result goes to the
 * attached sound, if there is one. The UltraSound looks in a cache filled beforehand by
 * patch-cache calls from the INI file's bank sections; the other two ask the loaders' storage at
 * that moment. New contents there are therefore picked up at the next program change.
 */
#include "audition/emulated_synths.h"

#include "audition/gus_ini.h"
#include "core/formats.h"
#include "platform/file.h"
#include "platform/private_dir.h"
#include "platform/xdg_paths.h"
#include "tables/tables.h"

namespace kavu {

namespace {

// Must agree with the bank for which the UltraSound driver writes its INI section and makes its
// cache calls; otherwise select would not find an uploaded patch.
constexpr unsigned kGusPatchBank = 999;

// An open output of an emulated device: messages go to the device's state, and the
// device sounds while the output is open.
class EmulatedOut final : public MidiOut {
public:
    // With a negative soundDevice, or when the sound fails to open, sound_ stays null: the output
    // still opens and the device follows its messages silently.
    EmulatedOut(EmulatedDevice& device, EmulatedGus* gus, int soundDevice) : device_(device), gus_(gus) {
        if (soundDevice >= 0) sound_ = SynthSound::open(static_cast<unsigned>(soundDevice));
        if (sound_) device_.attachSound(sound_.get());
    }
    // The device only borrows the sound, so it must let go before sound_ is destroyed. detachSound
    // compares pointers, so closing an older output does not silence a newer one that has attached
    // its own sound.
    ~EmulatedOut() override { device_.detachSound(sound_.get()); }
    EmulatedOut(const EmulatedOut&) = delete;
    EmulatedOut& operator=(const EmulatedOut&) = delete;
    int shortMessage(uint32_t message) override {
        device_.message(message);
        return kMidiOk;
    }
    int cachePatches(unsigned bank, MidiPatchArray& patches, MidiCacheMode mode) override {
        if (gus_) return gus_->cachePatches(bank, patches, mode);
        // The other two keep no patch cache.
        if (mode == MidiCacheMode::BestFit) patches.fill(0);
        // BestFit has cleared the masks above, so a caller that reads only those, and not this
        // code, also learns that nothing was cached.
        return kMidiNotSupported;
    }

private:
    EmulatedDevice& device_;
    EmulatedGus* gus_;
    std::unique_ptr<SynthSound> sound_;
};

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The patch file an entry of the bank section names: the name with ".PAT" (or ".pat").
std::string patchFile(const std::string& patchDir, const std::string& name) {
    // The upper-case name wins when both exist. The lower-case path is returned without a check,
    // so loadPatch still has to test it.
    std::string upper = joinPath(patchDir, name + ".PAT");
    return isRegularFile(upper) ? upper : joinPath(patchDir, name + ".pat");
}

}  // namespace

const SynthProgram* EmulatedDevice::selected(int channel) const {
    if (channel < 0 || channel >= kMidiChannels) return nullptr;
    const SynthProgram& p = selected_[static_cast<size_t>(channel)];
    return p.store ? &p : nullptr;
}

// The AWE32 upload shows the path: 0xB0 0x00 0x7F stores bank 127 for channel 0, 0xB0 0x20 0x00
// only goes on to the sound, and 0xC0 0x00 then selects program 0 of bank 127. A bank change alone
// selects nothing, so it must come before the program change.
void EmulatedDevice::message(uint32_t message) {
    uint8_t status = midiStatus(message);
    if (status < 0x80 || status >= 0xF0) return;
    int channel = status & 0x0F;
    auto c = static_cast<size_t>(channel);
    if ((status & 0xF0) == 0xC0) {
        // The sound does not get the raw program change; reselect hands it the chosen instrument
        // instead.
        programs_[c] = midiData1(message);
        reselect(channel);
        return;
    }
    if ((status & 0xF0) == 0xB0 && midiData1(message) == 0) bankMsb_[c] = midiData2(message);
    if (sound_) sound_->message(message);
}

void EmulatedDevice::reselect(int channel) {
    // The overrides of select may leave the slot untouched when they find nothing. Without this
    // reset the channel would keep its previous instrument.
    selected_[static_cast<size_t>(channel)] = SynthProgram{};
    select(channel);
    if (sound_) sound_->select(channel, selected(channel));
}

void EmulatedDevice::attachSound(SynthSound* sound) {
    sound_ = sound;
    if (!sound_) return;
    for (int channel = 0; channel < kMidiChannels; ++channel) sound_->select(channel, selected(channel));
}

EmulatedGus::~EmulatedGus() {
    cache_.clear();
    // ownDir_ is empty when loadPatch never got as far as creating the folder.
    if (!ownDir_.empty()) removePrivateDirectory(ownDir_);
}

// Goes from INI entry to patch file to private copy to cached program. For an upload, bank 999
// holds PatchDir=<upload folder> and 0=KAVU, so patch 0 comes from KAVU.PAT in that folder. A
// failure at any step returns false and leaves the cache as it was; cachePatches then drops the
// old entry.
bool EmulatedGus::loadPatch(unsigned bank, unsigned patch) {
    std::string dir;
    IniEntries entries;
    if (!ultraDirectory(&dir) ||
        !readIniSection(joinPath(dir, kUltraSndIni), "Melodic Bank " + std::to_string(bank), &entries))
        return false;
    std::string patchDir, name;
    for (const auto& [key, value] : entries) {
        if (equalsNoCase(key, "PatchDir")) patchDir = value;
        // Keys are compared as text, so "05" is not patch 5. Of repeated keys the last one counts.
        if (key == std::to_string(patch)) name = value;
    }
    // Refusing a slash keeps the entry to a file name directly inside PatchDir.
    if (name.empty() || name.find('/') != std::string::npos) return false;
    std::string source = patchFile(patchDir, name);
    if (ownDir_.empty()) ownDir_ = createPrivateDirectory("kavu-gus-");
    if (ownDir_.empty() || !isRegularFile(source)) return false;
    // The card kept its own copy of a cached patch: so does this device.
    std::string copy = ownDir_ + "/bank" + std::to_string(bank) + "-" + std::to_string(patch) + ".pat";
    File probe;
    if (!probe.openRead(source)) return false;
    int row = detectFormat(source, probe);
    probe.close();
    // The detected format must be the one with extension "pat"; a file of another format is turned
    // away before it is copied, whatever its name.
    if (row < 0 || !equalsNoCase(importFormat(row).ext, "pat") || !copyFile(copy, source)) return false;
    SynthProgram program;
    if (!synthSelectProgram(copy, -1, &program)) return false;
    cache_[{bank, patch}] = std::move(program);
    return true;
}

int EmulatedGus::cachePatches(unsigned bank, MidiPatchArray& patches, MidiCacheMode mode) {
    // The loop zeroes the masks of failed patches, yet channels playing those must be reselected
    // too, so the request is kept as it came in.
    const MidiPatchArray asked = patches;
    for (unsigned patch = 0; patch < patches.size(); ++patch) {
        if (!patches[patch]) continue;
        if (mode == MidiCacheMode::Uncache) {
            cache_.erase({bank, patch});
        } else if (!loadPatch(bank, patch)) {
            // A failed reload also removes the program cached earlier, so that the zero mask and
            // the cache agree.
            cache_.erase({bank, patch});
            patches[patch] = 0;
        }
    }
    // What the channels play follows the cache.
    for (int channel = 0; channel < kMidiChannels; ++channel)
        if (asked[static_cast<size_t>(programs_[static_cast<size_t>(channel)])]) reselect(channel);
    // Failed patches show only as zeros in the masks; the return code is the same either way.
    return kMidiOk;
}

void EmulatedGus::select(int channel) {
    auto c = static_cast<size_t>(channel);
    // The temporary bank's patches stand in front of the standard bank's.
    for (unsigned bank : {kGusPatchBank, 0u}) {
        auto it = cache_.find({bank, static_cast<unsigned>(programs_[c])});
        // With program 0 cached in both banks, bank 999 supplies it; once that entry is uncached,
        // the reselect in cachePatches falls back to bank 0. With neither cached, the slot stays
        // empty.
        if (it == cache_.end()) continue;
        synthSelectProgram(it->second.file, -1, &selected_[c]);
        return;
    }
}

// Only the program number is passed on, so bank changes do not affect this device's choice.
void EmulatedWaveFront::select(int channel) {
    wfsProgram(static_cast<unsigned>(programs_[static_cast<size_t>(channel)]),
               &selected_[static_cast<size_t>(channel)]);
}

void EmulatedAwe32::select(int channel) {
    // Bank 0 is the card's own sound set (not emulated); 1 to 127 are the user banks.
    unsigned bank = bankMsb(channel);
    // The slot stays as reselect cleared it, so the channel has no instrument.
    if (bank == 0) return;
    aweUserProgram(bank, static_cast<unsigned>(programs_[static_cast<size_t>(channel)]),
                   &selected_[static_cast<size_t>(channel)]);
}

int EmulatedSynthBackend::outputCaps(unsigned device, MidiOutCaps* caps) {
    switch (device) {
        case 0:
            *caps = {"UltraSound (emulated)", kGusIds.manufacturerId, kGusIds.productId};
            return kMidiOk;
        case 1:
            *caps = {"WaveFront (emulated)", kWaveFrontIds.manufacturerId, kWaveFrontIds.productId};
            return kMidiOk;
        case 2:
            *caps = {"AWE32 (emulated)", kAwe32Ids.manufacturerId, kAwe32Ids.productId};
            return kMidiOk;
        default:
            // Inner devices are shifted by three: device 5 here is inner's device 2.
            return inner_.outputCaps(device - kEmulated, caps);
    }
}

int EmulatedSynthBackend::openOutput(int device, std::unique_ptr<MidiOut>* out) {
    switch (device) {
        case 0:
            *out = std::make_unique<EmulatedOut>(gus_, &gus_, soundDevice_);
            return kMidiOk;
        case 1:
            *out = std::make_unique<EmulatedOut>(waveFront_, nullptr, soundDevice_);
            return kMidiOk;
        case 2:
            // A loader program has the card.
            if (synthDeviceBusy(EmulatedSynth::Awe32)) return kMidiRefused;
            *out = std::make_unique<EmulatedOut>(awe32_, nullptr, soundDevice_);
            return kMidiOk;
        default:
            // The mapper value is no index and must pass unshifted; real indices drop by three, so
            // 3 opens inner's device 0.
            return inner_.openOutput(
                device == kMidiMapper ? kMidiMapper : device - static_cast<int>(kEmulated), out);
    }
}

EmulatedSynthBackend& emulatedSynths() {
    // Built at the first call and kept until the program ends, so cached patches survive the
    // closing and reopening of outputs.
    static EmulatedSynthBackend instance(alsaMidi(), 0);
    return instance;
}

}  // namespace kavu
