// Batch scripts: any text split into lines, parsed and performed on a small
// picture by the run engine, as `lumara-cli run` does with a script it is given.
#include "batch/engine/BatchRun.h"
#include "document/Document.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < size && lines.size() < 64; ++i) {
        const char c = char(data[i]);
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);

    lumara::Document doc;
    doc.NewImage(7, 5, 24);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7 * 3; ++x)
            doc.surface.ScanLine(y)[x] = uint8_t(x * 37 + y * 11);
    lumara::BatchHost host;
    // The run engine as the viewer and lumara-cli use it: every line's
    // failure is caught there, so nothing may escape.
    lumara::RunBatchScript(lines, doc, host);
    return 0;
}
