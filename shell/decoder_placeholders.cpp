// STUB: the four decoders the "Advanced" page chooses between, for builds whose
// codecs do not define them yet (shell/CMakeLists.txt compiles this only then).
// A wavesample set to one of them fails to decode with a plain message.
#include "codecs/decoders.h"
#include "core/errors.h"

namespace kavu {

namespace {

[[maybe_unused]] int missingStd(WaveStore&, void*, Wavesample&) { return setError("std_Copy", "Decoder not available in this build"); }
[[maybe_unused]] int missingMms(WaveStore&, void*, Wavesample&) { return setError("mms_Copy", "Decoder not available in this build"); }
[[maybe_unused]] int missingMulaw(WaveStore&, void*, Wavesample&) {
    return setError("mu-law_Copy", "Decoder not available in this build");
}
[[maybe_unused]] int missingAlaw(WaveStore&, void*, Wavesample&) { return setError("a-law_Copy", "Decoder not available in this build"); }

}  // namespace

#ifdef KAVU_PLACEHOLDER_STD_COPY
const Decoder std_Copy{"std_Copy", missingStd};
#endif
#ifdef KAVU_PLACEHOLDER_MMS_COPY
const Decoder mms_Copy{"mms_Copy", missingMms};
#endif
#ifdef KAVU_PLACEHOLDER_MULAW_COPY
const Decoder mulaw_Copy{"mu-law_Copy", missingMulaw};
#endif
#ifdef KAVU_PLACEHOLDER_ALAW_COPY
const Decoder alaw_Copy{"a-law_Copy", missingAlaw};
#endif

}  // namespace kavu
