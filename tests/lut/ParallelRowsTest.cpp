// Splitting rows over threads never changes a result.

#include "processing/lut/ParallelRows.h"

#include "TestImages.h"
#include "processing/lut/Histograms.h"
#include "processing/lut/LutFilters.h"
#include "processing/lut/PointOperations.h"
#include "processing/operations/OperationGroups.h"
#include "processing/operations/Operations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace lumara {
namespace {

using testing::NoiseImage;
using testing::ScopedRowThreading;

// Checks the row-band runner and shows that splitting work over bands never changes a result.
// RunRowBands calls a function once per band with the band index and a half-open row range, and
// RowBandCount picks the number of bands from the current RowThreading thread count and pixel
// threshold. ScopedRowThreading installs such a setting for a block. The later tests run every
// tone operation, the histogram pass and two filters on one band and then on several, and require
// identical bytes and counts. This first test checks that for many heights and band counts,
// including more bands than rows, each row is hit exactly once; the mutex serialises the counting
// because bands may run at the same time.
TEST(ParallelRows, BandsCoverEveryRowOnce) {
    for (int height : {1, 2, 3, 7, 100, 1001}) {
        for (int bands : {1, 2, 3, 4, 7, 16}) {
            std::vector<int> seen(static_cast<size_t>(height), 0);
            std::mutex lock;
            RunRowBands(bands, height, [&](int, int y0, int y1) {
                std::lock_guard<std::mutex> hold(lock);
                for (int y = y0; y < y1; ++y)
                    ++seen[static_cast<size_t>(y)];
            });
            for (int y = 0; y < height; ++y)
                EXPECT_EQ(seen[static_cast<size_t>(y)], 1) << height << " " << bands << " " << y;
        }
    }
}

TEST(ParallelRows, SmallImagesStayOnOneThread) {
    // With 8 threads and a 1000-pixel threshold, 100 rows of 999 pixels stay one band and exactly
    // 1000 pixels split into 8. The band count never exceeds the height: 3 rows give 3 bands and
    // one row gives 1.
    ScopedRowThreading threading(RowThreading{8, 1000});
    EXPECT_EQ(RowBandCount(100, 999), 1);
    EXPECT_EQ(RowBandCount(100, 1000), 8);
    EXPECT_EQ(RowBandCount(3, 100000), 3);
    EXPECT_EQ(RowBandCount(1, 100000), 1);
    // With one thread, any image size stays a single band.
    SetRowThreading(RowThreading{1, 0});
    EXPECT_EQ(RowBandCount(100, 100000), 1);
}

TEST(ParallelRows, ExceptionsReachTheCaller) {
    std::atomic<int> ran{0};
    // The throw in band 2 reaches the caller with its type intact, and only after all four bands
    // have run, as the atomic counter shows.
    EXPECT_THROW(RunRowBands(4, 40,
                             [&](int band, int, int) {
                                 ++ran;
                                 if (band == 2) throw std::runtime_error("band failed");
                             }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 4);
}

// Every operation of the table and every pass, on a picture with an odd width
// and height, gives the same bytes on one thread and split into bands.
TEST(ParallelRows, OperationsAreByteIdenticalToOneThread) {
    const Bitmap original = NoiseImage(301, 123, 77);
    for (const Operation& op : ToneOperations()) {
        OperationValues values{};
        // Each parameter sits two thirds of the way from min to max; for example, min 0 and max
        // 100 give 200 / 3 = 66 with integer division.
        for (int i = 0; i < op.paramCount; ++i)
            values[i] = (op.params[i].min + 2 * op.params[i].max) / 3;
        Bitmap single = original;
        {
            // A threshold of 0 lets any image split whenever more than one thread is set. Each run
            // gets fresh maps, fresh histograms and its own copy of the values, so no run inherits
            // another's state.
            ScopedRowThreading threading(RowThreading{1, 0});
            ChannelMaps maps;
            Histograms hist;
            OperationValues v = values;
            op.run(single, maps, hist, v);
        }
        for (int threads : {2, 3, 5}) {
            Bitmap split = original;
            ScopedRowThreading threading(RowThreading{threads, 0});
            ChannelMaps maps;
            Histograms hist;
            OperationValues v = values;
            op.run(split, maps, hist, v);
            // Compares the whole pixel buffer of ImageSize bytes.
            EXPECT_EQ(0, std::memcmp(split.Bits(), single.Bits(), single.ImageSize()))
                << op.keyword << " on " << threads << " threads";
        }
    }
}

TEST(ParallelRows, HistogramsAreIdenticalToOneThread) {
    const Bitmap image = NoiseImage(257, 199, 12);
    Histograms single;
    {
        ScopedRowThreading threading(RowThreading{1, 0});
        DoCalcHistogram(image, single, true, true);
    }
    for (int threads : {2, 4, 7}) {
        ScopedRowThreading threading(RowThreading{threads, 0});
        Histograms split;
        DoCalcHistogram(image, split, true, true);
        // Every histogram array, HistMax and a sample of the statistics must match the
        // single-thread result exactly.
        EXPECT_EQ(split.HistRed, single.HistRed);
        EXPECT_EQ(split.HistGreen, single.HistGreen);
        EXPECT_EQ(split.HistBlue, single.HistBlue);
        EXPECT_EQ(split.HistLuma, single.HistLuma);
        EXPECT_EQ(split.HistSat, single.HistSat);
        EXPECT_EQ(split.HistMax, single.HistMax);
        EXPECT_EQ(split.Stats.RedSumSq, single.Stats.RedSumSq);
        EXPECT_EQ(split.Stats.SatSum, single.Stats.SatSum);
        EXPECT_EQ(split.Stats.BrightSum, single.Stats.BrightSum);
        EXPECT_EQ(split.Stats.N, single.Stats.N);
    }
}

// Above the default threshold the split happens by itself.
TEST(ParallelRows, LargeImageWithTheDefaultThreshold) {
    const Bitmap original = NoiseImage(1024, 300, 6);
    // 1024 x 300 = 307200 pixels must reach the default minPixels, so the split below follows from
    // the default threshold alone.
    ASSERT_GE(int64_t{1024} * 300, RowThreading{}.minPixels);
    ChannelMaps maps;
    // Gamma 170 goes on all three maps, and both copies then get the saturation filter followed by
    // the colour filter.
    for (int ch = 0; ch < 3; ++ch)
        SetGammaLUT(maps, 170, ch);
    Bitmap single = original, split = original;
    {
        ScopedRowThreading threading(RowThreading{1, RowThreading{}.minPixels});
        SaturationFilter(single, maps);
        ColorFilter(single, maps);
    }
    {
        ScopedRowThreading threading(RowThreading{4, RowThreading{}.minPixels});
        // Confirms that the four-thread setting really yields four bands for this image.
        EXPECT_EQ(RowBandCount(split.Height(), int64_t{1024} * 300), 4);
        SaturationFilter(split, maps);
        ColorFilter(split, maps);
    }
    EXPECT_EQ(0, std::memcmp(split.Bits(), single.Bits(), single.ImageSize()));
}

} // namespace
} // namespace lumara
