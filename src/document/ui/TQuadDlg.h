#pragma once
// The grid dialog: the picture cut into 1 to 4 columns and rows, one cell
// chosen with a click. Opens centred on the mouse pointer.

#include "document/Selection.h"

#include <QDialog>

class QComboBox;
class QPushButton;

namespace lumara {

class TQuadDlg : public QDialog {
    Q_OBJECT
  public:
    TQuadDlg(int pictureWidth, int pictureHeight, int columns, int rows, QWidget* parent = nullptr);

    QComboBox* ColumnsBox;
    QComboBox* RowsBox;
    QPushButton* OkButton;
    QPushButton* CancelButton;
    QPushButton* HelpButton;

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    int Column() const { return column_; }
    int Row() const { return row_; }
    // The chosen cell as a selection (nullopt when cells have no pixels).
    std::optional<TRect> Cell() const;

    // The handlers, callable by tests as a user's clicks would call them.
    void SetGrid(int columns, int rows);
    void ChooseCell(int column, int row);
    // The picture area and the cell under a point of it.
    QRect GridArea() const;
    void ClickAt(const QPoint& pos);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void UpdateCaption();
    int pictureWidth_;
    int pictureHeight_;
    int columns_;
    int rows_;
    int column_ = 0;
    int row_ = 0;
    bool placed_ = false;
};

} // namespace lumara
