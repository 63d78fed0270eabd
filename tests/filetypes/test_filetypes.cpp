// The file type table: its own consistency, its lookups, the open dialog
// filter built from it, and the loader's classification against it.
#include "document/FileTypes.h"
#include "document/ImageWriter.h"
#include "document/Loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

// Lowercases byte by byte; the cast to unsigned char keeps std::tolower defined for bytes above
// 127.
std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The open dialog's entries: label -> patterns.
struct FilterEntry {
    std::string label;
    // Each pattern as written, such as *.PNG; held in a set, so order and repeats are lost.
    std::set<std::string> patterns;
};

// Splits the filter on ;; and reads each piece as "label (patterns)", splitting at the last " ("
// so a label with its own bracket stays whole. For "PNG (*.PNG *.png)", open is 3 and the inner
// text is substr(5, 17-3-3) = "*.PNG *.png". A piece without a bracketed tail keeps its whole text
// as the label and has no patterns.
std::vector<FilterEntry> parseFilter(const std::string& filter) {
    std::vector<FilterEntry> entries;
    size_t start = 0;
    // The <= lets an empty final piece through, so a filter ending in ;; yields an extra empty
    // entry. The loop ends once start jumps to size+2.
    while (start <= filter.size()) {
        size_t end = filter.find(";;", start);
        if (end == std::string::npos) end = filter.size();
        const std::string text = filter.substr(start, end - start);
        const size_t open = text.rfind(" (");
        FilterEntry e;
        // The npos test comes first, so back() is never called on an empty piece.
        if (open == std::string::npos || text.back() != ')') {
            e.label = text; // malformed: no patterns
        } else {
            e.label = text.substr(0, open);
            std::string inner = text.substr(open + 2, text.size() - open - 3);
            size_t p = 0;
            while (p < inner.size()) {
                size_t q = inner.find(' ', p);
                if (q == std::string::npos) q = inner.size();
                e.patterns.insert(inner.substr(p, q - p));
                // Two spaces in a row insert an empty pattern, which the "*." check in the
                // dialog-order test would catch.
                p = q + 1;
            }
        }
        entries.push_back(e);
        start = end + 2;
    }
    return entries;
}

// An extension counts as offered only when both its uppercase and its lowercase pattern are
// listed, for example *.JPG and *.jpg.
bool offers(const FilterEntry& e, const std::string& upperExt) {
    return e.patterns.count("*" + upperExt) && e.patterns.count("*" + lower(upperExt));
}

// Rows the loader recognises that the open dialog does not offer, and why.
const std::set<std::string> kNotOffered = {
    ".EMF", // always refused by the metafile importer
};

// Rows the loader recognises but cannot read yet: it says so.
const std::set<std::string> kNotYetRead = {"VUR", "PCD", "PSD"};

} // namespace

// For every row, the name is unique and is found from its lowercase spelling. Each extension is a
// dot followed by uppercase letters or digits and belongs to one row only. It must be found with
// or without the dot, in either case, and as the tail of a path.
TEST(FileTypeTable, NamesAndExtensionsAreUniqueAndFindTheirRow) {
    std::set<std::string> names, extensions;
    for (const FileType& t : FileTypes()) {
        SCOPED_TRACE(t.name);
        EXPECT_FALSE(t.name.empty());
        EXPECT_TRUE(names.insert(t.name).second) << "name twice";
        EXPECT_EQ(FindFileTypeByName(lower(t.name)), &t);
        ASSERT_FALSE(t.extensions.empty());
        for (const std::string& ext : t.extensions) {
            SCOPED_TRACE(ext);
            // ASSERT ends the row here, so front() and substr(1) below never see an empty or
            // dot-only string.
            ASSERT_GE(ext.size(), 2u);
            EXPECT_EQ(ext.front(), '.');
            for (char c : ext.substr(1))
                EXPECT_TRUE(std::isupper(static_cast<unsigned char>(c)) ||
                            std::isdigit(static_cast<unsigned char>(c)));
            EXPECT_TRUE(extensions.insert(ext).second) << "extension in two rows";
            EXPECT_EQ(FindFileType(ext), &t);
            EXPECT_EQ(FindFileType(lower(ext)), &t);
            EXPECT_EQ(FindFileType(ext.substr(1)), &t);
            EXPECT_EQ(FileTypeOfPath("/some/folder/name" + lower(ext)), &t);
        }
    }
}

// Rows read by Media or Album have no depths and all others do, each depth one of 1, 4, 8 or 24.
// Rows with pages must be picture rows, and Save As entries appear only on rows whose reader is
// OwnCodec, Jpeg or ImagingLibrary.
TEST(FileTypeTable, EachRowHoldsWhatItsReaderMakes) {
    const std::set<int> shown = {1, 4, 8, 24};
    for (const FileType& t : FileTypes()) {
        SCOPED_TRACE(t.name);
        const bool picture = t.reader != FileReader::Media && t.reader != FileReader::Album;
        EXPECT_EQ(!t.depths.empty(), picture) << "pictures have depths, media and albums none";
        for (int d : t.depths)
            EXPECT_TRUE(shown.count(d)) << d;
        if (!t.saveAs.empty()) {
            // What Save As writes, the program opens again as a picture.
            EXPECT_TRUE(t.reader == FileReader::OwnCodec || t.reader == FileReader::Jpeg ||
                        t.reader == FileReader::ImagingLibrary);
        }
        if (t.pages) {
            EXPECT_TRUE(picture);
        }
    }
}

// SaveAsEntries returns the 15 entries in index order, and each index is owned by exactly one row.
// Each entry's extension, label and CLI name round-trip through the lookups. The index
// SaveTypeForExtension proposes for the extension may differ from i, but it must belong to the
// same row.
TEST(FileTypeTable, EachSaveAsIndexOnceAndItsExtensionMapsBack) {
    const auto entries = SaveAsEntries();
    ASSERT_EQ(entries.size(), 15u);
    std::set<std::string> labels, cliNames;
    for (int i = 1; i <= 15; ++i) {
        SCOPED_TRACE(i);
        int count = 0;
        for (const FileType& t : FileTypes())
            for (const SaveAsEntry& e : t.saveAs)
                count += e.index == i;
        EXPECT_EQ(count, 1);
        const SaveAsEntry* e = FindSaveAsEntry(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(entries[size_t(i - 1)], e);
        EXPECT_EQ(e->index, i);
        const FileType* owner = FileTypeOfSaveAs(i);
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(FindFileType(e->extension), owner);
        EXPECT_EQ(std::string(SaveTypeExtension(i)), e->extension);
        const int proposed = SaveTypeForExtension("picture." + e->extension);
        EXPECT_EQ(FileTypeOfSaveAs(proposed), owner);
        EXPECT_TRUE(labels.insert(e->label).second);
        EXPECT_TRUE(cliNames.insert(e->cliName).second);
        EXPECT_EQ(SaveAsIndexFor(e->cliName), i);
        // The decimal spelling of the index is accepted as well as the CLI name.
        EXPECT_EQ(SaveAsIndexFor(std::to_string(i)), i);
    }
    for (const FileType& t : FileTypes()) {
        SCOPED_TRACE(t.name);
        // Rows that cannot be saved propose 0 for their extensions. Saveable rows propose their
        // own defaultSaveAs, even from a lowercase extension.
        if (t.saveAs.empty()) {
            EXPECT_EQ(t.defaultSaveAs, 0);
            for (const std::string& ext : t.extensions)
                EXPECT_EQ(SaveTypeForExtension("x" + ext), 0);
        } else {
            EXPECT_EQ(FileTypeOfSaveAs(t.defaultSaveAs), &t);
            for (const std::string& ext : t.extensions)
                EXPECT_EQ(SaveTypeForExtension("x" + lower(ext)), t.defaultSaveAs);
        }
    }
    // Indices outside 1 to 15 find nothing.
    EXPECT_EQ(FindSaveAsEntry(0), nullptr);
    EXPECT_EQ(FindSaveAsEntry(16), nullptr);
}

// Depth 1 lists all 15 entries and every other depth lists 12, none of them bilevelOnly. Index
// order survives the filtering.
TEST(FileTypeTable, SaveAsOffersTheFaxAndPackbitsTypesForBilevelPicturesOnly) {
    const struct {
        int depth;
        size_t count;
    } cases[] = {{1, 15}, {4, 12}, {8, 12}, {24, 12}};
    for (const auto& c : cases) {
        const auto entries = SaveAsEntriesFor(c.depth);
        EXPECT_EQ(entries.size(), c.count) << c.depth;
        for (size_t i = 0; i < entries.size(); ++i) {
            // In index order; the fax and Packbits types only for 1 bit.
            if (i > 0) {
                EXPECT_LT(entries[i - 1]->index, entries[i]->index);
            }
            EXPECT_TRUE(c.depth == 1 || !entries[i]->bilevelOnly);
        }
    }
}

struct LookupCase {
    const char* text;
    const char* name; // null: no row
};

class FindFileTypeCases : public testing::TestWithParam<LookupCase> {};

// Lookups ignore case and a leading dot but match whole extensions only. Prefixes such as .JP, a
// tail such as PEG and a doubled .JPG.PNG all give null.
TEST_P(FindFileTypeCases, WholeExtensionsOnlyAnyCase) {
    const LookupCase& c = GetParam();
    const FileType* t = FindFileType(c.text);
    if (!c.name) {
        EXPECT_EQ(t, nullptr) << t->name;
    } else {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->name, c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FindFileTypeCases,
                         testing::Values(LookupCase{".JPEG", "JPEG"}, LookupCase{"jpg", "JPEG"},
                                         LookupCase{".Jpe", "JPEG"}, LookupCase{".tiff", "TIFF"},
                                         LookupCase{"TIF", "TIFF"}, LookupCase{".dib", "BMP"},
                                         LookupCase{".webp", "WebP"}, LookupCase{".mpg", "VideoCD"},
                                         LookupCase{".txt", "Text"}, LookupCase{"", nullptr},
                                         LookupCase{".", nullptr}, LookupCase{".XYZ", nullptr},
                                         LookupCase{".JPG.PNG", nullptr},
                                         // Parts of an extension are not that extension.
                                         LookupCase{".JP", nullptr}, LookupCase{".B", nullptr},
                                         LookupCase{".A", nullptr}, LookupCase{".MP", nullptr},
                                         LookupCase{".TI", nullptr}, LookupCase{"PEG", nullptr}));

TEST(FileTypeLookup, PathsAndSaveAsWords) {
    EXPECT_EQ(FileTypeOfPath("/pictures/Holiday.JPEG")->name, "JPEG");
    EXPECT_EQ(FileTypeOfPath("/a.png/README"), nullptr);
    EXPECT_EQ(FileTypeOfPath("/pictures/.png"), nullptr); // a hidden file, no extension
    // SaveAsIndexFor accepts a number from 1 to 15, an extension with or without its dot in any
    // case, or a compression word with an extension. 0, 16, -1, empty, 3x and words without a Save
    // As entry such as heic all give 0.
    const struct {
        const char* word;
        int index;
    } cases[] = {{"5", stJpegColor},
                 {"12", stTiffPackbits},
                 {"13", stAvif},
                 {"16", 0},
                 {"0", 0},
                 {"-1", 0},
                 {"", 0},
                 {"png", stPng},
                 {".TIF", stTiffNone},
                 {"jpeg", stJpegColor},
                 {"TIFF", stTiffNone},
                 {"fax4 tif", stTiffFax4},
                 {"Deflate TIF", stTiffDeflate},
                 {"webp", stWebp},
                 {"jxl", stJxl},
                 {"heic", 0},
                 {"mp3", 0},
                 {"nonsense", 0},
                 {"3x", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SaveAsIndexFor(c.word), c.index) << c.word;
}

// The label list below is the dialog's order. The last entry is the bare * pattern, and every
// other pattern must be "*." plus an extension FindFileType knows.
TEST(OpenDialogFilter, EntriesInTheDialogsOrder) {
    const auto entries = parseFilter(OpenDialogFilterText());
    const std::vector<std::string> expected = {"All validated formats",
                                               "All Windows multimedia",
                                               "VUR (RA Vode Slideshow)",
                                               "BMP (Windows Bitmaps)",
                                               "JPG (JPEG/JFIF)",
                                               "PCD (Kodak Photo-CD)",
                                               "PCX (ZSoft)",
                                               "PNG (Portable Network Graphics)",
                                               "PSD (Photoshop)",
                                               "RTF (Rich Text)",
                                               "Text (ASCII)",
                                               "TGA (Truevision Targa)",
                                               "TIF (Aldus TIFF)",
                                               "VideoCD (MPEG-1)",
                                               "WMF (Windows Metafile)",
                                               "HEIC (High Efficiency Image)",
                                               "AVIF (AV1 Image)",
                                               "JXL (JPEG XL)",
                                               "All files (no validation)"};
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].label, expected[i]);
    EXPECT_EQ(entries.back().patterns, std::set<std::string>{"*"});
    // Every pattern of the typed entries names an extension the table knows.
    for (size_t i = 0; i + 1 < entries.size(); ++i)
        for (const std::string& p : entries[i].patterns) {
            ASSERT_EQ(p.substr(0, 2), "*.") << p;
            EXPECT_NE(FindFileType(p.substr(1)), nullptr) << entries[i].label << ": " << p;
        }
}

TEST(OpenDialogFilter, EveryExtensionTheLoaderKnowsIsOffered) {
    const auto entries = parseFilter(OpenDialogFilterText());
    ASSERT_GE(entries.size(), 3u);
    // Takes the validated and media entries by position, relying on the order the previous test
    // fixes.
    const FilterEntry& validated = entries[0];
    const FilterEntry& media = entries[1];
    // Pointers into entries stay valid because the vector is not changed afterwards.
    std::map<std::string, const FilterEntry*> own;
    for (const FilterEntry& e : entries)
        own[e.label] = &e;
    for (const FileType& t : FileTypes())
        for (const std::string& ext : t.extensions) {
            SCOPED_TRACE(t.name + " " + ext);
            // Media extensions go under the media entry only. The listed exceptions must be
            // unvalidated and kept out of the validated entry. Every other extension goes under
            // validated only. A row with an openLabel must also be offered under the entry bearing
            // that label.
            if (t.reader == FileReader::Media) {
                EXPECT_TRUE(offers(media, ext));
                EXPECT_FALSE(offers(validated, ext));
            } else if (kNotOffered.count(ext)) {
                EXPECT_FALSE(t.validated);
                EXPECT_FALSE(offers(validated, ext));
            } else {
                EXPECT_TRUE(offers(validated, ext));
                EXPECT_FALSE(offers(media, ext));
            }
            if (!t.openLabel.empty()) {
                ASSERT_TRUE(own.count(t.openLabel));
                EXPECT_TRUE(offers(*own[t.openLabel], ext));
            }
        }
}

// The loader's classification, for every extension of every row.
class LoaderAgreesWithTable : public testing::Test {
  protected:
    void SetUp() override {
        // The directory name joins the process id and the test name, so concurrent runs and
        // different tests do not share files. TearDown removes the directory whole.
        dir_ = fs::temp_directory_path() /
               ("lumara-filetypes-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Sets PreviousFile to a known path before probing, so a test can tell when the loader falls
    // back to it. Returns OpenByType's code for default settings.
    int probe(Document& doc, TLoader& loader, const std::string& file) {
        doc.state.PreviousFile = "/previous.png";
        doc.state.CurrentFile = file;
        return loader.OpenByType(LoadSettings{});
    }

    fs::path dir_;
};

// Every extension of every row, in both spellings, is written with the same junk text and must get
// the probe code listed for the row's reader.
TEST_F(LoaderAgreesWithTable, FilesThatAreNotWhatTheySayAreClassifiedByTheirRow) {
    // What the probe answers for a file of each reader whose content is junk.
    const std::map<FileReader, int> onJunk = {
        {FileReader::OwnCodec, prUnknown},
        {FileReader::Jpeg, prJpegUnread},
        {FileReader::ImagingLibrary, prUnknown},
        {FileReader::PhotoCd, prUnknown},
        {FileReader::TextImport, prText},
        {FileReader::MetafileImport, prMetafile},
        {FileReader::Media, prMedia},
        {FileReader::Album, prUnknown},
    };
    for (const FileType& t : FileTypes()) {
        // A reader missing from the map fails the whole test, so a new reader kind must be added
        // here.
        ASSERT_TRUE(onJunk.count(t.reader)) << t.name << ": a reader the loader does not route";
        for (const std::string& ext : t.extensions)
            for (const std::string& spelt : {ext, lower(ext)}) {
                SCOPED_TRACE(t.name + " " + spelt);
                const std::string file = (dir_ / ("junk" + spelt)).string();
                std::ofstream(file, std::ios::binary) << "not really a file of this kind";
                Document doc;
                TLoader loader(doc);
                EXPECT_EQ(probe(doc, loader, file), onJunk.at(t.reader));
                // CurrentExt holds the table's uppercase spelling even when the file name is
                // lowercase.
                EXPECT_EQ(doc.state.CurrentExt, ext);
                // The row's reader looked at the file, unless it is still to come.
                const bool notYet = loader.LastError().find("yet") != std::string::npos;
                EXPECT_EQ(notYet, kNotYetRead.count(t.name) != 0) << loader.LastError();
                // A known type keeps the file in hand; only an unknown one falls back.
                EXPECT_EQ(doc.state.CurrentFile, file);
                // Closes any library image the probe opened before the next file.
                doc.CloseLibraryImage();
            }
    }
}

// Fragments of known extensions must be unknown. The probe gives prUnknown, CurrentFile falls back
// to PreviousFile, and the error names an unknown file type.
TEST_F(LoaderAgreesWithTable, PartsOfExtensionsAreUnknownTypes) {
    for (const char* name : {"a.jp", "b.b", "c.a", "d.mp", "e.ti", "f.pn", "g.d"}) {
        SCOPED_TRACE(name);
        const std::string file = (dir_ / name).string();
        std::ofstream(file, std::ios::binary) << "junk";
        Document doc;
        TLoader loader(doc);
        EXPECT_EQ(probe(doc, loader, file), prUnknown);
        EXPECT_EQ(doc.state.CurrentFile, "/previous.png");
        EXPECT_NE(loader.LastError().find("unknown file type"), std::string::npos);
    }
}

// Each Save As type is written once for every extension of its owning row. Each file must probe as
// prImage and decode to the same 9 by 6 size.
TEST_F(LoaderAgreesWithTable, WhatSaveAsWritesOpensUnderEveryExtensionOfItsRow) {
    for (const SaveAsEntry* e : SaveAsEntries()) {
        const FileType* owner = FileTypeOfSaveAs(e->index);
        ASSERT_NE(owner, nullptr);
        Bitmap picture(9, 6, 24);
        picture.Fill(0x4080C0);
        // Writers that are bilevel-only get the picture reduced to 1 bit first.
        if (e->bilevelOnly) picture.SetDepth(1);
        for (const std::string& ext : owner->extensions) {
            SCOPED_TRACE(e->label + " as " + ext);
            const std::string file =
                (dir_ / ("type" + std::to_string(e->index) + lower(ext))).string();
            WriteImageFile(picture, file, e->index);
            Document doc;
            TLoader loader(doc);
            ASSERT_EQ(probe(doc, loader, file), prImage) << loader.LastError();
            ASSERT_TRUE(loader.Decode(LoadSettings{})) << loader.LastError();
            EXPECT_EQ(doc.surface.Width(), 9);
            EXPECT_EQ(doc.surface.Height(), 6);
            doc.CloseLibraryImage();
        }
    }
}
