// A whole page through the toolkit, from the image file to the written planes
// and proof, for six-ink diffusion, six-ink dither and gray diffusion at
// 1440 x 720, on 1 and 4 threads. A4 is the page users print; Small (a
// sixteenth of its area) keeps a CI smoke run short. The counters are the
// stage seconds summed over threads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "print/pack_option.h"
#include "print/page_bench.h"

namespace sontra52::tools {
namespace {

struct Fixture {
    PackModes pack;
    std::vector<const PrintModeChoice*> modes;
    std::filesystem::path dir;
    std::string a4Photo;
    std::string smallPhoto;
    std::string error;
};

// Made once per run; the photos are left in a scratch directory that is
// removed at exit.
Fixture& Shared() {
    static Fixture* fixture = [] {
        auto* f = new Fixture;
        f->dir = std::filesystem::temp_directory_path() / ("sontra52-page-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(f->dir);
        f->a4Photo = (f->dir / "a4.png").string();
        f->smallPhoto = (f->dir / "small.png").string();
        if (LoadPackModes("", &f->pack, &f->error)) f->modes = BenchPageModes(f->pack.modes);
        std::atexit([] { std::filesystem::remove_all(Shared().dir); });
        return f;
    }();
    return *fixture;
}

const std::string& Photo(bool a4) {
    Fixture& f = Shared();
    const std::string& path = a4 ? f.a4Photo : f.smallPhoto;
    if (f.error.empty() && !std::filesystem::exists(path)) {
        WriteBenchPhoto(path, a4 ? kBenchPhotoWidth : kBenchPhotoWidth / 4,
                        a4 ? kBenchPhotoHeight : kBenchPhotoHeight / 4, &f.error);
    }
    return path;
}

void Page(benchmark::State& state, bool a4) {
    Fixture& f = Shared();
    const std::string& photo = Photo(a4);
    const size_t mode = static_cast<size_t>(state.range(0));
    const int32_t threads = static_cast<int32_t>(state.range(1));
    if (!f.error.empty() || mode >= f.modes.size()) {
        state.SkipWithError(f.error.empty() ? "the pack has no such mode" : f.error.c_str());
        return;
    }
    const PrintModeChoice& choice = *f.modes[mode];
    state.SetLabel(choice.name);
    // Small: a quarter of A4 each way.
    const int32_t width = a4 ? 0 : 2977;
    const int32_t height = a4 ? 0 : 2105;
    PageBenchResult result;
    PageStages total;
    double dots = 0;
    for (auto _ : state) {
        std::string error;
        if (!BenchPage(*f.pack.pack, choice, photo, width, height, f.dir.string(), threads, &result, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        total.scale += result.stages.scale;
        total.halftone += result.stages.halftone;
        total.planes += result.stages.planes;
        total.proof += result.stages.proof;
        dots += static_cast<double>(result.pageWidth) * result.pageHeight;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["scale_s"] = total.scale / runs;
    state.counters["halftone_s"] = total.halftone / runs;
    state.counters["planes_s"] = total.planes / runs;
    state.counters["proof_s"] = total.proof / runs;
    state.counters["dots"] = benchmark::Counter(dots, benchmark::Counter::kIsRate);
}

void PageA4(benchmark::State& state) { Page(state, true); }
void PageSmall(benchmark::State& state) { Page(state, false); }

// Mode (0 six-ink diffusion, 1 six-ink dither, 2 gray diffusion) x threads.
BENCHMARK(PageA4)->ArgsProduct({{0, 1, 2}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PageSmall)->ArgsProduct({{0, 1, 2}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace sontra52::tools
