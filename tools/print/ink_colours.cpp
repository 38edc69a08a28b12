#include "print/ink_colours.h"

namespace sontra52::tools {

const std::vector<InkColour>& InkColours(int32_t planes) {
    static const std::vector<InkColour> kOne = {{{24, 24, 26}}};
    static const std::vector<InkColour> kSix = {
        {{0, 158, 224}},    // cyan
        {{226, 0, 122}},    // magenta
        {{255, 230, 0}},    // yellow
        {{24, 24, 26}},     // black
        {{150, 214, 242}},  // light cyan
        {{242, 164, 204}},  // light magenta
    };
    static const std::vector<InkColour> kFour(kSix.begin(), kSix.begin() + 4);
    return planes == 1 ? kOne : planes == 4 ? kFour : kSix;
}

}  // namespace sontra52::tools
