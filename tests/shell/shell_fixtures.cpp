#include "shell/shell_fixtures.h"

#include <cstring>
#include <string>

#include "codecs/decoders.h"
#include "tables/tables.h"

namespace kavu::test {

Wavesample& addWave(WaveStore& store, uint32_t id, const char* name, uint32_t length, uint32_t rate) {
    Wavesample& w = store.createWavesample(id, &std_Copy, name, static_cast<int>(std::strlen(name)));
    w.bits = 16;
    w.bytesPerSample = 2;
    w.isSigned = 1;
    w.length = length;
    w.rate = rate;
    w.loopEnd = length - 1;
    return w;
}

Instrument& addInstrument(WaveStore& store, uint32_t id, const char* name,
                          const std::vector<SplitSpec>& splits) {
    Instrument& inst = store.createInstrument(id, kNoItem, name, static_cast<int>(std::strlen(name)));
    ItemKey key = kInstKind | id;
    Layer& layer = inst.layer;
    layer.splitCount = 0;
    for (const SplitSpec& s : splits) {
        layer.splits[layer.splitCount++] = {s.wave, static_cast<uint8_t>(s.low),
                                            static_cast<uint8_t>(s.high)};
        for (int k = s.low; k <= s.high; ++k) layer.keyMap[k] = s.wave;
        if (Wavesample* w = store.wave(s.wave)) {
            w->owner = key;
            layer.layerBytes += w->length * w->bytesPerSample * w->channels;
        }
    }
    inst.waveCount = static_cast<uint32_t>(layer.splitCount);
    inst.totalBytes = layer.layerBytes;
    return inst;
}

void makeBank(WaveStore& store, bool oneInstrument) {
    store.clear();
    setSourceFormat(store, importRowOf("wav"));
    store.fileSize = 1000000;
    BankItem& bank = store.createBank("Test Bank", 9);
    bank.source = store.keepSource("/samples/test bank.wav");
    addWave(store, 1, "Piano C");
    addWave(store, 2, "Piano G");
    if (!oneInstrument) addWave(store, 3, "Strings");
    addWave(store, 4, "Loose");
    addInstrument(store, 1, "Piano", {{kPianoC, 0, 59}, {kPianoG, 60, 100}, {kPianoC, 101, 127}});
    if (!oneInstrument) addInstrument(store, 2, "Strings", {{kStringsWave, 0, 127}});
}

}  // namespace kavu::test
