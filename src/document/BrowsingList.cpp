/*
 * Holds the entries and a selected index that is either -1 or a valid entry, and raises
 * generation_ on each change of the entries. Only AppendCurrent and AppendOthers honour the frozen
 * flag; the other changes apply regardless.
 */
#include "BrowsingList.h"

#include <algorithm>

namespace lumara {

void TBrowsingList::AppendCurrent(const std::string& path) {
    if (frozen_) return;
    const std::string* current = SelectedItem();
    // The path is compared only with the selected entry, so reopening a path listed elsewhere
    // still appends a duplicate.
    if (current && *current == path) return;
    items_.push_back(path);
    selected_ = Count() - 1;
    ++generation_;
}

void TBrowsingList::AppendOthers(const std::vector<std::string>& paths) {
    if (frozen_) return;
    // i runs from size-1 down to 1, so paths[0] is never appended: {a,b,c} adds c, then b. The
    // selection stays where it was.
    for (size_t i = paths.size(); i-- > 1;)
        items_.push_back(paths[i]);
    ++generation_;
}

void TBrowsingList::Clear() {
    items_.clear();
    selected_ = -1;
    ++generation_;
}

void TBrowsingList::Replace(std::vector<std::string> items) {
    items_ = std::move(items);
    selected_ = items_.empty() ? -1 : 0;
    ++generation_;
}

int TBrowsingList::NextIndex() const {
    if (Count() < 2) return -1;
    return selected_ < 0 || selected_ + 1 >= Count() ? 0 : selected_ + 1;
}

int TBrowsingList::PreviousIndex() const {
    if (Count() < 2) return -1;
    return selected_ <= 0 || selected_ >= Count() ? Count() - 1 : selected_ - 1;
}

TBrowsingList::Removal TBrowsingList::RemoveSelected() {
    if (!SelectedItem()) return {};
    const int old = selected_;
    items_.erase(items_.begin() + old);
    ++generation_;
    // With [a,b,c] and b selected, removing b selects a. Removing the entry at index 0 gives -1,
    // unless exactly one entry is left, which gets 0.
    const int next = Count() == 1 ? 0 : old - 1;
    selected_ = next >= 0 && next < Count() ? next : -1;
    return {true, selected_};
}

void TBrowsingList::RemoveAt(std::vector<int> indexes) {
    // Sorted and deduplicated so that erasing from the highest index down keeps the lower indexes
    // valid; indexes out of range are skipped.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    int selected = selected_;
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        const int i = *it;
        if (i < 0 || i >= Count()) continue;
        items_.erase(items_.begin() + i);
        if (selected == i)
            selected = -1;
        else if (selected > i)
            --selected;
    }
    selected_ = selected;
    ++generation_;
}

bool BrowsingOrderLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
            // ASCII only: the order must not change with the user's locale.
            const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
            return fold(x) < fold(y);
        });
}

void TBrowsingList::Sort() {
    std::stable_sort(items_.begin(), items_.end(), BrowsingOrderLess);
    // The selection does not follow its entry through the sort; the first entry is selected.
    selected_ = items_.empty() ? -1 : 0;
    ++generation_;
}

} // namespace lumara
