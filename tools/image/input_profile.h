// The colours of an input image in the sense the colour tables take them:
// sRGB (or gray on the sRGB tone curve), converted with LittleCMS from the
// profile the file carries or the one the user names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace sontra52::tools {

// Converts image->pixels to sRGB from `given` (the user's profile) when it is
// not empty, else from the embedded profile; an image without one is taken
// as sRGB already. Relative colorimetric with black-point compensation: the
// tables take sRGB, so every colour inside sRGB keeps its value and only the
// part beyond it is clipped, and a profile whose black is not zero keeps its
// shadow detail. 16-bit samples go in at full depth and are rounded once.
// Gray stays gray (on the sRGB tone curve) unless an RGB profile is given.
// Afterwards the image holds 8-bit pixels only, no profile.
//
// A damaged or unsuitable embedded profile is ignored and *warning says why
// (the image prints as sRGB, as viewers show it); a given profile that cannot
// serve is an error.
bool ConvertToSrgb(Image* image, const std::vector<uint8_t>& given, std::string* warning, std::string* error);

// Whether a user's profile can serve as an input profile (an RGB or gray
// profile LittleCMS reads), so a bad one is reported once, before any page.
bool CheckInputProfile(const std::vector<uint8_t>& given, std::string* error);

}  // namespace sontra52::tools
