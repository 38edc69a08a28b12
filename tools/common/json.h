// Writing JSON for the commands' --json output: strings quoted and escaped,
// members and elements added in order. Small on purpose: the commands only
// ever write flat records and lists of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sontra52::tools {

// "text" with quotes, backslashes and control characters escaped; bytes
// that are not UTF-8 become U+FFFD, so the output always parses.
std::string JsonQuote(std::string_view text);

// An object built member by member: {"a": 1, "b": "x"}.
class JsonObject {
public:
    JsonObject& Add(std::string_view key, std::string_view value);
    JsonObject& Add(std::string_view key, const char* value) { return Add(key, std::string_view(value)); }
    JsonObject& Add(std::string_view key, int64_t value);
    JsonObject& AddBool(std::string_view key, bool value);
    // value is JSON already (an object or array).
    JsonObject& AddRaw(std::string_view key, std::string_view json);
    std::string Text() const { return "{" + members_ + "}"; }

private:
    void Key(std::string_view key);
    std::string members_;
};

// [a, b, c] of JSON texts, one element per line for long lists.
std::string JsonArray(const std::vector<std::string>& elements);

}  // namespace sontra52::tools
