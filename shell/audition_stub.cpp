// STUB: stands in for the auditioning layer until it is built. With no MIDI thru and
// no synthesizer there is nothing to open or upload, which these report as success
// (an upload with auditioning off does nothing and succeeds).
#include "shell/audition_seam.h"

namespace kavu {

int auditionOpen(WaveStore&, int32_t, int32_t) { return 1; }
int auditionLoad(WaveStore&, ItemKey) { return 1; }
void auditionClose() {}

}  // namespace kavu
