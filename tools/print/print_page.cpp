#include "print/print_page.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/output_file.h"
#include "common/result_codes.h"
#include "image/png_write.h"
#include "print/dot_count.h"
#include "print/print_modes.h"
#include "print/proof.h"

namespace sontra52::tools {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Page bands waiting beyond the threads at work: enough that no stage waits
// for another's band, few enough that a page needs only a few megabytes.
constexpr int32_t kSpareBands = 2;

struct Band {
    std::vector<uint8_t> source;  // kPageBandRows source rows
    std::vector<uint8_t> dots;    // per row: the planes one after another, rowBytes apart
};

// What a page's work has reached. Scaling and halftoning take bands in page
// order but may finish them out of order; each stream (a plane's PNG, the
// proof) takes its bands strictly in order, one at a time.
struct Schedule {
    int32_t bands = 0;
    int32_t window = 0;  // bands held at once
    int32_t nextScale = 0;
    int32_t nextHalftone = 0;
    std::vector<uint8_t> scaled;
    std::vector<uint8_t> halftoned;
    std::vector<int32_t> streamsDone;  // per band: streams that have written it
    int32_t released = 0;              // bands below this are written by every stream
    std::vector<int32_t> streamNext;   // per stream: its next band
    std::vector<uint8_t> streamBusy;
    std::vector<Session*> idleInstances;
    bool failed = false;
    std::string error;
};

enum class Stage { None, Scale, Halftone, Stream };

struct Task {
    Stage stage = Stage::None;
    int32_t band = 0;
    int32_t stream = 0;
    Session* instance = nullptr;
};

struct PageWork {
    const PageRowsFunction* rows = nullptr;
    int32_t width = 0;
    int32_t pageHeight = 0;
    int32_t planes = 0;
    size_t sourceRowBytes = 0;
    int32_t rowBytes = 0;
    std::vector<Band> bands;            // the window's slots; band b lives in slot b % window
    std::vector<OutputFile> files;      // planes, then the proof
    std::vector<PngRowWriter> writers;  // in place: libpng keeps their address
    ProofRenderer proof;
    std::vector<uint8_t> proofRow;
    std::vector<uint64_t> dotCounts;
    PageStages stages;
    ProgressPart* progress = nullptr;

    std::mutex lock;
    std::condition_variable changed;
    Schedule schedule;
};

int32_t BandRows(const PageWork& work, int32_t band) {
    return std::min(kPageBandRows, work.pageHeight - band * kPageBandRows);
}

Band& SlotOf(PageWork* work, int32_t band) { return work->bands[static_cast<size_t>(band % work->schedule.window)]; }

bool RunHalftone(PageWork* work, Session* instance, int32_t band, std::string* error) {
    Band& slot = SlotOf(work, band);
    const size_t dotsRowBytes = static_cast<size_t>(work->rowBytes) * work->planes;
    for (int32_t r = 0; r < BandRows(*work, band); ++r) {
        const int32_t y = band * kPageBandRows + r;
        const int32_t code = Halftone(instance->halftone, slot.source.data() + work->sourceRowBytes * r,
                                      slot.dots.data() + dotsRowBytes * r, work->rowBytes, 0,
                                      static_cast<uint32_t>(work->width), 0, 0, static_cast<uint32_t>(y), 0, 0);
        if (code != SONTRA52_OK) {
            *error = "Halftone on row " + std::to_string(y) + " failed with " + DescribeResult(code);
            return false;
        }
    }
    return true;
}

// Stream k < planes is plane k's PNG and dot count; stream planes is the proof.
bool RunStream(PageWork* work, int32_t stream, int32_t band, std::string* error) {
    const Band& slot = SlotOf(work, band);
    const size_t dotsRowBytes = static_cast<size_t>(work->rowBytes) * work->planes;
    const int32_t rows = BandRows(*work, band);
    PngRowWriter* writer = &work->writers[static_cast<size_t>(stream)];
    if (stream < work->planes) {
        uint64_t dots = 0;
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* plane = slot.dots.data() + dotsRowBytes * r + static_cast<size_t>(stream) * work->rowBytes;
            dots += CountDots(plane, work->width);
            if (!WritePngRow(writer, plane, error)) return false;
        }
        work->dotCounts[static_cast<size_t>(stream)] += dots;
    } else {
        ProofRenderer* proof = &work->proof;
        uint8_t* proofRow = work->proofRow.data();
        for (int32_t r = 0; r < rows; ++r) {
            if (AddProofRow(proof, slot.dots.data() + dotsRowBytes * r, work->rowBytes, proofRow) &&
                !WritePngRow(writer, proofRow, error)) {
                return false;
            }
        }
    }
    return true;
}

// After the last band: the proof's partial band, then the end of every image.
bool FinishFiles(PageWork* work, std::string* error) {
    PngRowWriter* proofWriter = &work->writers.back();
    if (FlushProof(&work->proof, work->proofRow.data()) && !WritePngRow(proofWriter, work->proofRow.data(), error)) {
        return false;
    }
    for (PngRowWriter& writer : work->writers) {
        if (!FinishPngRowWriter(&writer, error)) return false;
    }
    return true;
}

// The next task, or Stage::None when nothing can start now. Halftoning comes
// first (an error-diffusion page is as fast as its one instance), then
// scaling while the halftone stage has less than two bands in hand, then the
// stream furthest behind, then scaling ahead.
Task NextTask(Schedule* s) {
    Task task;
    if (s->nextHalftone < s->bands && s->scaled[static_cast<size_t>(s->nextHalftone)] && !s->idleInstances.empty()) {
        task.stage = Stage::Halftone;
        task.band = s->nextHalftone++;
        task.instance = s->idleInstances.back();
        s->idleInstances.pop_back();
        return task;
    }
    const bool canScale = s->nextScale < s->bands && s->nextScale < s->released + s->window;
    if (canScale && s->nextScale < s->nextHalftone + 2) {
        task.stage = Stage::Scale;
        task.band = s->nextScale++;
        return task;
    }
    int32_t best = -1;
    for (size_t k = 0; k < s->streamNext.size(); ++k) {
        const int32_t band = s->streamNext[k];
        if (s->streamBusy[k] || band >= s->bands || !s->halftoned[static_cast<size_t>(band)]) continue;
        if (best < 0 || band < s->streamNext[static_cast<size_t>(best)]) best = static_cast<int32_t>(k);
    }
    if (best >= 0) {
        task.stage = Stage::Stream;
        task.stream = best;
        task.band = s->streamNext[static_cast<size_t>(best)];
        s->streamBusy[static_cast<size_t>(best)] = 1;
        return task;
    }
    if (canScale) {
        task.stage = Stage::Scale;
        task.band = s->nextScale++;
    }
    return task;
}

bool Finished(const Schedule& s) { return s.released == s.bands; }

// Records a finished task; returns the rows of bands that every stream has
// now written.
int32_t Complete(PageWork* work, const Task& task) {
    Schedule* s = &work->schedule;
    if (task.stage == Stage::Scale) s->scaled[static_cast<size_t>(task.band)] = 1;
    if (task.stage == Stage::Halftone) {
        s->halftoned[static_cast<size_t>(task.band)] = 1;
        s->idleInstances.push_back(task.instance);
    }
    int32_t releasedRows = 0;
    if (task.stage == Stage::Stream) {
        s->streamBusy[static_cast<size_t>(task.stream)] = 0;
        s->streamNext[static_cast<size_t>(task.stream)] += 1;
        s->streamsDone[static_cast<size_t>(task.band)] += 1;
        while (s->released < s->bands &&
               s->streamsDone[static_cast<size_t>(s->released)] == static_cast<int32_t>(s->streamNext.size())) {
            releasedRows += BandRows(*work, s->released);
            s->released += 1;
        }
    }
    return releasedRows;
}

bool RunTask(PageWork* work, const Task& task, std::string* error) {
    const auto start = Clock::now();
    bool ok = true;
    double* stage = nullptr;
    switch (task.stage) {
        case Stage::Scale:
            (*work->rows)(task.band * kPageBandRows, BandRows(*work, task.band), SlotOf(work, task.band).source.data());
            stage = &work->stages.scale;
            break;
        case Stage::Halftone:
            ok = RunHalftone(work, task.instance, task.band, error);
            stage = &work->stages.halftone;
            break;
        case Stage::Stream:
            ok = RunStream(work, task.stream, task.band, error);
            stage = task.stream < work->planes ? &work->stages.planes : &work->stages.proof;
            break;
        case Stage::None:
            break;
    }
    const double seconds = SecondsSince(start);
    std::lock_guard<std::mutex> guard(work->lock);
    if (stage != nullptr) *stage += seconds;
    return ok;
}

void Work(PageWork* work) {
    std::unique_lock<std::mutex> guard(work->lock);
    Schedule* s = &work->schedule;
    while (!s->failed && !Finished(*s)) {
        const Task task = NextTask(s);
        if (task.stage == Stage::None) {
            work->changed.wait(guard);
            continue;
        }
        guard.unlock();
        std::string error;
        const bool ok = RunTask(work, task, &error);
        guard.lock();
        if (!ok && !s->failed) {
            s->failed = true;
            s->error = error;
        }
        const int32_t releasedRows = ok ? Complete(work, task) : 0;
        work->changed.notify_all();
        if (releasedRows > 0 && work->progress != nullptr) {
            guard.unlock();
            AdvanceProgressPart(work->progress, static_cast<uint64_t>(releasedRows));
            guard.lock();
        }
    }
}

void Abandon(PageWork* work) {
    for (PngRowWriter& writer : work->writers) DestroyPngRowWriter(&writer);
    AbortOutputs(&work->files);
}

bool OpenFiles(PageWork* work, const std::string& outputBase, PageOutput* output, std::string* error) {
    const std::vector<std::string>& inks = InkNames(work->planes);
    work->files.resize(static_cast<size_t>(work->planes) + 1);
    work->writers.resize(static_cast<size_t>(work->planes) + 1);
    for (int32_t k = 0; k <= work->planes; ++k) {
        const bool isProof = k == work->planes;
        const std::string path = outputBase + "-" + (isProof ? std::string("proof") : inks[k]) + ".png";
        if (!OpenOutput(path, &work->files[k], error) ||
            !OpenPngRowWriter(work->files[k].file, isProof ? work->proof.proofWidth : work->width,
                              isProof ? work->proof.proofHeight : work->pageHeight,
                              isProof ? PngPixels::Rgb : PngPixels::Dots, &work->writers[k], error)) {
            return false;
        }
        (isProof ? output->proofFile : output->planeFiles.emplace_back()) = path;
    }
    return true;
}

// The instances a page halftones on: the page's own, and for a dither page
// with several threads as many more as threads can use.
bool OpenInstances(Session* session, const PageOptions& options, int32_t bands, std::vector<Session>* extra,
                   std::vector<Session*>* instances, std::string* error) {
    instances->push_back(session);
    const bool rowsIndependent = session->mode.halftoneMethod != 1;
    if (!rowsIndependent || !options.openInstance) return true;
    const int32_t wanted = std::min(options.threads, bands) - 1;
    extra->resize(static_cast<size_t>(std::max(0, wanted)));
    for (Session& instance : *extra) {
        if (!options.openInstance(&instance, error)) return false;
        instances->push_back(&instance);
    }
    return true;
}

void CloseInstances(std::vector<Session>* extra) {
    for (Session& instance : *extra) CloseSession(&instance);
}

}  // namespace

bool PrintPage(Session* session, int32_t pageHeight, const PageRowsFunction& rows, const std::string& outputBase,
               const PageOptions& options, ProgressPart* progress, PageOutput* output, std::string* error) {
    const auto start = Clock::now();
    const PrintMode& mode = session->mode;
    *output = PageOutput{};
    PageWork work;
    work.rows = &rows;
    work.width = mode.lineWidth;
    work.pageHeight = pageHeight;
    work.planes = PlaneCount(mode);
    work.sourceRowBytes = static_cast<size_t>(work.width) * (mode.sourceFormat == 0 ? 1 : 3);
    work.rowBytes = (work.width + 7) / 8;
    work.progress = progress;
    StartProof(work.planes, work.width, pageHeight, mode.xResolution, mode.yResolution, session->lut->densityLow,
               session->lut->densityHigh, &work.proof);
    work.proofRow.resize(static_cast<size_t>(work.proof.proofWidth) * 3);
    work.dotCounts.assign(static_cast<size_t>(work.planes), 0);
    if (!OpenFiles(&work, outputBase, output, error)) {
        Abandon(&work);
        return false;
    }

    const int32_t threads = std::max(1, options.threads);
    Schedule& s = work.schedule;
    s.bands = (pageHeight + kPageBandRows - 1) / kPageBandRows;
    std::vector<Session> extraInstances;
    if (!OpenInstances(session, options, s.bands, &extraInstances, &s.idleInstances, error)) {
        CloseInstances(&extraInstances);
        Abandon(&work);
        return false;
    }
    s.window = std::max(1, std::min(s.bands, threads + kSpareBands));
    s.scaled.assign(static_cast<size_t>(s.bands), 0);
    s.halftoned.assign(static_cast<size_t>(s.bands), 0);
    s.streamsDone.assign(static_cast<size_t>(s.bands), 0);
    s.streamNext.assign(static_cast<size_t>(work.planes) + 1, 0);
    s.streamBusy.assign(static_cast<size_t>(work.planes) + 1, 0);
    work.bands.resize(static_cast<size_t>(s.window));
    for (Band& band : work.bands) {
        band.source.resize(work.sourceRowBytes * kPageBandRows);
        band.dots.resize(static_cast<size_t>(work.rowBytes) * work.planes * kPageBandRows);
    }

    std::vector<std::thread> helpers;
    for (int32_t t = 1; t < threads; ++t) helpers.emplace_back(Work, &work);
    Work(&work);
    for (std::thread& helper : helpers) helper.join();
    CloseInstances(&extraInstances);

    if (s.failed || !FinishFiles(&work, error)) {
        if (s.failed) *error = s.error;
        Abandon(&work);
        return false;
    }
    if (!CommitOutputs(&work.files, error)) return false;
    const double pageDots = static_cast<double>(work.width) * pageHeight;
    for (uint64_t n : work.dotCounts)
        output->coverage.push_back(pageDots > 0 ? 100.0 * static_cast<double>(n) / pageDots : 0);
    output->stages = work.stages;
    output->stages.wall = SecondsSince(start);
    return true;
}

}  // namespace sontra52::tools
