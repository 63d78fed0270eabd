// Every golden case through `lumara-cli run`: exactly the expected pixels.
#include "BatchCases.h"

#include "document/Document.h"
#include "document/Loader.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

// Opens p into doc without reduction and converts it to 24 bits, so the output and the expected
// picture compare at one depth. Returns false if opening or decoding fails.
bool load(const fs::path& p, Document& doc) {
    TLoader loader(doc);
    doc.state.PreviousFile = doc.state.CurrentFile = p.string();
    LoadSettings settings;
    settings.AutoReduce = false;
    if (loader.OpenByType(settings) < 0 || !loader.Decode(settings)) return false;
    doc.Ensure24();
    return true;
}

} // namespace

TEST(BatchCases, LumaraCliRunGivesTheExpectedPixels) {
    const auto cases = batch_cases::All(LUMARA_BATCH_CASES_DIR);
    // Requiring five or more cases keeps a wrong or empty case folder from passing with nothing
    // checked.
    ASSERT_GE(cases.size(), 5u);
    // The process id keeps concurrent test processes out of each other's folders, and the folder
    // is emptied before each case.
    const fs::path out = fs::temp_directory_path() / ("batch-cases-" + std::to_string(getpid()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        ASSERT_FALSE(c.input.empty());
        ASSERT_EQ(batch_cases::RunCli(LUMARA_CLI_PATH, c, out), 0);
        Document got, expected;
        // The output is looked up under the input's stem with .png.
        ASSERT_TRUE(load(out / (c.input.stem().string() + ".png"), got));
        ASSERT_TRUE(load(c.expected, expected));
        EXPECT_TRUE(got.surface.SamePixels(expected.surface));
    }
    fs::remove_all(out);
}
