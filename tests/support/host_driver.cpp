/*
 * Runs the colour and halftone sequences from creation to halftoned rows, with resource blocks
 * taken from a BlockStore. StandardStore builds blocks whose ids refer to each other, OpenPair
 * feeds them to both instances as they ask, and HalftonePage sends a synthetic image through the
 * halftone instance row by row. HostPair deletes the two instances.
 */
#include "host_driver.h"

#include "halftone_blocks.h"
#include "resource_builders.h"

namespace sontra52::testing {

const uint8_t* BlockStore::Find(int32_t id) const {
    auto it = blocks.find(id);
    return it == blocks.end() ? nullptr : it->second.data();
}

int ChannelsFor(const PrintMode& mode) {
    if (mode.inkSet == 0) return 1;
    return mode.halftoneMethod == 0 ? 4 : 6;
}

BlockStore StandardStore(const PrintMode& mode, int channels, int matrixWidth, int matrixHeight) {
    BlockStore store;
    const int32_t method = mode.halftoneMethod == 0 ? 3 : mode.halftoneMethod;
    const bool mode4 = mode.halftoneMethod == 0 && mode.sourceFormat != 0;
    std::string methodName = "M";  // appended, not concatenated: g++ 12 warns falsely on "M" + string
    methodName += std::to_string(method);
    // Ids 10 and 20 must be the ones put below. Method 0 is indexed as M3.
    store.Put(0,
              BuildIndex({{10, 20, methodName, "PLAIN", mode.xResolution, mode.yResolution, mode4 ? "C4" : "C0", 0}}));
    ColorTableDesign design;
    design.channels = channels;
    design.axis = EvenAxis(9);
    design.tableType = 1;
    design.densityLow = 250;  // also the dot-size class the halftone side needs
    store.Put(10, BuildColorTable(design));
    store.Put(20, IdListBlock({30, 40, 40, 40}));
    store.Put(30, GridBlock(EvenAxis(32)));
    store.Put(40, ScatteredMatrixBlock(matrixWidth, matrixHeight));
    return store;
}

HostPair::~HostPair() {
    // halftone was created from the LUT of cm, so it goes first.
    if (halftone != nullptr) HalftoneDelete(halftone);
    if (cm != nullptr) CmDelete(cm);
}

void OpenPair(const BlockStore& store, const ColorSettings& settings, const PrintMode& mode, HostPair* pair) {
    int32_t next = 0;
    pair->result = CmNew(&settings, &mode, 0, &next, &pair->cm);
    // Each call stores the id it wants next; an id not in the store is passed as null. After a
    // failure, instances already made stay in pair for its destructor.
    while (pair->result == SONTRA52_OK && next != SONTRA52_NO_MORE_RESOURCES) {
        pair->result = CmSetResource(pair->cm, store.Find(next), &next);
    }
    if (pair->result != SONTRA52_OK) return;
    pair->result = HalftoneNew(&mode, CmGetLut(pair->cm), 0, &next, &pair->halftone);
    while (pair->result == SONTRA52_OK && next != SONTRA52_NO_MORE_RESOURCES) {
        pair->result = HalftoneSetResource(pair->halftone, store.Find(next), &next);
    }
}

std::vector<uint8_t> HalftonePage(HalftoneInstance* halftone, const PrintMode& mode, uint32_t rows) {
    const auto width = static_cast<uint32_t>(mode.lineWidth);
    const uint32_t stride = (width + 7) / 8;
    const int components = mode.inkSet == 0 ? 1 : 3;
    // Each row has room for six planes whatever the mode, so row y starts at y * 6 * stride.
    std::vector<uint8_t> page(static_cast<size_t>(rows) * 6 * stride);
    std::vector<uint8_t> line(static_cast<size_t>(width) * components);
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                // Dividing by width - 1 makes row 0 reach 255 in the last column; the test avoids
                // a zero divisor at width 1.
                const uint32_t ramp = (x * 255 / (width > 1 ? width - 1 : 1) + y * (37 + 11 * c)) % 256;
                const uint32_t texture = ((x * 7 + y * 13 + static_cast<uint32_t>(c) * 5) * 2654435761u >> 28) & 7;
                // Texture is 0 .. 7, so taking it only from values above 7 keeps the unsigned
                // result from wrapping.
                line[static_cast<size_t>(x) * components + c] = static_cast<uint8_t>(ramp > 7 ? ramp - texture : ramp);
            }
        }
        uint8_t* planes = page.data() + static_cast<size_t>(y) * 6 * stride;
        Halftone(halftone, line.data(), planes, static_cast<int32_t>(stride), 0, width, 0, 0, y, 0, 0);
    }
    return page;
}

}  // namespace sontra52::testing
