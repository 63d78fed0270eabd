/*
 * Lets the user pick one cell of a grid of 1 to 4 columns and 1 to 4 rows laid over the picture.
 * The combo boxes call SetGrid, which resets the choice to the top-left cell. Clicks inside the
 * drawn area call ChooseCell. Each change rewrites the caption from GridCell and GridCaption and
 * repaints. Cell() hands the choice to GridSelection. The dialog paints its own grid in space kept
 * free above the controls, and the first show centres it on the mouse pointer.
 */
#include "TQuadDlg.h"

#include "gui/Help.h"

#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace lumara {

namespace {

constexpr int kAreaWidth = 320;
constexpr int kAreaHeight = 240;
constexpr int kHelpContext = 700;

// Items "1" to "4", so the index is the count minus one.
QComboBox* CountBox(QWidget* parent, int value) {
    auto* box = new QComboBox(parent);
    for (int i = 1; i <= 4; ++i)
        box->addItem(QString::number(i));
    box->setCurrentIndex(std::clamp(value, 1, 4) - 1);
    return box;
}

} // namespace

TQuadDlg::TQuadDlg(int pictureWidth, int pictureHeight, int columns, int rows, QWidget* parent)
    : QDialog(parent), pictureWidth_(pictureWidth), pictureHeight_(pictureHeight),
      columns_(std::clamp(columns, 1, 4)), rows_(std::clamp(rows, 1, 4)) {
    setObjectName(QStringLiteral("TQuadDlg"));
    ColumnsBox = CountBox(this, columns_);
    RowsBox = CountBox(this, rows_);
    OkButton = new QPushButton(QStringLiteral("Ok"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    OkButton->setDefault(true);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Columns"), this));
    bottom->addWidget(ColumnsBox);
    bottom->addWidget(new QLabel(QStringLiteral("Rows"), this));
    bottom->addWidget(RowsBox);
    bottom->addStretch(1);
    bottom->addWidget(OkButton);
    bottom->addWidget(CancelButton);
    bottom->addWidget(HelpButton);
    auto* layout = new QVBoxLayout(this);
    // Leaves empty space above the controls, where paintEvent draws the grid.
    layout->addSpacing(kAreaHeight + 8);
    layout->addLayout(bottom);
    setFixedWidth(kAreaWidth + 24);

    connect(ColumnsBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { SetGrid(i + 1, rows_); });
    connect(RowsBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { SetGrid(columns_, i + 1); });
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpTopic(kHelpContext); });
    UpdateCaption();
}

std::optional<TRect> TQuadDlg::Cell() const {
    return GridSelection(pictureWidth_, pictureHeight_, columns_, rows_, column_, row_);
}

void TQuadDlg::SetGrid(int columns, int rows) {
    columns_ = std::clamp(columns, 1, 4);
    rows_ = std::clamp(rows, 1, 4);
    // The choice goes back to the first cell, so it cannot fall outside a smaller grid.
    column_ = 0;
    row_ = 0;
    ColumnsBox->setCurrentIndex(columns_ - 1);
    RowsBox->setCurrentIndex(rows_ - 1);
    UpdateCaption();
    update();
}

void TQuadDlg::ChooseCell(int column, int row) {
    column_ = std::clamp(column, 0, columns_ - 1);
    row_ = std::clamp(row, 0, rows_ - 1);
    UpdateCaption();
    update();
}

QRect TQuadDlg::GridArea() const {
    // The picture's shape, fitted into the area; small pictures use it all.
    int w = kAreaWidth, h = kAreaHeight;
    // Pictures under 64 pixels in either dimension use the full 320 by 240. For 800 by 400, 800 ×
    // 240 is greater than 400 × 320, so h = 320 × 400 / 800 = 160. The result is (12, 48, 320,
    // 160).
    if (pictureWidth_ >= 64 && pictureHeight_ >= 64) {
        if (int64_t(pictureWidth_) * kAreaHeight > int64_t(pictureHeight_) * kAreaWidth)
            h = std::max(1, int(int64_t(kAreaWidth) * pictureHeight_ / pictureWidth_));
        else
            w = std::max(1, int(int64_t(kAreaHeight) * pictureWidth_ / pictureHeight_));
    }
    return {12 + (kAreaWidth - w) / 2, 8 + (kAreaHeight - h) / 2, w, h};
}

void TQuadDlg::ClickAt(const QPoint& pos) {
    const QRect area = GridArea();
    if (!area.contains(pos)) return;
    // contains keeps the offset below the width, so the column stays below columns_. With width
    // 320 and 3 columns, an offset of 200 gives 600 / 320 = column 1.
    ChooseCell((pos.x() - area.left()) * columns_ / area.width(),
               (pos.y() - area.top()) * rows_ / area.height());
}

void TQuadDlg::UpdateCaption() {
    const GridCellSize cell = GridCell(pictureWidth_, pictureHeight_, columns_, rows_);
    // The caption shows the cell size and the chosen cell's origin in picture pixels.
    setWindowTitle(
        QString::fromStdString(GridCaption(cell, column_ * cell.width, row_ * cell.height)));
}

void TQuadDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect area = GridArea();
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            // Each cell is drawn 4 pixels smaller than its share, which leaves gaps between the
            // cells.
            const QRect cell(area.left() + c * area.width() / columns_,
                             area.top() + r * area.height() / rows_, area.width() / columns_ - 4,
                             area.height() / rows_ - 4);
            const bool chosen = c == column_ && r == row_;
            p.fillRect(cell, chosen ? palette().highlight() : palette().mid());
        }
}

void TQuadDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) ClickAt(e->position().toPoint());
    // The base handler still receives the press.
    QDialog::mousePressEvent(e);
}

void TQuadDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only the first show positions the dialog; later shows keep where it is.
    if (placed_) return;
    placed_ = true;
    // Centred on the mouse pointer, kept on the screen.
    const QPoint at = QCursor::pos();
    QRect r(QPoint(0, 0), size());
    r.moveCenter(at);
    if (const QScreen* s = QGuiApplication::screenAt(at)) {
        const QRect screen = s->availableGeometry();
        // The max keeps the clamp range valid when the dialog is wider than the screen; the dialog
        // is then pinned to the left edge, and the same applies to the top.
        r.moveLeft(std::clamp(r.left(), screen.left(),
                              std::max(screen.left(), screen.right() - r.width())));
        r.moveTop(std::clamp(r.top(), screen.top(),
                             std::max(screen.top(), screen.bottom() - r.height())));
    }
    move(r.topLeft());
}

} // namespace lumara
