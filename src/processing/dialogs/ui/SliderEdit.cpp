#include "processing/dialogs/ui/SliderEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

namespace lumara {

SliderEdit::SliderEdit(QWidget* parent)
    : QObject(parent), bar_(new QScrollBar(Qt::Horizontal, parent)), edit_(new QLineEdit(parent)) {
    edit_->installEventFilter(this);
    // actionTriggered comes before the value changes, so the box gets the new
    // position: scrolling (mouse, keys, wheel) ends the typing.
    connect(bar_, &QScrollBar::actionTriggered, this, [this](int) { typing_ = false; });
    connect(bar_, &QScrollBar::valueChanged, this, &SliderEdit::BarMoved);
    connect(edit_, &QLineEdit::textChanged, this, &SliderEdit::TextChanged);
}

void SliderEdit::Setup(int minimum, int maximum, int position, int largeStep, int smallStep) {
    bar_->setRange(minimum, maximum);
    bar_->setPageStep(largeStep);
    bar_->setSingleStep(smallStep);
    bar_->setValue(position);
    // setValue is silent when the position did not change; the box must show it anyway.
    edit_->setText(QString::number(bar_->value()));
}

int SliderEdit::Position() const {
    return bar_->value();
}

void SliderEdit::SetPosition(int position) {
    // The program moving the bar (Reset, a pick) ends the typing like the
    // user scrolling does: the box must not keep a number the bar left.
    typing_ = false;
    const int before = bar_->value();
    bar_->setValue(position);
    if (bar_->value() == before) edit_->setText(QString::number(before));
}

void SliderEdit::BarMoved(int position) {
    if (!typing_) edit_->setText(QString::number(position));
    emit PositionChanged(position);
}

void SliderEdit::TextChanged(const QString& text) {
    // Replacing the text below changes it again; that change is already handled.
    if (inTextChange_) return;
    const QString trimmed = text.trimmed();
    // Empty, or a sign alone on a bar that reaches below zero: the user has not
    // finished the number yet, so leave the box alone.
    if (trimmed.isEmpty()) return;
    if (bar_->minimum() < 0 && (trimmed == QLatin1String("-") || trimmed == QLatin1String("+")))
        return;

    const bool wasTyping = typing_;
    typing_ = true;
    inTextChange_ = true;
    bool ok = false;
    const qlonglong number = trimmed.toLongLong(&ok, 10);
    int target;
    if (!ok) {
        target = resetPosition_ ? *resetPosition_ : bar_->value();
        edit_->setText(QString::number(target));
    } else if (number > bar_->maximum()) {
        target = bar_->maximum();
        edit_->setText(QString::number(target));
    } else if (number < bar_->minimum()) {
        target = bar_->minimum();
        edit_->setText(QString::number(target));
    } else {
        target = static_cast<int>(number);
    }
    bar_->setValue(target);
    inTextChange_ = false;
    typing_ = wasTyping;
}

bool SliderEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        if (event->type() == QEvent::KeyPress) {
            typing_ = true;
        } else if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                typing_ = false;
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lumara
