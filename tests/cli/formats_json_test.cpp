// kavu-convert --formats --json: the import and export tables for tools, one row per
// line, as the shell completion and the manual pages read them.
#include <gtest/gtest.h>

#include <string>

#include "core/wavestore.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

// Runs the program with the given options and returns its standard output. A bad exit status is
// reported with EXPECT, because the ASSERT macros return without a value and can't be used in a
// function that returns a string.
std::string formatsJson(const std::vector<std::string>& options) {
    std::vector<std::string> args{KAVU_CONVERT};
    args.insert(args.end(), options.begin(), options.end());
    std::string out, err;
    EXPECT_EQ(test::runProgram(args, &out, &err), 0) << err;
    return out;
}

// Builds the inside of the "kinds" array in the order of the names below. A mask of kWaveKind and
// kInstKind gives "wavesample", "instrument", with the comma put before every name but the first.
std::string kindsOf(uint32_t mask) {
    std::string kinds;
    const std::pair<uint32_t, const char*> names[] = {{kWaveKind, "wavesample"},
                                                      {kInstKind, "instrument"},
                                                      {kBankKind, "bank"},
                                                      {kFolderKind, "folder"},
                                                      {kScratchKind, "scratch"}};
    for (const auto& [bit, name] : names)
        if (mask & bit) kinds += (kinds.empty() ? "\"" : ", \"") + std::string(name) + "\"";
    return kinds;
}

TEST(KavuConvertFormats, JsonHoldsEveryRowInTableOrder) {
    const std::string json = formatsJson({"--formats", "--json"});
    EXPECT_EQ(formatsJson({"--json", "--formats"}), json);  // either order
    // rfind from position 0 can match only at the start, so a result of 0 means the text begins
    // this way.
    ASSERT_EQ(json.rfind("{\n  \"reads\": [\n", 0), 0u) << json;
    const size_t writesAt = json.find("\n  \"writes\": [\n");
    ASSERT_NE(writesAt, std::string::npos);
    EXPECT_EQ(json.substr(json.size() - 6), "  ]\n}\n");

    size_t at = 0;
    for (int row = 0; row < importRowCount(); ++row) {
        if (!importRowAvailable(row)) continue;
        const ImportFormat& f = importFormat(row);
        std::string line =
            std::string("{\"extension\": \"") + f.ext + "\", \"description\": \"" + f.description + "\"}";
        // The search resumes after the previous row, so a row printed too early is not found among
        // the reads. A missing row gives npos, the largest size_t, and fails the comparison below
        // as well.
        size_t found = json.find("\n    " + line, at);
        EXPECT_LT(found, writesAt) << line;  // among the reads, after the row before it
        if (found != std::string::npos) at = found + 1;
    }
    int writers = 0;
    for (int row = 0; row < exportRowCount(); ++row) {
        const ExportFormat& f = exportFormat(row);
        std::string line = std::string("{\"extension\": \"") + f.ext + "\", \"description\": \"" +
                           f.description + "\", \"kinds\": [" + kindsOf(f.kindMask) + "]}";
        size_t found = json.find(line, writesAt);
        if (!exportRowAvailable(row) || f.noFile) {
            // A row that can't write a file must not show its extension anywhere in the output,
            // the reads included.
            EXPECT_EQ(json.find(std::string("\"extension\": \"") + f.ext + "\""), std::string::npos) << f.ext;
            continue;
        }
        ++writers;
        EXPECT_NE(found, std::string::npos) << line << "\n" << json;
    }
    // Without this the loop could pass having matched no writer at all.
    EXPECT_GT(writers, 0);
    // Each row on a line of its own: a tool may read the output line by line.
    size_t rows = 0;
    // Counts the rows of both sections by their line start. Together with the checks above, an
    // equal total shows that no extra row was printed.
    for (size_t p = json.find("\n    {"); p != std::string::npos; p = json.find("\n    {", p + 1)) ++rows;
    size_t readers = 0;
    for (int row = 0; row < importRowCount(); ++row) readers += importRowAvailable(row) ? 1 : 0;
    EXPECT_EQ(rows, readers + static_cast<size_t>(writers));
}

}  // namespace
}  // namespace kavu
