// Running the built commands from tests: a shell command line with its exit
// status, standard output and standard error captured.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace sontra52::tools::testing {

struct CommandRun {
    int status = -1;
    std::string out;  // empty when standard output went to a file of the caller's
    std::string err;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Single-quoted for the shell.
inline std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Standard output goes to outPath and stays there; standard error is read
// back from errPath.
inline CommandRun RunCommandLine(const std::string& line, const std::string& outPath, const std::string& errPath) {
    CommandRun run;
    const int raw = std::system((line + " > " + Quote(outPath) + " 2> " + Quote(errPath)).c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = ReadText(errPath);
    return run;
}

}  // namespace sontra52::tools::testing
