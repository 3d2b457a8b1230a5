/*
 * Writes each input to one file in a private temporary folder and opens it as CSV; an open that
 * fails aborts. GetColNum must equal the number of successful GetData calls, and GetColNum and
 * GetRowNum must be zero together. GetAllDatas must then give as many fields as the fields vector
 * holds after the last GetData call.
 */
#include "foundation/CCSVFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string gDir;

void removeDir() {
    std::error_code ec;
    std::filesystem::remove_all(gDir, ec);
}

// The folder is made on the first call only. gDir is set before removeDir is registered with
// atexit, so the folder is deleted when the fuzzer exits.
const std::string& scratchFile() {
    static const std::string path = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvfuzz-csv-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::abort();
        }
        gDir = tmpl;
        std::atexit(removeDir);
        return tmpl + "/table.csv";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratchFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::abort();
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    CCSVFile csv;
    if (!csv.Open(path)) {
        std::abort();
    }
    std::vector<char*> fields;
    const int lines = csv.GetColNum();
    const int firstFields = csv.GetRowNum();
    int read = 0;
    while (csv.GetData(fields)) {
        ++read;
    }
    if (read != lines || (lines == 0) != (firstFields == 0)) {
        std::abort();
    }
    std::vector<char*> all;
    csv.GetAllDatas(all);
    if (all.size() != fields.size()) {
        std::abort();
    }
    return 0;
}
