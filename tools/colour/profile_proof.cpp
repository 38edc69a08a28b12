/*
 * Turns rows of printed dots into sRGB proof rows through a CMYK profile. Page rows gather in the
 * renderer's band counters; once a band is full, WriteBand converts its dot shares to CMYK, runs
 * them through the LittleCMS transform and clears the counters. A profile has to be opened first,
 * then a renderer started, fed row by row and flushed at the end for a partly filled band.
 * ProofBandsThroughProfile wraps that sequence with a fresh renderer per call, so parallel calls
 * share only the transform.
 */
#include "colour/profile_proof.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

#include "generate/icc_tables.h"
#include "print/proof.h"

namespace sontra52::tools {
namespace {

// Writes one proof row, so rgbOut needs room for 3 * proofWidth bytes.
void WriteBand(ProfileProofRenderer* proof, uint8_t* rgbOut) {
    double shares[6];
    double cmyk[4];
    for (int32_t column = 0; column < proof->proofWidth; ++column) {
        // A column that gathered no cells divides by 1, which avoids 0 / 0 and a NaN reaching
        // lround.
        const double cells = proof->cells[column] == 0 ? 1.0 : proof->cells[column];
        for (int32_t p = 0; p < proof->planes; ++p) {
            shares[p] = proof->dots[static_cast<size_t>(column) * proof->planes + p] / cells;
        }
        CmykOfPlanes(shares, proof->planes, cmyk);
        for (int k = 0; k < 4; ++k) {
            // LittleCMS reads 65535 as full ink in this format; a share of 0.5 is 32767.5 and
            // rounds to 32768.
            proof->cmyk[4 * static_cast<size_t>(column) + k] = static_cast<uint16_t>(std::lround(cmyk[k] * 65535));
        }
    }
    cmsDoTransform(proof->profile.transform.get(), proof->cmyk.data(), rgbOut,
                   static_cast<cmsUInt32Number>(proof->proofWidth));
    // Without this the next band would add its dots to the ones just written.
    ClearProofBand(proof);
}

}  // namespace

void CmykOfPlanes(const double* shares, int32_t planes, double cmyk[4]) {
    if (planes == 1) {
        cmyk[0] = cmyk[1] = cmyk[2] = 0;
        cmyk[3] = shares[0];
        return;
    }
    for (int k = 0; k < 4; ++k) cmyk[k] = shares[k];
    if (planes == 6) {
        // Light inks follow black in plane order, at 4 and 5. With a strength of a third, 0.4 dark
        // and 0.6 light cyan make 0.4 + 0.2 = 0.6; the cap matters where heavy dark and light dots
        // overlap.
        cmyk[0] = std::min(1.0, cmyk[0] + kLightInkStrength * shares[4]);
        cmyk[1] = std::min(1.0, cmyk[1] + kLightInkStrength * shares[5]);
    }
}

// *profile is assigned only on success, and both profile handles are closed on every path.
bool OpenProofProfile(const std::vector<uint8_t>& bytes, ProofProfile* profile, std::string* error) {
    cmsHPROFILE device = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (device == nullptr) {
        *error = "not an ICC profile LittleCMS can read";
        return false;
    }
    if (cmsGetColorSpace(device) != cmsSigCmykData) {
        cmsCloseProfile(device);
        *error = "the proof profile's colour space is not CMYK";
        return false;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // No cache: pages proof in parallel through one transform.
    cmsHTRANSFORM transform =
        cmsCreateTransform(device, TYPE_CMYK_16, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    // A LittleCMS transform does not need its profiles once created, so they can go before the
    // null check.
    cmsCloseProfile(srgb);
    cmsCloseProfile(device);
    if (transform == nullptr) {
        *error = "LittleCMS cannot proof through this profile (it has no device-to-colour table)";
        return false;
    }
    // Copies of a ProofProfile share this one transform; the deleter frees it with the last copy.
    profile->transform = std::shared_ptr<void>(transform, [](void* t) { cmsDeleteTransform(t); });
    return true;
}

void StartProfileProof(const ProofProfile& profile, int32_t planes, int32_t pageWidth, int32_t pageHeight, int32_t xDpi,
                       int32_t yDpi, ProfileProofRenderer* proof) {
    *proof = ProfileProofRenderer{};
    // Must come before the buffer is sized, as it sets proofWidth.
    StartProofBand(planes, pageWidth, pageHeight, xDpi, yDpi, proof);
    proof->profile = profile;
    proof->cmyk.assign(static_cast<size_t>(proof->proofWidth) * 4, 0);
}

// Returns false while the band is still filling, leaving rgbOut untouched.
bool AddProfileProofRow(ProfileProofRenderer* proof, const uint8_t* rowPlanes, int32_t planeStride, uint8_t* rgbOut) {
    if (!AddProofBandRow(proof, rowPlanes, planeStride)) return false;
    WriteBand(proof, rgbOut);
    return true;
}

bool FlushProfileProof(ProfileProofRenderer* proof, uint8_t* rgbOut) {
    if (proof->bandRows == 0) return false;
    WriteBand(proof, rgbOut);
    return true;
}

ProfileProofBands ProofBandsThroughProfile(const ProofProfile& profile, int32_t planes, int32_t pageWidth, int32_t xDpi,
                                           int32_t yDpi) {
    // Capturing by value keeps the transform alive after the caller's profile is gone. The band is
    // proofed as a page of its own, `rows` high.
    return [=](const uint8_t* dots, int32_t rows, int32_t planeStride, uint8_t* rgbRows) {
        ProfileProofRenderer proof;
        StartProfileProof(profile, planes, pageWidth, rows, xDpi, yDpi, &proof);
        return ProofRowsOfBand(&proof, AddProfileProofRow, FlushProfileProof, dots, rows, planeStride, rgbRows);
    };
}

}  // namespace sontra52::tools
