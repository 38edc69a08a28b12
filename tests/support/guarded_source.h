// Source bytes for an engine whose end is followed by an inaccessible page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sontra52::testing {

// Bytes whose end is followed by an inaccessible page, so an engine that
// reads one byte too many faults in every build, not only under sanitizers.
class GuardedSource {
public:
    explicit GuardedSource(const std::vector<uint8_t>& content);
    ~GuardedSource();
    GuardedSource(const GuardedSource&) = delete;
    GuardedSource& operator=(const GuardedSource&) = delete;

    const uint8_t* data() const { return data_; }

private:
    void* mapping_ = nullptr;
    std::size_t mappingBytes_ = 0;
    const uint8_t* data_ = nullptr;
};

}  // namespace sontra52::testing
