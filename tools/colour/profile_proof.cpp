#include "colour/profile_proof.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

#include "generate/icc_tables.h"
#include "print/proof.h"

namespace sontra52::tools {
namespace {

void WriteBand(ProfileProofRenderer* proof, uint8_t* rgbOut) {
    double shares[6];
    double cmyk[4];
    for (int32_t column = 0; column < proof->proofWidth; ++column) {
        const double cells = proof->cells[column] == 0 ? 1.0 : proof->cells[column];
        for (int32_t p = 0; p < proof->planes; ++p) {
            shares[p] = proof->dots[static_cast<size_t>(column) * proof->planes + p] / cells;
        }
        CmykOfPlanes(shares, proof->planes, cmyk);
        for (int k = 0; k < 4; ++k) {
            proof->cmyk[4 * static_cast<size_t>(column) + k] = static_cast<uint16_t>(std::lround(cmyk[k] * 65535));
        }
    }
    cmsDoTransform(proof->profile.transform.get(), proof->cmyk.data(), rgbOut,
                   static_cast<cmsUInt32Number>(proof->proofWidth));
    std::fill(proof->dots.begin(), proof->dots.end(), 0u);
    std::fill(proof->cells.begin(), proof->cells.end(), 0u);
    proof->bandRows = 0;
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
        cmyk[0] = std::min(1.0, cmyk[0] + kLightInkStrength * shares[4]);
        cmyk[1] = std::min(1.0, cmyk[1] + kLightInkStrength * shares[5]);
    }
}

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
    cmsCloseProfile(srgb);
    cmsCloseProfile(device);
    if (transform == nullptr) {
        *error = "LittleCMS cannot proof through this profile (it has no device-to-colour table)";
        return false;
    }
    profile->transform = std::shared_ptr<void>(transform, [](void* t) { cmsDeleteTransform(t); });
    return true;
}

void StartProfileProof(const ProofProfile& profile, int32_t planes, int32_t pageWidth, int32_t pageHeight, int32_t xDpi,
                       int32_t yDpi, ProfileProofRenderer* proof) {
    *proof = ProfileProofRenderer{};
    proof->profile = profile;
    proof->planes = planes;
    proof->pageWidth = pageWidth;
    ProofBox(xDpi, yDpi, &proof->boxWidth, &proof->boxHeight);
    proof->proofWidth = (pageWidth + proof->boxWidth - 1) / proof->boxWidth;
    proof->proofHeight = (pageHeight + proof->boxHeight - 1) / proof->boxHeight;
    proof->proofColumn.resize(pageWidth);
    for (int32_t x = 0; x < pageWidth; ++x) proof->proofColumn[x] = x / proof->boxWidth;
    proof->dots.assign(static_cast<size_t>(proof->proofWidth) * planes, 0);
    proof->cells.assign(proof->proofWidth, 0);
    proof->cmyk.assign(static_cast<size_t>(proof->proofWidth) * 4, 0);
}

bool AddProfileProofRow(ProfileProofRenderer* proof, const uint8_t* rowPlanes, int32_t planeStride, uint8_t* rgbOut) {
    for (int32_t p = 0; p < proof->planes; ++p) {
        const uint8_t* plane = rowPlanes + static_cast<size_t>(p) * planeStride;
        uint32_t* dots = proof->dots.data() + p;
        for (int32_t x = 0; x < proof->pageWidth; ++x) {
            dots[static_cast<size_t>(proof->proofColumn[x]) * proof->planes] += (plane[x >> 3] >> (7 - (x & 7))) & 1u;
        }
    }
    for (int32_t x = 0; x < proof->pageWidth; ++x) proof->cells[proof->proofColumn[x]] += 1;
    if (++proof->bandRows < proof->boxHeight) return false;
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
    return [=](const uint8_t* dots, int32_t rows, int32_t planeStride, uint8_t* rgbRows) {
        ProfileProofRenderer proof;
        StartProfileProof(profile, planes, pageWidth, rows, xDpi, yDpi, &proof);
        const size_t dotsRowBytes = static_cast<size_t>(planeStride) * planes;
        const size_t proofRowBytes = static_cast<size_t>(proof.proofWidth) * 3;
        int32_t written = 0;
        for (int32_t r = 0; r < rows; ++r) {
            if (AddProfileProofRow(&proof, dots + dotsRowBytes * r, planeStride, rgbRows + proofRowBytes * written)) {
                written += 1;
            }
        }
        if (FlushProfileProof(&proof, rgbRows + proofRowBytes * written)) written += 1;
        return written;
    };
}

}  // namespace sontra52::tools
