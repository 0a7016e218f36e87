/*
 * Converts between double and the ten-byte extended float: a sign bit, a 15-bit exponent biased by
 * 16383 and a 64-bit mantissa that stores its leading 1.
 */
#include "core/bytes.h"

#include <cmath>

namespace kavu {

double f80be(const uint8_t* p) {
    int exponent = ((p[0] & 0x7F) << 8) | p[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) mantissa = (mantissa << 8) | p[2 + i];
    if (exponent == 0 && mantissa == 0) return 0.0;
    if (exponent == 0x7FFF) return (p[0] & 0x80) ? -HUGE_VAL : HUGE_VAL;
    // The mantissa is taken as an integer whose top bit weighs 2^63; the extra 63 cancels that.
    double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) ? -value : value;
}

void putF80be(uint8_t* p, double value) {
    for (int i = 0; i < 10; ++i) p[i] = 0;
    // Infinities and NaN leave ten zero bytes, which f80be reads as 0.0.
    if (value == 0.0 || !std::isfinite(value)) return;
    int sign = value < 0 ? 0x8000 : 0;
    if (value < 0) value = -value;
    int exp2 = 0;
    double fraction = std::frexp(value, &exp2);  // value = fraction * 2^exp2, fraction in [0.5,1)
    // 44100 gives exp2 16, so exponent 16398: the bytes start 40 0E AC 44.
    int exponent = exp2 - 1 + 16383;
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    uint32_t head = static_cast<uint32_t>(sign | exponent);
    p[0] = uint8_t(head >> 8);
    p[1] = uint8_t(head);
    for (int i = 0; i < 8; ++i) p[2 + i] = uint8_t(mantissa >> (56 - 8 * i));
}

}  // namespace kavu
