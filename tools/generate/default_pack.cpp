/*
 * Assembles the built-in pack: a profile index, the colour tables, the halftone blocks and a
 * sample six-ink calibration. The constant tables at the top drive the loops, and blocks refer to
 * each other by number alone. The index records and the colour tables both take their ids from
 * TableId, so the two loops must pass it matching family, medium, dot class and method.
 * PutColourTables stands apart from the other steps because it can run again on a finished pack,
 * with gray corrections, and replace the tables there.
 */
#include "generate/default_pack.h"

#include <string>

#include "generate/blue_noise.h"
#include "generate/calibration.h"
#include "generate/halftone_resources.h"
#include "generate/index_text_writer.h"
#include "generate/model_tables.h"

namespace sontra52::tools {
namespace {

// One dot size and the halftone blocks that go with it. TableId and Resolution refer to a class by
// its position in kClasses, not by its size.
struct DotClass {
    int size;  // densityLow of the tables, the dot-size class
    // Outside 300..399, so the dither modes do not get the library's density
    // curve on top of their dot counts: every engine then prints a table byte
    // alike and one table serves dither and diffusion.
    int32_t idList;
    // Block id of the breakpoints. EncodeIdList writes it as a 16-bit word, so it must stay below
    // the end mark 0xFFFF.
    int32_t grid;
    int gridShape;  // GridBreakpoints shape: larger dots, fewer highlight levels to resolve
    int32_t matrixEqual;
};

// The matrices share one id space with the grids 401..403, the id lists 501..503, the curve set
// 910 and the colour tables from 1000 up, so a new matrix needs a number clear of these.
constexpr int32_t kMatrix128 = 420;
constexpr int32_t kMatrixWide = 421;  // x = 2y
constexpr int32_t kMatrix1440 = 422;
constexpr int32_t kMatrix64 = 423;

constexpr DotClass kClasses[] = {
    {250, 501, 401, 4, kMatrix128},
    {350, 502, 402, 3, kMatrix128},
    {500, 503, 403, 2, kMatrix64},
};

struct Resolution {
    int32_t x;
    int32_t y;
    int dotClass;  // index into kClasses: finer resolutions use smaller dots
};

// Five resolutions share three classes: 1440 x 720 and 2880 x 1440 use class 0, 720 x 720 and 720
// x 360 use class 1, and 360 x 360 has class 2 to itself.
constexpr Resolution kResolutions[] = {
    {1440, 720, 0}, {720, 720, 1}, {360, 360, 2}, {720, 360, 1}, {2880, 1440, 0},
};

struct Medium {
    const char* name;
    bool glossy;
};
// The position is the tens digit of a table id, so reordering the media renumbers the tables. The
// loops that count media up to 2 rely on there being two entries.
constexpr Medium kMedia[] = {{"Plain", false}, {"Glossy", true}};

// Positions in the index's name lists: halftone methods (0 is read as 3) and
// match modes (never 2).
const std::vector<std::string> kMethodNames = {"Raw", "Diffusion", "Solid", "Dither"};
// Reserved fills position 2 so that Photo and Vivid keep 3 and 4; no record names it.
const std::vector<std::string> kModeNames = {"Standard", "Natural", "Reserved", "Photo", "Vivid"};

// What one ink set offers. BuildIndex writes a record for each pairing of its methods and modes,
// on each medium and resolution.
struct Family {
    InkFamily inks;
    int32_t variant;
    const char* label;
    std::vector<const char*> methods;  // names in kMethodNames
    std::vector<const char*> modes;    // names in kModeNames
};

// Table id: 1000 + 100 x channels + 10 x medium + dot class index, + 5 for
// the tables written for error diffusion (six-ink light bytes differ, and the
// gray axis is corrected for the engine that prints it).
int32_t TableId(InkFamily inks, int medium, int dotClass, bool diffusion) {
    // Class indices 0..2 become 5..7 for diffusion, so the two kinds never share an id. For a
    // family of value 6 on glossy with class 1, diffusion gives 1000 + 600 + 10 + 1 + 5 = 1616 and
    // dither 1611. Four inks get the same id either way.
    const int32_t method = diffusion && inks != InkFamily::FourInks ? 5 : 0;
    return 1000 + 100 * static_cast<int32_t>(inks) + 10 * medium + dotClass + method;
}

PackBlock Block(BlockSpace space, int32_t id, BlockKind kind, std::string name, std::vector<uint8_t> bytes) {
    PackBlock block;
    block.space = space;
    block.id = id;
    block.kind = kind;
    block.name = std::move(name);
    block.bytes = std::move(bytes);
    return block;
}

std::vector<Family> Families() {
    return {
        {InkFamily::Black, kBlackVariant, "black", {"Diffusion", "Dither"}, {"Standard"}},
        // Two-level dither: halftoneMethod 0, which colour matching reads as
        // method 3 with colour mode 2, so match mode 4.
        {InkFamily::FourInks, kFourInkVariant, "four-ink", {"Dither"}, {"Vivid"}},
        {InkFamily::SixInks, kSixInkVariant, "six-ink", {"Diffusion", "Dither"}, {"Standard", "Vivid"}},
    };
}

}  // namespace

void PutColourTables(const GrayAims& grayAims, Pack* pack) {
    for (const Family& family : Families()) {
        // TableId has no separate diffusion id for four inks, so a second pass would write over
        // the dither tables.
        const bool ownDiffusion = family.inks != InkFamily::FourInks;
        for (const bool diffusion : {false, true}) {
            if (diffusion && !ownDiffusion) continue;
            for (int medium = 0; medium < 2; ++medium) {
                for (int c = 0; c < 3; ++c) {
                    ModelTableDesign design;
                    design.family = family.inks;
                    design.glossy = kMedia[medium].glossy;
                    design.dotClass = kClasses[c].size;
                    design.diffusion = diffusion;
                    // A gray override on six inks, glossy, small dots (both methods).
                    design.grayOverride = family.inks == InkFamily::SixInks && design.glossy && c == 0;
                    const int32_t id = TableId(family.inks, medium, c, diffusion);
                    const auto aim = grayAims.find(id);
                    // The id already tells diffusion from dither, so each can carry its own
                    // correction. A table without an entry keeps the design's default gray aim.
                    if (aim != grayAims.end()) design.grayAim = aim->second;
                    const std::string name = std::string(family.label) + " " + kMedia[medium].name + " " +
                                             std::to_string(design.dotClass) + (diffusion ? " diffusion" : "") +
                                             (design.grayOverride ? " override" : "");
                    PutBlock(pack, Block(BlockSpace::Requested, id, BlockKind::ColorTable, name,
                                         EncodeColorTable(BuildModelTable(design))));
                }
            }
        }
    }
}

namespace {

IndexText BuildIndex() {
    IndexText index;
    index.comment = "Sontra52 built-in profile index: print conditions to colour tables";
    index.methods = kMethodNames;
    index.mediaBase = 0;
    index.media = {kMedia[0].name, kMedia[1].name};
    index.modes = kModeNames;
    // The families give 20, 10 and 40 records, 70 in all.
    for (const Family& family : Families()) {
        for (const char* method : family.methods) {
            // The mode is not part of the table id: on six inks, Standard and Vivid records lead
            // to the same colour table.
            for (const char* mode : family.modes) {
                for (int medium = 0; medium < 2; ++medium) {
                    for (const Resolution& res : kResolutions) {
                        // The conversion to std::string makes this compare the text; two const
                        // char pointers would compare addresses.
                        const bool diffusion = std::string(method) == "Diffusion";
                        index.records.push_back({TableId(family.inks, medium, res.dotClass, diffusion),
                                                 kClasses[res.dotClass].idList, method, kMedia[medium].name, res.x,
                                                 res.y, mode, family.variant});
                    }
                }
            }
        }
    }
    return index;
}

// Id lists and grids are written per class, but the matrices only once, in a second loop, because
// the lists share them: all three name kMatrixWide and kMatrix1440, and two name kMatrix128.
void AddHalftoneBlocks(Pack* pack) {
    for (const DotClass& dotClass : kClasses) {
        const std::string label = "class " + std::to_string(dotClass.size);
        HalftoneIds ids{dotClass.grid, dotClass.matrixEqual, kMatrixWide, kMatrix1440};
        pack->blocks.push_back(Block(BlockSpace::Requested, dotClass.idList, BlockKind::HalftoneIdList, "ids " + label,
                                     EncodeIdList(ids)));
        pack->blocks.push_back(Block(BlockSpace::Requested, dotClass.grid, BlockKind::HalftoneGrid, "grid " + label,
                                     EncodeGridBlock(GridBreakpoints(dotClass.gridShape))));
    }
    struct MatrixPlan {
        int32_t id;
        BlueNoiseDesign design;
        const char* name;
    };
    // Ranks are 16-bit, so width x height must not exceed 65536; the largest here, 256 x 128, ends
    // at rank 32767. The seeds are fixed to make each run give the same matrices.
    const MatrixPlan matrices[] = {
        {kMatrix128, {128, 128, 0x5EED0128, 1}, "blue noise 128x128"},
        {kMatrixWide, {256, 128, 0x5EED0256, 2}, "blue noise 256x128 x=2y"},
        {kMatrix1440, {128, 64, 0x5EED1440, 2}, "blue noise 128x64 1440x720"},
        {kMatrix64, {64, 64, 0x5EED0064, 1}, "blue noise 64x64"},
    };
    for (const MatrixPlan& plan : matrices) {
        pack->blocks.push_back(
            Block(BlockSpace::Requested, plan.id, BlockKind::DitherMatrix, plan.name,
                  EncodeMatrixBlock(plan.design.width, plan.design.height, VoidAndClusterRanks(plan.design))));
    }
}

// A six-ink printer whose heads drifted a little: cyan 3 below its reference
// level, magenta 3 above, yellow 6 below.
void AddCalibration(Pack* pack) {
    // Channels run cyan, light cyan, magenta, light magenta, yellow, black, so the drift shows at
    // positions 0, 2 and 4.
    const std::vector<uint8_t> reference = {50, 50, 50, 50, 50, 50};
    const std::vector<uint8_t> current = {47, 50, 53, 50, 44, 50};
    // Record 1 gives each channel the row of its own number; record 2 swaps the rows within the
    // cyan pair and within the magenta pair.
    const std::vector<RowMapRecord> rows = {{1, {0, 1, 2, 3, 4, 5}}, {2, {1, 0, 3, 2, 4, 5}}};
    pack->blocks.push_back(Block(BlockSpace::Table, kCalibrationHeaderId, BlockKind::CalibrationHeader,
                                 "calibration six-ink", EncodeCalibrationHeader(1, reference)));
    pack->blocks.push_back(
        Block(BlockSpace::Requested, kRowMapId, BlockKind::CalibrationRowMap, "row map", EncodeRowMap(rows)));
    // The current levels are stored bare, one byte per channel, without the tag, code and end
    // bytes that the reference levels get.
    pack->blocks.push_back(
        Block(BlockSpace::Requested, kCurrentLevelsId, BlockKind::CurrentLevels, "current levels", current));

    IndexText index;
    index.comment = "Sontra52 built-in calibration index: print conditions to curve sets";
    index.methods = kMethodNames;
    index.media = {kMedia[0].name, kMedia[1].name};
    index.modes = kModeNames;
    for (const char* method : {"Diffusion", "Dither"}) {
        for (const Medium& medium : kMedia) {
            for (const Resolution& res : kResolutions) {
                // These 20 records all lead to the one curve set. The second field, which holds
                // the id list in the profile index, is 0 because curves need no halftone blocks.
                index.records.push_back(
                    {kCurveSetId, 0, method, medium.name, res.x, res.y, "Standard", kSixInkVariant});
            }
        }
    }
    pack->blocks.push_back(Block(BlockSpace::Requested, kCalibrationIndexId, BlockKind::CalibrationIndex,
                                 "calibration index", FormatIndexText(index)));
    pack->blocks.push_back(
        Block(BlockSpace::Requested, kCurveSetId, BlockKind::CurveSet, "curves 21 steps", BuildCurveSet()));
}

}  // namespace

// The index can come first because it names its tables by computed id and needs none of them
// built. With no aims given, the colour tables come out uncorrected.
Pack BuildDefaultPack(const GrayAims& grayAims) {
    Pack pack;
    pack.blocks.push_back(Block(BlockSpace::Requested, kProfileIndexId, BlockKind::ProfileIndex, "profile index",
                                FormatIndexText(BuildIndex())));
    PutColourTables(grayAims, &pack);
    AddHalftoneBlocks(&pack);
    AddCalibration(&pack);
    return pack;
}

}  // namespace sontra52::tools
