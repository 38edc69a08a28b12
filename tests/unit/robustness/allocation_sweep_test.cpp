// Memory failures anywhere in a whole print job: colour matching with a
// calibration, the halftone setup and a few raster lines, for every halftone
// configuration. Each allocation and each lock that a clean job makes is
// failed in turn; the step that made it must report the documented code,
// every other step must succeed, and the delete calls must leave no block.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cm/cm_instance.h"
#include "halftone/halftone_instance.h"
#include "halftone_blocks.h"
#include "mem/fault_seam.h"
#include "mem/resource_block.h"
#include "resource_builders.h"

namespace sontra52 {
namespace {

using fault::Operation;
using testing::BuildColorTable;
using testing::BuildIndex;
using testing::ColorTableDesign;
using testing::IndexRecord;

constexpr int32_t kTableId = 10;
constexpr int32_t kIdListId = 20;
constexpr int32_t kCurveSetId = 70;
constexpr int32_t kLineWidth = 48;
constexpr uint32_t kRows = 3;

struct Config {
    const char* name;
    int32_t halftoneMethod;
    int32_t inkSet;
    int32_t xResolution;
    int32_t yResolution;
    int channels;
};

const Config kConfigs[] = {
    {"gray dither", 3, 0, 720, 720, 1},      {"gray two-level", 0, 0, 720, 720, 1},
    {"gray diffusion", 1, 0, 720, 720, 1},   {"gray diffusion 1440", 1, 0, 1440, 720, 1},
    {"colour two-level", 0, 4, 720, 720, 4}, {"colour dither", 3, 4, 720, 720, 6},
    {"colour diffusion", 1, 4, 720, 720, 6}, {"colour diffusion 1440", 1, 4, 1440, 720, 6},
};

void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

PrintMode ModeFor(const Config& c) {
    PrintMode mode{};
    mode.halftoneMethod = c.halftoneMethod;
    mode.sourceFormat = c.inkSet == 0 ? 0 : 1;
    mode.inkSet = c.inkSet;
    mode.xResolution = c.xResolution;
    mode.yResolution = c.yResolution;
    mode.lineWidth = kLineWidth;
    return mode;
}

// Every block of the job, in the host's store.
struct Job {
    PrintMode mode;
    ColorSettings settings{};
    std::string index;
    std::vector<uint8_t> table;
    std::vector<uint8_t> header;
    std::vector<uint8_t> rowMap = {255};
    std::vector<uint8_t> levels;
    std::string calibrationIndex;
    std::vector<uint8_t> curves = std::vector<uint8_t>(21 * 256);
    testing::ResourceTableBuilder resources;
    std::vector<uint8_t> ids = testing::IdListBlock({30, 40, 41, 42});
    std::vector<uint8_t> grid = testing::GridBlock(testing::EvenGridAxis());
    std::vector<uint8_t> matrix = testing::MatrixBlock(16, 8);

    explicit Job(const Config& c) : mode(ModeFor(c)) {
        // Method 0 is matched as 3, and for a colour source with match mode 4.
        const int32_t method = c.halftoneMethod == 0 ? 3 : c.halftoneMethod;
        const bool mode4 = c.halftoneMethod == 0 && c.inkSet != 0;
        const std::string methodName = "M" + std::to_string(method);
        index = BuildIndex({IndexRecord{kTableId, kIdListId, methodName, "PLAIN", c.xResolution, c.yResolution,
                                        mode4 ? "C4" : "C0", 0}});
        // The calibration reads its index with match mode 0.
        calibrationIndex =
            BuildIndex({IndexRecord{kCurveSetId, 0, methodName, "PLAIN", c.xResolution, c.yResolution, "C0", 0}});

        ColorTableDesign design;
        design.channels = c.channels;
        design.axis = testing::EvenAxis(5);
        design.tableType = 1;
        design.densityLow = 250;  // the dot-size class the halftone side needs
        table = BuildColorTable(design);

        header = {'C', 'W', ':', 1};
        for (int i = 0; i < c.channels; ++i) header.push_back(50);
        header.insert(header.end(), {254, 255});
        levels.assign(static_cast<size_t>(c.channels), 52);
        for (size_t k = 0; k < 21; ++k)
            for (size_t v = 0; v < 256; ++v) curves[k * 256 + v] = static_cast<uint8_t>(v);
        resources.Add(SONTRA52_RES_CALIBRATION, header.data());
        settings.resources = resources.Table();
    }

    ResourceBlock Find(int32_t id) const {
        auto sized = [](const auto& bytes) {
            return ResourceBlock{reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
        };
        switch (id) {
            case 0:
                return sized(index);
            case kTableId:
                return sized(table);
            case 980:
                return sized(rowMap);
            case 990:
                return sized(levels);
            case 900:
                return sized(calibrationIndex);
            case kCurveSetId:
                return sized(curves);
            case kIdListId:
                return sized(ids);
            case 30:
                return sized(grid);
            default:
                return sized(matrix);  // 40, 41, 42
        }
    }
};

// One run of the job, with the instances it leaves and what each step did.
struct JobRun {
    CmInstance* cm = nullptr;
    HalftoneInstance* halftone = nullptr;
    int32_t result = SONTRA52_OK;  // first non-zero result
    std::string failedStep;        // the step that returned it
    std::vector<std::string> requested;
};

// Runs one step; when a fault is armed for call k of op, the step that makes
// that call must be the one to fail, with the code want.
class StepChecker {
public:
    StepChecker(Operation op, uint32_t k, JobRun* run) : op_(op), k_(k), run_(run) {}

    bool Step(const std::string& name, int32_t want, const std::function<int32_t()>& call) {
        const uint32_t before = fault::Calls(op_);
        const int32_t rc = call();
        const uint32_t after = fault::Calls(op_);
        const bool failingCall = k_ != 0 && before < k_ && k_ <= after;
        EXPECT_EQ(rc, failingCall ? want : SONTRA52_OK) << name << ", failure " << k_;
        if (rc != SONTRA52_OK) {
            run_->result = rc;
            run_->failedStep = name;
            return false;
        }
        return true;
    }

private:
    Operation op_;
    uint32_t k_;
    JobRun* run_;
};

// Lock failures are 258 except in the index readers, which report any
// failure of their work area as 257.
int32_t WantedCode(Operation op, int32_t id) {
    if (op == Operation::Alloc || id == 0 || id == 900) return SONTRA52_ERR_ALLOC;
    return SONTRA52_ERR_LOCK;
}

// k = 0 runs the job clean.
JobRun RunJob(const Job& job, Operation op, uint32_t k) {
    JobRun run;
    StepChecker check(op, k, &run);
    int32_t next = -2;
    if (!check.Step("CmNew", WantedCode(op, -2),
                    [&] { return sontra52::CmNew(&job.settings, &job.mode, 0, &next, &run.cm); })) {
        return run;
    }
    while (next != SONTRA52_NO_MORE_RESOURCES) {
        const int32_t id = next;
        run.requested.push_back("cm " + std::to_string(id));
        if (!check.Step("CmSetResource " + std::to_string(id), WantedCode(op, id),
                        [&] { return sontra52::CmSetResource(run.cm, job.Find(id), &next); })) {
            return run;
        }
    }
    if (!check.Step("HalftoneNew", WantedCode(op, -2), [&] {
            return sontra52::HalftoneNew(&job.mode, sontra52::CmGetLut(run.cm), 0, &next, &run.halftone);
        })) {
        return run;
    }
    while (next != SONTRA52_NO_MORE_RESOURCES) {
        const int32_t id = next;
        run.requested.push_back("halftone " + std::to_string(id));
        if (!check.Step("HalftoneSetResource " + std::to_string(id), WantedCode(op, id),
                        [&] { return sontra52::HalftoneSetResource(run.halftone, job.Find(id), &next); })) {
            return run;
        }
    }
    // Raster lines allocate nothing; they must run on whatever setup passed.
    std::vector<uint8_t> source(3 * kLineWidth);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 23);
    std::vector<uint8_t> planes(6 * (kLineWidth / 8));
    for (uint32_t row = 0; row < kRows; ++row) {
        check.Step("Halftone", SONTRA52_OK, [&] {
            return sontra52::Halftone(run.halftone, source.data(), planes.data(), kLineWidth / 8, 0, kLineWidth, 0, 0,
                                      row, 0, 0);
        });
    }
    return run;
}

void DeleteJob(JobRun& run) {
    EXPECT_EQ(sontra52::HalftoneDelete(run.halftone), SONTRA52_OK);
    EXPECT_EQ(sontra52::CmDelete(run.cm), SONTRA52_OK);
    run.halftone = nullptr;
    run.cm = nullptr;
}

class AllocationSweep : public ::testing::TestWithParam<Config> {};

// The clean job asks for every block of a calibrated job; otherwise the sweep
// would not reach the calibration's allocations.
TEST_P(AllocationSweep, CleanJobRunsTheWholeSequence) {
    const Job job(GetParam());
    fault::Disarm();
    JobRun run = RunJob(job, Operation::Alloc, 0);
    EXPECT_EQ(run.result, SONTRA52_OK) << run.failedStep;
    const std::string matrixId = GetParam().xResolution == 1440 ? "42" : "40";
    const std::vector<std::string> want = {
        "cm 0", "cm 10", "cm 980", "cm 990", "cm 900", "cm 70", "halftone 20", "halftone 30", "halftone " + matrixId};
    EXPECT_EQ(run.requested, want);
    DeleteJob(run);
}

TEST_P(AllocationSweep, EveryAllocationAndLockFailureIsReportedByItsStepAndLeavesNothing) {
    const Job job(GetParam());
    for (Operation op : {Operation::Alloc, Operation::Lock}) {
        fault::Disarm();
        const int64_t live = fault::LiveBlocks();
        JobRun clean = RunJob(job, op, 0);
        ASSERT_EQ(clean.result, SONTRA52_OK) << clean.failedStep;
        const uint32_t total = fault::Calls(op);
        DeleteJob(clean);
        ASSERT_GE(total, 10u);

        for (uint32_t k = 1; k <= total; ++k) {
            ::testing::internal::CaptureStderr();  // the "Alloc" reports
            fault::Arm(op, k);
            JobRun run = RunJob(job, op, k);
            EXPECT_NE(run.result, SONTRA52_OK) << "failure " << k << " of " << total << " went unreported";
            DeleteJob(run);
            fault::Disarm();
            ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(fault::LiveBlocks(), live) << "failure " << k << " at " << run.failedStep;
        }
    }
}

// A release failure in HalftoneDelete is reported as documented and keeps the
// instance, so a second HalftoneDelete once memory behaves frees everything.
TEST_P(AllocationSweep, ReleaseFailuresInHalftoneDeleteAreReportedAndARetryFreesAll) {
    const Job job(GetParam());
    struct Case {
        Operation op;
        int32_t want;
    };
    for (const Case c : {Case{Operation::Unlock, SONTRA52_ERR_UNLOCK}, Case{Operation::Free, SONTRA52_ERR_FREE}}) {
        fault::Disarm();
        const int64_t live = fault::LiveBlocks();
        JobRun clean = RunJob(job, Operation::Alloc, 0);
        ASSERT_EQ(clean.result, SONTRA52_OK);
        fault::Disarm();
        EXPECT_EQ(sontra52::HalftoneDelete(clean.halftone), SONTRA52_OK);
        const uint32_t total = fault::Calls(c.op);
        EXPECT_EQ(sontra52::CmDelete(clean.cm), SONTRA52_OK);
        ASSERT_GE(total, 2u);  // at least one buffer and the instance itself

        for (uint32_t k = 1; k <= total; ++k) {
            JobRun run = RunJob(job, Operation::Alloc, 0);
            ASSERT_EQ(run.result, SONTRA52_OK);
            fault::Arm(c.op, k);
            EXPECT_EQ(sontra52::HalftoneDelete(run.halftone), c.want) << "failure " << k << " of " << total;
            fault::Disarm();
            EXPECT_EQ(sontra52::HalftoneDelete(run.halftone), SONTRA52_OK) << "retry after failure " << k;
            EXPECT_EQ(sontra52::CmDelete(run.cm), SONTRA52_OK);
            EXPECT_EQ(fault::LiveBlocks(), live) << "failure " << k;
        }
    }
}

std::string ConfigName(const ::testing::TestParamInfo<Config>& param) {
    std::string name = param.param.name;
    for (char& ch : name)
        if (ch == ' ' || ch == '-') ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(AllConfigurations, AllocationSweep, ::testing::ValuesIn(kConfigs), ConfigName);

}  // namespace
}  // namespace sontra52
