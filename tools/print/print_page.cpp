#include "print/print_page.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/result_codes.h"

namespace sontra52::tools {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Threads one page can use: beyond the streams and a few halftone bands
// more only cost memory (each brings a band of a few megabytes).
constexpr int32_t kMaxPageThreads = 16;

// Page bands waiting beyond the threads at work: enough that no stage waits
// for another's band, few enough that a page needs only a few megabytes.
constexpr int32_t kSpareBands = 2;

struct Band {
    std::vector<uint8_t> source;  // bandRows source rows
    std::vector<uint8_t> dots;    // per row: the planes one after another, rowBytes apart
    std::vector<uint8_t> proofRows;
    int32_t proofRowCount = 0;
};

// What a page's work has reached. Scaling, halftoning and rendering the proof
// take bands in page order but may finish them out of order; each stream (a
// plane's PNG, the proof's PNG) takes its bands strictly in order, one at a
// time.
struct Schedule {
    int32_t bands = 0;
    int32_t window = 0;  // bands held at once
    int32_t nextScale = 0;
    int32_t nextHalftone = 0;
    std::vector<uint8_t> scaled;
    std::vector<uint8_t> halftoned;
    std::vector<uint8_t> proofState;   // per band: 0 waiting, 1 being rendered, 2 rendered
    std::vector<int32_t> streamsDone;  // per band: streams that have written it
    int32_t released = 0;              // bands below this are written by every stream
    std::vector<int32_t> streamNext;   // per stream: its next band
    std::vector<uint8_t> streamBusy;
    std::vector<Session*> idleInstances;
    bool proofOneBandAtATime = false;
    int32_t proofBandsDrawing = 0;
    bool failed = false;
    std::string error;
};

enum class Stage { None, Scale, Halftone, ProofBand, Stream };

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
    int32_t bandRows = 0;
    int32_t planes = 0;
    size_t sourceRowBytes = 0;
    int32_t rowBytes = 0;
    std::vector<Band> bands;  // the window's slots; band b lives in slot b % window
    PlaneImages images;       // the files, their writers and dot counts; its proof gives the geometry
    ProofBandFunction proof;
    PageStages stages;
    ProgressPart* progress = nullptr;

    std::mutex lock;
    std::condition_variable changed;
    Schedule schedule;
};

int32_t BandRows(const PageWork& work, int32_t band) {
    return std::min(work.bandRows, work.pageHeight - band * work.bandRows);
}

Band& SlotOf(PageWork* work, int32_t band) { return work->bands[static_cast<size_t>(band % work->schedule.window)]; }

bool RunHalftone(PageWork* work, Session* instance, int32_t band, std::string* error) {
    Band& slot = SlotOf(work, band);
    const size_t dotsRowBytes = static_cast<size_t>(work->rowBytes) * work->planes;
    for (int32_t r = 0; r < BandRows(*work, band); ++r) {
        const int32_t y = band * work->bandRows + r;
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

void DrawProofBand(PageWork* work, int32_t band) {
    Band& slot = SlotOf(work, band);
    slot.proofRowCount = work->proof(slot.dots.data(), BandRows(*work, band), work->rowBytes, slot.proofRows.data());
}

// Stream k < planes is plane k's PNG and dot count; stream planes is the proof's PNG.
bool RunStream(PageWork* work, int32_t stream, int32_t band, std::string* error) {
    const Band& slot = SlotOf(work, band);
    PngRowWriter* writer = &work->images.writers[static_cast<size_t>(stream)];
    if (stream == work->planes) {
        const size_t proofRowBytes = static_cast<size_t>(work->images.proof.proofWidth) * 3;
        for (int32_t r = 0; r < slot.proofRowCount; ++r) {
            if (!WritePngRow(writer, slot.proofRows.data() + proofRowBytes * r, error)) return false;
        }
        return true;
    }
    const size_t dotsRowBytes = static_cast<size_t>(work->rowBytes) * work->planes;
    uint64_t dots = 0;
    for (int32_t r = 0; r < BandRows(*work, band); ++r) {
        const uint8_t* plane = slot.dots.data() + dotsRowBytes * r + static_cast<size_t>(stream) * work->rowBytes;
        dots += CountDots(plane, work->width);
        if (!WritePngRow(writer, plane, error)) return false;
    }
    work->images.dotCounts[static_cast<size_t>(stream)] += dots;
    return true;
}

// The next task, or Stage::None when nothing can start now. Halftoning comes
// first (an error-diffusion page is as fast as its one instance), then
// scaling while the halftone stage has less than two bands in hand, then the
// work furthest behind (a stream's band or a band of the proof), then
// scaling ahead.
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
    const size_t proofStream = s->streamNext.size() - 1;
    for (int32_t band = s->released; band < s->nextHalftone; ++band) {
        const size_t b = static_cast<size_t>(band);
        if (!s->halftoned[b]) continue;
        for (size_t k = 0; k < s->streamNext.size(); ++k) {
            if (s->streamBusy[k] || s->streamNext[k] != band) continue;
            if (k == proofStream && s->proofState[b] != 2) continue;
            task.stage = Stage::Stream;
            task.stream = static_cast<int32_t>(k);
            task.band = band;
            s->streamBusy[k] = 1;
            return task;
        }
        if (s->proofState[b] == 0 && !(s->proofOneBandAtATime && s->proofBandsDrawing > 0)) {
            s->proofState[b] = 1;
            s->proofBandsDrawing += 1;
            task.stage = Stage::ProofBand;
            task.band = band;
            return task;
        }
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
    if (task.stage == Stage::ProofBand) {
        s->proofState[static_cast<size_t>(task.band)] = 2;
        s->proofBandsDrawing -= 1;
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
            (*work->rows)(task.band * work->bandRows, BandRows(*work, task.band),
                          SlotOf(work, task.band).source.data());
            stage = &work->stages.scale;
            break;
        case Stage::Halftone:
            ok = RunHalftone(work, task.instance, task.band, error);
            stage = &work->stages.halftone;
            break;
        case Stage::ProofBand:
            DrawProofBand(work, task.band);
            stage = &work->stages.proof;
            break;
        case Stage::Stream:
            ok = RunStream(work, task.stream, task.band, error);
            // The writer says what failed; the file it was writing is ours to name.
            if (!ok)
                *error = "cannot write " + work->images.files[static_cast<size_t>(task.stream)].path + ": " + *error;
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

// The instances a page halftones on: the page's own, and for a dither page
// with several threads as many more as threads can use. The page's own pair
// was set up the same way, so one that cannot be opened lacks only memory:
// the page then halftones on those it has, to the same bytes.
void OpenInstances(Session* session, const PageOptions& options, int32_t threads, int32_t bands,
                   std::vector<Session>* extra, std::vector<Session*>* instances) {
    instances->push_back(session);
    const bool rowsIndependent = session->mode.halftoneMethod != 1;
    if (!rowsIndependent || !options.openInstance) return;
    const int32_t wanted = std::max(0, std::min(threads, bands) - 1);
    extra->reserve(static_cast<size_t>(wanted));
    for (int32_t i = 0; i < wanted; ++i) {
        Session instance;
        std::string ignored;
        if (!options.openInstance(&instance, &ignored)) return;
        extra->push_back(instance);
    }
    for (Session& instance : *extra) instances->push_back(&instance);
}

void CloseInstances(std::vector<Session>* extra) {
    for (Session& instance : *extra) CloseSession(&instance);
}

// Rows between progress reports of HalftonePage, so the bar's lock is rarely taken.
constexpr int32_t kProgressStep = 64;

}  // namespace

bool HalftonePage(Session* session, int32_t pageHeight, const PageRowFunction& rows, const PlaneRowSink& sink,
                  Progress* progress, std::string* error) {
    const PrintMode& mode = session->mode;
    const int32_t width = mode.lineWidth;
    const int32_t planes = PlaneCount(mode);
    const int32_t sourceBytes = mode.sourceFormat == 0 ? 1 : 3;
    const int32_t rowBytes = (width + 7) / 8;

    // Row y's planes lie one after another, planeStride = rowBytes apart.
    std::vector<uint8_t> source(static_cast<size_t>(width) * sourceBytes);
    std::vector<uint8_t> dots(static_cast<size_t>(rowBytes) * planes);
    for (int32_t y = 0; y < pageHeight; ++y) {
        rows(y, source.data());
        const int32_t code = Halftone(session->halftone, source.data(), dots.data(), rowBytes, 0,
                                      static_cast<uint32_t>(width), 0, 0, static_cast<uint32_t>(y), 0, 0);
        if (code != SONTRA52_OK) {
            *error = "Halftone on row " + std::to_string(y) + " failed with " + DescribeResult(code);
            return false;
        }
        if (!sink(dots.data(), rowBytes, error)) return false;
        if (progress != nullptr && (y + 1) % kProgressStep == 0) AdvanceProgress(progress, kProgressStep);
    }
    if (progress != nullptr) AdvanceProgress(progress, static_cast<uint64_t>(pageHeight % kProgressStep));
    return true;
}

PlaneImageFormat SessionImageFormat(const Session& session, int32_t pageHeight) {
    const PrintMode& mode = session.mode;
    return PlaneImageFormat{PlaneCount(mode),        mode.lineWidth,   pageHeight,
                            mode.xResolution,        mode.yResolution, session.lut->densityLow,
                            session.lut->densityHigh};
}

// A renderer of the band's own: a proof row depends only on the page rows of its box.
ProofBandFunction VirtualPrinterProof(const PlaneImageFormat& format) {
    return [format](const uint8_t* dots, int32_t rows, int32_t planeStride, uint8_t* rgbRows) {
        ProofRenderer proof;
        StartProof(format.planes, format.width, rows, format.xResolution, format.yResolution, format.densityLow,
                   format.densityHigh, &proof);
        return ProofRowsOfBand(&proof, AddProofRow, FlushProof, dots, rows, planeStride, rgbRows);
    };
}

int32_t PageBandRows(int32_t proofBoxHeight) {
    const int32_t box = std::max(1, proofBoxHeight);
    return box * std::max(1, kPageBandRows / box);
}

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
    if (!OpenPlaneImages(SessionImageFormat(*session, pageHeight), outputBase, &work.images, error)) return false;
    const ProofRenderer& proof = work.images.proof;
    work.proof = options.proof ? options.proof : VirtualPrinterProof(work.images.format);

    const int32_t threads = std::clamp(options.threads, 1, kMaxPageThreads);
    Schedule& s = work.schedule;
    work.bandRows = PageBandRows(proof.boxHeight);
    s.bands = (pageHeight + work.bandRows - 1) / work.bandRows;
    std::vector<Session> extraInstances;
    OpenInstances(session, options, threads, s.bands, &extraInstances, &s.idleInstances);
    s.window = std::max(1, std::min(s.bands, threads + kSpareBands));
    s.proofOneBandAtATime = options.proofOneBandAtATime;
    s.scaled.assign(static_cast<size_t>(s.bands), 0);
    s.halftoned.assign(static_cast<size_t>(s.bands), 0);
    s.proofState.assign(static_cast<size_t>(s.bands), 0);
    s.streamsDone.assign(static_cast<size_t>(s.bands), 0);
    s.streamNext.assign(static_cast<size_t>(work.planes) + 1, 0);
    s.streamBusy.assign(static_cast<size_t>(work.planes) + 1, 0);
    work.bands.resize(static_cast<size_t>(s.window));
    for (Band& band : work.bands) {
        band.source.resize(work.sourceRowBytes * work.bandRows);
        band.dots.resize(static_cast<size_t>(work.rowBytes) * work.planes * work.bandRows);
        band.proofRows.resize(static_cast<size_t>(proof.proofWidth) * 3 * (work.bandRows / proof.boxHeight + 1));
    }

    std::vector<std::thread> helpers;
    for (int32_t t = 1; t < threads; ++t) helpers.emplace_back(Work, &work);
    Work(&work);
    for (std::thread& helper : helpers) helper.join();
    CloseInstances(&extraInstances);

    if (s.failed) {
        *error = s.error;
        AbandonPlaneImages(&work.images);
        return false;
    }
    // The band renderers hold the whole proof: the page's own has no rows to flush.
    if (!FinishPlaneImages(&work.images, output, error)) return false;
    output->stages = work.stages;
    output->stages.wall = SecondsSince(start);
    return true;
}

}  // namespace sontra52::tools
