// The filter dialog: layouts by type, Test, Apply and Cancel, Reset, the
// colour pick, the curve button, the before pane's scroll bars, and that the
// preview is the point operation itself on the visible part of the image.
#include "ScriptedDialogs.h"
#include "document/Document.h"
#include "document/ui/TPix.h"
#include "gui/Dialogs.h"
#include "processing/dialogs/FilterDialogTypes.h"
#include "processing/dialogs/ui/SliderEdit.h"
#include "processing/dialogs/ui/TFXdlg.h"
#include "processing/lut/PointOperations.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstring>

using namespace lumara;

namespace {

// A picture with ramps and colour patches, like a photo for the tone operations.
Bitmap Gradient(int width, int height) {
    // Bitmap bytes run blue, green, red (FromImage swaps QImage's R and B into them), so red grows
    // from left to right, green from top to bottom, and blue falls along the diagonal. For
    // example, at 300x200 the pixel at x=150, y=100 gets blue 255-250*255/500 = 128, green
    // 100*255/200 = 127 and red 150*255/300 = 127, all with integer division.
    Bitmap b(width, height, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = b.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            p[3 * x] = uint8_t(255 - (x + y) * 255 / (width + height));
            p[3 * x + 1] = uint8_t(y * 255 / height);
            p[3 * x + 2] = uint8_t(x * 255 / width);
        }
    }
    return b;
}

Bitmap FromImage(const QImage& source) {
    // Converting first gives every source row three bytes per pixel in R, G, B order, so the loop
    // below can read it the same way whatever format the file was loaded in.
    const QImage img = source.convertToFormat(QImage::Format_RGB888);
    Bitmap b(img.width(), img.height(), 24);
    for (int y = 0; y < img.height(); ++y) {
        const uchar* s = img.constScanLine(y);
        uint8_t* d = b.ScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            // The R and B bytes are swapped because Bitmap keeps blue first.
            d[3 * x] = s[3 * x + 2];
            d[3 * x + 1] = s[3 * x + 1];
            d[3 * x + 2] = s[3 * x];
        }
    }
    return b;
}

// Builds one slider's settings as minimum, maximum, position, page step and single step.
// separateGroups stays at its default, so the other two groups take slider1's settings (see
// sharedGroupsCopySliderOne).
TFilterDlgParam Param(int type, int min, int max, int pos, int large = 8, int small = 1) {
    TFilterDlgParam p;
    p.slider1 = {min, max, pos, large, small};
    p.dialogType = type;
    return p;
}

TFilterDlgParam GammaParam() {
    // Gamma on the 1..500 scale starts at 100 with a page step of 10. The tests treat position 100
    // as the identity, which leaves the preview equal to the source.
    return Param(100, 1, 500, 100, 10, 1);
}

// Three independent sliders for the equalizer types: the centre on 0..255, the width on 7..127 and
// the gain on -127..127.
TFilterDlgParam EqParam(int type) {
    TFilterDlgParam p;
    p.slider1 = {0, 255, 127, 8, 1};
    p.slider2 = {7, 127, 63, 8, 1};
    p.slider3 = {-127, 127, 0, 8, 1};
    p.dialogType = type;
    p.separateGroups = true;
    // The six end labels pair up as minimum and maximum of slider 1, 2 and 3 in turn.
    // separateGroupsKeepTheirOwn checks that they win over the label arguments passed to the
    // dialog.
    p.endLabels = {"0 (dark)",   "255 (bright)", "7 (narrow)",
                   "127 (wide)", "-127 (cut)",   "+127 (boost)"};
    return p;
}

void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    // Selecting all first makes the typed text replace the box's contents rather than add to them.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

QString OutputPath(const char* name) {
    // Screenshots go to the system temp directory, so a run needs no writable source tree.
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(name);
}

// Drives every filter dialog shown during the scope.
struct Driver {
    explicit Driver(std::function<void(TFXdlg&)> d) {
        // The registration lives inside the member below, so a Driver must stay in scope until
        // ShowFilterDialog returns.
        dialogs.Drive<TFXdlg>(QStringLiteral("TFXdlg"), std::move(d));
    }
    ScriptedDialogs dialogs;
};

} // namespace

class FilterDialogTest : public QObject {
    Q_OBJECT
  private slots:

    void gammaLayout();
    void layoutsByType_data();
    void layoutsByType();
    void sharedGroupsCopySliderOne();
    void separateGroupsKeepTheirOwn();
    void slider2StartsAtFilterValue2();
    void unknownTypeOpensPlain();
    void emptyImageTestsWithoutFailing();

    void applyIsDisabledUntilTest();
    void typing300ShowsTheMaximum();
    void lettersPutThePositionBack();
    void resetInMaskMidtones();
    void resetGoesBackToTheInitialPositions();
    void pickingPureRedInParametricEq();
    void pickingSetsOnlyTheEqSliders();

    void testMatchesThePointOperation_data();
    void testMatchesThePointOperation();
    void testCopiesOnlyTheVisiblePart();
    void typeWithoutOperationShowsThePlainCopy();

    void applyRecordsTheLineWhileRecording_data();
    void applyRecordsTheLineWhileRecording();
    void applyAfterMovingTheSliderTestsAgain();
    void cancelLeavesTheImageAlone();
    void helpSaysItIsNotAvailable();
    void curveButtonWaitsForTheHistogramWindow();
    void eqCurveShowsTheMaps();
    void histogramButtonShowsTheUnchangedImage();

    void hidingScrollBarsKeepsThePart();
    void selectionOriginScrollsTheBeforePane();
    void selectionOriginOutsideStaysAtZero();

    void gammaScreenshot();
};

// Gamma shares one range across the three colour groups, so every label and edit box shows the
// same values. Apply starts disabled and needs a Test first.
void FilterDialogTest::gammaLayout() {
    Document doc;
    doc.surface = Gradient(300, 200);
    TFXdlg d(doc, QStringLiteral("Adjust Gamma (1/100)"), QStringLiteral("1 (dark)"),
             QStringLiteral("500 (bright)"), GammaParam());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.windowTitle(), QStringLiteral("Adjust Gamma (1/100)"));
    QCOMPARE(d.lblFilter->text(), QStringLiteral("&Red  "));
    QCOMPARE(d.lblFilter2->text(), QStringLiteral("&Green"));
    QCOMPARE(d.lblFilter3->text(), QStringLiteral("&Blue "));
    for (QLabel* l : {d.LabelMin, d.LabelMin2, d.LabelMin3})
        QCOMPARE(l->text(), QStringLiteral("1 (dark)"));
    for (QLabel* l : {d.LabelMax, d.LabelMax2, d.LabelMax3})
        QCOMPARE(l->text(), QStringLiteral("500 (bright)"));
    for (QLineEdit* e : {d.EditCustom, d.EditCustom2, d.EditCustom3})
        QCOMPARE(e->text(), QStringLiteral("100"));
    QCOMPARE(d.ScrollBarCustom->pageStep(), 10);
    QCOMPARE(d.btnTest->text(), QStringLiteral("&Test"));
    QCOMPARE(d.BtnOK->text(), QStringLiteral("&Apply"));
    QCOMPARE(d.BtnCancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(d.btnHelp->text(), QStringLiteral("&Help"));
    QVERIFY(d.BtnOK->isDefault());
    QVERIFY(!d.BtnOK->isEnabled());
    QVERIFY(d.btnReset->isVisible());
    QVERIFY(!d.btnCurve->isVisible());
    QVERIFY(!d.PanelColor->isVisible());
    QVERIFY(d.CheckScrollBars->isChecked());
    QCOMPARE(d.CheckScrollBars->text(), QStringLiteral("Show scroll bars"));
    QCOMPARE(d.LabelModified->text(), QStringLiteral("Modified image"));
    // Both panes are fixed at 192x192. The before pane's pixmap widget is sized to the whole
    // 300x200 image and scrolls inside its box.
    QCOMPARE(d.BeforeBox->size(), QSize(192, 192));
    QCOMPARE(d.AfterBox->size(), QSize(192, 192));
    QCOMPARE(d.AfterBox->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(d.AfterBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(d.BeforePix->cursor().shape(), Qt::CrossCursor);
    // The before pane holds the whole image.
    QVERIFY(d.BeforePix->GetBitmap().SamePixels(doc.surface));
    QCOMPARE(d.BeforePix->size(), QSize(300, 200));
    // Panes above the sliders, the buttons to the right.
    QVERIFY(d.BeforeBox->geometry().bottom() < d.SliderGroups[0]->geometry().top());
    QVERIFY(d.SliderGroups[0]->geometry().bottom() < d.SliderGroups[1]->geometry().top());
    QVERIFY(d.btnTest->geometry().left() > d.AfterBox->geometry().right());
}

void FilterDialogTest::layoutsByType_data() {
    // Each row gives the number of visible slider groups, the first group's label text, whether
    // Reset shows, the curve button's caption and whether the colour panel shows.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("sliders");
    QTest::addColumn<QString>("name1");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("curve"); // "" = hidden
    QTest::addColumn<bool>("panel");
    QTest::newRow("110 brightness RGB") << 110 << 3 << "&Red  " << true << "Histogram" << false;
    // An empty name1 means the first label is hidden. Types 111, 3 and 999 show a single bare
    // slider with no Reset.
    QTest::newRow("111 brightness global") << 111 << 1 << "" << false << "" << false;
    QTest::newRow("130 enhance") << 130 << 2 << "&Shadows" << true << "Histogram" << false;
    QTest::newRow("140 parametric EQ") << 140 << 3 << "&Center" << true << "E&Q Curve" << true;
    QTest::newRow("150 HLS") << 150 << 3 << "H&ue" << true << "" << true;
    QTest::newRow("151 mask back") << 151 << 3 << "H&ue band" << true << "Show mask" << true;
    QTest::newRow("160 balance") << 160 << 1 << "&Match" << true << "" << true;
    QTest::newRow("230 unsharp") << 230 << 2 << "&Filter" << true << "" << false;
    QTest::newRow("400 limit") << 400 << 3 << "&Shadows" << true << "Histogram" << false;
    QTest::newRow("411 map red") << 411 << 2 << "&Center" << true << "Histogram" << false;
    QTest::newRow("501 mask midtones") << 501 << 2 << "&Band" << true << "" << false;
    QTest::newRow("510 interlace") << 510 << 2 << "&Blend" << true << "" << false;
    QTest::newRow("3 soften") << 3 << 1 << "" << false << "" << false;
    QTest::newRow("999 JPEG") << 999 << 1 << "" << false << "" << false;
}

void FilterDialogTest::layoutsByType() {
    QFETCH(int, type);
    QFETCH(int, sliders);
    QFETCH(QString, name1);
    QFETCH(bool, reset);
    QFETCH(QString, curve);
    QFETCH(bool, panel);
    Document doc;
    doc.surface = Gradient(64, 64);
    // A single shared range of -127..255 at 0 is used for every type, so only the layout chosen by
    // the type differs between rows.
    TFXdlg d(doc, QStringLiteral("t"), {}, {}, Param(type, -127, 255, 0));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(d.SliderGroups[size_t(i)]->isVisible(), i < sliders);
    if (name1.isEmpty())
        QVERIFY(!d.lblFilter->isVisible());
    else
        QCOMPARE(d.lblFilter->text(), name1);
    QCOMPARE(d.btnReset->isVisible(), reset);
    QCOMPARE(d.btnCurve->isVisible(), !curve.isEmpty());
    if (!curve.isEmpty()) QCOMPARE(d.btnCurve->text(), curve);
    QCOMPARE(d.PanelColor->isVisible(), panel);
    // Type 160 shows the panel but is left out of the "Color Base" caption and grey background
    // check.
    if (panel && type != 160) {
        QCOMPARE(d.PanelColor->text(), QStringLiteral("Color Base"));
        QCOMPARE(d.PanelColor->palette().color(QPalette::Window), QColor(192, 192, 192));
    }
    // Each type leaves a screenshot such as lumara_fxdlg_140.png in the temp directory.
    d.grab().save(OutputPath(qPrintable(QStringLiteral("lumara_fxdlg_%1.png").arg(type))));
}

void FilterDialogTest::sharedGroupsCopySliderOne() {
    Document doc;
    doc.surface = Gradient(20, 20);
    // Param leaves separateGroups unset, so groups 2 and 3 copy slider1's range, position and
    // steps.
    TFilterDlgParam p = Param(120, -127, 127, 5, 8, 1);
    p.slider2 = {0, 10, 3, 1, 1}; // ignored: the groups are shared
    TFXdlg d(doc, QStringLiteral("Adjust Contrast"), {}, QStringLiteral("+127 (more)"), p);
    for (QScrollBar* b : {d.ScrollBarCustom, d.ScrollBarCustom2, d.ScrollBarCustom3}) {
        QCOMPARE(b->minimum(), -127);
        QCOMPARE(b->maximum(), 127);
        QCOMPARE(b->value(), 5);
        QCOMPARE(b->pageStep(), 8);
    }
    // An empty label shows the number.
    QCOMPARE(d.LabelMin2->text(), QStringLiteral("-127"));
    QCOMPARE(d.LabelMax3->text(), QStringLiteral("+127 (more)"));
}

void FilterDialogTest::separateGroupsKeepTheirOwn() {
    Document doc;
    doc.surface = Gradient(20, 20);
    // With separateGroups set, the endLabels in EqParam take the place of the "ignored" minimum
    // label.
    TFXdlg d(doc, QStringLiteral("Parametric Equalizer [All channels]"), QStringLiteral("ignored"),
             {}, EqParam(140));
    QCOMPARE(d.ScrollBarCustom2->minimum(), 7);
    QCOMPARE(d.ScrollBarCustom2->value(), 63);
    QCOMPARE(d.ScrollBarCustom3->minimum(), -127);
    QCOMPARE(d.EditCustom3->text(), QStringLiteral("0"));
    QCOMPARE(d.LabelMin->text(), QStringLiteral("0 (dark)"));
    QCOMPARE(d.LabelMax2->text(), QStringLiteral("127 (wide)"));
    QCOMPARE(d.LabelMax3->text(), QStringLiteral("+127 (boost)"));
    // InitialPositions holds the three positions the dialog opened with, the ones Reset goes back
    // to.
    QCOMPARE(d.InitialPositions(), (std::array<int, 3>{127, 63, 0}));
}

void FilterDialogTest::slider2StartsAtFilterValue2() {
    Document doc;
    doc.surface = Gradient(20, 20);
    // The document's FilterValue2 of 42 wins over slider2's own start position of 7 for this type.
    doc.FilterValue2 = 42;
    TFilterDlgParam p = Param(230, 0, 255, 10);
    p.separateGroups = true;
    p.slider2 = {0, 100, 7, 8, 1};
    TFXdlg d(doc, QStringLiteral("Unsharp mask"), {}, {}, p);
    QCOMPARE(d.ScrollBarCustom2->value(), 42);
    QCOMPARE(d.EditCustom2->text(), QStringLiteral("42"));
    QCOMPARE(d.InitialPositions()[1], 42);
}

void FilterDialogTest::unknownTypeOpensPlain() {
    Document doc;
    doc.surface = Gradient(50, 40);
    // Type 777 matches no known layout: one slider group, and Test previews nothing. Apply is
    // still clicked after that Test.
    Driver driver([](TFXdlg& d) {
        QVERIFY(!d.SliderGroups[1]->isVisible());
        QTest::mouseClick(d.btnTest, Qt::LeftButton);
        QVERIFY(!d.LastTestPreviewed());
        QTest::mouseClick(d.BtnOK, Qt::LeftButton);
    });
    doc.state.BatchRecording = true;
    // The result is slider 1's position of 4. Nothing is recorded, even though batch recording is
    // on.
    QCOMPARE(ShowFilterDialog(doc, QStringLiteral("?"), {}, {}, Param(777, 0, 10, 4)), 4);
    QVERIFY(doc.RecordedBatch.empty());
}

void FilterDialogTest::emptyImageTestsWithoutFailing() {
    // With an empty surface, Test leaves the after pane empty but still enables Apply. A click on
    // the before pane picks no colour, so PickedHue stays 0.
    Document doc; // no picture loaded
    TFXdlg d(doc, QStringLiteral("Gamma"), {}, {}, GammaParam());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::mouseClick(d.btnTest, Qt::LeftButton);
    QVERIFY(d.AfterPix->GetBitmap().Empty());
    QVERIFY(d.BtnOK->isEnabled());
    QTest::mouseClick(d.BeforePix, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(doc.PickedHue, 0);
}

void FilterDialogTest::applyIsDisabledUntilTest() {
    Document doc;
    doc.surface = Gradient(100, 100);
    bool openAfterApply = false;
    bool enabledBefore = true;
    // The driver records that Apply starts disabled and that neither a click on it nor Return
    // closes the dialog. Only after Test does Apply close it.
    Driver driver([&](TFXdlg& d) {
        enabledBefore = d.BtnOK->isEnabled();
        QTest::mouseClick(d.BtnOK, Qt::LeftButton);
        QTest::keyClick(&d, Qt::Key_Return); // the default button, still disabled
        openAfterApply = d.isVisible();
        QTest::mouseClick(d.btnTest, Qt::LeftButton);
        QVERIFY(d.BtnOK->isEnabled());
        QTest::mouseClick(d.BtnOK, Qt::LeftButton);
    });
    // The result of 100 is gamma's unmoved start position.
    QCOMPARE(ShowFilterDialog(doc, QStringLiteral("Gamma"), {}, {}, GammaParam()), 100);
    QVERIFY(!enabledBefore);
    QVERIFY(openAfterApply);
}

void FilterDialogTest::typing300ShowsTheMaximum() {
    Document doc;
    doc.surface = Gradient(20, 20);
    TFXdlg d(doc, QStringLiteral("Soften"), {}, {}, Param(3, 1, 255, 48));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // 300 is above the maximum of 255, so the box is rewritten to 255 and the bar follows.
    TypeInto(d.EditCustom, QStringLiteral("300"));
    QCOMPARE(d.EditCustom->text(), QStringLiteral("255"));
    QCOMPARE(d.ScrollBarCustom->value(), 255);
}

void FilterDialogTest::lettersPutThePositionBack() {
    Document doc;
    doc.surface = Gradient(20, 20);
    TFXdlg d(doc, QStringLiteral("Soften"), {}, {}, Param(3, 1, 255, 48));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // A page step of 8 from the start of 48 gives 56.
    d.ScrollBarCustom->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(d.EditCustom->text(), QStringLiteral("56"));
    // Text that is not a number puts back the bar's current 56, not the dialog's starting 48.
    TypeInto(d.EditCustom, QStringLiteral("abc"));
    QCOMPARE(d.EditCustom->text(), QStringLiteral("56"));
    QCOMPARE(d.ScrollBarCustom->value(), 56);
}

void FilterDialogTest::resetInMaskMidtones() {
    Document doc;
    doc.surface = Gradient(80, 60);
    doc.FilterValue2 = 20;
    // Mask midtones takes its second slider from FilterValue2 (20), not from any slider2 settings.
    TFilterDlgParam p = Param(501, 0, 255, 30);
    TFXdlg d(doc, QStringLiteral("Mask Midtones"), {}, {}, p);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.ScrollBarCustom2->value(), 20);
    QVERIFY(!d.LastTest());
    // For this type Reset goes to 100 and 99 rather than the opening 30 and 20. It also runs a
    // Test, so the document values and Apply's state change with it.
    QTest::mouseClick(d.btnReset, Qt::LeftButton);
    QCOMPARE(d.ScrollBarCustom->value(), 100);
    QCOMPARE(d.ScrollBarCustom2->value(), 99);
    QCOMPARE(d.EditCustom->text(), QStringLiteral("100"));
    QCOMPARE(d.EditCustom2->text(), QStringLiteral("99"));
    // Reset previews: a Test ran with the new values.
    QVERIFY(d.LastTest());
    QCOMPARE(d.LastTest()->sliders[0], 100);
    QCOMPARE(doc.FilterValue1, 100);
    QCOMPARE(doc.FilterValue2, 99);
    QVERIFY(d.BtnOK->isEnabled());
}

void FilterDialogTest::resetGoesBackToTheInitialPositions() {
    Document doc;
    doc.surface = Gradient(80, 60);
    // Unlike mask midtones, the equalizer's Reset goes back to InitialPositions, 127, 63 and 0,
    // after the third box was typed to 90 and the first bar sent to its minimum.
    TFXdlg d(doc, QStringLiteral("EQ"), {}, {}, EqParam(141));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    TypeInto(d.EditCustom3, QStringLiteral("90"));
    d.ScrollBarCustom->triggerAction(QAbstractSlider::SliderToMinimum);
    QTest::mouseClick(d.btnReset, Qt::LeftButton);
    QCOMPARE(d.Positions(), (std::array<int, 3>{127, 63, 0}));
    QCOMPARE(d.EditCustom3->text(), QStringLiteral("0"));
}

void FilterDialogTest::pickingPureRedInParametricEq() {
    Document doc;
    doc.surface = Gradient(120, 100);
    // A pure red block at 10..29, 10..29.
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x) {
            // Byte order is blue, green, red, so setting only the third byte makes the block pure
            // red.
            uint8_t* p = doc.surface.ScanLine(y) + 3 * x;
            p[0] = 0;
            p[1] = 0;
            p[2] = 255;
        }
    TFXdlg d(doc, QStringLiteral("Parametric Equalizer [All channels]"), {}, {}, EqParam(140));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Moving the centre slider away from its start shows that the pick itself sets it.
    d.ScrollBarCustom->setValue(30);
    // The point 15,20 lies inside the red block.
    QTest::mouseClick(d.BeforePix, Qt::LeftButton, {}, QPoint(15, 20));
    // The panel shows the picked pixel's hue, luminance and saturation. Its text is drawn in the
    // inverse colour, cyan on red.
    QCOMPARE(d.PanelColor->text(), QStringLiteral("H=0 L=1800 S=3600"));
    QCOMPARE(d.PanelColor->palette().color(QPalette::Window), QColor(255, 0, 0));
    QCOMPARE(d.PanelColor->palette().color(QPalette::WindowText), QColor(0, 255, 255));
    QCOMPARE(doc.PickedHue, 0);
    QCOMPARE(doc.PickedLum, 1800);
    QCOMPARE(doc.PickedSat, 3600);
    // FilterValue1..3 receive the picked pixel's red, green and blue. Here the pick also moves the
    // centre slider from 30 to 127.
    QCOMPARE(doc.FilterValue1, 255);
    QCOMPARE(doc.FilterValue2, 0);
    QCOMPARE(doc.FilterValue3, 0);
    QCOMPARE(d.ScrollBarCustom->value(), 127);
    QCOMPARE(d.EditCustom->text(), QStringLiteral("127"));
    d.grab().save(OutputPath("lumara_fxdlg_pick.png"));
}

void FilterDialogTest::pickingSetsOnlyTheEqSliders() {
    Document doc;
    doc.surface = Gradient(120, 100);
    // PixelColor packs red into bits 16..23, green into 8..15 and blue into the low byte, which is
    // how the checks below split it.
    const uint32_t colour = doc.surface.PixelColor(50, 40);
    TFXdlg d(doc, QStringLiteral("Gamma"), {}, {}, GammaParam());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.ScrollBarCustom->setValue(250);
    // In a non-equalizer dialog a pick still stores the colour in the document's filter values,
    // but the slider keeps its 250.
    QTest::mouseClick(d.BeforePix, Qt::LeftButton, {}, QPoint(50, 40));
    QCOMPARE(d.ScrollBarCustom->value(), 250);
    QCOMPARE(doc.FilterValue1, int(colour >> 16));
    QCOMPARE(doc.FilterValue3, int(colour & 0xFF));

    // Type 142, the green equalizer, moves the centre slider to the picked pixel's green
    // component.
    TFXdlg g(doc, QStringLiteral("EQ green"), {}, {}, EqParam(142));
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QTest::mouseClick(g.BeforePix, Qt::LeftButton, {}, QPoint(50, 40));
    QCOMPARE(g.ScrollBarCustom->value(), int(colour >> 8 & 0xFF));
}

void FilterDialogTest::testMatchesThePointOperation_data() {
    // Each row gives a type and the three slider positions Test is run with.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("s1");
    QTest::addColumn<int>("s2");
    QTest::addColumn<int>("s3");
    QTest::newRow("100 gamma") << 100 << 160 << 70 << 230;
    QTest::newRow("101 gamma global") << 101 << 60 << 0 << 0;
    // Type 103 is the row whose expected values are built from s1 alone (see the test body).
    QTest::newRow("103 gamma saturation") << 103 << 190 << 0 << 0;
    QTest::newRow("110 brightness") << 110 << 40 << -30 << 90;
    QTest::newRow("121 contrast global") << 121 << -70 << 0 << 0;
    QTest::newRow("133 lighting") << 133 << 40 << 200 << 0;
    QTest::newRow("135 saturation") << 135 << 20 << 160 << 0;
    QTest::newRow("141 EQ red") << 141 << 60 << 30 << -100;
    QTest::newRow("402 limit green") << 402 << 40 << 100 << 210;
}

// The after pane holds exactly what the type's operation row makes of the
// same region of the whole image.
void FilterDialogTest::testMatchesThePointOperation() {
    QFETCH(int, type);
    QFETCH(int, s1);
    QFETCH(int, s2);
    QFETCH(int, s3);
    Document doc;
    doc.surface = Gradient(600, 400);
    const Bitmap original = doc.surface;
    // The range -127..500 is wide enough for every row's positions on all three separate sliders.
    TFilterDlgParam p = Param(type, -127, 500, 0);
    p.separateGroups = true;
    p.slider2 = {-127, 500, 0, 8, 1};
    p.slider3 = {-127, 500, 0, 8, 1};
    TFXdlg d(doc, QStringLiteral("t"), {}, {}, p);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The before pane is scrolled so that the previewed region starts at 123,77 rather than at the
    // origin.
    d.BeforeBox->horizontalScrollBar()->setValue(123);
    d.BeforeBox->verticalScrollBar()->setValue(77);
    d.Sliders[0]->SetPosition(s1);
    d.Sliders[1]->SetPosition(s2);
    d.Sliders[2]->SetPosition(s3);
    QTest::mouseClick(d.btnTest, Qt::LeftButton);
    QVERIFY(d.LastTestPreviewed());
    // Test works on a copy: the document's surface is still byte for byte the original.
    QVERIFY(doc.surface.SamePixels(original));

    const QSize client = d.AfterBox->maximumViewportSize();
    // The region is the after pane's viewport at the before pane's scroll offset.
    const PreviewRegion region = {123, 77, client.width(), client.height()};
    Bitmap expected = CopyRegion24(original, region);
    const Operation* op = DialogOperation(type);
    QVERIFY(op);
    // The expected values come from the FilterValue1..3 that Test stored. Type 103 alone is
    // checked with s1 and two zeros.
    OperationValues values = {doc.FilterValue1, doc.FilterValue2, doc.FilterValue3};
    if (type == 103) values = {s1, 0, 0};
    ChannelMaps maps;
    Histograms hist;
    op->run(expected, maps, hist, values);
    const Bitmap& after = d.AfterPix->GetBitmap();
    QCOMPARE(after.Width(), client.width());
    QCOMPARE(after.Height(), client.height());
    QCOMPARE(d.AfterPix->size(), client);
    QVERIFY(after.SamePixels(expected));
    // This guards against an operation that changes nothing, which would let the equality above
    // pass trivially.
    QVERIFY(!after.SamePixels(CopyRegion24(original, region)));
}

void FilterDialogTest::testCopiesOnlyTheVisiblePart() {
    Document doc;
    // At 2000x1500, only the part in view is copied: the preview bitmap is the viewport's size, at
    // most 192 on a side, and 24 bits deep.
    doc.surface = Gradient(2000, 1500);
    TFXdlg d(doc, QStringLiteral("Gamma"), {}, {}, GammaParam());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::mouseClick(d.btnTest, Qt::LeftButton);
    const QSize client = d.AfterBox->maximumViewportSize();
    QVERIFY(client.width() <= 192 && client.height() <= 192);
    QCOMPARE(d.AfterPix->GetBitmap().Width(), client.width());
    QCOMPARE(d.AfterPix->GetBitmap().Height(), client.height());
    QCOMPARE(d.AfterPix->GetBitmap().Depth(), 24);

    // A picture smaller than the box is previewed whole.
    Document small;
    small.surface = Gradient(50, 30);
    // This dialog is never shown, so Test runs without any window exposure. The 50x30 picture fits
    // inside the box and comes back whole.
    TFXdlg s(small, QStringLiteral("Gamma"), {}, {}, GammaParam());
    QTest::mouseClick(s.btnTest, Qt::LeftButton);
    QCOMPARE(s.AfterPix->GetBitmap().Width(), 50);
    QCOMPARE(s.AfterPix->GetBitmap().Height(), 30);
}

// A mask type with no second picture to combine with previews nothing.
void FilterDialogTest::typeWithoutOperationShowsThePlainCopy() {
    Document doc;
    doc.surface = Gradient(100, 80);
    // Type 501 has nothing to combine with here. Test copies the whole 100x80 image unchanged, but
    // still enables Apply and stores slider 1 in FilterValue1.
    TFXdlg d(doc, QStringLiteral("Mask"), {}, {}, Param(501, 0, 255, 200));
    QTest::mouseClick(d.btnTest, Qt::LeftButton);
    QVERIFY(!d.LastTestPreviewed());
    QVERIFY(d.AfterPix->GetBitmap().SamePixels(doc.surface));
    QVERIFY(d.BtnOK->isEnabled());
    QCOMPARE(doc.FilterValue1, 200);
}

void FilterDialogTest::applyRecordsTheLineWhileRecording_data() {
    QTest::addColumn<bool>("recording");
    QTest::newRow("recording") << true;
    QTest::newRow("not recording") << false;
}

void FilterDialogTest::applyRecordsTheLineWhileRecording() {
    QFETCH(bool, recording);
    Document doc;
    doc.surface = Gradient(100, 100);
    doc.state.BatchRecording = recording;
    Driver driver([](TFXdlg& d) {
        // The gamma groups are shared but hold separate positions: red becomes 150, blue becomes
        // 80, and green stays at 100.
        TypeInto(d.EditCustom, QStringLiteral("150"));
        TypeInto(d.EditCustom3, QStringLiteral("80"));
        QTest::mouseClick(d.btnTest, Qt::LeftButton);
        QTest::mouseClick(d.BtnOK, Qt::LeftButton);
    });
    // The batch line lists the three positions in red, green, blue order, as in GAMMA=150,100,80.
    // TestedValue keeps the first slider's value from the last Test.
    QCOMPARE(ShowFilterDialog(doc, QStringLiteral("Gamma"), {}, {}, GammaParam()), 150);
    if (recording)
        QCOMPARE(doc.RecordedBatch, (std::vector<std::string>{"GAMMA=150,100,80"}));
    else
        QVERIFY(doc.RecordedBatch.empty());
    QCOMPARE(doc.FilterValue1, 150);
    QCOMPARE(doc.FilterValue3, 80);
    QCOMPARE(doc.TestedValue, 150);
}

void FilterDialogTest::applyAfterMovingTheSliderTestsAgain() {
    Document doc;
    doc.surface = Gradient(100, 100);
    doc.state.BatchRecording = true;
    Driver driver([](TFXdlg& d) {
        // The first Test runs at 0. Typing -20 afterwards means Apply has to test again before it
        // closes.
        QTest::mouseClick(d.btnTest, Qt::LeftButton);
        TypeInto(d.EditCustom, QStringLiteral("-20"));
        QTest::mouseClick(d.BtnOK, Qt::LeftButton);
    });
    QCOMPARE(ShowFilterDialog(doc, QStringLiteral("Brightness"), {}, {}, Param(111, -127, 127, 0)),
             -20);
    // Type 111 has one slider, so its value fills all three fields of the line and FilterValue2 as
    // well. TestedValue shows that Apply ran a fresh Test at -20.
    QCOMPARE(doc.RecordedBatch, (std::vector<std::string>{"BRIGHTNESS=-20,-20,-20"}));
    QCOMPARE(doc.TestedValue, -20);
    QCOMPARE(doc.FilterValue2, -20);
}

void FilterDialogTest::cancelLeavesTheImageAlone() {
    Document doc;
    doc.surface = Gradient(300, 250);
    const Bitmap original = doc.surface;
    doc.state.BatchRecording = true;
    Driver driver([](TFXdlg& d) {
        // 400 is inside gamma's range, and the Test and Reset that follow both preview.
        TypeInto(d.EditCustom, QStringLiteral("400"));
        QTest::mouseClick(d.btnTest, Qt::LeftButton);
        QTest::mouseClick(d.btnReset, Qt::LeftButton);
        QTest::mouseClick(d.BtnCancel, Qt::LeftButton);
    });
    // Cancel returns -999 however far the dialog got. The surface is compared by raw bytes and
    // nothing is recorded.
    QCOMPARE(ShowFilterDialog(doc, QStringLiteral("Gamma"), {}, {}, GammaParam()), -999);
    QCOMPARE(doc.surface.ImageSize(), original.ImageSize());
    QCOMPARE(std::memcmp(doc.surface.Bits(), original.Bits(), original.ImageSize()), 0);
    QVERIFY(doc.RecordedBatch.empty());

    // Escape closes the dialog the same way Cancel does.
    Driver escape([](TFXdlg& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    QCOMPARE(ShowFilterDialog(doc, QStringLiteral("Gamma"), {}, {}, GammaParam()), -999);
}

void FilterDialogTest::helpSaysItIsNotAvailable() {
    // The ScriptedDialogs object here catches the message box and records it in asked, so the test
    // does not block on it.
    ScriptedDialogs dialogs;
    Document doc;
    doc.surface = Gradient(20, 20);
    TFXdlg d(doc, QStringLiteral("Gamma"), {}, {}, GammaParam());
    QTest::mouseClick(d.btnHelp, Qt::LeftButton);
    QCOMPARE(dialogs.asked.size(), size_t(1));
    QCOMPARE(dialogs.asked[0].text, QStringLiteral("Help is not available yet."));
    QCOMPARE(dialogs.asked[0].kind, BoxKind::Information);
}

void FilterDialogTest::curveButtonWaitsForTheHistogramWindow() {
    Document doc;
    doc.surface = Gradient(20, 20);
    // For type 110 the Histogram button shows but stays disabled. Its tooltip mentions the
    // histogram window.
    TFXdlg d(doc, QStringLiteral("Brightness"), {}, {}, Param(110, -127, 127, 0));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(d.btnCurve->isVisible());
    QVERIFY(!d.btnCurve->isEnabled());
    QVERIFY(d.btnCurve->toolTip().contains(QStringLiteral("histogram window")));
    // Show mask is a Test and needs no window.
    TFXdlg m(doc, QStringLiteral("Mask"), {}, {}, Param(151, 0, 255, 10));
    QVERIFY(m.btnCurve->isEnabled());
    QTest::mouseClick(m.btnCurve, Qt::LeftButton);
    QVERIFY(m.LastTest());
}

void FilterDialogTest::eqCurveShowsTheMaps() {
    QString title;
    Histograms shown;
    int calls = 0;
    ScriptedDialogs dialogs;
    // The histogramWindow hook stands in for the histogram window, capturing its title and the
    // curves it is shown.
    dialogs.histogramWindow = [&](const QString& t, const Histograms& h) {
        title = t;
        shown = h;
        ++calls;
    };
    Document doc;
    doc.surface = Gradient(20, 20);
    TFXdlg d(doc, QStringLiteral("EQ"), {}, {}, EqParam(140));
    QVERIFY(d.btnCurve->isEnabled());
    // The gain is set straight on the slider pair with no Test. The curve click still stores it in
    // FilterValue3.
    d.Sliders[2]->SetPosition(100);
    QTest::mouseClick(d.btnCurve, Qt::LeftButton);
    QCOMPARE(calls, 1);
    QCOMPARE(title, QStringLiteral("Parametric EQ Curve"));
    ChannelMaps expected;
    Bitmap none;
    // The reference maps come from ApplyParametricEq on an empty bitmap with the positions 127, 63
    // and 100. The test then expects the red and blue curves shown to match those maps entry for
    // entry.
    ApplyParametricEq(none, expected, 127, 63, 100, kAllChannels);
    for (int i = 0; i < 256; ++i) {
        QCOMPARE(shown.HistRed[size_t(i)], int(expected.RedMap[size_t(i)]));
        QCOMPARE(shown.HistBlue[size_t(i)], int(expected.BlueMap[size_t(i)]));
    }
    // A gain of 100 at centre 127 lifts the green curve above the identity there.
    QVERIFY(shown.HistGreen[127] > 127);
    QCOMPARE(doc.FilterValue3, 100);
}

void FilterDialogTest::histogramButtonShowsTheUnchangedImage() {
    QString title;
    int red200 = -1;
    ScriptedDialogs dialogs;
    dialogs.histogramWindow = [&](const QString& t, const Histograms& h) {
        title = t;
        red200 = h.HistRed[200];
    };
    Document doc;
    doc.surface = Gradient(256, 20);
    // The document's histogram is worked out before the dialog opens.
    DoCalcHistogram(doc.surface, doc.histograms, false, false);
    // In a 256-wide gradient, red is x*255/256, so x=201 gives 51255/256 = 200. At least one
    // column therefore counts in bin 200, which makes before greater than zero.
    const int before = doc.histograms.HistRed[200];
    TFXdlg d(doc, QStringLiteral("Brightness"), {}, {}, Param(110, -127, 127, 0));
    d.Sliders[0]->SetPosition(100);
    QTest::mouseClick(d.btnTest, Qt::LeftButton); // the preview does not touch the histogram
    // The Histogram button shows the document's unmodified histogram, not one taken from the
    // preview.
    QTest::mouseClick(d.btnCurve, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Histogram [Unmodified image]"));
    QCOMPARE(red200, before);
    QVERIFY(before > 0);
}

void FilterDialogTest::hidingScrollBarsKeepsThePart() {
    Document doc;
    doc.surface = Gradient(800, 600);
    TFXdlg d(doc, QStringLiteral("Gamma"), {}, {}, GammaParam());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QScrollBar* h = d.BeforeBox->horizontalScrollBar();
    QScrollBar* v = d.BeforeBox->verticalScrollBar();
    // The 800x600 image is larger than the box, so both bars can reach these offsets.
    h->setValue(300);
    v->setValue(200);
    // Turning the bars off hides them but keeps the offsets: the pixmap stays shifted by
    // -300,-200.
    d.CheckScrollBars->setChecked(false);
    QCOMPARE(d.BeforeBox->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(h->value(), 300);
    QCOMPARE(v->value(), 200);
    QCOMPARE(d.BeforePix->pos(), QPoint(-300, -200));
    QTest::mouseClick(d.btnTest, Qt::LeftButton);
    // Gamma 100 is the identity: the after pane starts at the part in view.
    QCOMPARE(d.AfterPix->GetBitmap().PixelColor(0, 0), doc.surface.PixelColor(300, 200));
    // Turning them back on gives the as-needed policy with the same offsets.
    d.CheckScrollBars->setChecked(true);
    QCOMPARE(d.BeforeBox->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(h->value(), 300);
    QCOMPARE(v->value(), 200);
}

void FilterDialogTest::selectionOriginScrollsTheBeforePane() {
    Document doc;
    doc.surface = Gradient(800, 600);
    QPoint seen;
    bool firstPixelMatches = false;
    // The driver reads the offsets as the dialog first appears. It then checks that the after pane
    // starts at the origin's pixel.
    Driver driver([&](TFXdlg& d) {
        seen = QPoint(d.BeforeBox->horizontalScrollBar()->value(),
                      d.BeforeBox->verticalScrollBar()->value());
        TypeInto(d.EditCustom, QStringLiteral("100"));
        QTest::mouseClick(d.btnTest, Qt::LeftButton);
        // Gamma 100 is the identity: the after pane is the image from the origin.
        firstPixelMatches =
            d.AfterPix->GetBitmap().PixelColor(0, 0) == doc.surface.PixelColor(250, 140);
        QTest::mouseClick(d.BtnCancel, Qt::LeftButton);
    });
    // The last argument is the selection origin, which scrolls the before pane to 250,140.
    ShowFilterDialog(doc, QStringLiteral("Gamma"), {}, {}, GammaParam(), nullptr, QPoint(250, 140));
    QCOMPARE(seen, QPoint(250, 140));
    QVERIFY(firstPixelMatches);
}

void FilterDialogTest::selectionOriginOutsideStaysAtZero() {
    Document doc;
    doc.surface = Gradient(300, 200);
    QPoint seen(-1, -1);
    Driver driver([&](TFXdlg& d) {
        seen = QPoint(d.BeforeBox->horizontalScrollBar()->value(),
                      d.BeforeBox->verticalScrollBar()->value());
        QTest::mouseClick(d.BtnCancel, Qt::LeftButton);
    });
    // An x of 5000 lies outside the 300-wide image, and both offsets stay at 0. The in-range y of
    // 10 is not used either.
    ShowFilterDialog(doc, QStringLiteral("Gamma"), {}, {}, GammaParam(), nullptr, QPoint(5000, 10));
    QCOMPARE(seen, QPoint(0, 0));
}

void FilterDialogTest::gammaScreenshot() {
    Document doc;
    // The photo is optional: if it cannot be loaded the test warns and carries on with a gradient.
    const QString photo = QStringLiteral(LUMARA_CORPORA_DIR) +
                          QStringLiteral("/libtiff-test-images/images/rgb-3c-8b.ppm");
    QImage image(photo);
    if (image.isNull()) {
        qWarning("no photo at %s; using a gradient", qPrintable(photo));
        doc.surface = Gradient(400, 300);
    } else {
        doc.surface = FromImage(image);
    }
    const Bitmap original = doc.surface;
    TFXdlg d(doc, QStringLiteral("Adjust Gamma (1/100)"), QStringLiteral("1 (dark)"),
             QStringLiteral("500 (bright)"), GammaParam());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Three different gammas, so each channel is changed by a different amount.
    TypeInto(d.EditCustom, QStringLiteral("250"));
    TypeInto(d.EditCustom2, QStringLiteral("180"));
    TypeInto(d.EditCustom3, QStringLiteral("120"));
    QTest::mouseClick(d.btnTest, Qt::LeftButton);
    QVERIFY(d.LastTestPreviewed());
    // The after pane must differ from the unchanged region at the top left, while the document
    // itself stays untouched.
    QVERIFY(!d.AfterPix->GetBitmap().SamePixels(
        CopyRegion24(original, {0, 0, d.AfterPix->width(), d.AfterPix->height()})));
    QVERIFY(doc.surface.SamePixels(original));
    QVERIFY(d.grab().save(QStringLiteral("/tmp/fxdlg_gamma.png")));
}

QTEST_MAIN(FilterDialogTest)
#include "test_ui_filter_dialog.moc"
