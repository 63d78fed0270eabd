// The browsing list's operations, picture lists and album files (also as
// written on Windows), and the folder scan that fills the list.
#include "document/AlbumFile.h"
#include "document/BrowsingList.h"
#include "document/FolderPictures.h"
#include "document/ListFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

// Builds a list of count entries, /p/a.jpg, /p/b.jpg and so on, then selects index selected; -1
// selects nothing.
TBrowsingList ListOf(int count, int selected) {
    TBrowsingList list;
    for (int i = 0; i < count; ++i)
        list.AppendCurrent("/p/" + std::string(1, char('a' + i)) + ".jpg");
    list.Select(selected);
    return list;
}

// A fresh folder for one test. The process id and a serial make its name unique, anything already
// under that name is removed first, and the whole folder is removed when the object goes.
class TempDir {
  public:
    TempDir() {
        path_ = fs::temp_directory_path() /
                ("lumara-browse-" + std::to_string(::getpid()) + "-" + std::to_string(serial_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    // Joins a name onto the folder and returns it as a string, so tests can write dir / "x".
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string Path() const { return path_.string(); }
    // Creates parent folders first, so nested names such as "Photos/Trip/Beach.JPG" work; returns
    // the full path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string p = *this / name;
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // Sorted so tests can compare the folder's contents, for example to show that no temporary
    // file remains.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    fs::path path_;
    // One counter shared by all instances in the process.
    static inline int serial_ = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// The browsing list.

struct MoveCase {
    // Expected indexes after each move from selected; -1 means no entry.
    int count, selected, next, previous, first, last;
};

class BrowsingListMoves : public testing::TestWithParam<MoveCase> {};

TEST_P(BrowsingListMoves, NextAndPreviousWrapFirstAndLast) {
    const MoveCase c = GetParam();
    const TBrowsingList list = ListOf(c.count, c.selected);
    EXPECT_EQ(list.NextIndex(), c.next);
    EXPECT_EQ(list.PreviousIndex(), c.previous);
    EXPECT_EQ(list.FirstIndex(), c.first);
    EXPECT_EQ(list.LastIndex(), c.last);
}

// With three entries, moving back from 0 wraps to 2 and moving on from 2 wraps to 0. With one
// entry, next and previous give -1 rather than the same entry. With nothing selected, next goes to
// the first entry and previous to the last.
INSTANTIATE_TEST_SUITE_P(Cases, BrowsingListMoves,
                         testing::Values(MoveCase{0, -1, -1, -1, -1, -1}, // empty
                                         MoveCase{1, 0, -1, -1, 0, 0},    // one entry: no move
                                         MoveCase{3, 0, 1, 2, 0, 2},      // first wraps back
                                         MoveCase{3, 1, 2, 0, 0, 2},
                                         MoveCase{3, 2, 0, 1, 0, 2},    // last wraps forward
                                         MoveCase{3, -1, 0, 2, 0, 2})); // nothing selected

// Appending a path equal to the entry just added and selected adds nothing. "/a" after "/b" is a
// new entry, and the selection follows it to index 2.
TEST(BrowsingList, OpeningTheSameFileTwiceAddsItOnce) {
    TBrowsingList list;
    for (const char* p : {"/a", "/a", "/b", "/a"})
        list.AppendCurrent(p);
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"/a", "/b", "/a"}));
    EXPECT_EQ(list.Selected(), 2);
    // Exact comparison: case counts.
    list.AppendCurrent("/A");
    EXPECT_EQ(list.Count(), 4);
}

// Expected outcome of RemoveSelected: whether anything went, the index selected afterwards (-1 for
// none) and the count left.
struct RemoveCase {
    int count, selected;
    bool removed;
    int next; // selected afterwards
    int remaining;
};

class BrowsingListRemove : public testing::TestWithParam<RemoveCase> {};

TEST_P(BrowsingListRemove, RemovesTheSelectedEntry) {
    const RemoveCase c = GetParam();
    TBrowsingList list = ListOf(c.count, c.selected);
    const auto before = list.Items();
    const TBrowsingList::Removal r = list.RemoveSelected();
    EXPECT_EQ(r.removed, c.removed);
    EXPECT_EQ(r.next, c.next);
    EXPECT_EQ(list.Selected(), c.next);
    EXPECT_EQ(list.Count(), c.remaining);
    // A removal that did not happen leaves the entries as they were.
    if (!c.removed) {
        EXPECT_EQ(list.Items(), before);
    }
}

// From three entries, removing index 0 leaves nothing selected, while removing index 2 selects 1.
// From two, either removal selects the one left at 0. Removing the only entry leaves -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowsingListRemove,
    testing::Values(RemoveCase{3, 0, true, -1, 2}, // first of three: blank image
                    RemoveCase{3, 2, true, 1, 2},  // the one before is shown
                    RemoveCase{2, 1, true, 0, 1},  // one remains: it is shown
                    RemoveCase{2, 0, true, 0, 1}, RemoveCase{1, 0, true, -1, 0}, // the only one
                    RemoveCase{3, -1, false, -1, 3}, // nothing selected: nothing happens
                    RemoveCase{0, -1, false, -1, 0}));

TEST(BrowsingList, RemoveAtKeepsTheSelectionOnItsEntry) {
    // d, at index 3, is selected.
    TBrowsingList list = ListOf(5, 3); // d selected
    // Indexes given twice, past the end (9) or negative are passed over. Only a and e go, and d
    // moves from 3 to 2 with its selection.
    list.RemoveAt({0, 4, 0, 9, -1});
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"/p/b.jpg", "/p/c.jpg", "/p/d.jpg"}));
    EXPECT_EQ(list.Selected(), 2);
    // Removing the selected entry itself leaves nothing selected.
    list.RemoveAt({2});
    EXPECT_EQ(list.Selected(), -1);
}

struct SortCase {
    std::vector<std::string> items, sorted;
};

class BrowsingListSort : public testing::TestWithParam<SortCase> {};

// The last entry is selected before sorting; afterwards the selection is 0, or -1 on an empty
// list.
TEST_P(BrowsingListSort, CaseInsensitiveWithDuplicatesKept) {
    TBrowsingList list;
    list.Replace(GetParam().items);
    list.Select(list.Count() - 1);
    list.Sort();
    EXPECT_EQ(list.Items(), GetParam().sorted);
    EXPECT_EQ(list.Selected(), list.Empty() ? -1 : 0);
}

// Sorting ignores case but keeps equal names: "/b" and "/B" come out in their given order, and
// both copies of alpha remain. Digits compare as characters, so "/a10" sorts before "/a2".
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowsingListSort,
    testing::Values(SortCase{{}, {}}, SortCase{{"/b", "/B", "/a"}, {"/a", "/b", "/B"}},
                    SortCase{{"/x/Zeta.jpg", "/x/alpha.jpg", "/x/Beta.png", "/x/alpha.jpg"},
                             {"/x/alpha.jpg", "/x/alpha.jpg", "/x/Beta.png", "/x/Zeta.jpg"}},
                    SortCase{{"/a10", "/a2", "/a1"}, {"/a1", "/a10", "/a2"}}));

TEST(BrowsingList, ClearEmptiesAndUnselects) {
    TBrowsingList list = ListOf(3, 1);
    // Clear changes Generation; the test only requires it to differ from before.
    const unsigned generation = list.Generation();
    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.SelectedItem(), nullptr);
    EXPECT_NE(list.Generation(), generation);
}

TEST(BrowsingList, FrozenListIgnoresAppends) {
    TBrowsingList list = ListOf(2, 0);
    {
        // While the guard exists, AppendCurrent and AppendOthers add nothing and the selection
        // stays. Once its scope ends, the same append adds a third entry.
        BrowsingListFreeze freeze(list);
        list.AppendCurrent("/saved.jpg");
        list.AppendOthers({"/x", "/y"});
    }
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Selected(), 0);
    list.AppendCurrent("/saved.jpg");
    EXPECT_EQ(list.Count(), 3);
}

// ---------------------------------------------------------------------------
// Reading list text.

struct DecodeCase {
    std::string bytes, text;
};

class ListTextDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(ListTextDecode, Utf8OrWindows1252) {
    EXPECT_EQ(DecodeListText(GetParam().bytes), GetParam().text);
}

// Text that is valid UTF-8 is kept, and a leading byte-order mark is dropped. Otherwise each byte
// is read as Windows-1252 and written as UTF-8. An overlong pair and a sequence cut off at the end
// are not valid UTF-8, so their bytes are converted one by one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListTextDecode,
    testing::Values(DecodeCase{"plain", "plain"},
                    DecodeCase{"caf\xC3\xA9", "caf\xC3\xA9"}, // UTF-8 kept
                    DecodeCase{"\xEF\xBB\xBF"
                               "a",
                               "a"},                                  // mark dropped
                    DecodeCase{"caf\xE9", "caf\xC3\xA9"},             // 1252 e acute
                    DecodeCase{"\x80 \x9F", "\xE2\x82\xAC \xC5\xB8"}, // euro, Y diaeresis
                    DecodeCase{"\xC0\xAF", "\xC3\x80\xC2\xAF"},       // overlong: not UTF-8
                    DecodeCase{"\xC3", "\xC3\x83"}));                 // cut short

struct SplitCase {
    std::string text;
    std::vector<std::string> lines;
};

class ListTextSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(ListTextSplit, LfAndCrlfEndLines) {
    EXPECT_EQ(SplitListLines(GetParam().text), GetParam().lines);
}

// A "\n" or "\r\n" ends a line, and a last line without one still counts. A lone "\r" stays in the
// text. A final line end adds no empty entry, so "\n" alone gives one empty line and "" gives
// none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListTextSplit,
    testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}}, SplitCase{"a\r\n", {"a"}},
                    SplitCase{"a\r\nb\r\n", {"a", "b"}}, SplitCase{"a\nb", {"a", "b"}},
                    SplitCase{"a\r\n\r\nb\r\n", {"a", "", "b"}}, // an empty line is an entry
                    SplitCase{"\n", {""}}, SplitCase{"a\rb\n", {"a\rb"}}));

struct WindowsPathCase {
    std::string in, out;
};

class WindowsPaths : public testing::TestWithParam<WindowsPathCase> {};

TEST_P(WindowsPaths, BackslashesAndDriveLetters) {
    EXPECT_EQ(FromWindowsPath(GetParam().in), GetParam().out);
}

// The drive letter and its colon go and backslashes become slashes, so "C:a.jpg" becomes "a.jpg"
// and a path without a drive stays relative. POSIX paths and the empty string pass unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, WindowsPaths,
                         testing::Values(WindowsPathCase{"C:\\Photos\\a.jpg", "/Photos/a.jpg"},
                                         WindowsPathCase{"d:\\x.png", "/x.png"},
                                         WindowsPathCase{"pics\\a.jpg", "pics/a.jpg"},
                                         WindowsPathCase{"/home/u/a.jpg", "/home/u/a.jpg"},
                                         WindowsPathCase{"C:a.jpg", "a.jpg"},
                                         WindowsPathCase{"", ""}));

// ResolveListedFile takes the listed line and the list's folder and returns the file found, or ""
// when none is found. It tries the path as given, then the path without its drive under the list's
// folder, matching each name ignoring case. Last it tries the bare file name in the list's folder.
// A folder is never returned.
TEST(ListedFiles, LookedUpAsGivenThenBesideTheListThenIgnoringCase) {
    TempDir dir;
    const std::string exact = dir.Write("Photos/Exact.jpg", "x");
    const std::string nested = dir.Write("Photos/Trip/Beach.JPG", "x");
    const std::string flat = dir.Write("Only.png", "x");
    struct {
        std::string listed, found;
    } cases[] = {
        {exact, exact},                          // as given
        {"C:\\Photos\\Exact.jpg", exact},        // relative to the list's folder
        {"c:\\photos\\trip\\beach.jpg", nested}, // every name matched ignoring case
        {"E:\\elsewhere\\Only.png", flat},       // by its name in the list's folder
        {"E:\\elsewhere\\only.PNG", flat},       // the same ignoring case
        {"C:\\Photos\\Missing.jpg", ""},         // nowhere
        {"C:\\Photos", ""},                      // a folder is no file
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveListedFile(c.listed, dir.Path()), c.found) << c.listed;
}

// ---------------------------------------------------------------------------
// Picture lists.

TEST(PictureList, SavedThenLoadedGivesTheSameLines) {
    // The names include a space and a non-ASCII UTF-8 name.
    TempDir dir;
    const std::vector<std::string> items = {dir / "one.jpg", dir / "Two Words.png",
                                            dir / "caf\xC3\xA9.bmp"};
    WritePictureList(dir / "list.lmr", items);
    EXPECT_EQ(ReadPictureList(dir / "list.lmr"), items);
    std::ifstream in(dir / "list.lmr", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), {});
    // Each entry, the last one too, ends with "\r\n".
    EXPECT_EQ(raw, items[0] + "\r\n" + items[1] + "\r\n" + items[2] + "\r\n");
    // Written through a temporary file that is gone afterwards.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"list.lmr"}));
}

// A list as written on Windows, with 1252 bytes and drive letters. The first line is converted and
// found as the existing UTF-8 file, and a line naming no existing file is kept with its path
// converted. An empty line stays an empty entry.
TEST(PictureList, WrittenOnWindows) {
    TempDir dir;
    const std::string photo = dir.Write("Photos/d\xC3\xA9j\xC3\xA0.jpg", "x");
    const std::string list = dir.Write("list.lmr", "C:\\Photos\\d\xE9j\xE0.jpg\r\n"
                                                   "D:\\Gone\\lost.jpg\r\n"
                                                   "\r\n"
                                                   "/plain/linux.png\r\n");
    EXPECT_EQ(ReadPictureList(list),
              (std::vector<std::string>{photo, "/Gone/lost.jpg", "", "/plain/linux.png"}));
}

TEST(PictureList, EmptyFileIsAnEmptyList) {
    TempDir dir;
    EXPECT_TRUE(ReadPictureList(dir.Write("empty.lmr", "")).empty());
}

// Each failure throws EListFileError, whose message holds both the path and the reason. A folder
// and a FIFO are refused as not regular files, since reading a FIFO would wait for a writer. A
// file holding a NUL byte is not taken as text.
TEST(PictureList, UnreadableFilesNameTheFileAndTheReason) {
    TempDir dir;
    const std::string fifo = dir / "pipe.lmr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct {
        std::string path, reason;
    } cases[] = {
        {dir / "missing.lmr", "does not exist"},
        {dir.Path(), "not a regular file"},
        {fifo, "not a regular file"},
        {dir.Write("binary.lmr", std::string("a\0b", 3)), "not a text file"},
    };
    for (const auto& c : cases) {
        try {
            ReadPictureList(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const EListFileError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.path), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

TEST(PictureList, AFailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string list = dir.Write("list.lmr", "old\r\n");
    // A name holding a newline would read back as two entries, so it is refused, and so is a
    // folder that does not exist. In both cases the old list and the folder's contents are left as
    // they were.
    EXPECT_THROW(WritePictureList(list, {"/a.jpg", "/bad\nname.jpg"}), EListFileError);
    EXPECT_THROW(WritePictureList(dir / "no/such/folder/list.lmr", {"/a.jpg"}), EListFileError);
    EXPECT_EQ(ReadPictureList(list), std::vector<std::string>{"old"});
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"list.lmr"}));
}

// ---------------------------------------------------------------------------
// Album files.

namespace {

// An album as text with CRLF line ends: a header, a table of folders, and one section per slide.
// Section 2 holds a line with "[" before W=9, and section 3 has an F= line with nothing after it.
const char kAlbum[] = "[Header]\r\n"
                      "Ver=7\r\n"
                      "N=4\r\n"
                      "RUN=2\r\n"
                      "Title=ignored\r\n"
                      "[Directory]\r\n"
                      "0=C:\\Albums\\Trip\\trip.vur\r\n"
                      "1=D:\\CD\\\r\n"
                      "[1]\r\n"
                      "F=beach,0\r\n"
                      "S=At the beach\r\n"
                      "B=FF8000\r\n"
                      "g=80\r\n"
                      "Z=150\r\n"
                      "P=10,20\r\n"
                      "U=640,480\r\n"
                      "W=3\r\n"
                      "X=4\r\n"
                      "Y=90\r\n"
                      "C=2\r\n"
                      "L=500\r\n"
                      "E=1a\r\n"
                      "[2]\r\n"
                      "F=song.mp3,1\r\n"
                      "note: a [bracket] ends the section\r\n"
                      "W=9\r\n"
                      "[3]\r\n"
                      "F=\r\n"
                      "X=7\r\n";

} // namespace

TEST(Album, HeaderAndFolderTable) {
    TAlbum album;
    // LoadText returns the header's Ver.
    EXPECT_EQ(album.LoadText(kAlbum, "/a/trip.vur"), 7);
    const AlbumHeader h = album.ReadHeader();
    // N=4 is read as 3 slides, and RUN=2 gives the first slide. The folder table keeps its Windows
    // paths unconverted.
    EXPECT_EQ(h.slideCount, 3);
    EXPECT_EQ(h.firstSlide, 2);
    EXPECT_EQ(h.directory,
              (std::map<int, std::string>{{0, "C:\\Albums\\Trip\\trip.vur"}, {1, "D:\\CD\\"}}));
}

struct VersionCase {
    std::string text;
    int version;
};

class AlbumVersion : public testing::TestWithParam<VersionCase> {};

// Section and key names match in any case. Without a header, or with a Ver that is empty or not
// wholly a number ("seven", "7x"), the version is 1, as it is for empty text.
TEST_P(AlbumVersion, FromTheHeaderOrOne) {
    TAlbum album;
    EXPECT_EQ(album.LoadText(GetParam().text, "/a.vur"), GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlbumVersion,
                         testing::Values(VersionCase{"[Header]\nVer=6\n", 6},
                                         VersionCase{"[header]\nVER=8\n", 8}, // any case
                                         VersionCase{"Ver=9\n", 1},           // no header
                                         VersionCase{"[Header]\nVer=\n", 1},  // empty
                                         VersionCase{"[Header]\nVer=seven\n", 1},
                                         VersionCase{"[Header]\nVer=7x\n", 1}, VersionCase{"", 1}));

// Every key of slide 1. F gives the name and the folder index, and W is in seconds, so 3 becomes
// 3000 ms. B, g and E are hexadecimal: "80" is 0x80 and "1a" is 0x1A.
TEST(Album, SlideValuesWithEveryKey) {
    TAlbum album;
    album.LoadText(kAlbum, "/a/trip.vur");
    SlideValues one;
    one.hasFile = true;
    one.fileName = "beach";
    one.caption = "At the beach";
    one.background = 0xFF8000;
    one.gamma = 0x80;
    one.zoom = 150;
    one.left = 10, one.top = 20;
    one.boxWidth = 640, one.boxHeight = 480;
    one.waitMs = 3000;
    one.oldTransition = 4;
    one.rotation = 90;
    one.playCount = 2;
    one.loudness = 500;
    one.effect = 0x1A;
    EXPECT_EQ(album.ReadSlide(1), one);

    // The section ends at the line with "[": W=9 is not slide 2's.
    SlideValues two;
    // Only the F line counts: the name "song.mp3" and folder index 1.
    two.hasFile = true;
    two.fileName = "song.mp3";
    two.folderIndex = 1;
    EXPECT_EQ(album.ReadSlide(2), two);

    // No comma: a slide without a file (a CD track in X).
    SlideValues three;
    // X=7 is still read though the slide has no file.
    three.oldTransition = 7;
    EXPECT_EQ(album.ReadSlide(3), three);
    // A missing section: every default.
    EXPECT_EQ(album.ReadSlide(12), SlideValues{});
}

TEST(Album, BadValuesFallBackOrAreCapped) {
    TAlbum album;
    // One bad value for each key.
    album.LoadText("[Header]\nVer=7\nN=99999999999\nRUN=-3\n"
                   "[1]\nF=a,x\nB=zz\nZ=abc\nP=5\nU=1,2,3\nW=99999999\nC=-4\nL=77777\n"
                   "G=\nE=FFFFFFFFFFFFFFFFFFFF\n",
                   "/a.vur");
    const AlbumHeader h = album.ReadHeader();
    // An N too large is capped at kMaxAlbumSlides, and a RUN below 1 gives 1.
    EXPECT_EQ(h.slideCount, kMaxAlbumSlides);
    EXPECT_EQ(h.firstSlide, 1);
    const SlideValues v = album.ReadSlide(1);
    // "a,x" still has a file; a folder part that is not a number gives index 0.
    EXPECT_TRUE(v.hasFile);
    EXPECT_EQ(v.folderIndex, 0);
    EXPECT_EQ(v.background, 0); // not hexadecimal reads as 0
    // A Z that is no number keeps 100, and P with one field gives -1 for both. U takes 1 for the
    // width.
    EXPECT_EQ(v.zoom, 100);
    EXPECT_EQ(v.left, -1);
    EXPECT_EQ(v.top, -1);
    EXPECT_EQ(v.boxWidth, 1);
    EXPECT_EQ(v.boxHeight, 0); // "2,3" is no number
    // 99999999 seconds is capped at one day, 86,400,000 ms. A C below 0 gives 0, L is capped at
    // 1000, an empty G gives 100, and an effect past 32 bits is capped at 0x7FFFFFFF.
    EXPECT_EQ(v.waitMs, 24 * 3600 * 1000);
    EXPECT_EQ(v.playCount, 0);
    EXPECT_EQ(v.loudness, 1000);
    EXPECT_EQ(v.gamma, 100);
    EXPECT_EQ(v.effect, 0x7FFFFFFF);
}

TEST(Album, ReadingASlideCanRemoveItsSection) {
    TAlbum album;
    album.LoadText(kAlbum, "/a.vur");
    const size_t lines = album.Lines().size();
    // Passing true removes the section after reading it: "[1]" and its 13 key lines, 14 lines in
    // all.
    album.ReadSlide(1, true);
    EXPECT_EQ(album.Lines().size(), lines - 14);
    EXPECT_EQ(album.ReadSlide(1), SlideValues{});
    // The last section is kept: no section follows it.
    album.ReadSlide(3, true);
    EXPECT_EQ(album.ReadSlide(3).oldTransition, 7);
}

TEST(Album, SlideFilesFoundAsTheyMoved) {
    TempDir dir;
    const std::string albumPath = dir.Write("albums/trip.vur", kAlbum);
    TAlbum album;
    album.Load(albumPath);
    const AlbumHeader h = album.ReadHeader();
    SlideValues slide = album.ReadSlide(1);
    // SlidePath joins the folder of entry 0, "C:\Albums\Trip\", with the stored name and ".JPG".
    EXPECT_EQ(album.SlidePath(slide, h), "C:\\Albums\\Trip\\beach.JPG");
    // Nowhere yet.
    EXPECT_EQ(album.ResolveSlideFile(slide, h, {}), "");
    // Beside the album, its name in another case.
    const std::string beside = dir.Write("albums/Beach.jpg", "x");
    EXPECT_EQ(album.ResolveSlideFile(slide, h, {}), beside);
    // On a removable disc with the album's own folders: found there first.
    const std::string onStick = dir.Write("stick/Albums/Trip/beach.JPG", "x");
    // Roots without the album's folders, such as "empty-disc", are passed over. On "stick" the
    // Windows path without its drive is found, and it wins over the file beside the album.
    EXPECT_EQ(album.ResolveSlideFile(slide, h, {dir / "empty-disc", dir / "stick"}), onStick);
    // A slide without a file has none.
    EXPECT_EQ(album.ResolveSlideFile(album.ReadSlide(3), h, {dir / "stick"}), "");
}

// The device and mount point of each line are read, and "\040" in a mount point becomes a space.
// The NFS and CIFS shares and proc are left out even though the predicate accepts them; the
// predicate turns down only /dev/sda2.
TEST(Album, OnlyRemovableLocalMountsAreSearched) {
    const char table[] = "/dev/sda2 / ext4 rw 0 0\n"
                         "/dev/sdb1 /media/u/My\\040Stick vfat rw 0 0\n"
                         "/dev/sr0 /media/u/CD iso9660 ro 0 0\n"
                         "server:/share /mnt/net nfs rw 0 0\n"
                         "//host/pics /mnt/smb cifs rw 0 0\n"
                         "proc /proc proc rw 0 0\n";
    const auto removable = [](const std::string& dev) { return dev != "/dev/sda2"; };
    EXPECT_EQ(RemovableMountPointsFrom(table, removable),
              (std::vector<std::string>{"/media/u/My Stick", "/media/u/CD"}));
}

// ---------------------------------------------------------------------------
// The folder scan.

TEST(FolderPictures, PicturesByWholeExtensionInListOrder) {
    // Extensions are matched whole and in any case: "b.JPG" and "c.jpeg" pass, "x.jpgx" does not.
    // Text, video, album and list files, names without an extension, a folder called "folder.jpg"
    // and a FIFO called "pipe.png" are left out, while a hidden file is kept. The result is full
    // paths in the order shown.
    TempDir dir;
    for (const char* name : {"b.JPG", "A.png", "c.jpeg", "notes.txt", "noext", "x.jpgx",
                             "movie.avi", "show.vur", "list.lmr", ".hidden.bmp"})
        dir.Write(name, "x");
    fs::create_directories(dir / "folder.jpg");
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    EXPECT_EQ(FolderPictures(dir.Path()),
              (std::vector<std::string>{dir / ".hidden.bmp", dir / "A.png", dir / "b.JPG",
                                        dir / "c.jpeg"}));
    // A folder that does not exist gives an empty list, as does a cancel flag that is already set.
    EXPECT_TRUE(FolderPictures(dir / "missing").empty());
    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(FolderPictures(dir.Path(), &cancelled).empty());
}

// ---------------------------------------------------------------------------
// The list dialog's lines for batch conversion and rename.

TEST(BatchListChoices, ExistingFilesByWholeExtension) {
    // For conversion, only existing regular files with a picture extension remain, judged by the
    // last extension, so "d.tif.bak" goes. For rename, any existing regular file remains. Both
    // drop the missing file and the FIFO, and every choice returned is selected.
    TempDir dir;
    for (const char* name : {"a.jpg", "b.JPEG", "c.txt", "noext", "d.tif.bak"})
        dir.Write(name, "x");
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    const std::vector<std::string> lines = {dir / "a.jpg",    dir / "missing.png", dir / "b.JPEG",
                                            dir / "c.txt",    dir / "noext",       dir / "pipe.png",
                                            dir / "d.tif.bak"};
    struct {
        bool rename;
        std::vector<std::string> kept;
    } cases[] = {
        {false, {dir / "a.jpg", dir / "b.JPEG"}},
        {true, {dir / "a.jpg", dir / "b.JPEG", dir / "c.txt", dir / "noext", dir / "d.tif.bak"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> kept;
        for (const ListChoice& choice : BatchListChoices(lines, c.rename)) {
            EXPECT_TRUE(choice.selected);
            kept.push_back(choice.line);
        }
        EXPECT_EQ(kept, c.kept) << c.rename;
    }
}
