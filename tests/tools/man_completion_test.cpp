// The manual pages and the bash completion follow the command: the page has
// a section per command holding its --help text, and both pages render
// without a warning; completion offers the commands, options and values the command
// itself names.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace sontra52::tools {
namespace {

// If the pipe cannot be opened, status is left as it was, so callers that read it should start it
// at -1. Only standard output is returned unless the command itself redirects standard error.
std::string Capture(const std::string& command, int* status = nullptr) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    const int raw = pclose(pipe);
    if (status != nullptr) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// Takes the first word of each line between "commands:" and the next blank line of the --help
// text, so the tests pick up a new command without being edited.
std::vector<std::string> Commands() {
    std::istringstream help(Capture(std::string(SONTRA52_COMMAND) + " --help"));
    std::vector<std::string> names;
    bool listing = false;
    for (std::string line; std::getline(help, line);) {
        if (line == "commands:") {
            listing = true;
        } else if (listing && line.empty()) {
            listing = false;
        } else if (listing) {
            std::istringstream words(line);
            std::string name;
            words >> name;
            names.push_back(name);
        }
    }
    return names;
}

TEST(ManPage, HasEveryCommandWithItsHelpAndRendersCleanly) {
    const std::string path = std::string(SONTRA52_MAN_DIR) + "/sontra52.1";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::stringstream page;
    page << in.rdbuf();
    const std::vector<std::string> commands = Commands();
    // Guards the loop below: if the help layout changed and no names were found, it would pass
    // without checking anything.
    ASSERT_GE(commands.size(), 7u);
    for (const std::string& name : commands) {
        // The newlines around the heading demand a whole line, so a longer command name cannot
        // stand in for a shorter one.
        EXPECT_NE(page.str().find("\n.SS " + name + "\n"), std::string::npos) << name;
        std::string usage = "usage: sontra52 " + name;
        // The page writes hyphens as \-, so the expected text must too: "make-table" becomes
        // "make\-table". The insertion pushes the hyphen to at + 1, and stepping by 2 passes it; a
        // step of 1 would find the same hyphen forever.
        for (size_t at = 0; (at = usage.find('-', at)) != std::string::npos; at += 2) usage.insert(at, "\\");
        EXPECT_NE(page.str().find(usage), std::string::npos) << usage;
    }
    // A leftover placeholder would mean the command sections were never filled in.
    EXPECT_EQ(page.str().find("@COMMANDS@"), std::string::npos);
    // Skipping comes after the text checks, so those run even where groff is absent.
    if (Capture("command -v groff").empty()) GTEST_SKIP() << "groff is not installed";
    for (const char* file : {"sontra52.1", "rastertosontra52.1"}) {
        int status = -1;
        // With -z groff formats the page but prints none of it, and -ww turns on all warnings, so
        // whatever is captured is a complaint.
        const std::string warnings =
            Capture("groff -man -Tutf8 -ww -z " + std::string(SONTRA52_MAN_DIR) + "/" + file + " 2>&1", &status);
        EXPECT_EQ(status, 0) << file;
        EXPECT_EQ(warnings, "") << file;
    }
}

// COMPREPLY for the words of a command line, the last being completed.
std::string Complete(const std::vector<std::string>& words) {
    // Single quotes pass each word to bash literally, an empty one included; a word must not
    // itself contain a single quote.
    std::string array = std::string("'") + SONTRA52_COMMAND + "'";
    for (const std::string& w : words) array += " '" + w + "'";
    // The command is word 0, so the index of the last word equals words.size(): for "print --f"
    // the array has three entries and COMP_CWORD is 2.
    const std::string script = std::string("source '") + SONTRA52_COMPLETION + "'; COMP_WORDS=(" + array +
                               "); COMP_CWORD=" + std::to_string(words.size()) +
                               "; _sontra52; printf '%s\\n' \"${COMPREPLY[@]}\"";
    // popen runs sh, which may lack arrays, so the script is handed to bash. The quoted heredoc
    // marker stops sh from expanding ${COMPREPLY[@]} first, and errors from bash land in the
    // answers, where a failing case prints them.
    return Capture("bash -c \"$(cat <<'SCRIPT'\n" + script + "\nSCRIPT\n)\" 2>&1");
}

TEST(BashCompletion, OffersCommandsOptionsAndValues) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> offered;  // each must be among the answers
        // An empty string means there is nothing to rule out.
        const char* absent;                // must not be
    };
    // Most absent entries are real choices that do not fit the typed prefix, such as "letter"
    // after "a", so a completion that offers everything unfiltered fails.
    const Case cases[] = {
        {{"pr"}, {"print"}, "pack"},
        {{""}, {"print", "demo", "modes", "pack", "bench", "--version"}, ""},
        {{"print", "--no-r"}, {"--no-rotate"}, "--fill"},
        {{"print", "--f"}, {"--fit", "--fill"}, "--no-rotate"},
        {{"print", "--mode", "photo-6ink-diffusion-720-pl"},
         {"photo-6ink-diffusion-720-plain-standard", "photo-6ink-diffusion-720-plain-vivid"},
         "photo-6ink-diffusion-720-glossy-vivid"},
        {{"print", "--pack", "@d"}, {"@default"}, ""},
        {{"print", "--page", "a"}, {"a3", "a4", "a5"}, "letter"},
        {{"print", "--page", "1"}, {"10x15cm"}, "a4"},
        {{"modes", "--j"}, {"--json"}, ""},
        {{"bench", "--r"}, {"--rows", "--repeat"}, "--width"},
        {{"pack", "ch"}, {"check"}, "list"},
        {{"pack", "check", "@"}, {"@default"}, ""},
        {{"print", "--input-p"}, {"--input-profile"}, "--proof-profile"},
        {{"make-table", "--intent", "re"}, {"relative"}, "perceptual"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& w : c.words) line += w + " ";
        SCOPED_TRACE(line);
        // The added newline lets the first answer be matched like the others, as a whole line;
        // without it "--fit" could be found only further down the list.
        const std::string answers = "\n" + Complete(c.words);
        for (const std::string& word : c.offered) {
            EXPECT_NE(answers.find("\n" + word + "\n"), std::string::npos) << answers;
        }
        if (*c.absent != '\0') {
            EXPECT_EQ(answers.find("\n" + std::string(c.absent) + "\n"), std::string::npos) << answers;
        }
    }
}

}  // namespace
}  // namespace sontra52::tools
