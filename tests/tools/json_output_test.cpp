// --json of modes and pack list, show and check: quoting that always
// parses, one element per mode or block with the fields a script needs, and
// check's verdict in the JSON and the exit status alike.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "common/json.h"
#include "image_fixtures.h"
#include "pack/file_io.h"
#include "pack/pack.h"
#include "print/print_modes.h"

namespace sontra52::tools {
namespace {

using testing::ScratchDir;

// A status of -1 covers both a pipe that could not be opened and a command ended by a signal, so
// it matches none of the exit codes 0, 1 and 2 the tests expect.
struct Output {
    int status = -1;
    std::string out;  // standard output only
};

// The arguments are pasted into a shell line unquoted: spaces separate them and shell characters
// take effect, so pass only plain words and paths. Standard error is dropped to keep messages out
// of the JSON being compared.
Output RunCommand(const std::string& arguments) {
    Output output;
    std::FILE* pipe = popen((std::string(SONTRA52_COMMAND) + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    // Reads to end of file before pclose, so a long listing cannot leave the command blocked on a
    // full pipe. Appending by length keeps any NUL bytes.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.out.append(buffer, got);
    const int raw = pclose(pipe);
    // pclose returns a wait status, not the exit code, and WEXITSTATUS means something only after
    // WIFEXITED holds.
    output.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Json, StringsAreEscapedAndAlwaysValidUtf8) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    // The NUL case gives its length, 9, because a plain literal would end at the NUL. Invalid
    // bytes are replaced one by one with U+FFFD (EF BF BD): the lone E9 gives one, the two bytes
    // of the cut sequence give two.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"tab\tnew\nline", "\"tab\\tnew\\nline\""},
        {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
        {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},  // UTF-8 kept
        {"bad \xE9 byte", "\"bad \xEF\xBF\xBD byte\""},                // a Latin-1 byte
        {"cut \xE2\x82", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},          // a sequence cut short
    };
    for (const Case& c : cases) EXPECT_EQ(JsonQuote(c.text), c.quoted) << c.text;
    // AddRaw inserts its text unquoted, which is how arrays and objects nest; Add quotes a string
    // but leaves a number bare.
    EXPECT_EQ(JsonObject().Add("a", 1).Add("b", "x").AddBool("c", false).AddRaw("d", "[]").Text(),
              "{\"a\": 1, \"b\": \"x\", \"c\": false, \"d\": []}");
    EXPECT_EQ(JsonArray({}), "[]");
    // Elements arrive already rendered and take a line each, while an empty array stays "[]". The
    // pack tests below match both layouts.
    EXPECT_EQ(JsonArray({"1", "2"}), "[\n  1,\n  2\n]");
}

TEST(Json, ModesListEveryModeWithTheFieldsThatSelectIt) {
    std::vector<PrintModeChoice> modes;
    std::string error;
    ASSERT_TRUE(ListPrintModes(DefaultPack(), &modes, &error)) << error;
    const Output output = RunCommand("modes --json");
    ASSERT_EQ(output.status, 0);
    EXPECT_EQ(output.out.front(), '[');
    // Counting the brace together with the first key counts modes only, since the nested printMode
    // and colorSettings objects open with other keys.
    EXPECT_EQ(Count(output.out, "{\"name\": "), modes.size());
    // The quotes on both sides keep a name from also being counted inside a longer one that
    // contains it.
    for (const PrintModeChoice& m : modes) EXPECT_EQ(Count(output.out, "\"" + m.name + "\""), 1u) << m.name;
    // The format to the letter; the ids and class are the pack's own.
    const auto vivid = std::find_if(modes.begin(), modes.end(), [](const PrintModeChoice& m) {
        return m.name == "photo-6ink-diffusion-720-plain-vivid";
    });
    ASSERT_NE(vivid, modes.end());
    // One literal pins key order, spacing and nesting, so adding or reordering a field means
    // editing it. The class and ids are read from the listed mode, so renumbering them in the pack
    // does not break the match.
    EXPECT_NE(
        output.out.find("{\"name\": \"photo-6ink-diffusion-720-plain-vivid\", \"method\": \"diffusion\", "
                        "\"inks\": 6, \"xResolution\": 720, \"yResolution\": 720, \"medium\": \"Plain\", "
                        "\"colour\": \"Vivid\", \"dotClass\": " +
                        std::to_string(vivid->dotClass) + ", \"tableId\": " + std::to_string(vivid->record.tableId) +
                        ", \"halftoneId\": " + std::to_string(vivid->record.halftoneId) +
                        ", \"printMode\": {\"halftoneMethod\": 1, \"densityOption\": 0, \"sourceFormat\": 1, "
                        "\"inkSet\": 4, \"xResolution\": 720, \"yResolution\": 720, \"inputStep\": 0}, "
                        "\"colorSettings\": {\"profileVariant\": 6, \"mediaType\": 0, \"colorAdjust\": 0, "
                        "\"colorMode\": 2, \"grayOption\": 0}}"),
        std::string::npos)
        << output.out.substr(0, 1200);
}

TEST(Json, PackListShowAndCheck) {
    const Output list = RunCommand("pack list @default --json");
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(Count(list.out, "{\"space\": "), DefaultPack().blocks.size());
    EXPECT_NE(list.out.find("{\"space\": \"table\", \"id\": 512, \"kind\": \"calibration-header\", \"bytes\": 12, "
                            "\"name\": \"calibration six-ink\"}"),
              std::string::npos)
        << list.out;

    const Output show = RunCommand("pack show @default 512 --table --json");
    ASSERT_EQ(show.status, 0);
    // rfind with position 0 can match only at the start, so a result of 0 means "starts with" and
    // anything else is npos.
    EXPECT_EQ(show.out.rfind("{\"space\": \"table\", \"id\": 512, \"kind\": \"calibration-header\", \"bytes\": 12, "
                             "\"name\": \"calibration six-ink\", \"description\": [\n  \"table 512: ",
                             0),
              0u)
        << show.out;
    // The last three characters show that the description array and the object are closed and that
    // the output ends in a newline.
    EXPECT_EQ(show.out.substr(show.out.size() - 3), "]}\n") << show.out;

    // Status 2 here is distinct from the 1 that check gives for a pack with faults. Writing to
    // /dev/null leaves no file behind.
    EXPECT_EQ(RunCommand("pack extract @default 0 -o " + std::string("/dev/null") + " --json").status, 2);

    const Output good = RunCommand("pack check @default --json");
    EXPECT_EQ(good.status, 0);
    const std::string blocks = std::to_string(DefaultPack().blocks.size());
    EXPECT_EQ(good.out.rfind("{\"ok\": true, \"blocks\": " + blocks + ", \"sequences\": ", 0), 0u) << good.out;
    EXPECT_NE(good.out.find("\"faults\": []}"), std::string::npos) << good.out;

    ScratchDir dir;
    Pack pack = DefaultPack();
    // The pack is a local, non-const copy, so writing through the const_cast is allowed. Only one
    // byte changes, so the block count taken above still holds for the bad pack, and the 31 comes
    // back in the fault text.
    const_cast<PackBlock*>(FindBlock(pack, BlockSpace::Requested, 402))->bytes[0] = 31;
    std::string error;
    ASSERT_TRUE(SavePackFile(dir.File("bad.pack"), pack, &error)) << error;
    const Output bad = RunCommand("pack check " + dir.File("bad.pack") + " --json");
    // A failed check still prints complete JSON; status 1 and "ok": false must agree.
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out.rfind("{\"ok\": false, \"blocks\": " + blocks + ", ", 0), 0u) << bad.out;
    EXPECT_NE(bad.out.find("\"faults\": [\n  \"requested 402: grid count 31"), std::string::npos) << bad.out;
}

}  // namespace
}  // namespace sontra52::tools
