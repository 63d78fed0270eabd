/*
 * Builds the list dialog for one mode and fills it. Modes 0 and 1 show the given lines as they
 * are. Modes 2 and above treat the lines as paths and let BatchListChoices decide which entries
 * appear and which are preselected. Run shows the dialog through Dialogs().ExecForm; the reader
 * methods are meant to be called after it returns.
 */
#include "TListDlg.h"

#include "document/ListFiles.h"
#include "gui/Dialogs.h"
#include "gui/Help.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace lumara {

namespace {

// Modes from this value up are batch modes, and from kRenameMode up they are renames.
constexpr int kBatchMode = 2;
constexpr int kRenameMode = 200;
const QString kBookmarksLabel = QStringLiteral("Click filename to (un)select from Bookmarks");

} // namespace

TListDlg::TListDlg(int mode, const QString& caption, const QStringList& lines, QWidget* parent)
    : QDialog(parent), mode_(mode) {
    setObjectName(QStringLiteral("TListDlg"));
    setWindowTitle(caption);
    setModal(true);
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        QFont f = font();
        // The font is 9 point on screens above 96 logical dpi and 8 point otherwise.
        f.setPointSize(s->logicalDotsPerInch() > 96 ? 9 : 8);
        setFont(f);
    }
    Label = new QLabel(QStringLiteral("Click item to select;  click again to unselect."), this);
    Choices = new QListWidget(this);
    Choices->setObjectName(QStringLiteral("Choices"));
    Choices->setSelectionMode(QAbstractItemView::MultiSelection);
    OkButton = new QPushButton(QStringLiteral("Ok"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    ThirdButton = new QPushButton(QStringLiteral("&Clear"), this);
    HelpButton = new QPushButton(QStringLiteral("&Help"), this);
    RemoveItem = new QAction(QStringLiteral("&Remove item"), Choices);
    RemoveItem->setShortcut(QKeySequence(Qt::Key_Delete));
    // Del acts only while the list has focus. The same action appears in the list's context menu.
    RemoveItem->setShortcutContext(Qt::WidgetShortcut);
    Choices->addAction(RemoveItem);
    Choices->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(RemoveItem, &QAction::triggered, this, &TListDlg::RemoveSelectedItems);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ThirdButton, &QPushButton::clicked, this, &TListDlg::ThirdButtonClick);
    connect(HelpButton, &QPushButton::clicked, this,
            [mode] { ShowHelpTopic(mode >= kBatchMode ? 115 : 300); });

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {OkButton, CancelButton, ThirdButton, HelpButton})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label);
    layout->addWidget(Choices);
    layout->addLayout(buttons);

    if (mode_ == 1) {
        Label->setText(QStringLiteral("Click an effect from list, then click Ok."));
        ThirdButton->hide();
        Choices->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    // Modes 0 and 1 list the lines as given, with nothing preselected.
    if (mode_ < kBatchMode) {
        Choices->addItems(lines);
        return;
    }
    // Batch conversion and rename: only what the batch can take, chosen.
    Label->setText(kBookmarksLabel +
                   (mode_ >= kRenameMode ? QStringLiteral(" to rename.") : QStringLiteral(".")));
    ThirdButton->setText(QStringLiteral("&Settings"));
    // Only mode 2 has settings to offer; higher modes show the button disabled.
    ThirdButton->setEnabled(mode_ == kBatchMode);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<std::string> paths;
    for (const QString& line : lines)
        paths.push_back(line.toStdString());
    // The rename flag tells BatchListChoices which files qualify. Each returned entry brings its
    // own preselection.
    for (const ListChoice& c : BatchListChoices(paths, mode_ >= kRenameMode)) {
        auto* item = new QListWidgetItem(QString::fromStdString(c.line), Choices);
        item->setSelected(c.selected);
    }
    QGuiApplication::restoreOverrideCursor();
    // An empty list in a conversion mode disables Ok and Settings. Rename modes keep Ok enabled.
    if (Choices->count() == 0 && mode_ < kRenameMode) {
        Label->setText(QStringLiteral("No bookmarked files were eligible for compression."));
        ThirdButton->setEnabled(false);
        OkButton->setEnabled(false);
    }
}

void TListDlg::SetSelectedStates(const std::vector<bool>& selected) {
    // Stops at the shorter of the list and the vector. Extra states, or lines without a state, are
    // left alone.
    for (int i = 0; i < Choices->count() && size_t(i) < selected.size(); ++i)
        Choices->item(i)->setSelected(selected[size_t(i)]);
}

void TListDlg::ThirdButtonClick() {
    if (mode_ == 0) {
        Choices->clearSelection();
        if (Choices->count() > 0) Choices->item(0)->setSelected(true);
    } else if (mode_ == kBatchMode && onSettings) {
        onSettings();
    }
}

void TListDlg::RemoveSelectedItems() {
    // selectedItems returns a copy of the list, so deleting items while looping over it is fine.
    // Deleting an item removes it from Choices.
    for (QListWidgetItem* item : Choices->selectedItems())
        delete item;
}

int TListDlg::Run() {
    if (Dialogs().ExecForm(*this) != QDialog::Accepted) return -1;
    // Mode 1 can still return -1 if Ok is pressed with nothing selected.
    return mode_ == 1 ? ChosenIndex() : 0;
}

QStringList TListDlg::ChosenLines() const {
    QStringList chosen;
    for (int i = 0; i < Choices->count(); ++i)
        if (Choices->item(i)->isSelected()) chosen << Choices->item(i)->text();
    return chosen;
}

std::vector<bool> TListDlg::SelectedStates() const {
    std::vector<bool> states;
    for (int i = 0; i < Choices->count(); ++i)
        states.push_back(Choices->item(i)->isSelected());
    return states;
}

// Returns the first selected row, or -1 when none is selected.
int TListDlg::ChosenIndex() const {
    for (int i = 0; i < Choices->count(); ++i)
        if (Choices->item(i)->isSelected()) return i;
    return -1;
}

} // namespace lumara
