/*
 * Joins the numeric result code and the library's text for it.
 */
#include "common/result_codes.h"

#include "sontra52_result_text.h"

namespace sontra52::tools {

std::string DescribeResult(int32_t code) { return std::to_string(code) + ": " + Sontra52ResultText(code); }

}  // namespace sontra52::tools
