#include "common/result_codes.h"

#include "sontra52.h"

namespace sontra52::tools {
namespace {

struct CodeMeaning {
    int32_t code;
    const char* meaning;
};

constexpr CodeMeaning kMeanings[] = {
    {SONTRA52_OK, "success"},
    {SONTRA52_ERR_ALLOC, "a memory block could not be allocated"},
    {SONTRA52_ERR_LOCK, "a memory block could not be locked"},
    {SONTRA52_ERR_UNLOCK, "a memory block could not be unlocked"},
    {SONTRA52_ERR_FREE, "a memory block could not be freed"},
    {SONTRA52_ERR_ARG1, "the print mode or a colour setting is missing, invalid or not supported"},
    {SONTRA52_ERR_ARG2, "the supplied data is missing or invalid"},
    {SONTRA52_ERR_ARG3, "the third argument is invalid"},
    {SONTRA52_ERR_RUN_TOO_LONG, "the pixel run ends beyond the line width"},
    {SONTRA52_ERR_ARG10, "the tenth argument of Halftone is not 0"},
    {SONTRA52_ERR_ARG11, "the eleventh argument of Halftone is not 0"},
    {SONTRA52_ERR_SEQUENCE, "the resource sequence cannot go on"},
};

}  // namespace

std::string DescribeResult(int32_t code) {
    for (const CodeMeaning& m : kMeanings) {
        if (m.code == code) return std::to_string(code) + ": " + m.meaning;
    }
    return std::to_string(code) + ": unknown result code";
}

}  // namespace sontra52::tools
