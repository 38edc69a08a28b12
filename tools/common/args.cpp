/*
 * Recognises options one argument at a time and turns their text into checked numbers. TakeOption
 * moves the index only when the value is a separate argument, and leaves it on the last argument
 * used; stepping past that is up to the caller. The remaining functions give messages and the exit
 * status their final form.
 */
#include "common/args.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sontra52::tools {

bool TakeOption(ArgCursor* cursor, const char* name, std::string* value, std::string* error) {
    const char* arg = cursor->argv[cursor->index];
    const size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0) return false;
    if (arg[length] == '=') {
        *value = arg + length + 1;
        return true;
    }
    // A longer name with the same beginning is another option: --model does not match --mode.
    if (arg[length] != '\0') return false;
    // Still returns true, since the option was recognised; callers have to look at *error as well.
    if (cursor->index + 1 >= cursor->argc) {
        *error = std::string("option ") + name + " needs a value";
        value->clear();
        return true;
    }
    cursor->index += 1;
    *value = cursor->argv[cursor->index];
    return true;
}

bool TakeFlag(ArgCursor* cursor, const char* name) { return std::strcmp(cursor->argv[cursor->index], name) == 0; }

bool IsHelp(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

bool ParseInt(const std::string& text, int32_t min, int32_t max, int32_t* value) {
    if (text.empty() || text.size() > 12) return false;
    // strtoll would skip leading spaces and accept a plus sign, so the first character is checked
    // here.
    if (text[0] != '-' && (text[0] < '0' || text[0] > '9')) return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0' || parsed < min || parsed > max) return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

bool ParseDimensions(const std::string& text, int32_t max, int32_t* width, int32_t* height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    // A second x, as in 2x3x4, stays in the height text and ParseInt rejects it.
    return ParseInt(text.substr(0, x), 1, max, width) && ParseInt(text.substr(x + 1), 1, max, height);
}

void ReportError(const std::string& message) {
    // One line whatever the message holds: a file name or a library's text
    // may carry line ends of its own.
    std::string line = message;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    std::string shown;
    for (const char c : line) {
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r' || c == '\t') {
            shown += ' ';
        } else {
            shown += c;
        }
    }
    std::fprintf(stderr, "sontra52: %s\n", shown.c_str());
}

int FinishStandardOutput(int status) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    // The stream's error flag may stem from an earlier write whose errno is gone; EIO stands in
    // when it is 0.
    const int cause = errno;
    ReportError(std::string("cannot write the standard output: ") + std::strerror(cause != 0 ? cause : EIO));
    return status == kExitOk ? kExitFailure : status;
}

}  // namespace sontra52::tools
