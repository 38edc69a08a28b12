// Small helpers for the subcommands' argument lists: options with a value
// ("--mode NAME" or "--mode=NAME") and strict number parsing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sontra52::tools {

struct ArgCursor {
    int argc = 0;
    char** argv = nullptr;
    int index = 0;  // the argument being looked at
};

// True when argv[index] is the option `name`, alone or as name=value. For an
// option with a value, *value receives it (from the same or the next
// argument; index moves past it) and a missing value sets *error.
bool TakeOption(ArgCursor* cursor, const char* name, std::string* value, std::string* error);
bool TakeFlag(ArgCursor* cursor, const char* name);
bool IsHelp(const char* arg);

// Decimal integer in [min, max], nothing else in the text.
bool ParseInt(const std::string& text, int32_t min, int32_t max, int32_t* value);
// "WxH" with both parts in [1, max].
bool ParseDimensions(const std::string& text, int32_t max, int32_t* width, int32_t* height);

// Prints "sontra52: message" on stderr.
void ReportError(const std::string& message);

// Flushes the standard output: a listing that could not be written (a full
// disk, a closed pipe) is a failure, not a success. Returns the status to
// exit with.
int FinishStandardOutput(int status);

// Exit statuses of the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the work failed (input, library, output)
inline constexpr int kExitUsage = 2;    // the command line is wrong

}  // namespace sontra52::tools
