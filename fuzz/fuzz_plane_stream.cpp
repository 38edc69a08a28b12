// The plane stream reader on arbitrary bytes: it must refuse or read every
// input without reading outside it, and stay within a page's row buffer.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cups/plane_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) return 0;
    sontra52::tools::PlaneStreamReader reader;
    std::string error;
    if (sontra52::tools::OpenPlaneStream(file, "fuzz", &reader, &error)) {
        std::vector<uint8_t> row;
        for (bool done = false; sontra52::tools::ReadPlanePage(&reader, &done, &error) && !done;) {
            row.assign(sontra52::tools::PlaneRowBytes(reader.page) * reader.page.inks.size(), 0);
            bool ok = true;
            for (uint32_t y = 0; ok && y < reader.page.height; ++y) ok = ReadPlaneRow(&reader, row.data(), &error);
            if (!ok) break;
        }
    }
    std::fclose(file);
    return 0;
}
