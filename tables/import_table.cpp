// The import table: rows in a fixed order (the row index is what sourceFormat holds),
// detection by content and extension, and the import with its completion pass.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/errors.h"
#include "core/host.h"
#include "core/settle.h"
#include "import/readers.h"
#include "platform/file.h"
#include "tables/tables.h"

namespace kavu {

namespace {

// Rows whose reader is not built into this program have a null read routine and
// take no part in detection; they still name their format.
constexpr auto kImportTable = std::to_array<ImportFormat>({
    {"669", mod669_Read, mod669_Detect, "669 tracker module"},
    {"aif", xiff_Read, aiff_Detect, "Audio Interchange File Format"},
    {"aiff", xiff_Read, aiff_Detect, "Audio Interchange File Format"},
    {"aifc", xiff_Read, aifc_Detect, "Compressed Audio Interchange File Format"},
    {"au", au_Read, au_Detect, "Sun/NeXT/DEC audio"},
    {"avr", avr_Read, avr_Detect, "Audio Visual Research sound files"},
    {"cdr", cdr_Read, detectAlways, "Audio-CD format data"},
    {"dewf", dewf_Read, detectAlways, "SoundCap/SoundEdit recorded instrument"},
    {"dmf", dmf_Read, dmf_Detect, "Delusion/XTracker Digital Music File"},
    {"dsf", dsf_Read, dsf_Detect, "Delusion/XTracker Digital Sample File"},
    {"dsm", dsm_Read, dsm_Detect, "Digital Sound Module format"},
    {"efe", efe_Read, efe_Detect, "Ensoniq EPS family instrument"},
    {"eui", eui_Read, detectAlways, "Ensoniq EPS family compacted disk Image"},
    {"f2r", f2r_Read, f2r_Detect, "Farandoyle Linear v2 module format"},
    {"far", far_Read, far_Detect, "Farandoyle module format"},
    {"fsm", fsm_Read, fsm_Detect, "Farandoyle Sample format"},
    {"gkh", gkh_Read, gkh_Detect, "Ensoniq EPS family disk image"},
    {"iff", xiff_Read, iff_Detect, "Interchange File Format"},
    {"ins", efe_Read, efe_Detect, "Ensoniq EPS family intrument"},
    {"kr1", krz_Read, krz_Detect, "Kurzweil 2000 file (multifloppy)"},
    {"krz", krz_Read, krz_Detect, "Kurzweil 2000 file"},
    {"med", med_Read, med_Detect, "OctaMED tracker modules"},
    {"mdl", mdl_Read, mdl_Detect, "Digitrakker MoDuLe format"},
    {"mod", mod_Read, mod_Detect, "Amiga/PC tracker Module"},
    {"mtm", mtm_Read, mtm_Detect, "MultiTracker Module"},
    {"okt", okt_Read, okt_Detect, "Oktalyzer module"},
    {"pat", pat_Read, pat_Detect, "Gravis Ultrasound / Forte Patch"},
    {"psm", psm_Read, psm_Detect, "Protracker Studio Module format"},
    {"raw", raw_Read, detectAlways, "Raw signed 8bit PCM data"},
    {"s3i", s3i_Read, s3i_Detect, "Scream tracker v3 instrument"},
    {"s3m", s3m_Read, s3m_Detect, "Scream tracker v3 module"},
    {"sam", raw_Read, detectAlways, "Signed 8bit Sample data"},
    {"sbk", sbk_Read, sbk_Detect, "Emu SoundFonts Bank / SB AWE32"},
    {"sdk", sdk_Read, detectAlways, "Roland S-550, S-50, S-330 disk image"},
    {"sds", sds_Read, sds_Detect, "Raw Midi Sample Dump Standard"},
    {"sdx", sdx_Read, sdx_Detect, "Compacted Midi Sample Dump"},
    {"sf", sf_Read, sf_Detect, "IRCAM SoundFile format"},
    {"smp", smp_Read, smp_Detect, "Samplevision file"},
    // The two snd rows: a head the AKAI detector accepts goes to the later row.
    {"snd", snd_Read, detectAlways, "Raw unsigned 8bit PCM data"},
    {"snd", akai_Read, akai_Detect, "AKAI MPC3000 sample files"},
    {"sndr", sndr_Read, sndr_Detect, "Sounder sound file"},
    {"sndt", sndt_Read, sndt_Detect, "Sndtool sound file"},
    {"spl", spl_Read, spl_Detect, "Digitrakker SamPLe format"},
    {"stm", stm_Read, detectAlways, "Scream Tracker v2 Module"},
    {"syw", syw_Read, syw_Detect, "Yamaha SY-series Wave file"},
    {"txt", txt_Read, txt_Detect, "Text formatted audio data"},
    {"txw", txw_Read, txw_Detect, "Yamaha TX16W Wave file"},
    {"ul", ul_Read, detectAlways, "US telephony format audio"},
    {"ult", ult_Read, ult_Detect, "UltraTracker module"},
    {"uni", uni_Read, uni_Detect, "MikMod Unimod module"},
    {"uwf", uwf_Read, uwf_Detect, "UltraTracker Wave File"},
    {"voc", voc_Read, voc_Detect, "Creative labs VOiCe file"},
    {"wav", wav_Read, wav_Detect, "Ms Windows wave file"},
    {"wfb", wfs_Read, wfs_Detect, "Turtle Beach WavePatch Bank"},
    {"wfd", wfs_Read, wfs_Detect, "Turtle Beach WavePatch Drum set"},
    {"wfp", wfs_Read, wfs_Detect, "Turtle Beach WavePatch Program"},
    {"xi", xi_Read, xi_Detect, "Fast Tracker 2 extended instrument"},
    {"xm", xm_Read, xm_Detect, "Fast Tracker 2 extended module"},
    // Last of the detectAlways rows: wins only when nothing else scores above 1.
    {"*", generic_Read, detectAlways, "Generic Raw Audio File"},
    // Rows added later come after the others, so saved filter indices keep their rows.
    {"sf2", sf2_Read, sf2_Detect, "SoundFont 2 Bank"},
    // After the sf2 row: a version 3 head both detectors are certain of goes to this one.
    {"sf3", sf3_Read, sf3_Detect, "SoundFont 3 Bank"},
    {"flac", flac_Read, flac_Detect, "FLAC audio"},
    {"ogg", vorbis_Read, vorbis_Detect, "Ogg Vorbis audio"},
    {"opus", opus_Read, opus_Detect, "Ogg Opus audio"},
    {"mp3", mp3_Read, mp3_Detect, "MP3 audio"},
});

constexpr int kImportRows = static_cast<int>(kImportTable.size());

// The rows of tracker modules: songs, whose instruments may all be synthesized or empty.
constexpr const char* kSongRows[] = {"669", "dmf", "dsm", "f2r", "far", "med", "mdl", "mod",
                                     "mtm", "okt", "psm", "s3m", "stm", "ult", "uni", "xm"};

bool isSongRow(int row) {
    if (row < 0 || row >= kImportRows) return false;
    for (const char* ext : kSongRows)
        if (equalsNoCase(kImportTable[static_cast<size_t>(row)].ext, ext)) return true;
    return false;
}

// A detector's score for "certainly this format" (1 is "possibly").
constexpr int kDetectCertain = 2;

}  // namespace

int importRowCount() { return kImportRows; }

int importRowOf(const std::string& ext) {
    for (int row = 0; row < kImportRows; ++row)
        if (equalsNoCase(ext, kImportTable[static_cast<size_t>(row)].ext)) return row;
    return -1;
}

int genericImportRow() {
    for (int row = 0; row < kImportRows; ++row)
        if (kImportTable[static_cast<size_t>(row)].read == generic_Read) return row;
    return -1;
}

const ImportFormat& importFormat(int row) { return kImportTable.at(static_cast<size_t>(row)); }

const char* importDescription(int row) {
    if (row < 0 || row >= kImportRows) return "";
    return kImportTable[static_cast<size_t>(row)].description;
}

void setSourceFormat(WaveStore& store, int row) {
    store.sourceFormat = row;
    store.sourceDescription = importDescription(row);
}

int getImportFormat(int index, std::string* ext, std::string* description) {
    if (index < 0 || index >= kImportRows) return 0;
    const ImportFormat& row = kImportTable[static_cast<size_t>(index)];
    if (ext) *ext = row.ext;
    if (description) *description = row.description;
    return 1;
}

bool importRowAvailable(int index) {
    return index >= 0 && index < kImportRows && kImportTable[static_cast<size_t>(index)].read;
}

int detectFormat(const std::string& path, File& file) {
    uint8_t head[kDetectSize];
    file.readAt(0, head, sizeof head);
    file.seek(0);
    std::string ext = pathExtension(path);
    int best = -1, bestScore = 0;
    bool bestRecognised = false;
    for (int row = 0; row < kImportRows; ++row) {
        const ImportFormat& f = kImportTable[static_cast<size_t>(row)];
        if (!f.read || !f.detect) continue;
        const int content = f.detect(head);
        const int score = content + (equalsNoCase(ext, f.ext) ? 1 : 0);
        // Greater-or-equal: among equal scores the later row wins, except that a row
        // taking any file by its extension alone does not beat a row whose detector
        // is certain of the content (an S3M module named .stm goes to the S3M reader).
        if (score > bestScore || (score == bestScore && !(bestRecognised && f.detect == detectAlways))) {
            bestScore = score;
            best = row;
            bestRecognised = content >= kDetectCertain;
        }
    }
    return best;
}

namespace {

// Signatures of formats no reader of this build takes; the table's rows where it has
// one, else a description of their own.
struct UnreadSignature {
    size_t offset;
    const char* bytes;
    size_t size;
    const char* ext;          // the row that names the format, or null
    const char* description;  // used without a row
};

constexpr UnreadSignature kUnreadSignatures[] = {
    {0, "DDMF", 4, "dmf", nullptr},
    {0, "FAR\xFE", 4, "far", nullptr},
    {0, "OKTASONG", 8, "okt", nullptr},
    {0, "MMD0", 4, "med", nullptr},
    {0, "MMD1", 4, "med", nullptr},
    {0, "MMD2", 4, "med", nullptr},
    {0, "MMD3", 4, "med", nullptr},
    {0, "DMDL", 4, "mdl", nullptr},
    {8, "DSMF", 4, "dsm", nullptr},
    {0, "UN0", 3, "uni", nullptr},
    {0, "MThd", 4, nullptr, "Standard MIDI"},
    // Ogg streams of codecs other than Vorbis and Opus (the rows' detectors turn them down).
    {0, "OggS", 4, nullptr, "Ogg audio"},
};

}  // namespace

std::string unreadFormatOf(const std::string& path) {
    File file;
    uint8_t head[kDetectSize] = {};
    if (file.openRead(path)) file.readAt(0, head, sizeof head);
    for (const UnreadSignature& sig : kUnreadSignatures) {
        if (std::memcmp(head + sig.offset, sig.bytes, sig.size) != 0) continue;
        if (!sig.ext) return sig.description;
        int row = importRowOf(sig.ext);
        if (row >= 0 && !importRowAvailable(row)) return importDescription(row);
    }
    // The extension names a row: one without a reader, or one whose reader's
    // detector turns the content down.
    std::string ext = pathExtension(path);
    for (int row = 0; row < kImportRows; ++row) {
        const ImportFormat& f = kImportTable[static_cast<size_t>(row)];
        if (f.read == generic_Read || !equalsNoCase(ext, f.ext)) continue;
        if (!f.read || !f.detect || f.detect(head) == 0) return f.description;
    }
    return "";
}

namespace {

// A damaged header can declare far more frames than its file holds; the store then
// shows the sample as it really is, and no export fills gigabytes with zeros. Only
// decoders whose data is one run from dataOffset can say what the source holds.
uint64_t framesHeldBySource(const Wavesample& w, const std::string& importedPath, uint64_t importedSize) {
    if (!w.decode || !w.decode->framesHeld) return kFramesUnlimited;
    uint64_t size = importedSize;
    if (w.sourcePath()[0] && importedPath != w.sourcePath()) {
        File source;
        if (!source.openRead(w.sourcePath())) return kFramesUnlimited;  // the decoder reports a missing file
        size = source.size();
    }
    return w.decode->framesHeld(w, size);
}

// A wavesample the completion leaves out: the warning when others remain, the failure
// when none does.
struct LeftOut {
    std::string warning;
    std::string failure;
};

std::string rateOutOfRange(uint32_t rate) {
    return "Sample rate " + std::to_string(rate) + " Hz out of range (" + std::to_string(kLowestRate) +
           " Hz to " + groupedDigits(kHighestRate) + " Hz)";
}

// Why the wavesample's channels cannot be kept, or nothing.
std::optional<LeftOut> unusableChannels(const Wavesample& w) {
    if (w.channels > 2)
        return LeftOut{"More than 2 audio channels not supported",
                       "More than 2 audio channels not supported"};
    if (w.channels == 0) return LeftOut{"No audio channels in wavesample", "No audio channels in wavesample"};
    return std::nullopt;
}

// A rate outside the range is a damaged field; files written with it are ones other
// programs refuse to open.
std::optional<LeftOut> unusableRate(const Wavesample& w) {
    if (rateInRange(w.rate)) return std::nullopt;
    return LeftOut{rateOutOfRange(w.rate) + ": '" + w.name + "' left out", rateOutOfRange(w.rate)};
}

// The frames each source file's headers declare beyond its end, with the wavesamples cut.
struct Shortfall {
    uint64_t frames = 0;
    size_t wavesamples = 0;
};

void warnShortfalls(WaveStore& store, const std::map<std::string, Shortfall>& shortfalls) {
    for (const auto& [source, s] : shortfalls) {
        std::string text = "'" + source + "': the file ends " + groupedDigits(s.frames) + " frames early";
        if (s.wavesamples > 1) text += " (" + std::to_string(s.wavesamples) + " wavesamples cut short)";
        store.conversion.host().showMessage(text, "Attention!");
    }
}

void completeWavesamples(WaveStore& store, const std::string& path, uint64_t fileSize,
                         std::vector<LeftOut>& leftOut) {
    ItemKey key;
    Record* record;
    std::map<std::string, Shortfall> shortfalls;
    for (int i = 0; store.iterate(i, &key, &record); ++i) {
        Wavesample* w = std::get_if<Wavesample>(record);
        if (!w) continue;
        if (auto why = unusableChannels(*w)) {
            leftOut.push_back(*why);
            store.unlink(key);
            continue;
        }
        // A loop end a reader left at 0 means the whole sample; settling cuts it
        // to the data that is really there.
        if (w->loopEnd == 0 && w->loopEndFrac == 0 && w->length) w->loopEnd = w->length - 1;
        const uint64_t held = framesHeldBySource(*w, path, fileSize);
        // A reader that does not know the length asks for all the source holds.
        if (held < w->length && w->length != kLengthToEnd) {
            store.framesMissing[key] = w->length - held;
            Shortfall& s = shortfalls[w->sourcePath()[0] ? w->sourcePath() : path];
            s.frames += w->length - held;
            ++s.wavesamples;
        }
        settleWavesample(*w, held);
        // After the shortfall: a rate field the file ends before reads as 0.
        if (auto why = unusableRate(*w)) {
            leftOut.push_back(*why);
            store.framesMissing.erase(key);
            store.unlink(key);
            continue;
        }
        if (!w->source) w->source = store.keepSource(path);
        if (w->bytesPerSample == 0) w->bytesPerSample = w->bits > 8 ? 2 : 1;
    }
    warnShortfalls(store, shortfalls);
}

void completeInstruments(WaveStore& store) {
    ItemKey key;
    Record* record;
    int counter = 0;
    for (int i = 0; store.iterate(i, &key, &record); ++i) {
        Instrument* inst = std::get_if<Instrument>(record);
        if (!inst) continue;
        if (inst->program > 127) inst->program = static_cast<uint8_t>(counter++);
        if (inst->notice[0] == 0) copyName(inst->notice, kProductBanner);
        inst->waveCount = 0;
        inst->totalBytes = 0;
        instrumentView(store, key, *inst);
        if (inst->layer.layerUsed) {
            inst->waveCount += static_cast<uint32_t>(inst->layer.splitCount);
            inst->totalBytes += inst->layer.layerBytes;
        }
        if (inst->waveCount == 0) store.unlink(key);
    }
}

// In fuzz and debug builds: a file the reader of a row took must score above 0 on that
// row's detector, or the two no longer share their acceptance predicate.
void checkDetectorAgrees(int row, File& file) {
#if defined(KAVU_FUZZ) || !defined(NDEBUG)
    const ImportFormat& f = kImportTable[static_cast<size_t>(row)];
    uint8_t head[kDetectSize];
    file.readAt(0, head, sizeof head);
    if (f.detect && f.detect(head) > 0) return;
    std::fprintf(stderr, "WaveStore::Imp: the %s reader took %s, which its detector rejects\n", f.ext,
                 file.path().c_str());
    std::abort();
#else
    (void)row;
    (void)file;
#endif
}

}  // namespace

namespace {

bool holdsAnyWavesample(WaveStore& store) {
    for (const auto& entry : store.items())
        if (std::holds_alternative<Wavesample>(entry.second)) return true;
    return false;
}

// An import must give what a file of its format holds: wavesamples with frames.
bool holdsSampleData(WaveStore& store) {
    for (const auto& [k, record] : store.items())
        if (const auto* w = std::get_if<Wavesample>(&record); w && w->length) return true;
    return false;
}

// The failure of an import that gave nothing to convert: why the wavesamples were left
// out (the first reason; the others are warned of), else what is missing.
int failEmptyImport(WaveStore& store, const std::vector<LeftOut>& leftOut) {
    for (size_t i = 1; i < leftOut.size(); ++i)
        store.conversion.host().showMessage(leftOut[i].warning, "Attention!");
    const std::string text = !leftOut.empty()            ? leftOut[0].failure
                             : holdsAnyWavesample(store) ? "the file holds no sample data"
                                                         : "the file holds no wavesample";
    return setError("WaveStore::Imp", text.c_str());
}

}  // namespace

int completeImport(WaveStore& store, const std::string& path, uint64_t fileSize, bool wholeSong) {
    std::vector<LeftOut> leftOut;
    completeWavesamples(store, path, fileSize, leftOut);
    completeInstruments(store);
    // A whole module of synthesized or empty instruments is a song without samples, as
    // its players read it; anything else without sample data holds nothing.
    const bool songWithoutSamples = wholeSong && leftOut.empty() && !holdsAnyWavesample(store);
    if (!songWithoutSamples && !holdsSampleData(store)) return failEmptyImport(store, leftOut);
    for (const LeftOut& l : leftOut) store.conversion.host().showMessage(l.warning, "Attention!");
    if (BankItem* b = store.bank()) b->source = store.keepSource(path);
    // What each source is now: an export checks it is still that file.
    std::unordered_set<const SourceFile*> noted;
    for (const auto& [k, record] : store.items())
        if (const auto* w = std::get_if<Wavesample>(&record);
            w && w->source && noted.insert(w->source.get()).second)
            store.noteSourceState(w->source->path);
    store.noteSourceState(path);
    return 1;
}

int WaveStore::Imp(const std::string& path) {
    clear();
    File file;
    if (!file.openRead(path))
        return setFileError("WaveStore::Imp", "Couldn't open input file", path, file.error());
    uint64_t size = file.size();
    fileSize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
    setSourceFormat(*this, detectFormat(path, file));
    int result = 0;
    bool song = false;  // a module that the file holds whole
    // An empty file no reader claims by its name: no question for the raw-data page.
    if (size == 0 && sourceFormat == genericImportRow()) {
        setFileError("WaveStore::Imp", "The file is empty", path, 0);
    } else if (sourceFormat >= 0) {
        file.seek(0);
        file.clearReadPastEnd();
        result = kImportTable[static_cast<size_t>(sourceFormat)].read(*this, file);
        song = isSongRow(sourceFormat) && !file.readPastEnd();
        if (result) checkDetectorAgrees(sourceFormat, file);
    } else {
        setError("WaveStore::Imp", "Unknown file type");
    }
    file.close();
    if (!result) return 0;
    if (!completeImport(*this, path, size, song)) {
        clear();
        return 0;
    }
    lastFile = path;
    return 1;
}

}  // namespace kavu
