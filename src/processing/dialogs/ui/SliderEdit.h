#pragma once
// A horizontal scroll bar and the edit box that shows and sets its position.
// While the user types, the box is the master: the bar follows the number
// typed without writing it back, so the text under the caret never jumps.
// Moving the bar ends the typing and writes its position into the box.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollBar;
class QWidget;

namespace lumara {

class SliderEdit : public QObject {
    Q_OBJECT
  public:
    // Creates the bar and the box as children of parent; the caller lays them out.
    explicit SliderEdit(QWidget* parent);

    QScrollBar* Bar() const { return bar_; }
    QLineEdit* Edit() const { return edit_; }

    // Range, steps and position; the box shows the position.
    void Setup(int minimum, int maximum, int position, int largeStep, int smallStep);
    int Position() const;
    // Moves the bar and writes the box, ending any typing.
    void SetPosition(int position);

    // Text that is not a number puts the bar's position back into the box.
    // With a reset position set, it puts both bar and box at that position.
    void SetResetPosition(std::optional<int> position) { resetPosition_ = position; }

    bool Typing() const { return typing_; }

  signals:
    // The bar's position changed (by the user or by the box).
    void PositionChanged(int position);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BarMoved(int position);
    void TextChanged(const QString& text);

    QScrollBar* bar_;
    QLineEdit* edit_;
    std::optional<int> resetPosition_;
    bool typing_ = false;
    bool inTextChange_ = false;
};

// An end label of a slider: the label given, or the number when it is empty.
inline QString EndLabel(const QString& label, int number) {
    return label.isEmpty() ? QString::number(number) : label;
}

} // namespace lumara
