/*
 * The choice is made on each call, so a later setHost takes effect at once.
 */
#include "core/conversion.h"

#include "core/host.h"

namespace kavu {

Host& Conversion::host() const { return host_ ? *host_ : kavu::host(); }

}  // namespace kavu
