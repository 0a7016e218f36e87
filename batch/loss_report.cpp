/*
 * Renders one list of losses as lines on stderr, as a JSON array or as the sentence of a refusal.
 * The functions share no state and leave the list as it is, so they can be called in any order.
 */
#include "batch/loss_report.h"

#include <cstdio>

#include "core/display_text.h"
#include "core/formats.h"
#include "core/json_text.h"

namespace kavu {

void printLossLines(const std::vector<Loss>& losses) {
    // Item names as the file gave them, with what a terminal would obey shown escaped.
    for (const Loss& loss : losses)
        std::fprintf(stderr, "Attention!: %s\n", withControlsEscaped(lossLine(loss)).c_str());
}

std::string lossesToJson(const std::vector<Loss>& losses) {
    std::string out = "[";
    for (size_t i = 0; i < losses.size(); ++i) {
        const Loss& l = losses[i];
        char key[16];
        std::snprintf(key, sizeof key, "0x%08X", l.key);
        // The comma goes before each object but the first, so none trails the last. An empty list
        // comes out as "[]" and a newline.
        out += i ? ",\n  {" : "\n  {";
        out += "\"key\": " + jsonQuoted(key);
        out += ", \"item\": " + jsonQuoted(l.itemName.c_str());
        out += ", \"field\": " + jsonQuoted(lossFieldName(l.field));
        out += ", \"loss\": " + jsonQuoted(l.text.c_str());
        out += ", \"format\": " + jsonQuoted(l.format.c_str()) + "}";
    }
    return out + (losses.empty() ? "]\n" : "\n]\n");
}

std::string strictRefusal(const std::vector<Loss>& losses, uint64_t framesMissing) {
    const size_t n = losses.size();
    std::string why;
    // At least one count must be nonzero for the sentence to hold a reason. With 120 frames and 1
    // field it reads "the file ends 120 frames early and the conversion would lose 1 field".
    if (framesMissing) why = "the file ends " + groupedDigits(framesMissing) + " frames early";
    if (n) {
        if (!why.empty()) why += " and ";
        why += "the conversion would lose " + std::to_string(n) + (n == 1 ? " field" : " fields");
    }
    return "--strict: " + why + "; nothing written";
}

}  // namespace kavu
