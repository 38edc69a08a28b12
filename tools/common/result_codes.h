// What the library's result codes mean, worded for people.
#pragma once

#include <cstdint>
#include <string>

namespace sontra52::tools {

// "768: the resource sequence cannot go on", "0: success", "12345: unknown result code".
std::string DescribeResult(int32_t code);

}  // namespace sontra52::tools
