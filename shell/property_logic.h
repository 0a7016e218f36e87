// The item property pages apart from their widgets: which pages an item has, what
// each control shows first, and how a confirmed page writes back into the record.
#pragma once

#include <string>
#include <vector>

#include "core/wavestore.h"

namespace kavu {

enum class PageKind { Wavesample, Advanced, Instrument, Folder, BankFile };

// Pages of an item by the kind of its key, in page order; none for other kinds.
std::vector<PageKind> pagesFor(ItemKey key);
const char* pageTitle(PageKind page);
// The sheet's caption for an item name.
std::string sheetCaption(const std::string& name);

extern const char kFolderPageText[];
extern const char kAdvancedNoteText[];

// Control ids; the help pop-up of a control is keyed by its id.
enum ControlId {
    kCtlBankSourceType = 201,
    kCtlBankSourceFile = 202,
    kCtlInstNotice = 203,
    kCtlVolume = 210,
    kCtlRootKey = 211,
    kCtlPan = 212,
    kCtlLoopStart = 213,
    kCtlLoopEnd = 214,
    kCtlLoopRelease = 215,
    kCtlLoopReverse = 216,
    kCtlLoopEnabled = 217,
    kCtlLoopBidi = 218,
    kCtlInfoLine = 219,
    kCtlSigned = 220,
    kCtlStereo = 221,
    kCtlOffset = 222,
    kCtlFrequency = 223,
    kCtlByteSwap = 224,
    kCtlSize = 225,
    kCtlPcm8 = 226,
    kCtlPcm16 = 227,
    kCtlMuLaw = 228,
    kCtlALaw = 229,
};

// "Wavesample" page.
struct WavesampleFields {
    std::string info;  // read-only line
    std::string rootKey, volume, pan;
    std::string loopStart, loopEnd;
    bool loopEnabled = false, loopBidi = false, loopReverse = false, loopRelease = false;
};
WavesampleFields wavesampleFields(const Wavesample& wave);
// Writes the fields back and settles the wavesample (loop points inside its length).
void applyWavesampleFields(Wavesample& wave, const WavesampleFields& fields);

// "Advanced" page: how the stored data is read.
enum class DataType { None, Pcm8, Pcm16, MuLaw, ALaw };
struct AdvancedFields {
    DataType dataType = DataType::None;
    bool isSigned = false, stereo = false, byteSwap = false;
    std::string rate, offset, size;
};
AdvancedFields advancedFields(const Wavesample& wave);
// Writes decoder, bits, sizes, signedness, channels, rate and offset, and the length
// from the data size cut at the end of the store's file; then settles the wavesample.
void applyAdvancedFields(WaveStore& store, Wavesample& wave, const AdvancedFields& fields);

// "Instrument" page.
struct InstrumentFields {
    std::string notice;
    std::string totals;  // read-only line
    std::string volume;
};
InstrumentFields instrumentFields(const Instrument& inst);
void applyInstrumentFields(Instrument& inst, const InstrumentFields& fields);

// "Bank File" page (read-only).
struct BankFields {
    std::string sourceFile, sourceType;
};
BankFields bankFields(const WaveStore& store, const BankItem& bank);

// Numeric fields read like the dialog's "%d", "%u" and "%f": leading blanks, a
// number, anything after it ignored. False when no number is there (the field keeps
// its value) or, for parseFloatField, when it is not finite.
bool parseIntField(const std::string& text, int32_t* value);
bool parseUnsignedField(const std::string& text, uint32_t* value);
bool parseFloatField(const std::string& text, float* value);

}  // namespace kavu
