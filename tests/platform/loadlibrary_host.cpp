// A Windows host as a printer driver is one: it loads Sontra52.dll at run time,
// finds the entry points with GetProcAddress and calls them through __stdcall
// pointers of its own, so it depends on the DLL's real ABI (names, calling
// convention, record offsets) and not on how the header declares it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "resource_builders.h"
#include "sontra52.h"

namespace {

struct EntryPoint {
    const char* name;
    int argumentBytes;
};

// Generated from Sontra52.def, the one list of entry points.
constexpr EntryPoint kEntryPoints[] = {
#define SONTRA52_ENTRY_POINT(name, bytes) {name, bytes},
#include "entry_points.inc"
#undef SONTRA52_ENTRY_POINT
};

std::string DecoratedName(const EntryPoint& entry) {
    return "_A_" + std::string(entry.name) + "@" + std::to_string(entry.argumentBytes);
}

using CmNewFn = int32_t(__stdcall*)(const void* settings, const void* printMode, int32_t reserved, int32_t* next,
                                    void** instance);
using SetResourceFn = int32_t(__stdcall*)(void* instance, const void* data, int32_t* next);
using CmGetLutFn = void*(__stdcall*)(void* instance);
using DeleteFn = int32_t(__stdcall*)(void* instance);
using HalftoneNewFn = int32_t(__stdcall*)(const void* printMode, const void* lut, int32_t reserved, int32_t* next,
                                          void** instance);
using HalftoneFn = int32_t(__stdcall*)(void* instance, const void* source, void* destination, int32_t planeStride,
                                       int32_t bitOffset, uint32_t count, uint32_t start, int32_t ignored, uint32_t row,
                                       int32_t reserved10, int32_t reserved11);

class LoadedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA("Sontra52.dll");
        ASSERT_NE(module_, nullptr) << "LoadLibrary failed, error " << GetLastError();
    }
    void TearDown() override {
        if (module_ != nullptr) {
            EXPECT_NE(FreeLibrary(module_), 0);
        }
    }

    // The entry point under its decorated alias, as a pointer of type Fn.
    template <typename Fn>
    Fn Decorated(const char* name, int argumentBytes) {
        FARPROC address = GetProcAddress(module_, DecoratedName({name, argumentBytes}).c_str());
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
    }

    HMODULE module_ = nullptr;
};

TEST_F(LoadedLibrary, EveryEntryPointHasOneAddressUnderBothNames) {
    for (const EntryPoint& entry : kEntryPoints) {
        FARPROC plain = GetProcAddress(module_, entry.name);
        FARPROC decorated = GetProcAddress(module_, DecoratedName(entry).c_str());
        ASSERT_NE(plain, nullptr) << entry.name;
        ASSERT_NE(decorated, nullptr) << DecoratedName(entry);
        EXPECT_EQ(plain, decorated) << entry.name;
        // The linker's own stdcall symbol must not leak out as a third name.
        const std::string linkerName = std::string(entry.name) + "@" + std::to_string(entry.argumentBytes);
        EXPECT_EQ(GetProcAddress(module_, linkerName.c_str()), nullptr) << linkerName;
    }
}

// A little-endian 32-bit field of a record, read at its documented offset.
int32_t FieldAt(const void* record, size_t offset) {
    int32_t value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

void PutWord(std::vector<uint8_t>& block, uint32_t word) {
    block.push_back(static_cast<uint8_t>(word & 0xFF));
    block.push_back(static_cast<uint8_t>(word >> 8));
}

// A gray job from the profile index to packed dots, every call through the
// decorated names: black pixels get a dot in every cell of the 4 x 4 matrix,
// white pixels none.
TEST_F(LoadedLibrary, WholeGrayJobThroughTheDecoratedNames) {
    using namespace sontra52::testing;
    auto cmNew = Decorated<CmNewFn>("CmNew", 20);
    auto cmSetResource = Decorated<SetResourceFn>("CmSetResource", 12);
    auto cmGetLut = Decorated<CmGetLutFn>("CmGetLut", 4);
    auto cmDelete = Decorated<DeleteFn>("CmDelete", 4);
    auto halftoneNew = Decorated<HalftoneNewFn>("HalftoneNew", 20);
    auto halftoneSetResource = Decorated<SetResourceFn>("HalftoneSetResource", 12);
    auto halftone = Decorated<HalftoneFn>("Halftone", 44);
    auto halftoneDelete = Decorated<DeleteFn>("HalftoneDelete", 4);
    ASSERT_FALSE(::testing::Test::HasFailure());

    constexpr int32_t kTableId = 100, kHalftoneId = 200, kGridId = 10, kMatrixId = 20;
    constexpr uint32_t kLineWidth = 16;

    PrintMode printMode{};
    printMode.halftoneMethod = 3;  // dither with full input, one plane
    printMode.xResolution = 720;
    printMode.yResolution = 720;
    printMode.lineWidth = kLineWidth;
    ColorSettings settings{};  // no adjustments, no resource table

    // Method "M3", medium "PLAIN" (number 0), mode "C0": match mode 0.
    const std::string index = BuildIndex({{kTableId, kHalftoneId, "M3", "PLAIN", 720, 720, "C0", 0}});
    ColorTableDesign tableDesign;
    tableDesign.tableType = 1;
    tableDesign.densityLow = 250;  // also the dot-size class of the halftone side
    tableDesign.densityHigh = 100;
    const std::vector<uint8_t> colorTable = BuildColorTable(tableDesign);

    int32_t next = -2;
    void* cm = nullptr;
    ASSERT_EQ(cmNew(&settings, &printMode, 0, &next, &cm), SONTRA52_OK);
    ASSERT_EQ(next, 0);
    ASSERT_EQ(cmSetResource(cm, index.data(), &next), SONTRA52_OK);
    ASSERT_EQ(next, kTableId);
    ASSERT_EQ(cmSetResource(cm, colorTable.data(), &next), SONTRA52_OK);
    ASSERT_EQ(next, SONTRA52_NO_MORE_RESOURCES);

    // The CmLut record at the 32-bit offsets hosts rely on.
    const void* lut = cmGetLut(cm);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(FieldAt(lut, 8), 1);     // channels
    EXPECT_EQ(FieldAt(lut, 32), 250);  // densityLow
    EXPECT_EQ(FieldAt(lut, 52), 2);    // points0
    EXPECT_NE(FieldAt(lut, 416), 0);   // table
    EXPECT_EQ(FieldAt(lut, 424), kTableId);
    EXPECT_EQ(FieldAt(lut, 428), kHalftoneId);
    EXPECT_EQ(FieldAt(lut, 456), static_cast<int32_t>(reinterpret_cast<intptr_t>(lut)));  // selfBlock

    std::vector<uint8_t> idList;
    for (uint32_t id : {uint32_t{kGridId}, uint32_t{kMatrixId}, 0xFFFFu}) PutWord(idList, id);
    std::vector<uint8_t> grid;
    PutWord(grid, 32);
    for (uint8_t position : EvenAxis(32)) grid.push_back(position);
    std::vector<uint8_t> matrix = {4, 4, 0, 0};
    for (uint32_t value = 0; value < 16; ++value) PutWord(matrix, value);

    void* ht = nullptr;
    ASSERT_EQ(halftoneNew(&printMode, lut, 0, &next, &ht), SONTRA52_OK);
    ASSERT_EQ(next, kHalftoneId);
    ASSERT_EQ(halftoneSetResource(ht, idList.data(), &next), SONTRA52_OK);
    ASSERT_EQ(next, kGridId);
    ASSERT_EQ(halftoneSetResource(ht, grid.data(), &next), SONTRA52_OK);
    ASSERT_EQ(next, kMatrixId);
    ASSERT_EQ(halftoneSetResource(ht, matrix.data(), &next), SONTRA52_OK);
    ASSERT_EQ(next, SONTRA52_NO_MORE_RESOURCES);

    std::vector<uint8_t> line(kLineWidth, 255);
    std::fill(line.begin(), line.begin() + 8, uint8_t{0});
    for (uint32_t row = 0; row < 4; ++row) {
        uint8_t plane[2] = {0x5A, 0x5A};
        ASSERT_EQ(halftone(ht, line.data(), plane, 0, 0, kLineWidth, 0, 0, row, 0, 0), SONTRA52_OK);
        EXPECT_EQ(plane[0], 0xFF) << row;
        EXPECT_EQ(plane[1], 0x00) << row;
    }
    // One pixel beyond the line width: refused through the alias as well.
    uint8_t untouched = 0x5A;
    EXPECT_EQ(halftone(ht, line.data(), &untouched, 0, 0, 1, kLineWidth, 0, 0, 0, 0), SONTRA52_ERR_RUN_TOO_LONG);
    EXPECT_EQ(untouched, 0x5A);

    EXPECT_EQ(halftoneDelete(ht), SONTRA52_OK);
    EXPECT_EQ(cmDelete(cm), SONTRA52_OK);
}

}  // namespace
