// Input colour: the readers hand over embedded ICC profiles (PNG iCCP, JPEG
// APP2 in one or several markers, TIFF tag 34675); the conversion to sRGB
// honours them, rounds 16-bit samples once, keeps gray gray, and falls back
// to sRGB with a warning on a damaged profile; a print of a wide-gamut copy
// matches the print of its sRGB original.
#include "image/input_profile.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "colour_fixtures.h"
#include "image/image.h"
#include "image_fixtures.h"

namespace sontra52::tools {
namespace {

using testing::Bytes;
using testing::Convert;
using testing::CreateGammaGray;
using testing::CreateWideRgb;
using testing::PngDesign;
using testing::SaveProfile;
using testing::ScratchDir;
using testing::TiffDesign;

// APP2 payloads carrying `profile` in `parts` chunks, in the given order of
// sequence numbers (1-based).
std::vector<std::vector<uint8_t>> IccMarkers(const std::vector<uint8_t>& profile, int parts, std::vector<int> order) {
    std::vector<std::vector<uint8_t>> markers;
    // Rounded up, so that `parts` chunks cover the whole profile: 1000 bytes in 3 parts give a
    // step of 334 and chunks of 334, 334 and 332 bytes.
    const size_t step = (profile.size() + parts - 1) / parts;
    for (int sequence : order) {
        // The length of 12 takes in the zero after the 11 letters, which belongs to the marker's
        // signature.
        std::vector<uint8_t> m = Bytes(std::string("ICC_PROFILE\0", 12));
        m.push_back(static_cast<uint8_t>(sequence));
        // The count is the one the markers claim, whatever `order` holds. That lets a caller leave
        // out a chunk or repeat one and still announce the full number.
        m.push_back(static_cast<uint8_t>(parts));
        const size_t from = step * (sequence - 1);
        // The min cuts the last chunk at the end of the profile, where a full step could run past
        // it.
        m.insert(m.end(), profile.begin() + from, profile.begin() + std::min(profile.size(), from + step));
        markers.push_back(m);
    }
    return markers;
}

// Only the size, samples and profile are set; the one pixel of three bytes relies on the design's
// defaults for colour type and depth. An empty profile means that none is embedded.
PngDesign RgbPng(std::vector<uint8_t> profile) {
    PngDesign design;
    design.width = 1;
    design.height = 1;
    design.samples = {10, 20, 30};
    design.iccProfile = std::move(profile);
    return design;
}

// The TIFF twin of RgbPng, again relying on the design's defaults for three samples of 8 bits.
TiffDesign RgbTiff(std::vector<uint8_t> profile) {
    TiffDesign design;
    design.width = 1;
    design.height = 1;
    design.samples = {10, 20, 30};
    design.iccProfile = std::move(profile);
    return design;
}

// A PNG whose iCCP chunk fails its checksum: libpng drops the chunk.
std::vector<uint8_t> PngWithDamagedProfile(const std::vector<uint8_t>& profile) {
    std::vector<uint8_t> png = testing::EncodePng(RgbPng(profile));
    const std::string tag = "iCCP";
    const auto at = std::search(png.begin(), png.end(), tag.begin(), tag.end());
    // The XOR with a value other than zero is sure to change the byte, while the stored checksum
    // stays as it was. The chunk's length is untouched, so the reader can still find the chunks
    // behind it. If there is no iCCP chunk the PNG comes back unchanged, and the caller's check
    // for a warning fails.
    if (at != png.end()) at[20] ^= 0x55;  // inside the compressed profile
    return png;
}

Image Read(const std::vector<uint8_t>& bytes) {
    Image image;
    std::string error;
    // An ASSERT cannot be used in a function that returns a value. After a failure the caller gets
    // the image as the reader left it, and its own checks go on.
    EXPECT_TRUE(ReadImageMemory(bytes.data(), bytes.size(), &image, &error)) << error;
    return image;
}

// The fixture writes TIFF only to a path, so the file is read back into memory. Each call
// overwrites image.tif; the bytes already returned are a copy and stay valid.
std::vector<uint8_t> TiffBytes(const ScratchDir& dir, const TiffDesign& design) {
    testing::WriteTiff(dir.File("image.tif"), design);
    std::ifstream in(dir.File("image.tif"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(InputProfile, ReadersHandOverTheEmbeddedProfile) {
    const std::vector<uint8_t> profile = SaveProfile(CreateWideRgb());
    // Ensures that the three-chunk case splits a profile of real size, with more than 100 bytes in
    // each of its first two chunks.
    ASSERT_GT(profile.size(), 300u);
    const std::vector<uint8_t> rgb(16 * 16 * 3, 90);
    ScratchDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // In the last JPEG the chunks come as 2, 3, 1, so joining them in file order would give the
    // wrong bytes; the reader has to go by the sequence numbers.
    const Case cases[] = {
        {"PNG iCCP", testing::EncodePng(RgbPng(profile))},
        {"JPEG, one APP2", testing::EncodeJpeg(16, 16, 3, rgb, IccMarkers(profile, 1, {1}))},
        {"JPEG, three APP2 out of order", testing::EncodeJpeg(16, 16, 3, rgb, IccMarkers(profile, 3, {2, 3, 1}))},
        {"TIFF tag 34675", TiffBytes(dir, RgbTiff(profile))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = Read(c.file);
        // Compared byte for byte: the profile must arrive whole and unchanged, whichever container
        // carried it.
        EXPECT_EQ(image.iccProfile, profile);
        EXPECT_TRUE(image.iccProblem.empty()) << image.iccProblem;
    }
    // Without a profile there is none to hand over.
    EXPECT_TRUE(Read(testing::EncodePng(RgbPng({}))).iccProfile.empty());
}

TEST(InputProfile, ADamagedEmbeddedProfileFallsBackToSrgbWithAWarning) {
    const std::vector<uint8_t> profile = SaveProfile(CreateWideRgb());
    // An ICC header takes 128 bytes and the tag count 4 more, so 200 bytes hold the header and at
    // most five whole entries of 12 bytes from the tag table. The start looks like a profile but
    // its data is gone.
    std::vector<uint8_t> truncated(profile.begin(), profile.begin() + 200);
    // A Lab profile is well formed, but its colour space fits neither RGB nor gray pixels. It
    // tests the check on the kind of profile, apart from damage.
    const std::vector<uint8_t> lab = SaveProfile(cmsCreateLab4Profile(nullptr));
    const std::vector<uint8_t> rgb(16 * 16 * 3, 90);
    ScratchDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* warning;  // part of it
    };
    // Damage is noticed at different stages: missing or repeated JPEG chunks when the markers are
    // joined, a bad PNG chunk when the file is decoded, and the TIFF profiles when their content
    // is looked at. All of them have to end in the same fallback.
    const Case cases[] = {
        {"JPEG with a chunk missing", testing::EncodeJpeg(16, 16, 3, rgb, IccMarkers(profile, 3, {1, 3})), "missing"},
        {"JPEG with a chunk twice", testing::EncodeJpeg(16, 16, 3, rgb, IccMarkers(profile, 2, {1, 2, 2})),
         "inconsistent"},
        {"PNG with a damaged profile chunk", PngWithDamagedProfile(profile), "damaged"},
        {"TIFF with a truncated profile", TiffBytes(dir, RgbTiff(truncated)), "damaged"},
        {"TIFF with a Lab profile", TiffBytes(dir, RgbTiff(lab)), "neither RGB nor gray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = Read(c.file);
        const std::vector<uint8_t> before = image.pixels;
        std::string warning;
        std::string error;
        // The empty second argument means that no profile was given, so the embedded one counts.
        // The call must succeed, with the problem in the warning and not in the error.
        ASSERT_TRUE(ConvertToSrgb(&image, {}, &warning, &error)) << error;
        EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
        EXPECT_NE(warning.find("printing it as sRGB"), std::string::npos) << warning;
        // Read as sRGB, the pixels need no conversion and must not move by even one level.
        EXPECT_EQ(image.pixels, before);
    }
}

// A profile the user names is treated more strictly than an embedded one: there is no fallback to
// sRGB, the call returns false and explains why in the error.
TEST(InputProfile, AGivenProfileThatCannotServeIsAnError) {
    const std::vector<uint8_t> profile = SaveProfile(CreateWideRgb());
    struct Case {
        const char* name;
        std::vector<uint8_t> profile;
        int channels;
        const char* error;
    };
    // The gray profile is valid in itself but cannot describe three channels, so the error depends
    // on the image as well as on the profile.
    const Case cases[] = {
        {"not a profile", Bytes("hello, world"), 3, "not an ICC profile"},
        {"truncated", std::vector<uint8_t>(profile.begin(), profile.begin() + 200), 3, "not an ICC profile"},
        {"gray profile for RGB", SaveProfile(CreateGammaGray(2.2)), 3, "for gray images"},
        {"Lab profile", SaveProfile(cmsCreateLab4Profile(nullptr)), 3, "neither RGB nor gray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        std::string error;
        // The pixel values do not matter here; only the channel count takes part in the decision.
        ASSERT_TRUE(AllocateImage(2, 1, c.channels, &image, &error));
        std::string warning;
        EXPECT_FALSE(ConvertToSrgb(&image, c.profile, &warning, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// Every level of every channel, as 8-bit sRGB triples.
std::vector<uint8_t> SrgbRamp() {
    std::vector<uint8_t> rgb;
    for (int v = 0; v < 256; ++v) {
        // The channels run in different directions and at different speeds, so the pixels are
        // mostly far from neutral: v = 200 gives 200, 55, 100. A mix-up of channels cannot cancel
        // out.
        rgb.insert(rgb.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2)});
    }
    return rgb;
}

TEST(InputProfile, WideGamutPixelsComeBackToTheirSrgbValues) {
    // sRGB colours stored in the wide space (16 bits, so the storage itself
    // loses nothing) come back to the same sRGB bytes.
    const std::vector<uint8_t> srgb = SrgbRamp();
    std::vector<uint16_t> srgb16(srgb.begin(), srgb.end());
    // Multiplying by 257 keeps the level exact, since v / 255 equals v * 257 / 65535; 255 becomes
    // 65535.
    for (uint16_t& v : srgb16) v = static_cast<uint16_t>(v * 257);
    const std::vector<uint16_t> wide16 = Convert<uint16_t, uint16_t>(
        cmsCreate_sRGBProfile(), TYPE_RGB_16, CreateWideRgb(), TYPE_RGB_16, srgb16, 3, cmsFLAGS_NOOPTIMIZE);
    // Put together by hand as a reader would deliver it: the full-depth samples, the same samples
    // reduced to 8 bits, and the profile that describes both.
    Image image;
    image.width = 256;
    image.height = 1;
    image.channels = 3;
    image.wideSamples = wide16;
    for (uint16_t v : wide16) image.pixels.push_back(Reduce16(v));
    image.iccProfile = SaveProfile(CreateWideRgb());
    std::string warning;
    std::string error;
    ASSERT_TRUE(ConvertToSrgb(&image, {}, &warning, &error)) << error;
    EXPECT_TRUE(warning.empty()) << warning;
    // After the conversion the pixels are sRGB, so the old samples and the old profile must go. If
    // they stayed, a second conversion would apply the profile again.
    EXPECT_TRUE(image.wideSamples.empty());
    EXPECT_TRUE(image.iccProfile.empty());
    EXPECT_EQ(image.pixels, srgb);

    // An 8-bit copy: the conversion itself stays within a level of exact.
    Image narrow;
    // No wide samples are set on this image, so the conversion has to start from the 8-bit pixels.
    narrow.width = 256;
    narrow.height = 1;
    narrow.channels = 3;
    for (uint16_t v : wide16) narrow.pixels.push_back(Reduce16(v));
    // The reference starts from the same 8-bit codes and is computed in double precision. What was
    // lost by storing them in 8 bits is therefore in both sides, and the difference shows only the
    // error of the conversion.
    std::vector<double> in(narrow.pixels.begin(), narrow.pixels.end());
    for (double& v : in) v /= 255.0;
    const std::vector<double> exact =
        Convert<double, double>(CreateWideRgb(), TYPE_RGB_DBL, cmsCreate_sRGBProfile(), TYPE_RGB_DBL, in, 3);
    // This time the profile is passed as an argument instead of being embedded, which must lead to
    // the same conversion.
    ASSERT_TRUE(ConvertToSrgb(&narrow, SaveProfile(CreateWideRgb()), &warning, &error)) << error;
    for (size_t i = 0; i < exact.size(); ++i) {
        // Floating-point results can fall slightly outside 0 to 1 for colours beyond sRGB, hence
        // the clamp. Rounding to a byte uses up to half of the one level allowed.
        EXPECT_NEAR(narrow.pixels[i], std::clamp(exact[i], 0.0, 1.0) * 255, 1.0) << "sample " << i;
    }
}

TEST(InputProfile, SixteenBitTiffKeepsItsSamples) {
    // Rounding once matters where 8-bit codes are coarse: dark wide levels.
    const std::vector<uint16_t> samples = {0x0101, 0x0180, 0x01FF, 0x7FFF, 0xFFFF, 0x1234};
    TiffDesign design;
    design.width = 2;
    design.height = 1;
    design.bitsPerSample = 16;
    // Six samples of two bytes each, in the byte order of the machine.
    design.samples.assign(reinterpret_cast<const uint8_t*>(samples.data()),
                          reinterpret_cast<const uint8_t*>(samples.data()) + 12);
    ScratchDir dir;
    const Image image = Read(TiffBytes(dir, design));
    // Values such as 0x0180, about 1.49 levels of 257, cannot be rebuilt from 8 bits. Equality
    // here shows that the samples were kept and not widened again from the rounded pixels.
    EXPECT_EQ(image.wideSamples, samples);
    std::vector<uint8_t> rounded;
    for (uint16_t v : samples) rounded.push_back(Reduce16(v));
    EXPECT_EQ(image.pixels, rounded);
    // Layouts left to the RGBA interface (here white-is-zero gray) have no
    // full-depth copy.
    TiffDesign gray = design;
    // Starts as a copy of the 16-bit design, so only the layout changes. With one sample per pixel
    // the two pixels need 4 bytes, and the rest of the samples is cut off.
    gray.samplesPerPixel = 1;
    gray.photometric = PHOTOMETRIC_MINISWHITE;
    gray.samples.resize(4);
    EXPECT_TRUE(Read(TiffBytes(dir, gray)).wideSamples.empty());
}

TEST(InputProfile, SixteenBitSamplesAreRoundedOnceAfterTheConversion) {
    // Dark wide-space levels between two 8-bit codes: reducing them to 8 bits
    // before the conversion moves many by a level, converting first does not.
    std::vector<uint16_t> wide;
    for (int v = 0; v < 4096; v += 3) wide.insert(wide.end(), {static_cast<uint16_t>(v), 40000, 20000});
    // The exact answer is computed in doubles from the 16-bit samples, without any step through 8
    // bits.
    const std::vector<double> exact = [&] {
        std::vector<double> in(wide.begin(), wide.end());
        for (double& v : in) v /= 65535.0;
        return Convert<double, double>(CreateWideRgb(), TYPE_RGB_DBL, cmsCreate_sRGBProfile(), TYPE_RGB_DBL, in, 3);
    }();
    Image image;
    // Steps of 3 from 0 to 4095 give 1366 pixels. One 8-bit level spans 257, so about 86
    // neighbouring pixels share a code in `pixels` and differ only in the wide samples.
    image.width = static_cast<int32_t>(wide.size() / 3);
    image.height = 1;
    image.channels = 3;
    image.wideSamples = wide;
    for (uint16_t v : wide) image.pixels.push_back(Reduce16(v));
    image.iccProfile = SaveProfile(CreateWideRgb());
    std::string warning;
    std::string error;
    ASSERT_TRUE(ConvertToSrgb(&image, {}, &warning, &error)) << error;
    for (size_t i = 0; i < exact.size(); ++i) {
        // No tolerance: the result must be the exact value rounded once. A conversion that started
        // from the reduced pixels would miss by a level in many places.
        const long want = std::lround(std::clamp(exact[i], 0.0, 1.0) * 255);
        ASSERT_EQ(image.pixels[i], want) << "sample " << i;
    }
}

TEST(InputProfile, GrayStaysGrayAndNeutral) {
    std::string warning;
    std::string error;
    // A gray image with a linear (gamma 1) profile: the sRGB tone curve puts
    // linear 0.5 at level 188, and the image keeps one channel.
    Image gray;
    ASSERT_TRUE(AllocateImage(3, 1, 1, &gray, &error));
    gray.pixels = {0, 128, 255};
    gray.iccProfile = SaveProfile(CreateGammaGray(1.0));
    ASSERT_TRUE(ConvertToSrgb(&gray, {}, &warning, &error)) << error;
    // Converting must not widen a gray image when its profile is gray too.
    EXPECT_EQ(gray.channels, 1);
    ASSERT_EQ(gray.pixels.size(), 3u);
    EXPECT_EQ(gray.pixels[0], 0);
    // 128 / 255 is 0.502 in linear light, and the sRGB curve takes that to 0.737, which is level
    // 187.9. Black and white are fixed points of both curves and are checked exactly.
    EXPECT_NEAR(gray.pixels[1], 188, 1);
    EXPECT_EQ(gray.pixels[2], 255);

    // Gray without a profile is left alone.
    Image plain;
    ASSERT_TRUE(AllocateImage(3, 1, 1, &plain, &error));
    plain.pixels = {0, 128, 255};
    // There is neither a given nor an embedded profile, so there is nothing to convert from.
    ASSERT_TRUE(ConvertToSrgb(&plain, {}, &warning, &error)) << error;
    EXPECT_EQ(plain.pixels, (std::vector<uint8_t>{0, 128, 255}));

    // A gray image under a given RGB profile becomes RGB, and stays neutral.
    Image expanded;
    ASSERT_TRUE(AllocateImage(256, 1, 1, &expanded, &error));
    for (int v = 0; v < 256; ++v) expanded.pixels[v] = static_cast<uint8_t>(v);
    ASSERT_TRUE(ConvertToSrgb(&expanded, SaveProfile(CreateWideRgb()), &warning, &error)) << error;
    ASSERT_EQ(expanded.channels, 3);
    for (int v = 0; v < 256; ++v) {
        const uint8_t* p = expanded.pixels.data() + 3 * v;
        // Equal amounts of red, green and blue are neutral in the wide space too, so the three
        // results should agree. Each channel is rounded separately, which is why a spread of one
        // level is accepted.
        EXPECT_LE(std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}), 1) << v;
    }
}

}  // namespace
}  // namespace sontra52::tools

namespace sontra52::tools {
namespace {

using testing::MeanDeltaE00;
using testing::PatchChart;
using testing::ProofPatches;
using testing::RunSontra52;

// One of the tests below compares six ink planes by name, so a replacement has to be a mode with
// the same six inks.
constexpr const char* kPhotoMode = "photo-6ink-diffusion-720-plain-standard";

// Runs the real print command, reads the proof picture it writes and measures the colour of each
// patch on it. `patches` and `columns` must match the layout of the chart that was printed, or the
// wrong areas are measured.
std::vector<cmsCIELab> PrintedPatches(const ScratchDir& dir, const std::string& input, const std::string& options,
                                      size_t patches, int columns) {
    // The directory depends on the options, so printing the same file with and without a profile
    // keeps both proofs. Different inputs printed with the same options share a directory and are
    // told apart by their file names.
    const std::string out = dir.File("out-" + std::to_string(std::hash<std::string>{}(options)));
    const testing::CommandRun run =
        RunSontra52(dir, "print " + input + " -o " + out + " --mode " + kPhotoMode + " --quiet " + options);
    EXPECT_EQ(run.status, 0) << run.err;
    // The proof is named after the input without its folder and extension: original.png leads to
    // original-proof.png.
    const std::string stem = std::filesystem::path(input).stem().string();
    Image proof;
    std::string error;
    EXPECT_TRUE(ReadImageFile(out + "/" + stem + "-proof.png", &proof, &error)) << error;
    return ProofPatches(proof, patches, columns);
}

// ProPhoto (ROMM) primaries, D50, gamma 1.8: wide enough that 8 bits band,
// so copies in it are kept at 16 bits.
cmsHPROFILE CreateProPhotoLike() {
    const cmsCIExyYTRIPLE primaries{{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    // One curve serves the three channels, so it is freed once, and only after the profile has
    // been made from it.
    cmsFreeToneCurve(gamma);
    return profile;
}

// 16-bit PNG samples (big-endian) of 8-bit sRGB pixels converted to `to`.
std::vector<uint8_t> WidePngSamples(const std::vector<uint8_t>& srgb, cmsHPROFILE to) {
    std::vector<uint16_t> in(srgb.begin(), srgb.end());
    for (uint16_t& v : in) v = static_cast<uint16_t>(v * 257);
    const std::vector<uint16_t> wide =
        Convert<uint16_t, uint16_t>(cmsCreate_sRGBProfile(), TYPE_RGB_16, to, TYPE_RGB_16, in, 3, cmsFLAGS_NOOPTIMIZE);
    std::vector<uint8_t> bytes;
    // PNG stores 16-bit samples with the high byte first, whatever the machine uses: 0x1234
    // becomes 12 34.
    for (uint16_t v : wide) bytes.insert(bytes.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF)});
    return bytes;
}

TEST(InputProfile, AWideGamutCopyPrintsLikeItsSrgbOriginal) {
    constexpr int kColumns = 6;
    const auto& patches = ColorCheckerSrgb();
    const Image chart = PatchChart(patches, kColumns, 40);
    PngDesign original;
    original.width = chart.width;
    original.height = chart.height;
    original.samples = chart.pixels;
    ScratchDir dir;
    testing::WriteBytes(dir.File("original.png"), testing::EncodePng(original));
    testing::WriteBytes(dir.File("srgb.icc"), SaveProfile(cmsCreate_sRGBProfile()));
    // The copies are compared with a print of the original, not with the chart's nominal colours.
    // What the inks and the proof change is in both prints and mostly drops out of the difference.
    const auto reference = PrintedPatches(dir, dir.File("original.png"), "", patches.size(), kColumns);

    // The same colours stored in a wide space with its profile embedded.
    PngDesign adobe = original;
    // Stored in 8 bits, so this copy has already lost a little before it is printed; the limit on
    // the difference below has to leave room for that.
    adobe.samples = Convert<uint8_t, uint8_t>(cmsCreate_sRGBProfile(), TYPE_RGB_8, CreateWideRgb(), TYPE_RGB_8,
                                              chart.pixels, 3, cmsFLAGS_NOOPTIMIZE);
    adobe.iccProfile = SaveProfile(CreateWideRgb());
    PngDesign prophoto = original;
    prophoto.bitDepth = 16;
    // Kept in 16 bits together with the matching bit depth above; the samples are twice as many
    // bytes as in the original for the same width and height.
    prophoto.samples = WidePngSamples(chart.pixels, CreateProPhotoLike());
    prophoto.iccProfile = SaveProfile(CreateProPhotoLike());
    struct Case {
        const char* name;
        PngDesign copy;
    };
    const Case cases[] = {{"adobe-8", adobe}, {"prophoto-16", prophoto}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string(c.name) + ".png");
        testing::WriteBytes(file, testing::EncodePng(c.copy));
        const double converted = MeanDeltaE00(reference, PrintedPatches(dir, file, "", patches.size(), kColumns));
        // --input-profile wins over the embedded profile: read as sRGB, the
        // copy prints as it did when embedded profiles were ignored.
        const double ignored = MeanDeltaE00(
            reference, PrintedPatches(dir, file, "--input-profile " + dir.File("srgb.icc"), patches.size(), kColumns));
        // Written to the test report as well, so that the distances can be followed even while
        // both limits hold.
        RecordProperty(std::string(c.name) + "_converted_dE00", std::to_string(converted));
        RecordProperty(std::string(c.name) + "_ignored_dE00", std::to_string(ignored));
        EXPECT_LE(converted, 1.5);
        // The lower limit guards the test itself. If the copy looked the same with its profile
        // ignored, the check above would pass without any conversion taking place.
        EXPECT_GE(ignored, 2.0);
    }
}

// A file that cannot be opened gives an empty vector and no error, so callers have to check for
// that themselves.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whatever chroma a gray print has comes from the colour table: a gray image
// (with or without a profile on the sRGB tone curve) prints dot for dot like
// its neutral RGB copy.
TEST(InputProfile, GrayInputsPrintLikeTheirNeutralRgbCopy) {
    PngDesign gray;
    gray.width = 256;
    gray.height = 8;
    gray.colorType = PNG_COLOR_TYPE_GRAY;
    // Copied while the samples are still empty; the two designs then share size and depth and get
    // their own samples in the loop.
    PngDesign rgb = gray;
    rgb.colorType = PNG_COLOR_TYPE_RGB;
    for (int y = 0; y < gray.height; ++y) {
        for (int x = 0; x < gray.width; ++x) {
            // Each column holds one level, so a row of 256 pixels runs through all of them from
            // black to white.
            gray.samples.push_back(static_cast<uint8_t>(x));
            rgb.samples.insert(rgb.samples.end(), 3, static_cast<uint8_t>(x));
        }
    }
    // The samples are the same as in gray.png; only the linear profile differs. If the planes
    // differ in the end, the profile is the reason.
    PngDesign tagged = gray;
    tagged.iccProfile = SaveProfile(CreateGammaGray(1.0));
    ScratchDir dir;
    testing::WriteBytes(dir.File("gray.png"), testing::EncodePng(gray));
    testing::WriteBytes(dir.File("rgb.png"), testing::EncodePng(rgb));
    testing::WriteBytes(dir.File("tagged.png"), testing::EncodePng(tagged));
    // Three files go through one command, and the planes of each are found by its name, such as
    // out/gray-cyan.png.
    const testing::CommandRun run =
        RunSontra52(dir, "print " + dir.File("gray.png") + " " + dir.File("rgb.png") + " " + dir.File("tagged.png") +
                             " -o " + dir.File("out") + " --quiet --mode " + kPhotoMode);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* ink : {"cyan", "magenta", "yellow", "black", "light-cyan", "light-magenta"}) {
        SCOPED_TRACE(ink);
        const std::vector<uint8_t> fromGray = ReadFileBytes(dir.File(std::string("out/gray-") + ink + ".png"));
        // Two missing files would compare as equal, so the first one must exist and have content
        // before the comparison means something.
        ASSERT_FALSE(fromGray.empty());
        EXPECT_EQ(fromGray, ReadFileBytes(dir.File(std::string("out/rgb-") + ink + ".png")));
        // The linear-light profile does convert: its planes differ.
        EXPECT_NE(fromGray, ReadFileBytes(dir.File(std::string("out/tagged-") + ink + ".png")));
    }
}

// A gray photo in the six-ink modes of the built-in pack: neutral on the
// proof at every step of the ramp.
TEST(InputProfile, GrayInputsPrintNeutralInSixInkModes) {
    const std::vector<Rgb8>& ramp = GrayRampSrgb();
    constexpr int kColumns = 17;
    // ToGray leaves neutral colours exact, so the file has a single channel and still shows the
    // levels of the ramp.
    const Image chart = ToGray(PatchChart(ramp, kColumns, 40));
    PngDesign png;
    png.width = chart.width;
    png.height = chart.height;
    png.colorType = PNG_COLOR_TYPE_GRAY;
    png.samples = chart.pixels;
    ScratchDir dir;
    testing::WriteBytes(dir.File("gray.png"), testing::EncodePng(png));
    // Both ways of placing dots are tested, each with an output directory of its own so that the
    // second proof does not replace the first.
    for (const char* mode : {"photo-6ink-diffusion-720-plain-standard", "photo-6ink-dither-720-plain-standard"}) {
        SCOPED_TRACE(mode);
        const std::string out = dir.File(mode);
        const testing::CommandRun run =
            RunSontra52(dir, "print " + dir.File("gray.png") + " -o " + out + " --quiet --mode " + mode);
        ASSERT_EQ(run.status, 0) << run.err;
        Image proof;
        std::string error;
        ASSERT_TRUE(ReadImageFile(out + "/gray-proof.png", &proof, &error)) << error;
        double sum = 0;
        for (const cmsCIELab& lab : ProofPatches(proof, ramp.size(), kColumns)) {
            // Distance from the neutral axis, whatever the hue: a = 1.2 and b = 1.6 give a chroma
            // of 2.0, just within the limit for one step.
            const double chroma = std::hypot(lab.a, lab.b);
            EXPECT_LE(chroma, 2.0) << "L* " << lab.L;
            sum += chroma;
        }
        // The mean has a tighter limit than a single step. A few steps may come close to 2.0, but
        // a slight cast over the whole ramp fails.
        EXPECT_LE(sum / static_cast<double>(ramp.size()), 1.0);
    }
}

TEST(InputProfile, PrintReportsProfileProblems) {
    ScratchDir dir;
    const Image chart = PatchChart({{200, 100, 50}}, 1, 8);
    PngDesign png;
    png.width = chart.width;
    png.height = chart.height;
    png.samples = chart.pixels;
    testing::WriteBytes(dir.File("chart.png"), testing::EncodePng(png));
    testing::WriteBytes(dir.File("bad.icc"), Bytes("not a profile"));
    testing::WriteBytes(dir.File("empty.icc"), {});
    testing::WriteBytes(dir.File("second.png"), testing::EncodePng(png));
    // Two inputs, one message: the profile is checked before any page.
    const std::string base =
        "print " + dir.File("chart.png") + " " + dir.File("second.png") + " -o " + dir.File("out") + " --quiet ";
    struct Case {
        std::string args;
        const char* message;
    };
    testing::WriteBytes(dir.File("lab.icc"), SaveProfile(cmsCreateLab4Profile(nullptr)));
    // The first two files can be read but hold no usable profile, the next two fail as files, and
    // the last case leaves out the value at the end of the command line. Each message has to name
    // the file or the option concerned.
    const Case cases[] = {
        {base + "--input-profile " + dir.File("bad.icc"), "bad.icc: the input profile is not an ICC profile"},
        {base + "--input-profile " + dir.File("lab.icc"), "lab.icc: the input profile is neither RGB nor gray"},
        {base + "--input-profile " + dir.File("empty.icc"), "empty.icc: the file is empty"},
        {base + "--input-profile " + dir.File("missing.icc"), "missing.icc"},
        {base + "--input-profile", "--input-profile needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const testing::CommandRun run = RunSontra52(dir, c.args);
        EXPECT_NE(run.status, 0);
        // Counts lines: with two inputs, a check made once per page would print the message twice.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The cases share one output directory, so this also relies on none of the earlier ones
        // having printed. The successful print below comes after the loop and uses another file
        // name.
        EXPECT_FALSE(std::filesystem::exists(dir.File("out/chart-proof.png")));
    }
    // A damaged embedded profile: printed as sRGB, with one warning line.
    testing::WriteBytes(dir.File("damaged.png"), PngWithDamagedProfile(SaveProfile(CreateWideRgb())));
    const testing::CommandRun run =
        RunSontra52(dir, "print " + dir.File("damaged.png") + " -o " + dir.File("out") + " --quiet");
    EXPECT_EQ(run.status, 0) << run.err;
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the output begins with the warning. A result of 0 means that it does.
    EXPECT_EQ(
        run.err.rfind("sontra52: warning: " + dir.File("damaged.png") + ": the embedded ICC profile is damaged", 0), 0u)
        << run.err;
    // The warning must be the only line: nothing may be added about the same profile later in the
    // run.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Unlike the profiles given by option above, a damaged embedded one must not stop the print.
    EXPECT_TRUE(std::filesystem::exists(dir.File("out/damaged-proof.png")));
}

}  // namespace
}  // namespace sontra52::tools
