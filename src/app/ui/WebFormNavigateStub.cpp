// The browsing list's Next and Back moves as the batch engine needs them,
// until the browsing commands bring their own.
#include "TWebForm.h"

#include "app/shell/ShellServices.h"

namespace lumara {

namespace {

bool navigate(TWebForm& w, int step) {
    TBrowsingList& list = w.History;
    if (list.Count() == 0) return false;
    const int from = list.Selected() < 0 ? 0 : list.Selected();
    const int to = (from + step + list.Count()) % list.Count();
    if (!w.ConfirmDiscard()) return false;
    DocumentState& s = w.doc.state;
    list.Select(to);
    s.PreviousFile = s.CurrentFile;
    s.CurrentFile = list.Items()[size_t(to)];
    s.CurrentExt = UpperExtension(s.CurrentFile);
    s.ImageModified = false;
    return w.OpenWithoutDialog();
}

} // namespace

bool TWebForm::NavigateNext() {
    return navigate(*this, +1);
}

bool TWebForm::NavigatePrevious() {
    return navigate(*this, -1);
}

} // namespace lumara
