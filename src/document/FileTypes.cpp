/*
 * Builds the single table of file types once and answers every lookup by scanning it in order, so
 * the first row that fits wins. Rows are written with the Row builder, whose chained calls fill a
 * FileType in place; Saves also sets the proposed Save As type the first time it is called.
 * Extension and name lookups compare upper-case keys, Save As lookups go by filter index, and the
 * open dialog's filter string is assembled from the same rows.
 */
#include "FileTypes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

namespace lumara {

namespace {

using R = FileReader;

// The depths of types that store every palette size and true colour.
const std::vector<int> kAnyDepth = {1, 4, 8, 24};

// A row, written as a sentence: Row("BMP", {".BMP"}, R::OwnCodec).Opens(...).
struct Row : FileType {
    Row(std::string typeName, std::vector<std::string> exts, FileReader by) {
        name = std::move(typeName);
        extensions = std::move(exts);
        reader = by;
    }
    Row& Opens(std::string label) {
        openLabel = std::move(label);
        return *this;
    }
    // The first Save As entry is the one a file name's extension proposes.
    Row& Saves(int index, std::string label, std::string extension, std::string cliName,
               bool bilevelOnly = false) {
        saveAs.push_back(
            {index, std::move(label), std::move(extension), std::move(cliName), bilevelOnly});
        // Zero means unset, so the first Saves fixes the default and later ones leave it; JPEG
        // lists gray before colour and then uses Proposes to pick colour.
        if (defaultSaveAs == 0) defaultSaveAs = index;
        return *this;
    }
    Row& Proposes(int index) {
        defaultSaveAs = index;
        return *this;
    }
    Row& Holds(std::vector<int> bits) {
        depths = std::move(bits);
        return *this;
    }
    Row& WithPages() {
        pages = true;
        return *this;
    }
    Row& NotValidated() {
        validated = false;
        return *this;
    }
};

// The order is the open dialog's, and because lookups stop at the first match it also decides
// which row answers first.
std::vector<FileType> buildTable() {
    // Types with an open dialog entry come in the dialog's order; rows that
    // share a label (PCX and DCX) make one entry.
    return {
        Row("VUR", {".VUR"}, R::Album).Opens("VUR (RA Vode Slideshow)"),
        Row("BMP", {".BMP", ".DIB"}, R::OwnCodec)
            .Opens("BMP (Windows Bitmaps)")
            .Saves(stBmp, "BMP (Windows Bitmap)", "bmp", "bmp")
            .Holds(kAnyDepth),
        Row("JPEG", {".JPG", ".JPEG", ".JPE"}, R::Jpeg)
            .Opens("JPG (JPEG/JFIF)")
            .Saves(stJpegGray, "JPG (JPEG 8-bit gray)", "jpg", "gray jpg")
            .Saves(stJpegColor, "JPG (JPEG 24-bit color)", "jpg", "jpg")
            .Proposes(stJpegColor)
            .Holds({8, 24}),
        Row("PCD", {".PCD"}, R::PhotoCd).Opens("PCD (Kodak Photo-CD)").Holds({24}),
        Row("PCX", {".PCX"}, R::OwnCodec)
            .Opens("PCX (ZSoft)")
            .Saves(stPcx, "PCX (Zsoft Paintbrush)", "pcx", "pcx")
            .Holds(kAnyDepth),
        Row("DCX", {".DCX"}, R::ImagingLibrary).Opens("PCX (ZSoft)").Holds(kAnyDepth).WithPages(),
        Row("PNG", {".PNG"}, R::OwnCodec)
            .Opens("PNG (Portable Network Graphics)")
            .Saves(stPng, "PNG (Portable Network Graphics)", "png", "png")
            .Holds(kAnyDepth),
        Row("PSD", {".PSD"}, R::OwnCodec).Opens("PSD (Photoshop)").Holds({1, 8, 24}),
        Row("RTF", {".RTF"}, R::TextImport).Opens("RTF (Rich Text)").Holds({24}),
        Row("Text", {".TXT"}, R::TextImport).Opens("Text (ASCII)").Holds({24}),
        Row("TGA", {".TGA"}, R::OwnCodec)
            .Opens("TGA (Truevision Targa)")
            .Saves(stTga, "TGA (Uncompressed Targa)", "tga", "tga")
            .Holds({8, 24}),
        Row("TIFF", {".TIF", ".TIFF"}, R::OwnCodec)
            .Opens("TIF (Aldus TIFF)")
            .Saves(stTiffNone, "TIF (Uncompressed TIFF)", "tif", "tif")
            .Saves(stTiffDeflate, "TIF (Deflated TIFF)", "tif", "deflate tif")
            .Saves(stTiffDeflateAdobe, "TIF (Deflated Adobe TIFF)", "tif", "adobe deflate tif")
            .Saves(stTiffFax3, "TIF (Fax-Group3 TIFF)", "tif", "fax3 tif", true)
            .Saves(stTiffFax4, "TIF (Fax-Group4 TIFF)", "tif", "fax4 tif", true)
            .Saves(stTiffPackbits, "TIF (Packbits TIFF)", "tif", "packbits tif", true)
            .Holds(kAnyDepth)
            .WithPages(),
        // MPEG-1 as a Video CD holds it.
        Row("VideoCD", {".DAT", ".MPG"}, R::Media).Opens("VideoCD (MPEG-1)"),
        Row("WMF", {".WMF"}, R::MetafileImport).Opens("WMF (Windows Metafile)").Holds({24}),
        Row("HEIF", {".HEIC", ".HEIF", ".HIF"}, R::ImagingLibrary)
            .Opens("HEIC (High Efficiency Image)")
            .Holds({24})
            .WithPages(),
        Row("AVIF", {".AVIF"}, R::ImagingLibrary)
            .Opens("AVIF (AV1 Image)")
            .Saves(stAvif, "AVIF (AV1 Image)", "avif", "avif")
            .Holds({24})
            .WithPages(),
        Row("JPEG XL", {".JXL"}, R::ImagingLibrary)
            .Opens("JXL (JPEG XL)")
            .Saves(stJxl, "JXL (JPEG XL)", "jxl", "jxl")
            .Holds({24})
            .WithPages(),
        // Recognised so that it gets a clear refusal, but never offered: the
        // metafile importer cannot draw enhanced metafiles.
        Row("EMF", {".EMF"}, R::MetafileImport).Holds({24}).NotValidated(),
        Row("GIF", {".GIF"}, R::ImagingLibrary).Holds({8, 24}).WithPages(),
        Row("WebP", {".WEBP"}, R::ImagingLibrary)
            .Saves(stWebp, "WebP (Web Picture)", "webp", "webp")
            .Holds({24})
            .WithPages(),
        Row("AVI", {".AVI"}, R::Media),
        Row("MPEG", {".M1V", ".MPE", ".MPEG", ".MPV"}, R::Media),
        Row("QuickTime", {".QT", ".MOV"}, R::Media),
        Row("RealMedia", {".RM", ".RA"}, R::Media),
        Row("WAV", {".WAV"}, R::Media),
        Row("MPEG audio", {".MP2", ".MP3", ".MPA"}, R::Media),
        Row("AIFF", {".AIF", ".AIFF", ".AIFX"}, R::Media),
        Row("MIDI", {".MID", ".RMI"}, R::Media),
        Row("AU", {".AU", ".SND"}, R::Media),
    };
}

std::string upper(std::string_view text) {
    std::string s(text);
    // Casting to unsigned char keeps toupper defined for bytes above 127.
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lower(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "Label (*.bmp *.BMP *.dib *.DIB)": the file system tells case apart.
std::string filterEntry(const std::string& label, const std::vector<std::string>& extensions) {
    std::string entry = label + " (";
    for (size_t i = 0; i < extensions.size(); ++i) {
        if (i) entry += ' ';
        // Each pattern is given twice, so ".BMP" adds "*.bmp *.BMP".
        entry += "*" + lower(extensions[i]) + " *" + extensions[i];
    }
    return entry + ")";
}

} // namespace

const std::vector<FileType>& FileTypes() {
    // A function-local static is built on first use, once even across threads, and lives to
    // program end, so the row and entry pointers handed out stay valid.
    static const std::vector<FileType> table = buildTable();
    return table;
}

const FileType* FindFileType(std::string_view extension) {
    // Only one leading dot is dropped: "jpg" and ".jpg" both become ".JPG", while "." or an empty
    // view give null.
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    if (extension.empty()) return nullptr;
    const std::string key = "." + upper(extension);
    for (const FileType& t : FileTypes())
        if (std::find(t.extensions.begin(), t.extensions.end(), key) != t.extensions.end())
            return &t;
    return nullptr;
}

const FileType* FileTypeOfPath(const std::string& path) {
    // std::filesystem takes the text from the last dot of the file name: "a.tar.gz" looks up
    // ".gz", while "scan" and ".bmp" (a name that only starts with a dot) have no extension and
    // give null.
    const std::string ext = std::filesystem::path(path).extension().string();
    return ext.empty() ? nullptr : FindFileType(ext);
}

const FileType* FindFileTypeByName(std::string_view name) {
    const std::string key = upper(name);
    // Both sides are upper-cased, so "jpeg xl" finds "JPEG XL".
    for (const FileType& t : FileTypes())
        if (upper(t.name) == key) return &t;
    return nullptr;
}

bool ReadsAs(std::string_view extension, FileReader reader) {
    const FileType* t = FindFileType(extension);
    return t && t->reader == reader;
}

const SaveAsEntry* FindSaveAsEntry(int index) {
    for (const FileType& t : FileTypes())
        for (const SaveAsEntry& e : t.saveAs)
            if (e.index == index) return &e;
    return nullptr;
}

const FileType* FileTypeOfSaveAs(int index) {
    for (const FileType& t : FileTypes())
        for (const SaveAsEntry& e : t.saveAs)
            if (e.index == index) return &t;
    return nullptr;
}

std::vector<const SaveAsEntry*> SaveAsEntries() {
    std::vector<const SaveAsEntry*> entries;
    for (const FileType& t : FileTypes())
        for (const SaveAsEntry& e : t.saveAs)
            entries.push_back(&e);
    // Table order puts JPEG gray (4) after BMP (1) and before PCX (2); sorting by index gives the
    // save dialog's filter order 1, 2, 3 and on.
    std::sort(entries.begin(), entries.end(),
              [](const SaveAsEntry* a, const SaveAsEntry* b) { return a->index < b->index; });
    return entries;
}

std::vector<const SaveAsEntry*> SaveAsEntriesFor(int bitsPerPixel) {
    std::vector<const SaveAsEntry*> entries = SaveAsEntries();
    // Bilevel-only entries (the fax and Packbits TIFF ones) are offered only when the picture is 1
    // bit; any other depth, 0 included, drops them.
    if (bitsPerPixel != 1)
        std::erase_if(entries, [](const SaveAsEntry* e) { return e->bilevelOnly; });
    return entries;
}

int SaveAsIndexFor(std::string_view word) {
    int number = 0;
    // A whole number is taken as an index and kept only if an entry has it: "7" gives 7, "99" and
    // "-1" give 0, and "7x" is not whole and goes on to the names.
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (ec == std::errc() && end == word.data() + word.size())
        return FindSaveAsEntry(number) ? number : 0;
    // cliNames are stored lower case, so "Deflate TIF" finds 8.
    const std::string key = lower(word);
    for (const SaveAsEntry* e : SaveAsEntries())
        if (e->cliName == key) return e->index;
    // An extension is tried before a type name, and both give the row's default: "jpg" gives 5,
    // and "gif", whose row saves nothing, gives 0.
    const FileType* t = FindFileType(word);
    if (!t) t = FindFileTypeByName(word);
    return t ? t->defaultSaveAs : 0;
}

std::string OpenDialogFilterText() {
    std::vector<std::string> validated, media;
    // Own entries in the order of their first row; rows sharing a label join it.
    std::vector<std::pair<std::string, std::vector<std::string>>> own;
    for (const FileType& t : FileTypes()) {
        // Media extensions always go under their own entry; other rows join "All validated
        // formats" only while validated, which leaves EMF out.
        auto& all = t.reader == FileReader::Media ? media : validated;
        if (t.reader == FileReader::Media || t.validated)
            all.insert(all.end(), t.extensions.begin(), t.extensions.end());
        // Rows without a label, such as GIF and WebP, still count in the combined entries above.
        if (t.openLabel.empty()) continue;
        auto it = std::find_if(own.begin(), own.end(),
                               [&](const auto& entry) { return entry.first == t.openLabel; });
        // A new label is appended, so entries keep the order of their first row; PCX and DCX share
        // one, giving "*.pcx *.PCX *.dcx *.DCX".
        if (it == own.end()) it = own.insert(own.end(), {t.openLabel, {}});
        it->second.insert(it->second.end(), t.extensions.begin(), t.extensions.end());
    }
    std::string filter = filterEntry("All validated formats", validated);
    // ";;" separates the entries; the last one, with pattern "*", has no uppercase twin.
    filter += ";;" + filterEntry("All Windows multimedia", media);
    for (const auto& [label, extensions] : own)
        filter += ";;" + filterEntry(label, extensions);
    return filter + ";;All files (no validation) (*)";
}

} // namespace lumara
