// The command registry and the window layout: the table refuses bad rows,
// every action of the window comes from it, each state rule switches with
// the document states that switch it, and the bars, view modes, pop-up menu,
// switchable keys and Esc behave as the window's user expects.
#include "ScriptedDialogs.h"
#include "app/settings/OptionsTarget.h"
#include "app/ui/TWebForm.h"
#include "codecs/model/Bitmap.h"
#include "document/Undo.h"
#include "gui/CommandRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWidgetAction>

#include <functional>
#include <set>
#include <tuple>

using namespace lumara;

namespace {

// The text is set to the id and run to a no-op, so a row passes the text and handler checks unless
// a case breaks it on purpose.
Command Row(const char* id, const char* menu = "", QList<QKeySequence> keys = {}) {
    Command c;
    c.id = QString::fromUtf8(id);
    c.text = c.id;
    c.menu = QString::fromUtf8(menu);
    c.shortcuts = keys;
    c.run = [] {};
    return c;
}

// A menu row has no handler; case 4 of tableRefusesBadRows shows a command row without one is
// refused.
Command MenuRow(const char* id) {
    Command c = Row(id);
    c.kind = CommandKind::Menu;
    c.run = nullptr;
    return c;
}

// A shown window with the blank image, as after start-up.
struct Window {
    // Declared before doc and form, so it exists for the whole life of the form.
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form;
    explicit Window(std::function<void(StartupInfo&)> setup = {})
        : form(doc, [&] {
              StartupInfo s;
              if (setup) setup(s);
              return s;
          }()) {
        form.show();
        // A window that is not exposed only gives a warning; the test goes on.
        if (!QTest::qWaitForWindowExposed(&form)) qWarning("the window was not exposed");
        form.FormActivate();
        // Processing events lets anything queued by show and FormActivate settle before the test
        // acts.
        QCoreApplication::processEvents();
    }
    QAction* action(const char* id) { return form.Action(QString::fromUtf8(id)); }
    QAction* popup(const char* id) { return form.commands.PopupAction(QString::fromUtf8(id)); }
    // Opens the pop-up as a right click on widget would and returns what it shows.
    QStringList popupItems(QWidget* widget) {
        // Start from another source, so a click that never reaches the window shows.
        form.PopupFrom = widget == form.statusBar() ? PopupSource::Image : PopupSource::StatusBar;
        // The state is refreshed with the deliberately wrong source, so items seen afterwards come
        // from the event's own handling.
        form.RefreshCommandState();
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(2, 2),
                            widget->mapToGlobal(QPoint(2, 2)));
        // sendEvent delivers the right click synchronously, so the menu's items are set when the
        // loop below reads them.
        QCoreApplication::sendEvent(widget, &e);
        QStringList shown;
        for (QAction* a : form.PopupMenu->actions())
            if (a->isVisible() && !a->isSeparator()) shown << a->text().remove(QLatin1Char('&'));
        form.PopupMenu->hide();
        return shown;
    }
};

void Collect(QMenu* menu, std::vector<QAction*>& out) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        // Submenu items are added before the action that holds the submenu, and separators are
        // skipped at every level.
        if (a->menu()) Collect(a->menu(), out);
        out.push_back(a);
    }
}

} // namespace

class CommandsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void tableRefusesBadRows_data();
    void tableRefusesBadRows();
    void everyActionComesFromTheTable();
    void rules_data();
    void rules();
    void everyRuleHasACase();
    void enableCommandsAfterTheFirstImage();
    void barsToggleAndKeysStillWork();
    void buttonTextOnlyWithTheToolBar();
    void viewModes_data();
    void viewModes();
    void minimalShowsAHiddenMenuBar();
    void toolBarOffInOptionsHidesItAtOnce();
    void popupFromBarsAndImage();
    void switchableShortcuts();
    void escapeLeavesFullScreen();
    void pathBoxEscapePutsTheFileBack();
    void backgroundIsTheSameAtStartAndAfterApply_data();
    void backgroundIsTheSameAtStartAndAfterApply();

  private:
    QTemporaryDir runtime_;
};

void CommandsTest::initTestCase() {
    QVERIFY(runtime_.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
}

void CommandsTest::tableRefusesBadRows_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("reason");
    QTest::newRow("duplicate id") << 0 << "the id is taken";
    QTest::newRow("duplicate key") << 1 << "is the key of";
    QTest::newRow("unknown menu") << 2 << "no menu";
    QTest::newRow("unknown rule") << 3 << "unknown rule";
    QTest::newRow("no handler") << 4 << "no handler";
    QTest::newRow("key on a menu") << 5 << "only commands take keys";
    QTest::newRow("repeated key in a row") << 6 << "repeated key";
}

void CommandsTest::tableRefusesBadRows() {
    QFETCH(int, which);
    QFETCH(QString, reason);
    CommandRegistry r;
    // The base table holds one menu and one command bound to Ctrl+O; every case adds one row that
    // clashes with it or is broken alone.
    r.Add({MenuRow("mnuFile"), Row("mnuOpen", "mnuFile", {QKeySequence(Qt::CTRL | Qt::Key_O)})});
    Command bad;
    switch (which) {
    case 0:
        bad = Row("mnuOpen", "mnuFile");
        break;
    case 1:
        bad = Row("mnuOther", "mnuFile", {QKeySequence(Qt::CTRL | Qt::Key_O)});
        break;
    case 2:
        bad = Row("mnuOther", "mnuNowhere");
        break;
    case 3:
        bad = Row("mnuOther", "mnuFile");
        // This rule is a lambda that is not one of the named rules, so the registry reports it as
        // unknown.
        bad.rule = [](const CommandStateInput&) { return CommandState{}; };
        break;
    case 4:
        bad = Row("mnuOther", "mnuFile");
        bad.run = nullptr;
        break;
    case 5:
        bad = MenuRow("mnuSub");
        bad.shortcuts = {QKeySequence(Qt::Key_F9)};
        break;
    case 6:
        // The same key twice inside one row is refused even though no other row uses it.
        bad = Row("mnuOther", "mnuFile", {QKeySequence(Qt::Key_F9), QKeySequence(Qt::Key_F9)});
        break;
    }
    try {
        r.Add({bad});
        QFAIL("the row was accepted");
    } catch (const CommandTableError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(reason), e.what());
    }
    // The refused Add leaves the table as it was, still with the two base rows.
    QCOMPARE(int(r.Commands().size()), 2);
}

void CommandsTest::everyActionComesFromTheTable() {
    Window w;
    std::set<QAction*> registered;
    for (const Command& c : w.form.commands.Commands()) {
        if (QAction* a = w.form.commands.Action(c.id)) registered.insert(a);
        if (QAction* a = w.form.commands.PopupAction(c.id)) registered.insert(a);
        if (c.kind == CommandKind::Action) QVERIFY2(bool(c.run), qPrintable(c.id));
        if (c.kind != CommandKind::Separator)
            QVERIFY2(!c.text.isEmpty() || c.menu.isEmpty(), qPrintable(c.id));
    }
    std::vector<QAction*> shown;
    for (QAction* top : w.form.menuBar()->actions()) {
        shown.push_back(top);
        // Menu bar items and all their submenus are gathered, including the submenu holders.
        if (top->menu()) Collect(top->menu(), shown);
    }
    Collect(w.form.PopupMenu, shown);
    for (QToolBar* bar : w.form.findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            // The path-box panel sits in its bar as a widget, not a command.
            if (!a->isSeparator() && !qobject_cast<QWidgetAction*>(a)) shown.push_back(a);
    // Actions added to the window itself are included too, since those carry keys when bars are
    // hidden.
    for (QAction* a : w.form.actions())
        shown.push_back(a);
    for (QAction* a : shown)
        QVERIFY2(registered.count(a),
                 qPrintable(a->text() + QStringLiteral(" is not a registered command")));
    // Every key reaches its command through the window, also with the menu bar hidden.
    for (const Command& c : w.form.commands.Commands())
        if (!c.shortcuts.isEmpty())
            QVERIFY2(w.form.actions().contains(w.form.commands.Action(c.id)), qPrintable(c.id));
}

// One case: a rule, the state it is asked in, and what it must say.
struct RuleCase {
    const char* rule;
    // Space-separated words; each word sets one field of the input, and an empty string leaves the
    // defaults.
    const char* state; // words, see rules()
    bool enabled, visible, checked;
};

// Each rule listed needs at least two distinct outcomes among its cases, checked by
// everyRuleHasACase.
const RuleCase kRuleCases[] = {
    {"AfterLoad", "", false, true, false},
    {"AfterLoad", "loaded", true, true, false},
    {"FitToWindow", "loaded", true, true, false},
    {"FitToWindow", "loaded fit", true, true, true},
    {"FullScreen", "", false, true, false},
    {"FullScreen", "loaded full", true, true, false},
    {"ScreenButton", "loaded full", true, true, true},
    {"ScreenButton", "loaded", true, true, false},
    {"AdjustWindow", "loaded", true, true, false},
    {"AdjustWindow", "loaded full", false, true, false},
    {"FitTo", "loaded", true, true, false},
    {"FitTo", "loaded full", false, true, false},
    {"FitTo", "loaded media", false, true, false},
    {"ZoomStep", "", true, true, false},
    {"ZoomStep", "fit", false, true, false},
    {"ZoomTo", "", true, true, false},
    {"ZoomTo", "fit", false, true, false},
    {"ZoomTo", "media", false, true, false},
    {"ImageMenus", "", false, true, false},
    {"ImageMenus", "loaded", true, true, false},
    {"ImageMenus", "loaded media", false, true, false},
    {"Negative", "bpp1", true, true, false},
    {"Negative", "bpp4", false, true, false},
    {"Negative", "bpp8", true, true, false},
    {"Negative", "bpp24", true, true, false},
    {"GrayShades", "bpp4", false, true, false},
    {"GrayShades", "bpp8", true, true, false},
    {"GrayShades", "bpp24", true, true, false},
    {"ReduceTo", "bpp1", false, true, false},
    {"ReduceTo", "bpp4", true, true, false},
    {"ReduceTo", "bpp24", true, true, false},
    {"Reduce256", "bpp8", false, true, false},
    {"Reduce256", "bpp24", true, true, false},
    {"Reduce16", "bpp4", false, true, false},
    {"Reduce16", "bpp8", true, true, false},
    {"PromoteTo", "bpp8", true, true, false},
    {"PromoteTo", "bpp24", false, true, false},
    {"Promote256", "bpp4", true, true, false},
    {"Promote256", "bpp8", false, true, false},
    {"Promote16", "bpp1", true, true, false},
    {"Promote16", "bpp4", false, true, false},
    {"Undo", "", false, true, false},
    {"Undo", "undo", true, true, false},
    {"Reload", "", false, true, false},
    {"Reload", "file", true, true, false},
    {"Pages", "", false, false, false},
    {"Pages", "pages", true, true, false},
    {"PageButton", "", false, true, false},
    {"PageButton", "pages", true, true, false},
    {"HandTool", "", true, true, true},
    {"HandTool", "nohand", true, true, false},
    {"MenuBarShown", "", true, true, true},
    {"MenuBarShown", "nomenu", true, true, false},
    {"ToolBarShown", "notool", true, true, false},
    {"ToolBarShown", "", true, true, true},
    {"StatusBarShown", "nostatus", true, true, false},
    {"StatusBarShown", "", true, true, true},
    {"PathBoxShown", "nopath", true, true, false},
    {"PathBoxShown", "", true, true, true},
    {"ButtonTextShown", "", true, true, true},
    {"ButtonTextShown", "notool", false, true, true},
    {"ButtonTextShown", "notext", true, true, false},
    {"Standard", "mode0", true, true, true},
    {"Standard", "mode1", true, true, false},
    {"Compact", "mode1", true, true, true},
    {"Compact", "mode2", true, true, false},
    {"Minimal", "mode2", true, true, true},
    {"Minimal", "", true, true, false},
    {"LayoutToggles", "", true, false, false},
    {"LayoutToggles", "fromstatus", true, true, false},
    {"LayoutToggles", "fromtool", true, true, false},
    {"LayoutToggles", "frompath", true, false, false},
    {"LayoutToggles", "full", true, false, false},
    {"LayoutToggles", "full nomax", true, true, false},
    {"LayoutSeparator", "", true, false, false},
    {"LayoutSeparator", "full nomax", true, true, false},
    {"LayoutSeparator", "full nomax fromtool", true, false, false},
    {"ImageContext", "", true, true, false},
    {"ImageContext", "frommedia", true, true, false},
    {"ImageContext", "fromstatus", true, false, false},
    {"ImageContext", "frompath", true, false, false},
    {"PopupPages", "pages", true, false, false},
    {"PopupPages", "pages list", true, true, false},
    {"PopupPages", "pages list fromtool", true, false, false},
    {"PopupPages", "list", true, false, false},
    {"ListMoves", "", false, false, false},
    {"ListMoves", "list", false, false, false},
    {"ListMoves", "list2", true, true, false},
    {"ListEntries", "", false, true, false},
    {"ListEntries", "list", true, true, false},
    {"ListMany", "list", false, true, false},
    {"ListMany", "list2", true, true, false},
    {"PopupListView", "list", true, false, false},
    {"PopupListView", "list2", true, true, false},
    {"PopupListView", "list2 frompath", true, false, false},
    {"PopupUnmark", "", true, false, false},
    {"PopupUnmark", "list", true, true, false},
    {"PopupUnmark", "list fromtool", true, false, false},
    {"PopupPathBox", "list", true, false, false},
    {"PopupPathBox", "frompath", true, false, false},
    {"PopupPathBox", "list frompath", true, true, false},
    {"SelectTool", "loaded", true, true, false},
    {"SelectTool", "loaded select", true, true, true},
    {"SelectTool", "select", false, true, true},
    {"SelectTool", "loaded media", false, true, false},
    {"WithSelection", "loaded", false, true, false},
    {"WithSelection", "loaded selection", true, true, false},
    {"WithSelection", "selection media", false, true, false},
    {"PasteImage", "loaded", false, true, false},
    {"PasteImage", "clip", true, true, false},
    {"PasteImage", "clip media", false, true, false},
    {"PasteSelection", "clip", false, true, false},
    {"PasteSelection", "selection", false, true, false},
    {"PasteSelection", "clip selection", true, true, false},
};

void CommandsTest::rules_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("checked");
    // The row name is the rule and the state joined by a space, such as "FitTo loaded media",
    // which names each case in the test output.
    for (const RuleCase& c : kRuleCases)
        QTest::newRow((QString::fromUtf8(c.rule) + QLatin1Char(' ') + QString::fromUtf8(c.state))
                          .toUtf8()
                          .constData())
            << QString::fromUtf8(c.rule) << QString::fromUtf8(c.state) << c.enabled << c.visible
            << c.checked;
}

void CommandsTest::rules() {
    QFETCH(QString, rule);
    QFETCH(QString, state);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);
    QFETCH(bool, checked);
    CommandStateInput in;
    in.handTool = true;
    // Words are matched whole, so "list2" does not also count as "list"; "list2 frompath" gives
    // listEntries 2 and the path-box source.
    const QStringList words = state.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto has = [&](const char* w) { return words.contains(QString::fromUtf8(w)); };
    in.commandsEnabled = has("loaded");
    in.fitToWindow = has("fit");
    in.fullScreen = has("full");
    // The layout flags default to on and are turned off only by their "no" words, matching the
    // window's start-up layout.
    in.maxFullScreen = !has("nomax");
    in.mediaMode = has("media");
    in.canUndo = has("undo");
    in.fileLoaded = has("file");
    in.pages = has("pages");
    in.listEntries = has("list") ? 1 : 0;
    if (has("list2")) in.listEntries = 2;
    in.handTool = !has("nohand");
    in.menuBar = !has("nomenu");
    in.toolBar = !has("notool");
    in.statusBar = !has("nostatus");
    in.pathBox = !has("nopath");
    in.buttonText = !has("notext");
    // If several bpp words were given, the last one in this loop wins; the same holds for the mode
    // words and the source words below.
    for (int bpp : {1, 4, 8, 24})
        if (has(QStringLiteral("bpp%1").arg(bpp).toUtf8().constData())) in.imageBitsPerPixel = bpp;
    for (int m = 0; m < 3; ++m)
        if (has(QStringLiteral("mode%1").arg(m).toUtf8().constData())) in.viewMode = m;
    in.selection = has("selection");
    in.selectMode = has("select");
    in.clipboardHasBitmap = has("clip");
    if (has("fromstatus")) in.source = PopupSource::StatusBar;
    if (has("fromtool")) in.source = PopupSource::ToolBar;
    if (has("frompath")) in.source = PopupSource::PathBox;
    if (has("frommedia")) in.source = PopupSource::MediaPlayer;
    CommandRule found = nullptr;
    // The rule is found by name; a name not in CommandRules leaves found null and the QVERIFY
    // fails.
    for (const NamedRule& r : CommandRules())
        if (rule == QLatin1String(r.name)) found = r.rule;
    QVERIFY(found);
    const CommandState s = found(in);
    QCOMPARE(s.enabled, enabled);
    QCOMPARE(s.visible, visible);
    QCOMPARE(s.checked, checked);
}

void CommandsTest::everyRuleHasACase() {
    // Each rule of the table has cases, and among them states that switch it.
    for (const NamedRule& r : CommandRules()) {
        // Outcomes are kept as distinct triples, so cases that all agree count once.
        std::set<std::tuple<bool, bool, bool>> outcomes;
        for (const RuleCase& c : kRuleCases)
            if (QLatin1String(c.rule) == QLatin1String(r.name))
                outcomes.insert({c.enabled, c.visible, c.checked});
        // A rule with no cases, or with cases that never change its answer, fails here.
        QVERIFY2(outcomes.size() >= 2, r.name);
    }
}

void CommandsTest::enableCommandsAfterTheFirstImage() {
    ScriptedDialogs dialogs;
    Document doc;
    StartupInfo startup;
    // The form is not shown and not yet activated, so no image exists.
    TWebForm form(doc, startup);
    // Before the first image the view and image commands wait for one.
    for (const char* id : {"mnuFitToWindow", "mnuFullScreen", "mnuAdjustWindow", "mnuColors",
                           "mnuImage", "mnuFitTo"})
        QVERIFY2(!form.Action(QString::fromUtf8(id))->isEnabled(), id);
    form.FormActivate(); // shows the blank image
    for (const char* id : {"mnuFitToWindow", "mnuFullScreen", "mnuAdjustWindow", "mnuColors",
                           "mnuImage", "mnuFitTo"})
        QVERIFY2(form.Action(QString::fromUtf8(id))->isEnabled(), id);
    // A 4-bit image: Negative waits for more colours.
    doc.state.ImageBitsPerPixel = 4;
    // The state is set directly, so RefreshCommandState re-runs the rules before isEnabled is
    // read.
    form.RefreshCommandState();
    QVERIFY(!form.Action(QStringLiteral("mnuColors__Negative"))->isEnabled());
    doc.state.ImageBitsPerPixel = 1;
    form.RefreshCommandState();
    QVERIFY(form.Action(QStringLiteral("mnuColors__Negative"))->isEnabled());
}

void CommandsTest::barsToggleAndKeysStillWork() {
    Window w;
    const struct {
        const char* id;
        std::function<QWidget*()> bar;
        // A pointer to the option flag, read through w.form.options for each toggle.
        bool TOptions::*flag;
    } toggles[] = {
        {"mnuMenuBar", [&] { return static_cast<QWidget*>(w.form.menuBar()); }, &TOptions::MenuBar},
        {"mnuToolBar", [&] { return static_cast<QWidget*>(w.form.Toolbar1); }, &TOptions::ToolBar},
        {"mnuStatusBar", [&] { return static_cast<QWidget*>(w.form.statusBar()); },
         &TOptions::StatusBar},
        {"mnuPathBox", [&] { return w.form.PanelHistory; }, &TOptions::PathBox},
    };
    for (const auto& t : toggles) {
        // Each bar starts shown, as the default layout gives, so one trigger must turn it off and
        // the next back on.
        QVERIFY(w.form.options.*t.flag);
        w.action(t.id)->trigger();
        QVERIFY2(!(w.form.options.*t.flag), t.id);
        QVERIFY2(t.bar()->isHidden(), t.id);
        QVERIFY2(!w.action(t.id)->isChecked(), t.id);
        w.action(t.id)->trigger();
        QVERIFY2(!t.bar()->isHidden(), t.id);
        QVERIFY2(w.action(t.id)->isChecked(), t.id);
    }
    // With the menu bar hidden its keys still reach the commands.
    w.action("mnuMenuBar")->trigger();
    QVERIFY(!w.doc.state.FitToWindow);
    // Ctrl+F must still reach Fit to window through the window's own actions.
    QTest::keyClick(&w.form, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w.doc.state.FitToWindow);
}

void CommandsTest::buttonTextOnlyWithTheToolBar() {
    Window w;
    QCOMPARE(w.form.Toolbar1->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    w.action("mnuButtonText")->trigger();
    QCOMPARE(w.form.Toolbar1->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QVERIFY(!w.form.options.ButtonText);
    w.action("mnuToolBar")->trigger();
    // With the tool bar hidden, Button text is disabled both in the menu and in the pop-up.
    QVERIFY(!w.action("mnuButtonText")->isEnabled());
    QVERIFY(!w.popup("mnuButtonText")->isEnabled());
    // Asked anyway (by Options), nothing changes while the bar is hidden.
    w.form.mnuButtonTextClick();
    QVERIFY(!w.form.options.ButtonText);
    w.action("mnuToolBar")->trigger();
    QVERIFY(w.action("mnuButtonText")->isEnabled());
}

void CommandsTest::viewModes_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("statusBar");
    QTest::addColumn<bool>("toolBar");
    QTest::addColumn<bool>("buttonText");
    QTest::addColumn<bool>("pathBox");
    QTest::newRow("Standard") << "mnuStandard" << true << true << true << true;
    QTest::newRow("Compact") << "mnuCompact" << false << true << false << true;
    // Minimal leaves the button text as it was (on here).
    QTest::newRow("Minimal") << "mnuMinimal" << false << false << true << false;
}

void CommandsTest::viewModes() {
    QFETCH(QString, mode);
    QFETCH(bool, statusBar);
    QFETCH(bool, toolBar);
    QFETCH(bool, buttonText);
    QFETCH(bool, pathBox);
    Window w;
    // Start from the opposite of Standard where it matters.
    w.action("mnuCompact")->trigger();
    w.form.Action(mode)->trigger();
    QCOMPARE(w.form.options.StatusBar, statusBar);
    QCOMPARE(!w.form.statusBar()->isHidden(), statusBar);
    QCOMPARE(w.form.options.ToolBar, toolBar);
    QCOMPARE(!w.form.Toolbar1->isHidden(), toolBar);
    // Compact has already turned button text off and Minimal keeps it, so Minimal expects false
    // here.
    QCOMPARE(w.form.options.ButtonText, mode == "mnuMinimal" ? false : buttonText);
    QCOMPARE(w.form.options.PathBox, pathBox);
    QCOMPARE(!w.form.PanelHistory->isHidden(), pathBox);
    // None of the three modes hides the menu bar.
    QVERIFY(w.form.options.MenuBar);
    // Each mode checks itself and only itself.
    for (const char* id : {"mnuStandard", "mnuCompact", "mnuMinimal"})
        QCOMPARE(w.action(id)->isChecked(), mode == QLatin1String(id));
}

void CommandsTest::minimalShowsAHiddenMenuBar() {
    Window w;
    w.action("mnuMenuBar")->trigger();
    QVERIFY(w.form.menuBar()->isHidden());
    // Ctrl+3 must reach Minimal through the window while the menu bar is hidden, and Minimal shows
    // the bar again.
    QTest::keyClick(&w.form, Qt::Key_3, Qt::ControlModifier);
    QVERIFY(!w.form.menuBar()->isHidden());
    QVERIFY(w.form.options.MenuBar);
}

void CommandsTest::toolBarOffInOptionsHidesItAtOnce() {
    Window w;
    TOptions boxes = w.form.options;
    boxes.ToolBar = false;
    boxes.PathBox = false;
    // The edited copy is applied against the live options and the form, so the bars must change at
    // once, not after a restart.
    ApplyOptions(boxes, w.form.options, w.form);
    QVERIFY(w.form.Toolbar1->isHidden());
    QVERIFY(w.form.PanelHistory->isHidden());
    QVERIFY(!w.form.options.ToolBar);
    // The menu check mark follows the option set from Options.
    QVERIFY(!w.action("mnuToolBar")->isChecked());
    boxes.ToolBar = true;
    ApplyOptions(boxes, w.form.options, w.form);
    QVERIFY(!w.form.Toolbar1->isHidden());
    QVERIFY(w.form.options.ToolBar);
}

void CommandsTest::popupFromBarsAndImage() {
    Window w;
    const QStringList toggles = {"Menu bar", "Tool bar", "Status bar", "Button text", "Path box"};
    // From the status bar the pop-up shows the layout toggles and no file commands; from the image
    // it is the other way round.
    const QStringList fromStatus = w.popupItems(w.form.statusBar());
    for (const QString& t : toggles)
        QVERIFY2(fromStatus.contains(t), qPrintable(t));
    QVERIFY(!fromStatus.contains(QStringLiteral("Open...")));
    const QStringList fromImage = w.popupItems(w.form.ScrollBox->viewport());
    for (const QString& t : toggles)
        QVERIFY2(!fromImage.contains(t), qPrintable(t));
    for (const char* item : {"Full screen", "Fit to window", "Zoom to...", "Open...", "Options..."})
        QVERIFY2(fromImage.contains(QString::fromUtf8(item)), item);
    // No pages: no Page submenu.
    QVERIFY(!fromImage.contains(QStringLiteral("Page")));
}

void CommandsTest::switchableShortcuts() {
    Window w;
    const std::set<QString> switchable = {"mnuUndo",       "mnuAdjustWindow", "mnuOptions",
                                          "mnuHistogram1", "mnuNext",         "mnuPrevious",
                                          "mnuFirst",      "mnuLast"};
    std::map<QString, QList<QKeySequence>> before;
    for (const Command& c : w.form.commands.Commands())
        before[c.id] = w.form.commands.Action(c.id) ? w.form.commands.Action(c.id)->shortcuts()
                                                    : QList<QKeySequence>{};
    w.form.DisableShortcuts();
    for (const Command& c : w.form.commands.Commands()) {
        QAction* a = w.form.commands.Action(c.id);
        if (!a) continue;
        // Only the eight switchable commands lose their keys; every other action keeps exactly its
        // list.
        if (switchable.count(c.id))
            QVERIFY2(a->shortcuts().isEmpty(), qPrintable(c.id));
        else
            QCOMPARE(a->shortcuts(), before[c.id]);
    }
    // The next activation of the window gives them back.
    w.form.FormActivate();
    for (const QString& id : switchable)
        QCOMPARE(w.form.Action(id)->shortcuts(), before[id]);
}

void CommandsTest::escapeLeavesFullScreen() {
    Window w;
    w.action("mnuFullScreen")->trigger();
    QVERIFY(w.form.FullScreenActive());
    QCOMPARE(w.action("mnuFullScreen")->text(), QStringLiteral("Normal window"));
    QVERIFY(w.action("btnScreen")->isChecked());
    // Cleared first, so only the Esc press can set it.
    w.doc.state.CancelRequest = false;
    // One Esc both asks for a cancel and leaves full screen, restoring the menu text and the
    // tool-bar button.
    QTest::keyClick(&w.form, Qt::Key_Escape);
    QVERIFY(w.doc.state.CancelRequest);
    QVERIFY(!w.form.FullScreenActive());
    QCOMPARE(w.action("mnuFullScreen")->text(), QStringLiteral("Full screen"));
    QVERIFY(!w.action("btnScreen")->isChecked());
}

void CommandsTest::pathBoxEscapePutsTheFileBack() {
    Window w;
    w.form.HistoryBox->setFocus();
    w.form.HistoryBox->setEditText(QStringLiteral("/somewhere/else.png"));
    QTest::keyClick(w.form.HistoryBox->lineEdit(), Qt::Key_Escape);
    // Esc puts back the current file's name, "Untitled" for the blank image, in place of the
    // edited text.
    QCOMPARE(w.form.HistoryBox->currentText(), QStringLiteral("Untitled"));
}

void CommandsTest::backgroundIsTheSameAtStartAndAfterApply_data() {
    QTest::addColumn<uint>("stored");
    QTest::newRow("plain colour") << 0x00336699u;
    QTest::newRow("button face") << 0x8000000Fu;
    QTest::newRow("window") << 0x80000005u;
}

void CommandsTest::backgroundIsTheSameAtStartAndAfterApply() {
    QFETCH(uint, stored);
    Window w([&](StartupInfo& s) { s.options.BackColor = stored; });
    // The scroll area's window colour is what the user sees behind the image at start.
    const QColor atStart = w.form.ScrollBox->palette().color(QPalette::Window);
    QCOMPARE(atStart, BackColorToQColor(stored));
    // The same setting applied again from Options paints the same colour.
    TOptions boxes = w.form.options;
    // A different colour is applied first, so the second apply is a real change back to the stored
    // value.
    boxes.BackColor = 0x00010203;
    ApplyOptions(boxes, w.form.options, w.form);
    boxes.BackColor = stored;
    ApplyOptions(boxes, w.form.options, w.form);
    QCOMPARE(w.form.ScrollBox->palette().color(QPalette::Window), atStart);
    // And the blank image is drawn in it too.
    w.form.BlankImage(true);
    // The blank image's pixel is unpacked as red in bits 16 to 23, green in 8 to 15 and blue in 0
    // to 7; for 0x00336699 that is 51, 102, 153.
    const QRgb blank = w.doc.surface.PixelColor(0, 0);
    // Both sides are rebuilt from red, green and blue only, so alpha does not take part in the
    // comparison.
    QCOMPARE(QColor(int((blank >> 16) & 255), int((blank >> 8) & 255), int(blank & 255)),
             QColor(atStart.red(), atStart.green(), atStart.blue()));
}

// The private slots run in declaration order, each test building its own Window, so no window
// state carries over between them.
QTEST_MAIN(CommandsTest)
#include "test_ui_commands.moc"
