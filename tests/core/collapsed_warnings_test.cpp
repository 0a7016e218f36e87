// Repeated warnings of one import: one message per distinct text with its count, in
// the order of first occurrence; other messages and questions pass at once, after
// the warnings held back before them.
#include <gtest/gtest.h>

#include "core/collapsed_warnings.h"
#include "support/test_support.h"

namespace kavu {
namespace {

using Message = test::RecordingHost::Message;

// Sends messages through a conversion's host while a CollapsedWarnings scope is alive and checks
// what reaches the recording host behind it, and when. The scope takes the host's place on
// construction and puts the earlier one back at its end, so each test keeps it in an inner block
// and looks at the recorder both inside and after it.
std::vector<std::string> texts(const std::vector<Message>& messages) {
    std::vector<std::string> out;
    for (const Message& m : messages) out.push_back(m.title + "|" + m.text);
    return out;
}

TEST(CollapsedWarnings, EachDistinctWarningOnceWithItsCount) {
    test::RecordingHost recorder;
    Conversion conversion;
    {
        CollapsedWarnings scope(conversion);
        // Fetched after the scope is made, so that this is the collapsing host; it is used only
        // inside the block.
        Host& host = conversion.host();
        for (int i = 0; i < 7; ++i) host.showMessage("Skipping Packed sample", "Attention!");
        host.showMessage("No audio channels in wavesample", "Attention!");
        // The eighth occurrence, after a different text: equal warnings are counted together even
        // when they are not adjacent.
        host.showMessage("Skipping Packed sample", "Attention!");
        EXPECT_TRUE(recorder.messages.empty()) << "held back until the import ends";
    }
    EXPECT_EQ(texts(recorder.messages),
              (std::vector<std::string>{"Attention!|Skipping Packed sample\n\n(This occurred 8 times.)",
                                        "Attention!|No audio channels in wavesample"}));
    // The scope put the front end's host back.
    EXPECT_EQ(conversion.ownHost(), nullptr);
    conversion.host().showMessage("after", "Attention!");
    EXPECT_EQ(recorder.messages.back().text, "after");
}

TEST(CollapsedWarnings, OtherMessagesAndQuestionsKeepTheirPlace) {
    test::RecordingHost front;
    test::RecordingHost recorder;  // the conversion's own host
    Conversion conversion;
    conversion.setHost(&recorder);
    {
        // This formatter is called for a single occurrence as well, hence "w x1" below, where
        // withOccurrenceCount would leave the text bare.
        CollapsedWarnings scope(conversion, [](const std::string& text, int count) {
            return text + " x" + std::to_string(count);
        });
        Host& host = conversion.host();
        host.showMessage("w", "Attention!");
        host.showMessage("w", "Attention!");
        EXPECT_TRUE(host.askYesNo("Question?", "KAVU"));
        ASSERT_EQ(recorder.messages.size(), 1u) << "the warnings before a question come first";
        EXPECT_EQ(recorder.messages[0].text, "w x2");
        // Counting starts anew after the question released the earlier warnings: this one comes
        // out as "x1", not "x3".
        host.showMessage("w", "Attention!");
        // Another title than the warnings': it passes at once, but the held "w" goes out before
        // it, making three messages.
        host.showMessage("Not a WAVE file!", "wav_Read");
        ASSERT_EQ(recorder.messages.size(), 3u);
        EXPECT_EQ(recorder.messages[1].text, "w x1");
        EXPECT_EQ(recorder.messages[2].title, "wav_Read");
    }
    // Nothing was held when the scope ended, so its end adds no message.
    EXPECT_EQ(recorder.messages.size(), 3u);
    EXPECT_EQ(recorder.questions.size(), 1u);
    EXPECT_EQ(conversion.ownHost(), &recorder);
    EXPECT_TRUE(front.messages.empty());
}

TEST(CollapsedWarnings, CountText) {
    EXPECT_EQ(withOccurrenceCount("t", 1), "t");
    EXPECT_EQ(withOccurrenceCount("t", 2), "t\n\n(This occurred 2 times.)");
}

}  // namespace
}  // namespace kavu
