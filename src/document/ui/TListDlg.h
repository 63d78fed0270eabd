#pragma once
// The list dialog: a label, a multi-selection list of lines (Choices), Ok,
// Cancel, a third button and Help, and a hidden "Remove item" (Del). The
// mode decides what it is for:
//   0          the slideshow effect selection: Clear unselects all and selects
//              the first line; Ok keeps each line's selected state; result 0
//   1          a single choice; the third button hidden; result the index
//   2 .. 199   a batch conversion of the bookmarks (2 + the conversion's tag):
//              only existing pictures, all chosen; "&Settings" offers the
//              JPEG settings (mode 2 only); Ok keeps the chosen lines; result 0
//   200 ..     a batch rename of the bookmarks: every existing file, chosen
// Cancel or closing returns -1.

#include <QDialog>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QPushButton;

namespace lumara {

class TListDlg : public QDialog {
    Q_OBJECT
  public:
    TListDlg(int mode, const QString& caption, const QStringList& lines, QWidget* parent = nullptr);

    // Mode 0: the lines' selected states before the dialog shows.
    void SetSelectedStates(const std::vector<bool>& selected);
    // The JPEG settings behind "&Settings" (mode 2).
    std::function<void()> onSettings;

    // Shows the dialog through the dialogs interface; the result as above.
    int Run();
    // After Ok: the chosen lines (modes 2 and above), the selected states
    // (mode 0), the chosen index (mode 1).
    QStringList ChosenLines() const;
    std::vector<bool> SelectedStates() const;
    int ChosenIndex() const;

    void RemoveSelectedItems(); // the pop-up's "&Remove item" (Del)

    QLabel* Label = nullptr;
    QListWidget* Choices = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* ThirdButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QAction* RemoveItem = nullptr;

  private:
    void ThirdButtonClick();
    int mode_;
};

} // namespace lumara
