#pragma once
// Every kind of file the program reads or writes, one row each: its
// extensions, its entry in the open dialog, who reads it, its Save As types
// and what it can hold. The loader, the open and save dialogs and lumara-cli
// all read this table; a new file type is one row plus its reader or writer.

#include <string>
#include <string_view>
#include <vector>

namespace lumara {

// The Save As file types (the save dialog's filter index).
enum SaveType : int {
    stBmp = 1,
    stPcx = 2,
    stPng = 3,
    stJpegGray = 4,
    stJpegColor = 5,
    stTga = 6,
    stTiffNone = 7,
    stTiffDeflate = 8,
    stTiffDeflateAdobe = 9,
    stTiffFax3 = 10,
    stTiffFax4 = 11,
    stTiffPackbits = 12,
    stAvif = 13,
    stJxl = 14,
    stWebp = 15,
};

// Who reads a file of the type.
enum class FileReader {
    OwnCodec,       // the program's own codec object for the type
    Jpeg,           // the shared JPEG object
    ImagingLibrary, // opened, with its pages, in the imaging library
    PhotoCd,        // the Photo CD import
    TextImport,     // laid out as a page of text
    MetafileImport, // drawn from a Windows metafile
    Media,          // handed to playback
    Album,          // an album slideshow script
};

// One entry of the Save As type list.
struct SaveAsEntry {
    int index = 0;            // the save dialog's filter index (SaveType)
    std::string label;        // the save dialog's entry: "BMP (Windows Bitmap)"
    std::string extension;    // what it writes, lower case without the dot: "bmp"
    std::string cliName;      // lumara-cli's name for it: "deflate tif"
    bool bilevelOnly = false; // offered for 1-bit pictures only
};

struct FileType {
    std::string name;                    // stable name: "JPEG"
    std::vector<std::string> extensions; // upper case with the dot: ".JPG"
    std::string openLabel;               // its own open dialog entry; empty when it has none
    FileReader reader = FileReader::OwnCodec;
    std::vector<SaveAsEntry> saveAs; // in Save As order
    int defaultSaveAs = 0;           // the Save As type a file name with its extension gets; 0 none
    std::vector<int> depths;         // bits per pixel of the pictures it holds, as shown
    bool pages = false;              // a file may hold more than one picture
    // Listed under "All validated formats" (media have their own entry).
    bool validated = true;
};

// The whole table, in the open dialog's order.
const std::vector<FileType>& FileTypes();

// The row for an extension: case-insensitive, with or without the dot
// (".jpg", "JPG"); null when no row has it. Only whole extensions match.
const FileType* FindFileType(std::string_view extension);
// The row for a path's extension; null when it has none or an unknown one.
const FileType* FileTypeOfPath(const std::string& path);
// The row with a stable name, case-insensitive ("jpeg"); null when none.
const FileType* FindFileTypeByName(std::string_view name);
// True when extension's row is read by reader.
bool ReadsAs(std::string_view extension, FileReader reader);

// The Save As entry with a filter index; null for an unknown index.
const SaveAsEntry* FindSaveAsEntry(int index);
// The row that owns a Save As entry; null for an unknown index.
const FileType* FileTypeOfSaveAs(int index);
// Every Save As entry, by index.
std::vector<const SaveAsEntry*> SaveAsEntries();
// The entries the save dialog offers for a picture of that depth.
std::vector<const SaveAsEntry*> SaveAsEntriesFor(int bitsPerPixel);
// A Save As type from a word: its number, its lumara-cli name ("fax4 tif"),
// or an extension or a type name (that row's default); 0 when none fits.
int SaveAsIndexFor(std::string_view word);

// The open dialog's filter: "All validated formats", "All Windows multimedia",
// each type's own entry, "All files (no validation) (*)", joined by ";;".
// Each entry lists its patterns in lower and in upper case.
std::string OpenDialogFilterText();

} // namespace lumara
