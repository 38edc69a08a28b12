// Writing ICC profiles with LittleCMS: the pieces every profile the toolkit
// makes shares.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sontra52::tools {

// Curves, grid, curves (identity curves around a sampled grid): the shape a
// lut16 or lutAtoB / lutBtoA tag holds.
bool AddGridTag(cmsHPROFILE profile, cmsTagSignature tag, int points, int inputs, int outputs, cmsSAMPLER16 sampler,
                void* cargo);

bool WriteProfileText(cmsHPROFILE profile, cmsTagSignature tag, const std::string& text);

// The profile's bytes with a fixed creation date (2024-01-01 00:00:00), so
// the same content gives the same bytes whatever the clock says.
bool SaveProfile(cmsHPROFILE profile, std::vector<uint8_t>* bytes);

}  // namespace sontra52::tools
