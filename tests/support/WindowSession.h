#pragma once
// For the GUI tests of image commands: the main window with scripted dialogs
// (optionally with a file open), and a script that drives the next filter
// dialog. Header only: the tests that use it link the whole window.

#include "ScriptedDialogs.h"
#include "app/ui/TWebForm.h"
#include "document/ui/TPix.h"
#include "processing/dialogs/ui/TFXdlg.h"

#include <QAction>
#include <QScrollBar>
#include <QTest>

#include <array>

namespace lumara::testing {

// Slider positions, Test, then Apply or Cancel.
struct FilterScript {
    std::array<int, 3> positions{};
    int sliders = 0;
    bool apply = true;
    bool test = true;
    QString title;
    std::array<int, 3> opened{}; // positions the dialog opened with
    Bitmap preview;              // the after pane after the Test
};

inline void DriveFilterDialog(FilterScript& script) {
    ScriptedDialogs::Installed().Drive<TFXdlg>("TFXdlg", [&script](TFXdlg& dlg) {
        script.title = dlg.windowTitle();
        QScrollBar* bars[3] = {dlg.ScrollBarCustom, dlg.ScrollBarCustom2, dlg.ScrollBarCustom3};
        for (int i = 0; i < 3; ++i)
            script.opened[size_t(i)] = bars[i]->value();
        for (int i = 0; i < script.sliders; ++i)
            bars[i]->setValue(script.positions[size_t(i)]);
        if (script.test) {
            dlg.btnTestClick();
            script.preview = dlg.AfterPix->GetBitmap();
        }
        if (script.apply)
            dlg.BtnOKClick();
        else
            dlg.BtnCancelClick();
    });
}

// The window with scripted dialogs, optionally with a file open.
struct Session {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form{doc, StartupInfo{}};

    Session() { form.FormActivate(); }
    explicit Session(const QString& path) : Session() { Open(path); }
    void Open(const QString& path) {
        dialogs.fileAnswers.push_back({path});
        form.Action(QStringLiteral("mnuOpen"))->trigger();
        QVERIFY(doc.state.ImageLoaded);
    }
};

} // namespace lumara::testing
