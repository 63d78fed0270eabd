/*
 * A modal form for choosing a width and height, used in two ways. In size mode the width and
 * height edits, the scale edits and Keep Aspect Ratio stay linked: each typed or stepped change is
 * limited, may move the other side, and refreshes the scales. Outside size mode the same rows hold
 * a size and an optional position, with a colour button for mode -2. updating_ marks programmatic
 * writes so the edit handlers ignore them. ShowResizeForm runs the form and returns Result only
 * when it was accepted.
 */
#include "TResizeForm.h"

#include "gui/Dialogs.h"
#include "processing/dialogs/DialogPlacement.h"
#include "processing/geometry/SizeDialogRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumara {

namespace {

QToolButton* Arrow(QWidget* parent, Qt::ArrowType type) {
    auto* b = new QToolButton(parent);
    b->setArrowType(type);
    // Auto-repeat lets a held arrow keep stepping.
    b->setAutoRepeat(true);
    return b;
}

void Beep() {
    QApplication::beep();
}

} // namespace

TResizeForm::TResizeForm(const ResizeFormRequest& request, QWidget* parent)
    : QDialog(parent), request_(request) {
    setObjectName(QStringLiteral("TResizeForm"));
    setWindowTitle(request.title);
    // Start sizes are at least 1; the scales and Keep Aspect are computed against them.
    startWidth_ = std::max(1, request.width);
    startHeight_ = std::max(1, request.height);

    auto* grid = new QGridLayout;
    // Builds one row of label, edit and two arrows. The buddy lets the label's shortcut focus the
    // edit.
    const auto row = [&](int r, QLabel*& label, const QString& text, QLineEdit*& edit,
                         QToolButton*& up, QToolButton*& down) {
        label = new QLabel(text, this);
        edit = new QLineEdit(this);
        label->setBuddy(edit);
        up = Arrow(this, Qt::UpArrow);
        down = Arrow(this, Qt::DownArrow);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
        grid->addWidget(up, r, 2);
        grid->addWidget(down, r, 3);
    };
    row(0, LabelWidth, QStringLiteral("&Width"), EditWidth, WidthUp, WidthDown);
    row(1, LabelHeight, QStringLiteral("&Height"), EditHeight, HeightUp, HeightDown);
    row(2, LabelXScale, QStringLiteral("&XScale"), EditXScale, XScaleUp, XScaleDown);
    row(3, LabelYScale, QStringLiteral("&YScale"), EditYScale, YScaleUp, YScaleDown);

    KeepAspect = new QCheckBox(QStringLiteral("Keep Aspect Ratio"), this);
    KeepAspect->setChecked(true);
    CopyOperation = new QComboBox(this);
    CopyOperation->addItems({QStringLiteral("Normal"), QStringLiteral("Preserve Black"),
                             QStringLiteral("Preserve White")});
    ColorPanel = new QPushButton(QStringLiteral("Color"), this);
    ResetButton = new QPushButton(QStringLiteral("Reset"), this);
    OkButton = new QPushButton(QStringLiteral("Ok"), this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ResetButton);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(KeepAspect);
    layout->addWidget(CopyOperation);
    layout->addWidget(ColorPanel);
    layout->addLayout(buttons);

    // In size mode only a bilevel picture (mode below 2) can choose a copy operation, starting on
    // Preserve Black. Other depths stay on Normal with the box disabled.
    if (SizeMode()) {
        const bool bilevel = request.mode < 2;
        CopyOperation->setCurrentIndex(bilevel ? 1 : 0);
        CopyOperation->setEnabled(bilevel);
        ColorPanel->hide();
        SetValue(EditWidth, startWidth_);
        SetValue(EditHeight, startHeight_);
        ShowScales();
    } else {
        KeepAspect->hide();
        CopyOperation->hide();
        SetValue(EditWidth, request.width);
        SetValue(EditHeight, request.height);
        // A negative x or y means no position, so the scale rows are hidden. Mode -10 then turns
        // the width and height rows into position fields instead.
        if (request.x < 0 || request.y < 0) {
            for (QWidget* w :
                 {static_cast<QWidget*>(EditXScale), static_cast<QWidget*>(EditYScale),
                  static_cast<QWidget*>(LabelXScale), static_cast<QWidget*>(LabelYScale),
                  static_cast<QWidget*>(XScaleUp), static_cast<QWidget*>(XScaleDown),
                  static_cast<QWidget*>(YScaleUp), static_cast<QWidget*>(YScaleDown)})
                w->hide();
            if (request.mode == -10) {
                LabelWidth->setText(QStringLiteral("&X Pos"));
                LabelHeight->setText(QStringLiteral("&Y Pos"));
            }
        } else {
            // Otherwise the scale rows hold the starting X and Y position.
            LabelXScale->setText(QStringLiteral("&X Pos"));
            LabelYScale->setText(QStringLiteral("&Y Pos"));
            SetValue(EditXScale, request.x);
            SetValue(EditYScale, request.y);
        }
        // The colour button shows only for mode -2 and displays the current colour as its
        // background.
        ColorPanel->setVisible(request.mode == -2);
        QPalette pal = ColorPanel->palette();
        pal.setColor(QPalette::Button, request.colour);
        ColorPanel->setPalette(pal);
        ColorPanel->setAutoFillBackground(true);
    }

    // textEdited fires only for the user's typing, not for setText, so programmatic writes do not
    // loop back into these handlers.
    connect(EditWidth, &QLineEdit::textEdited, this, &TResizeForm::WidthTyped);
    connect(EditHeight, &QLineEdit::textEdited, this, &TResizeForm::HeightTyped);
    connect(EditXScale, &QLineEdit::textEdited, this, &TResizeForm::XScaleTyped);
    connect(EditYScale, &QLineEdit::textEdited, this, &TResizeForm::YScaleTyped);
    connect(WidthUp, &QToolButton::clicked, this, [this] { StepSide(true, 1); });
    connect(WidthDown, &QToolButton::clicked, this, [this] { StepSide(true, -1); });
    connect(HeightUp, &QToolButton::clicked, this, [this] { StepSide(false, 1); });
    connect(HeightDown, &QToolButton::clicked, this, [this] { StepSide(false, -1); });
    connect(XScaleUp, &QToolButton::clicked, this, [this] { StepScale(true, true); });
    connect(XScaleDown, &QToolButton::clicked, this, [this] { StepScale(true, false); });
    connect(YScaleUp, &QToolButton::clicked, this, [this] { StepScale(false, true); });
    connect(YScaleDown, &QToolButton::clicked, this, [this] { StepScale(false, false); });
    connect(ResetButton, &QPushButton::clicked, this, &TResizeForm::ResetClick);
    connect(OkButton, &QPushButton::clicked, this, &TResizeForm::OkClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ColorPanel, &QPushButton::clicked, this, &TResizeForm::ColorClick);
}

// Reads the trimmed text as a number clamped into the int range; empty or unparsable text reads as
// 0.
int TResizeForm::Value(const QLineEdit* edit) const {
    bool ok = false;
    const qlonglong v = edit->text().trimmed().toLongLong(&ok);
    return ok ? int(std::clamp<qlonglong>(v, INT32_MIN, INT32_MAX)) : 0;
}

void TResizeForm::SetValue(QLineEdit* edit, int value) {
    // Saves and restores the flag instead of clearing it, so a SetValue inside a guarded sequence
    // keeps the outer guard in place.
    const bool was = updating_;
    updating_ = true;
    edit->setText(QString::number(value));
    updating_ = was;
}

void TResizeForm::ShowScales() {
    SetValue(EditXScale, ScaleOf(Value(EditWidth), startWidth_));
    SetValue(EditYScale, ScaleOf(Value(EditHeight), startHeight_));
}

void TResizeForm::SideChanged(bool width, int64_t v) {
    QLineEdit* edit = width ? EditWidth : EditHeight;
    QLineEdit* other = width ? EditHeight : EditWidth;
    const int maximum = width ? request_.maximumWidth : request_.maximumHeight;
    const int otherMaximum = width ? request_.maximumHeight : request_.maximumWidth;
    // Outside size mode the side is capped so that position plus size stays within the maximum,
    // and it is kept between 1 and 32760. E.g. maximum 2159 with position 100 allows at most 2059.
    if (!SizeMode()) {
        // The position plus the size stays within the maximum.
        const int position = Value(width ? EditXScale : EditYScale);
        const LimitedSide s = LimitSide(v, std::max(1, std::min(32760, maximum - position)));
        if (s.limited) Beep();
        if (s.limited || Value(edit) != s.value) SetValue(edit, s.value);
        return;
    }
    // In size mode the side is limited to its maximum, with a beep when cut. Keep Aspect may then
    // change this side as well and sets the other one.
    const LimitedSide s = LimitSide(v, maximum);
    if (s.limited) Beep();
    int side = s.value;
    if (KeepAspect->isChecked()) {
        const AspectPair p =
            width ? ::lumara::KeepAspect(side, startWidth_, startHeight_, otherMaximum, maximum)
                  : ::lumara::KeepAspect(side, startHeight_, startWidth_, otherMaximum, maximum);
        side = p.changed;
        SetValue(other, p.other);
    }
    // The field is rewritten only when it was cut or changed, so the user's typing is otherwise
    // left alone.
    if (s.limited || side != Value(edit)) SetValue(edit, side);
    ShowScales();
}

void TResizeForm::WidthTyped() {
    // An empty field is ignored so it can be cleared and retyped; other unparsable text reaches
    // SideChanged as 0.
    if (updating_ || EditWidth->text().trimmed().isEmpty()) return;
    SideChanged(true, EditWidth->text().trimmed().toLongLong());
}

void TResizeForm::HeightTyped() {
    if (updating_ || EditHeight->text().trimmed().isEmpty()) return;
    SideChanged(false, EditHeight->text().trimmed().toLongLong());
}

void TResizeForm::XScaleTyped() {
    ScaleTyped(true);
}

void TResizeForm::YScaleTyped() {
    ScaleTyped(false);
}

void TResizeForm::ScaleTyped(bool x) {
    QLineEdit* scale = x ? EditXScale : EditYScale;
    // Scales mean something only in size mode; elsewhere the field is a position.
    if (updating_ || scale->text().trimmed().isEmpty() || !SizeMode()) return;
    const int start = x ? startWidth_ : startHeight_;
    const int otherStart = x ? startHeight_ : startWidth_;
    const int maximum = x ? request_.maximumWidth : request_.maximumHeight;
    const int otherMaximum = x ? request_.maximumHeight : request_.maximumWidth;
    QLineEdit* side = x ? EditWidth : EditHeight;
    // The side comes from the typed scale and the start size. Keep Aspect then adjusts both sides
    // and the other scale, with updating_ set for the whole sequence.
    const LimitedSide s = SideFromScale(scale->text().trimmed().toDouble(), start, maximum);
    if (s.limited) Beep();
    const bool was = updating_;
    updating_ = true;
    SetValue(side, s.value);
    if (KeepAspect->isChecked()) {
        const AspectPair p =
            ::lumara::KeepAspect(s.value, start, otherStart, otherMaximum, maximum);
        SetValue(side, p.changed);
        SetValue(x ? EditHeight : EditWidth, p.other);
        SetValue(x ? EditYScale : EditXScale, ScaleOf(p.other, otherStart));
    }
    updating_ = was;
}

void TResizeForm::StepSide(bool width, int delta) {
    QLineEdit* edit = width ? EditWidth : EditHeight;
    // Positions outside size mode step up to 32760. A step that would leave 1..maximum only beeps.
    const int maximum =
        SizeMode() ? (width ? request_.maximumWidth : request_.maximumHeight) : 32760;
    const int64_t v = int64_t(Value(edit)) + delta;
    if (v < 1 || v > maximum) {
        Beep();
        return;
    }
    SetValue(edit, int(v));
    // Applies limits and aspect and refreshes the scales, as typing would.
    SideChanged(width, v);
}

void TResizeForm::StepScale(bool x, bool up) {
    QLineEdit* edit = x ? EditXScale : EditYScale;
    if (!SizeMode()) {
        // Outside size mode the scale rows are positions, stepped by one within 0..32760.
        const int v = std::clamp(Value(edit) + (up ? 1 : -1), 0, 32760);
        SetValue(edit, v);
        return;
    }
    const double now = edit->text().trimmed().toDouble();
    // Up writes one decimal and down none. The handler is then called directly because setText
    // does not emit textEdited.
    edit->setText(QString::number(up ? ScaleUp(now) : ScaleDown(now), 'f', up ? 1 : 0));
    if (x)
        XScaleTyped();
    else
        YScaleTyped();
}

// Restores the start sizes and scales in size mode, or the request's size and position otherwise.
void TResizeForm::ResetClick() {
    SetValue(EditWidth, SizeMode() ? startWidth_ : request_.width);
    SetValue(EditHeight, SizeMode() ? startHeight_ : request_.height);
    if (SizeMode())
        ShowScales();
    else if (request_.x >= 0 && request_.y >= 0) {
        SetValue(EditXScale, request_.x);
        SetValue(EditYScale, request_.y);
    }
}

// Accepts only sides within 1..maximum; otherwise it warns and the form stays open.
void TResizeForm::OkClick() {
    if (Value(EditWidth) > request_.maximumWidth || Value(EditHeight) > request_.maximumHeight ||
        Value(EditWidth) < 1 || Value(EditHeight) < 1) {
        Beep();
        Dialogs().Message(QStringLiteral("Bad image size."), BoxKind::Warning, BoxButtons::OK);
        return;
    }
    accept();
}

void TResizeForm::ColorClick() {
    QColor c = request_.colour;
    if (!Dialogs().ChooseColor(c)) return;
    // The chosen colour is kept in the request copy, which Result returns.
    request_.colour = c;
    QPalette pal = ColorPanel->palette();
    pal.setColor(QPalette::Button, c);
    ColorPanel->setPalette(pal);
}

ResizeFormResult TResizeForm::Result() const {
    ResizeFormResult r;
    r.width = Value(EditWidth);
    r.height = Value(EditHeight);
    // Positions are read back only when they were shown as position rows; otherwise the request's
    // x and y pass through. The copy operation is reported only in size mode.
    if (!SizeMode() && request_.x >= 0 && request_.y >= 0) {
        r.x = Value(EditXScale);
        r.y = Value(EditYScale);
    } else {
        r.x = request_.x;
        r.y = request_.y;
    }
    r.copyOperation = SizeMode() ? CopyOperation->currentIndex() : 0;
    r.colour = request_.colour;
    return r;
}

void TResizeForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus and selection are reset on every show. Placement happens only on the first show,
    // centred on the pointer within the available area of the screen under it, or of the primary
    // screen.
    EditWidth->setFocus();
    EditWidth->selectAll();
    if (placed_) return;
    placed_ = true;
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    move(PlaceCentredOnPointer(pointer, frameGeometry().size(), screen->availableGeometry())
             .topLeft());
}

ResizeFormResult ShowResizeForm(const ResizeFormRequest& request, QWidget* parent) {
    TResizeForm form(request, parent);
    // A form that is not accepted yields a default-constructed result.
    if (Dialogs().ExecForm(form) != QDialog::Accepted) return {};
    return form.Result();
}

} // namespace lumara
