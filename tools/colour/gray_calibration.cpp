#include "colour/gray_calibration.h"

#include <algorithm>
#include <cmath>

#include "colour/chart.h"
#include "colour/printer_inversion.h"
#include "pack/color_table_block.h"
#include "print/print_modes.h"

namespace sontra52::tools {
namespace {

struct ErrorSum {
    std::vector<Lab> sum;
    int modes = 0;
    std::vector<double> worst;  // per step, the largest miss in any of the modes
    bool blackOnly = false;
};

// The modes whose grays the targets judge: Standard colour matching on six
// inks and the black ink alone (Vivid modes share the tables); two-level
// modes print only the table's corners.
bool Calibrated(const PrintModeChoice& mode) {
    return (mode.inks == 6 || mode.inks == 1) && mode.method != HalftoneKind::TwoLevel &&
           mode.record.modeName == "Standard";
}

// The gray-axis positions of a mode's colour table.
bool TableAxis(const Pack& pack, const PrintModeChoice& mode, std::vector<uint8_t>* axis, std::string* error) {
    const PackBlock* block = FindBlock(pack, BlockSpace::Requested, mode.record.tableId);
    ColorTable table;
    if (block == nullptr || !DecodeColorTable(block->bytes, &table, error)) {
        if (block == nullptr) *error = "no colour table " + std::to_string(mode.record.tableId);
        return false;
    }
    *axis = table.axis;
    return true;
}

// Printed minus wanted at each gray node, and how far each misses as
// colour-check judges it (CIEDE2000; L* alone for the black ink).
bool GrayErrors(const Pack& pack, const PrintModeChoice& mode, const std::vector<uint8_t>& axis,
                std::vector<Lab>* errors, std::vector<double>* misses, std::string* error) {
    std::vector<ChartPatch> ramp;
    for (uint8_t level : axis) ramp.push_back({"gray", {level, level, level}});
    std::vector<Lab> measured;
    if (!MeasureChartInMode(pack, mode, ramp, &measured, error)) return false;
    const double blackY = XyzFromLab(measured[0])[1];
    errors->clear();
    misses->clear();
    for (size_t i = 0; i < ramp.size(); ++i) {
        const Lab wanted = WantedColour(ramp[i].rgb, blackY);
        errors->push_back({measured[i].l - wanted.l, measured[i].a - wanted.a, measured[i].b - wanted.b});
        misses->push_back(mode.inks == 1 ? std::abs(errors->back().l) : DeltaE2000(measured[i], wanted));
    }
    return true;
}

// Keeps the aims that missed least so far. A black-only ramp step prints
// its own node's byte alone, so each node is judged by itself; the six-ink
// engines mix neighbouring nodes, so there the worst step of the table
// judges all aims together.
void KeepBest(const ErrorSum& sum, const std::vector<Lab>& aim, std::vector<double>* bestMiss, std::vector<Lab>* best) {
    if (bestMiss->empty()) {
        *bestMiss = sum.worst;
        *best = aim;
        return;
    }
    if (sum.blackOnly) {
        for (size_t j = 0; j < aim.size(); ++j) {
            if (sum.worst[j] < (*bestMiss)[j]) {
                (*bestMiss)[j] = sum.worst[j];
                (*best)[j] = aim[j];
            }
        }
        return;
    }
    if (*std::max_element(sum.worst.begin(), sum.worst.end()) < *std::max_element(bestMiss->begin(), bestMiss->end())) {
        *bestMiss = sum.worst;
        *best = aim;
    }
}

}  // namespace

bool CalibrateGrayAims(int rounds, Pack* pack, GrayAims* aims, std::string* error) {
    aims->clear();
    std::vector<PrintModeChoice> modes;
    if (!ListPrintModes(*pack, &modes, error)) return false;
    GrayAims tried;
    std::map<int32_t, std::vector<double>> bestMiss;
    for (int round = 0; round < rounds; ++round) {
        if (round > 0) PutColourTables(tried, pack);
        std::map<int32_t, ErrorSum> sums;
        for (const PrintModeChoice& mode : modes) {
            if (!Calibrated(mode)) continue;
            std::vector<uint8_t> axis;
            std::vector<Lab> errors;
            std::vector<double> misses;
            if (!TableAxis(*pack, mode, &axis, error) || !GrayErrors(*pack, mode, axis, &errors, &misses, error)) {
                return false;
            }
            const size_t steps = axis.size();
            ErrorSum& sum = sums[mode.record.tableId];
            sum.sum.resize(steps);
            sum.worst.resize(steps);
            sum.blackOnly = mode.inks == 1;
            for (size_t j = 0; j < steps; ++j) {
                sum.sum[j].l += errors[j].l;
                sum.sum[j].a += errors[j].a;
                sum.sum[j].b += errors[j].b;
                sum.worst[j] = std::max(sum.worst[j], misses[j]);
            }
            ++sum.modes;
        }
        for (const auto& [id, sum] : sums) {
            const size_t steps = sum.sum.size();
            std::vector<Lab>& aim = tried[id];
            aim.resize(steps);
            KeepBest(sum, aim, &bestMiss[id], &(*aims)[id]);
            // Paper white and the printer's black are the ends of the ramp:
            // nothing lies beyond them to aim at.
            for (size_t j = 1; j + 1 < steps; ++j) {
                aim[j].l -= sum.sum[j].l / sum.modes;
                aim[j].a -= sum.sum[j].a / sum.modes;
                aim[j].b -= sum.sum[j].b / sum.modes;
            }
        }
    }
    PutColourTables(*aims, pack);
    return true;
}

bool BuildCalibratedPack(Pack* pack, std::string* error) {
    *pack = BuildDefaultPack();
    GrayAims aims;
    return CalibrateGrayAims(kGrayCalibrationRounds, pack, &aims, error);
}

}  // namespace sontra52::tools
