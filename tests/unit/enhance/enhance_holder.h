// An EnhanceInstance owned for the length of a test, and colour settings
// spelled by the adjustments a case changes.
#pragma once

#include <gtest/gtest.h>

#include "enhance/tone_curves.h"

namespace sontra52::testing {

// Zero is neutral throughout, so a case names just what it changes. Designated initializers must
// follow the declaration order.
struct Adjustments {
    int32_t curveMode = 0;
    int32_t brightness = 0;
    int32_t contrast = 0;
    int32_t saturation = 0;
    int32_t redOffset = 0;
    int32_t greenOffset = 0;
    int32_t blueOffset = 0;
};

inline ColorSettings Settings(const Adjustments& a, const ResourceTable* resources = nullptr) {
    // Value-initialized, so a field without a counterpart in the adjustments is zero. The resource
    // table is passed on by pointer.
    ColorSettings s{};
    s.curveMode = a.curveMode;
    s.brightness = a.brightness;
    s.contrast = a.contrast;
    s.saturation = a.saturation;
    s.redOffset = a.redOffset;
    s.greenOffset = a.greenOffset;
    s.blueOffset = a.blueOffset;
    s.resources = resources;
    return s;
}

struct EnhanceHolder {
    EnhanceInstance* instance = nullptr;
    EnhanceHolder() = default;
    // A copy would delete the same instance twice.
    EnhanceHolder(const EnhanceHolder&) = delete;
    EnhanceHolder& operator=(const EnhanceHolder&) = delete;
    // Also passes when a build failed, because deleting null returns 0.
    ~EnhanceHolder() { EXPECT_EQ(EnhanceDelete(instance), 0); }

    // Build once per holder: a second success would overwrite the pointer and leak the first
    // instance.
    int32_t BuildFrom(const ColorSettings& settings) { return EnhanceNew(&settings, &instance); }
    int32_t Build(const Adjustments& a, const ResourceTable* resources = nullptr) {
        return BuildFrom(Settings(a, resources));
    }
};

}  // namespace sontra52::testing
