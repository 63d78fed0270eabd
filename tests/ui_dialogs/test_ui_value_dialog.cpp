// The slider/edit-box pair and the value dialog: typing rules, presets,
// Cancel, and where the dialog opens.
#include "ScriptedDialogs.h"
#include "processing/dialogs/ui/SliderEdit.h"
#include "processing/dialogs/ui/TXScrlDlg.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWidget>

using namespace lumara;

namespace {

// Rotation runs from 1 to 359 degrees, starting at 90, with a page step of 3 and six presets
// shown.
TValueDlgParam RotateParam() {
    TValueDlgParam p;
    p.minimum = 1;
    p.maximum = 359;
    p.position = 90;
    p.largeStep = 3;
    p.smallStep = 1;
    p.presets = {30, 45, 60, 90, 180, 270};
    p.showPresets = true;
    return p;
}

// Runs the value dialog with driver and returns its result.
int RunValueDialog(const TValueDlgParam& p, std::function<void(TXScrlDlg&)> driver,
                   const QString& minLabel = {}, const QString& maxLabel = {}) {
    // The driver is registered only for this call. It acts on the TXScrlDlg that ShowValueDialog
    // opens, under a fixed title.
    ScriptedDialogs dialogs;
    dialogs.Drive<TXScrlDlg>(QStringLiteral("TXScrlDlg"), std::move(driver));
    return ShowValueDialog(QStringLiteral("Rotate image (deg.)"), minLabel, maxLabel, p);
}

void TypeInto(QLineEdit* edit, const QString& text) {
    // Selecting all first makes the typed text replace the old number.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

class ValueDialogTest : public QObject {
    Q_OBJECT
  private slots:
    void typedNumbersAreHeldToTheRange_data();
    void typedNumbersAreHeldToTheRange();
    void lettersPutTheSlidersPositionBack();
    void emptyTextIsLeftAlone();
    void typingKeepsTheBoxWhileScrollingWritesIt();
    void enterReleaseEndsTyping();
    void minusSignAloneWaitsOnANegativeRange();

    void layoutOfTheScrollBarForm();
    void layoutOfTheTrackBarForm();
    void hidingPresetsShortensTheForm();
    void okReturnsThePosition();
    void typedNumberIsTheResult();
    void lettersResetToTheRecordsPosition();
    void presetClosesWithItsValue_data();
    void presetClosesWithItsValue();
    void cancelGivesMinus999();
    void escapeGivesMinus999();
    void trackBarFormReturnsTheTrackBar();
    void opensCentredOnThePointer();
    void nearTheBottomRightCornerStaysOnScreen();
};

void ValueDialogTest::typedNumbersAreHeldToTheRange_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("position");
    // Each row gives the typed text, the text the box should show afterwards and the bar's
    // position, on a 1..255 range.
    QTest::newRow("inside") << "200"
                            << "200" << 200;
    QTest::newRow("above the maximum") << "300"
                                       << "255" << 255;
    // A number too big for an int is still held to the maximum rather than rejected.
    QTest::newRow("far above") << "99999999999999"
                               << "255" << 255;
    // 0 lies below the minimum of 1 and is raised to it.
    QTest::newRow("zero is below the minimum") << "0"
                                               << "1" << 1;
    QTest::newRow("the minimum") << "1"
                                 << "1" << 1;
    QTest::newRow("the maximum") << "255"
                                 << "255" << 255;
}

void ValueDialogTest::typedNumbersAreHeldToTheRange() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, position);
    QWidget host;
    SliderEdit pair(&host);
    // The arguments are minimum, maximum, position, page step and single step.
    pair.Setup(1, 255, 48, 8, 1);
    host.show();
    TypeInto(pair.Edit(), typed);
    QCOMPARE(pair.Edit()->text(), shown);
    QCOMPARE(pair.Bar()->value(), position);
}

void ValueDialogTest::lettersPutTheSlidersPositionBack() {
    QWidget host;
    SliderEdit pair(&host);
    pair.Setup(1, 255, 48, 8, 1);
    host.show();
    // A program move writes its number into the box.
    pair.SetPosition(120);
    QCOMPARE(pair.Edit()->text(), QStringLiteral("120"));
    // A letter alone is not a number, so the box returns to the bar's 120.
    TypeInto(pair.Edit(), QStringLiteral("x"));
    QCOMPARE(pair.Edit()->text(), QStringLiteral("120"));
    QCOMPARE(pair.Bar()->value(), 120);
    // A letter after digits: the whole text is not a number any more.
    TypeInto(pair.Edit(), QStringLiteral("7"));
    QCOMPARE(pair.Bar()->value(), 7);
    // With "7q" in the box the text no longer parses, so it falls back to the bar's 7.
    QTest::keyClicks(pair.Edit(), QStringLiteral("q"));
    QCOMPARE(pair.Edit()->text(), QStringLiteral("7"));
    QCOMPARE(pair.Bar()->value(), 7);
}

void ValueDialogTest::emptyTextIsLeftAlone() {
    QWidget host;
    SliderEdit pair(&host);
    pair.Setup(1, 255, 48, 8, 1);
    host.show();
    pair.Edit()->setFocus();
    pair.Edit()->selectAll();
    // An empty box is allowed while typing: it stays empty and the bar keeps its 48.
    QTest::keyClick(pair.Edit(), Qt::Key_Backspace);
    QCOMPARE(pair.Edit()->text(), QString());
    QCOMPARE(pair.Bar()->value(), 48);
    // Digits typed into the empty box move the bar again.
    QTest::keyClicks(pair.Edit(), QStringLiteral("64"));
    QCOMPARE(pair.Bar()->value(), 64);
}

void ValueDialogTest::typingKeepsTheBoxWhileScrollingWritesIt() {
    QWidget host;
    SliderEdit pair(&host);
    pair.Setup(0, 255, 10, 16, 1);
    host.show();
    // The leading zero in "05" is kept in the box while the bar moves to 5.
    TypeInto(pair.Edit(), QStringLiteral("05"));
    // The number typed moved the bar; the box keeps the user's own text.
    QCOMPARE(pair.Bar()->value(), 5);
    QCOMPARE(pair.Edit()->text(), QStringLiteral("05"));
    QVERIFY(pair.Typing());
    // The user scrolling ends the typing and writes the position.
    pair.Bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QVERIFY(!pair.Typing());
    QCOMPARE(pair.Bar()->value(), 21);
    QCOMPARE(pair.Edit()->text(), QStringLiteral("21"));
    // A program move (Reset, a pick) while typing ends it as well: the box
    // never keeps a number the bar has left.
    TypeInto(pair.Edit(), QStringLiteral("7"));
    QVERIFY(pair.Typing());
    pair.SetPosition(25);
    QVERIFY(!pair.Typing());
    QCOMPARE(pair.Bar()->value(), 25);
    QCOMPARE(pair.Edit()->text(), QStringLiteral("25"));
}

void ValueDialogTest::enterReleaseEndsTyping() {
    QWidget host;
    SliderEdit pair(&host);
    pair.Setup(0, 255, 10, 16, 1);
    host.show();
    TypeInto(pair.Edit(), QStringLiteral("33"));
    QVERIFY(pair.Typing());

    // Only the Enter release ends the typing.
    QTest::keyRelease(pair.Edit(), Qt::Key_F5);
    QVERIFY(pair.Typing());
    QTest::keyRelease(pair.Edit(), Qt::Key_Enter);
    QVERIFY(!pair.Typing());
    // After typing ended, program moves write the box again.
    pair.SetPosition(40);
    QCOMPARE(pair.Edit()->text(), QStringLiteral("40"));
}

void ValueDialogTest::minusSignAloneWaitsOnANegativeRange() {
    QWidget host;
    SliderEdit pair(&host);
    pair.Setup(-100, 100, 10, 10, 1);
    host.show();
    // On a range below zero a lone minus sign stays in the box, waiting for digits. "-45" then
    // moves the bar.
    TypeInto(pair.Edit(), QStringLiteral("-"));
    QCOMPARE(pair.Edit()->text(), QStringLiteral("-"));
    QTest::keyClicks(pair.Edit(), QStringLiteral("45"));
    QCOMPARE(pair.Bar()->value(), -45);
    // On a range that stays at or above zero a sign is not a number.
    SliderEdit positive(&host);
    positive.Setup(1, 255, 48, 8, 1);
    // On the 1..255 range the sign is rejected and the box returns to 48.
    TypeInto(positive.Edit(), QStringLiteral("-"));
    QCOMPARE(positive.Edit()->text(), QStringLiteral("48"));
}

void ValueDialogTest::layoutOfTheScrollBarForm() {
    // The lambda builds the parameters in place: 25..800 at 100, page step 100, single step 25,
    // six presets.
    TXScrlDlg dialog(QStringLiteral("Set Magnification (%)"), {}, {}, [] {
        TValueDlgParam p;
        p.minimum = 25;
        p.maximum = 800;
        p.position = 100;
        p.largeStep = 100;
        p.smallStep = 25;
        p.presets = {50, 75, 100, 200, 300, 400};
        p.showPresets = true;
        return p;
    }());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Set Magnification (%)"));
    // The end labels were passed empty, so they show the range's ends as numbers.
    QCOMPARE(dialog.LabelMin->text(), QStringLiteral("25"));
    QCOMPARE(dialog.LabelMax->text(), QStringLiteral("800"));
    QCOMPARE(dialog.Edit->text(), QStringLiteral("100"));
    QCOMPARE(dialog.ScrollBar->minimum(), 25);
    QCOMPARE(dialog.ScrollBar->maximum(), 800);
    QCOMPARE(dialog.ScrollBar->pageStep(), 100);
    QCOMPARE(dialog.ScrollBar->singleStep(), 25);
    QVERIFY(dialog.ScrollBar->isVisible());
    QVERIFY(!dialog.TrackBar->isVisible());
    QVERIFY(dialog.PresetGroup->isVisible());
    // The preset captions join the keys a to f to each preset's value.
    const QStringList captions = {"&a = 50",  "&b = 75",  "&c = 100",
                                  "&d = 200", "&e = 300", "&f = 400"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(dialog.PresetButtons[static_cast<size_t>(i)]->text(), captions[i]);
    // The edit box has the focus when the dialog opens, and OK is the default button.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.Edit));
    QVERIFY(dialog.OKButton->isDefault());
    dialog.grab().save(QDir::tempPath() + QStringLiteral("/lumara_value_dialog.png"));
}

void ValueDialogTest::layoutOfTheTrackBarForm() {
    TValueDlgParam p;
    p.minimum = 0;
    p.maximum = 4;
    p.position = 2;
    p.largeStep = 1;
    p.smallStep = 1;
    // useTrackBar shows the track bar in place of the scroll bar. With showPresets left unset, the
    // presets stay hidden too.
    p.useTrackBar = true;
    TXScrlDlg dialog(QStringLiteral("Color reduction"), QStringLiteral("Regular"),
                     QStringLiteral("Optimal"), p);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.TrackBar->isVisible());
    QVERIFY(!dialog.ScrollBar->isVisible());
    QVERIFY(!dialog.PresetGroup->isVisible());
    QCOMPARE(dialog.TrackBar->value(), 2);
    QCOMPARE(dialog.TrackBar->maximum(), 4);
    QCOMPARE(dialog.LabelMin->text(), QStringLiteral("Regular"));
    QCOMPARE(dialog.LabelMax->text(), QStringLiteral("Optimal"));
    dialog.grab().save(QDir::tempPath() + QStringLiteral("/lumara_value_dialog_track.png"));
}

void ValueDialogTest::hidingPresetsShortensTheForm() {
    TValueDlgParam with = RotateParam();
    TValueDlgParam without = RotateParam();
    without.showPresets = false;
    TXScrlDlg a(QStringLiteral("a"), {}, {}, with);
    TXScrlDlg b(QStringLiteral("b"), {}, {}, without);
    a.show();
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    // Without presets the form is shorter by at least the preset group's height, and the width
    // does not change.
    QVERIFY(b.height() + a.PresetGroup->height() <= a.height());
    QCOMPARE(b.width(), a.width());
}

void ValueDialogTest::okReturnsThePosition() {
    const int result = RunValueDialog(RotateParam(), [](TXScrlDlg& d) {
        // A single step from 90 gives 91.
        d.ScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QTest::mouseClick(d.OKButton, Qt::LeftButton);
    });
    QCOMPARE(result, 91);
}

void ValueDialogTest::typedNumberIsTheResult() {
    const int result = RunValueDialog(RotateParam(), [](TXScrlDlg& d) {
        // 400 is held to 359. Return then presses OK, the default button.
        TypeInto(d.Edit, QStringLiteral("400"));
        QCOMPARE(d.Edit->text(), QStringLiteral("359"));
        QTest::keyClick(d.Edit, Qt::Key_Return); // OK is the default button
    });
    QCOMPARE(result, 359);
}

void ValueDialogTest::lettersResetToTheRecordsPosition() {
    int seenBar = 0;
    QString seenText;
    const int result = RunValueDialog(RotateParam(), [&](TXScrlDlg& d) {
        // A page step of 3 takes the bar from 90 to 93.
        d.ScrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd); // 93
        // Letters put back 90, the position in the parameters, and not the bar's 93.
        TypeInto(d.Edit, QStringLiteral("ab"));
        seenBar = d.ScrollBar->value();
        seenText = d.Edit->text();
        QTest::mouseClick(d.OKButton, Qt::LeftButton);
    });
    QCOMPARE(seenBar, 90);
    QCOMPARE(seenText, QStringLiteral("90"));
    QCOMPARE(result, 90);
}

void ValueDialogTest::presetClosesWithItsValue_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("expected");
    // The button index counts into the presets list: index 2, "c", is the third preset, 60.
    QTest::newRow("a") << 0 << 30;
    QTest::newRow("c") << 2 << 60;
    QTest::newRow("f") << 5 << 270;
}

void ValueDialogTest::presetClosesWithItsValue() {
    QFETCH(int, button);
    QFETCH(int, expected);
    bool stillOpen = true;
    const int result = RunValueDialog(RotateParam(), [&](TXScrlDlg& d) {
        QTest::mouseClick(d.PresetButtons[static_cast<size_t>(button)], Qt::LeftButton);
        // A preset closes the dialog by itself, with no OK needed.
        stillOpen = d.isVisible();
    });
    QVERIFY(!stillOpen);
    QCOMPARE(result, expected);
}

void ValueDialogTest::cancelGivesMinus999() {
    const int result = RunValueDialog(RotateParam(), [](TXScrlDlg& d) {
        // Cancel returns -999 even after a valid number was typed.
        TypeInto(d.Edit, QStringLiteral("120"));
        QTest::mouseClick(d.CancelButton, Qt::LeftButton);
    });
    QCOMPARE(result, -999);
}

void ValueDialogTest::escapeGivesMinus999() {
    const int result =
        RunValueDialog(RotateParam(), [](TXScrlDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    QCOMPARE(result, -999);
}

void ValueDialogTest::trackBarFormReturnsTheTrackBar() {
    TValueDlgParam p;
    p.minimum = 0;
    p.maximum = 4;
    p.position = 1;
    p.largeStep = 1;
    p.smallStep = 1;
    p.useTrackBar = true;
    const int result = RunValueDialog(
        p,
        [](TXScrlDlg& d) {
            // Two single steps from 1 give 3.
            d.TrackBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            d.TrackBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            QTest::mouseClick(d.OKButton, Qt::LeftButton);
        },
        QStringLiteral("Regular"), QStringLiteral("Optimal"));
    QCOMPARE(result, 3);
}

void ValueDialogTest::opensCentredOnThePointer() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint pointer = screen.center();
    QCursor::setPos(pointer);
    // Where the pointer cannot be moved, the placement check has nothing to go on and is skipped.
    if (QCursor::pos() != pointer) QSKIP("this platform cannot move the pointer");
    QRect frame;
    RunValueDialog(RotateParam(), [&](TXScrlDlg& d) {
        frame = d.frameGeometry();
        QTest::mouseClick(d.CancelButton, Qt::LeftButton);
    });
    QVERIFY(!frame.isEmpty());
    // The frame's centre may be off by at most 2 pixels, summed across x and y, from the pointer.
    QVERIFY2(
        (frame.center() - pointer).manhattanLength() <= 2,
        qPrintable(QStringLiteral("centre %1,%2").arg(frame.center().x()).arg(frame.center().y())));
}

void ValueDialogTest::nearTheBottomRightCornerStaysOnScreen() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The pointer sits 3 pixels in from the bottom-right corner, where a centred dialog would run
    // off the screen.
    const QPoint pointer = screen.bottomRight() - QPoint(3, 3);
    QCursor::setPos(pointer);
    if (QCursor::pos() != pointer) QSKIP("this platform cannot move the pointer");
    QRect frame;
    RunValueDialog(RotateParam(), [&](TXScrlDlg& d) {
        frame = d.frameGeometry();
        QTest::mouseClick(d.CancelButton, Qt::LeftButton);
    });
    QVERIFY(screen.contains(frame));
    // The dialog is pushed back so that its frame's right and bottom edges sit exactly on the
    // screen's.
    QCOMPARE(frame.right(), screen.right());
    QCOMPARE(frame.bottom(), screen.bottom());
}

QTEST_MAIN(ValueDialogTest)
#include "test_ui_value_dialog.moc"
