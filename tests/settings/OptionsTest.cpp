#include "OptionFields.h"

#include "app/settings/TOptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace lumara;
using namespace lumara::test;

TEST(Options, EveryFieldIsCopiedOutOfTheRecord) {
    const ViewSettingsBytes bytes = distinctRecord(0x21, 0x80);
    TOptions o;
    o.OpenDir = "/open";
    o.SaveDir = "/save";
    OptionsFromViewSettings(ViewSettings::FromBytes(bytes), o);
    const TOptions defaults;
    for (const OptionField& f : kOptionFields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.get(o), valueIn(bytes, f));
        EXPECT_NE(f.get(o), f.get(defaults)); // the case proves something
    }
    // The level is worked out afresh at every start; the folders are not in it.
    EXPECT_EQ(o.CommonControlsLevel, 0);
    EXPECT_EQ(o.OpenDir, "/open");
    EXPECT_EQ(o.SaveDir, "/save");
}

TEST(Options, EachFieldReachesItsOwnOptionOnly) {
    // Two fields swapped in both directions survive a round trip; changing
    // one field at a time shows which option it lands in.
    const ViewSettingsBytes base = distinctRecord(0x35, 0x80);
    TOptions before;
    OptionsFromViewSettings(ViewSettings::FromBytes(base), before);
    for (const OptionField& changed : kOptionFields) {
        SCOPED_TRACE(changed.name);
        ViewSettingsBytes bytes = base;
        bytes[changed.offset] ^= 1;
        TOptions after;
        OptionsFromViewSettings(ViewSettings::FromBytes(bytes), after);
        for (const OptionField& f : kOptionFields) {
            if (&f == &changed) {
                EXPECT_NE(f.get(after), f.get(before)) << f.name;
            } else {
                EXPECT_EQ(f.get(after), f.get(before)) << f.name;
            }
        }
    }
}

TEST(Options, EveryFieldIsCopiedBackIntoTheRecord) {
    const ViewSettingsBytes read = distinctRecord(0x21, 0x80);
    TOptions o;
    OptionsFromViewSettings(ViewSettings::FromBytes(read), o);
    o.CommonControlsLevel = 0x01020304;

    // Copied over a record whose every field and padding byte differs.
    const ViewSettingsBytes other = distinctRecord(0x9C, 0x40, true);
    for (const OptionField& f : kOptionFields)
        ASSERT_NE(valueIn(other, f), valueIn(read, f)) << f.name;
    ViewSettings back = ViewSettings::FromBytes(other);
    OptionsToViewSettings(o, back);
    const ViewSettingsBytes written = back.ToBytes();

    for (const OptionField& f : kOptionFields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(valueIn(written, f), valueIn(read, f));
    }
    EXPECT_EQ(int32At(written, kCommonControlsOffset), 0x01020304);
    // Padding and reserved bytes stay as they were in the record written to;
    // every other byte is the one read.
    for (size_t i = 0; i < written.size(); ++i) {
        if (i >= kCommonControlsOffset && i < kCommonControlsOffset + 4) continue;
        SCOPED_TRACE(i);
        EXPECT_EQ(written[i], isFieldByte(i) ? read[i] : other[i]);
    }
}

TEST(Options, ChangedOptionsReachTheRecord) {
    ViewSettings r;
    TOptions o;
    o.SlideshowDelay = 4300;
    o.BackColor = 0x00FF8000;
    o.MediaTrackBar = false;
    o.UseScreen = true;
    o.OpenDir = "/x";
    OptionsToViewSettings(o, r);
    EXPECT_EQ(r.SlideshowDelay, 4300);
    EXPECT_EQ(r.BackColor, 0x000080FFu); // red in the record's lowest byte
    EXPECT_FALSE(r.MediaTrackBar);
    EXPECT_TRUE(r.UseScreen);
}

TEST(Options, BackColorAsPainted) {
    // A scheme whose colours are all different, so each index shows which
    // colour of it was taken (one role for every group first, then the
    // groups that differ).
    QPalette scheme(QColor(0xEE, 0xEE, 0xEE));
    scheme.setColor(QPalette::Base, QColor(0xFA, 0xF9, 0xF0));
    scheme.setColor(QPalette::Button, QColor(0xD4, 0xD0, 0xC8));
    scheme.setColor(QPalette::Active, QPalette::Highlight, QColor(0x0A, 0x24, 0x6A));
    scheme.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x80, 0x80, 0x81));
    scheme.setColor(QPalette::Text, QColor(0x01, 0x02, 0x03));
    scheme.setColor(QPalette::Disabled, QPalette::Text, QColor(0xA0, 0xA1, 0xA2));
    scheme.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    scheme.setColor(QPalette::Dark, QColor(0x40, 0x41, 0x42));

    const struct {
        uint32_t stored; // as the record holds it
        QColor painted;
    } cases[] = {
        {0x00000000, QColor(0, 0, 0)},          {0x00FFFFFF, QColor(0xFF, 0xFF, 0xFF)},
        {0x00332211, QColor(0x11, 0x22, 0x33)}, // red in the lowest byte
        {0x000000FF, QColor(0xFF, 0, 0)},       {0x00FF0000, QColor(0, 0, 0xFF)},
        {0x02332211, QColor(0x11, 0x22, 0x33)}, // a palette-relative colour is its colour
        {0x80000005, QColor(0xFA, 0xF9, 0xF0)}, // window background
        {0xFF000005, QColor(0xFA, 0xF9, 0xF0)}, // the same with the later flag byte
        {0x8000000F, QColor(0xD4, 0xD0, 0xC8)}, // button face
        {0xFF00000D, QColor(0x0A, 0x24, 0x6A)}, // highlight
        {0x80000003, QColor(0x80, 0x80, 0x81)}, // inactive caption
        {0x80000011, QColor(0xA0, 0xA1, 0xA2)}, // grey text
        {0x80000018, QColor(0xFF, 0xFF, 0xE1)}, // tool tip background
        {0x8000000C, QColor(0x40, 0x41, 0x42)}, // application workspace
        {0x80000008, QColor(0x01, 0x02, 0x03)}, // window text
        {0x80000019, QColor(0, 0, 0)},          // an index without a colour
        {0x80000040, QColor(0, 0, 0)},          {0xFF0000FF, QColor(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.stored);
        ViewSettings r;
        r.BackColor = c.stored;
        TOptions o;
        OptionsFromViewSettings(r, o);
        EXPECT_EQ(BackColorToQColor(o.BackColor, scheme), c.painted);
        // Kept as it was read, whatever it is.
        ViewSettings back;
        OptionsToViewSettings(o, back);
        EXPECT_EQ(back.BackColor, c.stored);
    }
}

TEST(Options, ChosenColourIsStoredRedFirst) {
    const std::pair<QColor, uint32_t> cases[] = {
        {QColor(0x12, 0x34, 0x56), 0x00563412},
        {QColor(0, 0, 0), 0x00000000},
        {QColor(0xFF, 0, 0), 0x000000FF},
        {QColor::fromHsv(120, 255, 255), 0x0000FF00}, // any spec of colour
    };
    for (const auto& [chosen, stored] : cases) {
        SCOPED_TRACE(chosen.name().toStdString());
        TOptions o;
        o.BackColor = QColorToBackColor(chosen);
        ViewSettings r;
        OptionsToViewSettings(o, r);
        EXPECT_EQ(r.BackColor, stored);
        EXPECT_EQ(BackColorToQColor(o.BackColor, QPalette()), chosen.toRgb());
    }
}

TEST(Options, MediaPlayerVolumeIsLogarithmic) {
    const std::pair<int, int> cases[] = {
        {1000, 0}, {500, -693}, {1, -6908}, {0, -6908}, {-20, -6908}, {100, -2303}, {999, -1},
    };
    for (const auto& [volume, level] : cases)
        EXPECT_EQ(MediaPlayerVolume(volume), level) << volume;
}

TEST(Options, DelayLabel) {
    const std::pair<int, const char*> cases[] = {
        {1, "&Delay = 2 hours"}, {0, "&Delay = 0.0s"},      {100, "&Delay = 0.1s"},
        {1000, "&Delay = 1.0s"}, {1050, "&Delay = 1.0s"},   {1599, "&Delay = 1.5s"},
        {2, "&Delay = 0.0s"},    {60000, "&Delay = 60.0s"}, {12300, "&Delay = 12.3s"},
    };
    for (const auto& [position, text] : cases)
        EXPECT_EQ(DelayLabelText(position), text);
}
