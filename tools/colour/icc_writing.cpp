/*
 * Builds parts of an ICC profile through LittleCMS and serialises the result. A grid or a text is
 * made as a LittleCMS object, written to a tag of the caller's profile and freed again here, while
 * the profile stays the caller's to close. Saving comes last, once the tags are in place.
 */
#include "colour/icc_writing.h"

#include <cstring>

namespace sontra52::tools {

bool AddGridTag(cmsHPROFILE profile, cmsTagSignature tag, int points, int inputs, int outputs, cmsSAMPLER16 sampler,
                void* cargo) {
    const auto in = static_cast<cmsUInt32Number>(inputs);
    const auto out = static_cast<cmsUInt32Number>(outputs);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, in, out);
    if (pipeline == nullptr) return false;
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(points), in, out, nullptr);
    bool ok = clut != nullptr && cmsStageSampleCLut16bit(clut, sampler, cargo, 0);
    ok = ok && cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, in, nullptr));
    if (ok) {
        ok = cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
        clut = nullptr;  // owned by the pipeline now, even on failure
    }
    ok = ok && cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, out, nullptr));
    ok = ok && cmsWriteTag(profile, tag, pipeline);
    // Still set only when a step before the insertion failed, so the stage is freed exactly once
    // on either path.
    if (clut != nullptr) cmsStageFree(clut);
    cmsPipelineFree(pipeline);
    return ok;
}

bool WriteProfileText(cmsHPROFILE profile, cmsTagSignature tag, const std::string& text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    const bool ok = mlu != nullptr && cmsMLUsetASCII(mlu, "en", "US", text.c_str()) && cmsWriteTag(profile, tag, mlu);
    if (mlu != nullptr) cmsMLUfree(mlu);
    return ok;
}

bool SaveProfile(cmsHPROFILE profile, std::vector<uint8_t>* bytes) {
    cmsUInt32Number size = 0;
    // The call without a buffer asks for the size; the ICC header alone takes 128 bytes.
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size <= 128) return false;
    bytes->assign(size, 0);
    if (!cmsSaveProfileToMem(profile, bytes->data(), &size)) return false;
    // Creation date, bytes 24..35.
    const uint8_t date[12] = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    // Big-endian 16-bit numbers: 0x07E8 is 2024, then month 1, day 1 and a zero time.
    std::memcpy(bytes->data() + 24, date, sizeof date);
    return true;
}

}  // namespace sontra52::tools
