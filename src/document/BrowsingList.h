#pragma once
// The browsing list (bookmarks): the documents opened in this run, in the
// order they were opened or marked; duplicates are possible. The list only
// keeps entries and the selection; the window asks its questions and opens
// the files. Moves are computed first and applied only once the window has
// decided to go ahead, so a declined question leaves everything as it was.

#include <string>
#include <vector>

namespace lumara {

class TBrowsingList {
  public:
    const std::vector<std::string>& Items() const { return items_; }
    int Count() const { return int(items_.size()); }
    bool Empty() const { return items_.empty(); }
    int Selected() const { return selected_; }
    const std::string* SelectedItem() const {
        return selected_ >= 0 && selected_ < Count() ? &items_[size_t(selected_)] : nullptr;
    }
    const std::string& Item(int index) const { return items_.at(size_t(index)); }

    // After a successful open: appended and selected unless it is the
    // selected item already (exact comparison). Does nothing while frozen.
    void AppendCurrent(const std::string& path);
    // Several files opened or dropped at once: all but the first, from the
    // last one backwards; the first is the one that gets opened.
    void AppendOthers(const std::vector<std::string>& paths);
    // Selects index when it is an entry, otherwise nothing is selected.
    void Select(int index) { selected_ = index >= 0 && index < Count() ? index : -1; }
    void Clear();
    // The list replaced by items (a loaded picture list); the first selected.
    void Replace(std::vector<std::string> items);

    // Where Next and Previous go: the following (preceding) entry, wrapping
    // around; -1 when the list has fewer than two entries. With nothing
    // selected Next goes to the first entry and Previous to the last.
    int NextIndex() const;
    int PreviousIndex() const;
    // First and Last: -1 for an empty list.
    int FirstIndex() const { return Empty() ? -1 : 0; }
    int LastIndex() const { return Count() - 1; }

    // Removing the selected entry: the index that is selected afterwards,
    // 0 when exactly one entry remains, otherwise the old index minus one;
    // -1 when nothing is left to show (the blank image).
    struct Removal {
        bool removed = false; // false: nothing was selected, nothing changed
        int next = -1;
    };
    Removal RemoveSelected();
    // Removes the entries at the given indexes (the list dialog's Remove
    // item); the selection follows its entry, or is cleared when it went.
    void RemoveAt(std::vector<int> indexes);

    // Case-insensitive order, ties in their old order; selects the first.
    void Sort();

    // While frozen, AppendCurrent leaves the list alone: a batch run saves
    // many files through the same save path and must not turn each of them
    // into a bookmark or move the selection it is walking.
    void SetFrozen(bool frozen) { frozen_ = frozen; }
    bool Frozen() const { return frozen_; }

    // Changes with every change of the entries (not of the selection), so
    // work started on one state of the list can tell it is out of date.
    unsigned Generation() const { return generation_; }

  private:
    std::vector<std::string> items_;
    int selected_ = -1;
    bool frozen_ = false;
    unsigned generation_ = 0;
};

// A scope in which the list is frozen; the old state comes back at its end.
class BrowsingListFreeze {
  public:
    explicit BrowsingListFreeze(TBrowsingList& list) : list_(list), was_(list.Frozen()) {
        list_.SetFrozen(true);
    }
    ~BrowsingListFreeze() { list_.SetFrozen(was_); }
    BrowsingListFreeze(const BrowsingListFreeze&) = delete;
    BrowsingListFreeze& operator=(const BrowsingListFreeze&) = delete;

  private:
    TBrowsingList& list_;
    bool was_;
};

// Case-insensitive (ASCII letters folded) less-than, the list's sort order.
bool BrowsingOrderLess(const std::string& a, const std::string& b);

} // namespace lumara
