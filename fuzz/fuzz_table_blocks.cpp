// The command's handling of ResourceTable blocks from a pack: the gamma,
// curve table, channel table and calibration header of a session are fuzzed
// and opened the way print opens them. Every block the command lets through
// lies in a buffer of exactly its size, so a library read past its end is a
// finding; every block it refuses must come with a message.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/session.h"
#include "fuzz_blocks.h"
#include "halftone_blocks.h"
#include "pack/pack.h"
#include "resource_builders.h"

using namespace sontra52::fuzzing;
using sontra52::tools::BlockSpace;
using sontra52::tools::Pack;
using sontra52::tools::PackBlock;

namespace {

void Put(Pack* pack, BlockSpace space, int32_t id, std::vector<uint8_t> bytes) {
    PackBlock block;
    block.space = space;
    block.id = id;
    block.bytes = std::move(bytes);
    block.bytes.shrink_to_fit();
    pack->blocks.push_back(std::move(block));
}

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool colour = input.ConsumeBool();
    // The two-level colour dither keeps the halftone side cheap (a 2-point
    // grid): the blocks fuzzed here are all read by colour matching.
    const PrintMode mode = Mode(colour ? 0 : 3, colour ? 4 : 0);
    const int channels = colour ? 4 : 1;

    Pack pack;
    Put(&pack, BlockSpace::Requested, 0, Text(MatchingIndex(mode)));
    Put(&pack, BlockSpace::Requested, kTableId, SmallTable(channels));
    Put(&pack, BlockSpace::Requested, kIdListId, IdList());
    Put(&pack, BlockSpace::Requested, 3, Grid32());
    Put(&pack, BlockSpace::Requested, 4, Matrix(8, 8));
    // A calibration that the header may ask for: rows, levels, index, curves.
    Put(&pack, BlockSpace::Requested, 980, input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 40)));
    Put(&pack, BlockSpace::Requested, 990, std::vector<uint8_t>(static_cast<size_t>(channels), 50));
    Put(&pack, BlockSpace::Requested, 900,
        Text(sontra52::testing::BuildIndex({{5, 0, "M3", "PLAIN", 720, 720, "C0", 0}})));
    Put(&pack, BlockSpace::Requested, 5, std::vector<uint8_t>(21 * 256, 128));
    for (const int32_t id :
         {SONTRA52_RES_GAMMA, SONTRA52_RES_CURVE_TABLE, SONTRA52_RES_CHANNEL_TABLE, SONTRA52_RES_CALIBRATION}) {
        if (!input.ConsumeBool()) continue;
        const size_t length = input.ConsumeIntegralInRange<size_t>(0, 1100);
        std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(length);
        // A block of its kind's size is the interesting case; let most be.
        if (input.ConsumeBool()) {
            const size_t wanted = id == SONTRA52_RES_GAMMA           ? 4
                                  : id == SONTRA52_RES_CURVE_TABLE   ? 768
                                  : id == SONTRA52_RES_CHANNEL_TABLE ? 1024
                                                                     : bytes.size();
            bytes.resize(wanted, 0);
        }
        Put(&pack, BlockSpace::Table, id, std::move(bytes));
    }

    sontra52::tools::SessionOptions options;
    options.mode = mode;
    options.calibrate = input.ConsumeBool();
    options.gamma = input.ConsumeBool() ? input.ConsumeIntegralInRange<int32_t>(100, 300) : 0;
    sontra52::tools::Session session;
    std::string error;
    if (sontra52::tools::OpenSession(pack, options, &session, &error)) {
        Touch(session.lut->table, static_cast<size_t>(session.lut->points0) * session.lut->points1 *
                                      session.lut->points2 * session.lut->channels);
        sontra52::tools::CloseSession(&session);
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
