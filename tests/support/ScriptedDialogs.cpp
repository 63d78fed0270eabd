/*
 * Answers modal questions for tests. Each question is recorded in asked and answered from the
 * front of its queue, with a fixed answer when the queue is empty. Each form runs its registered
 * driver, or is rejected, from inside its own modal loop.
 */
#include "ScriptedDialogs.h"

#include <QTimer>

namespace lumara {

// Both the driver and the reject are posted by a zero timer owned by the form, so they run only
// once exec has entered the event loop. Without the reject, exec would wait forever for input.
int ScriptedDialogs::ExecForm(QDialog& form) {
    formsShown.push_back(form.objectName());
    const auto it = forms_.find(form.objectName());
    if (it != forms_.end()) {
        // A copy: the driver may replace itself while it runs.
        auto driver = it->second;
        QTimer::singleShot(0, &form, [&form, driver] { driver(form); });
    } else {
        QTimer::singleShot(0, &form, [&form] { form.reject(); });
    }
    return form.exec();
}

void ScriptedDialogs::ShowHistogram(const QString& title, const Histograms& histograms) {
    if (histogramWindow) histogramWindow(title, histograms);
}

ScriptedDialogs& ScriptedDialogs::Installed() {
    auto* d = dynamic_cast<ScriptedDialogs*>(InstalledDialogs());
    if (!d) qFatal("no scripted dialogs installed");
    return *d;
}

// With an empty queue the answer is OK for an OK box, Cancel for OK/Cancel, and No for any other
// button set.
BoxResult ScriptedDialogs::Message(const QString& text, BoxKind kind, BoxButtons buttons) {
    asked.push_back({text, kind, buttons});
    if (!messageAnswers.empty()) {
        const BoxResult r = messageAnswers.front();
        messageAnswers.pop_front();
        return r;
    }
    switch (buttons) {
    case BoxButtons::OK:
        return BoxResult::OK;
    case BoxButtons::OKCancel:
        return BoxResult::Cancel;
    default:
        return BoxResult::No;
    }
}

// Recorded as an OK/Cancel information box with the caption and prompt on two lines. value changes
// only when the queued answer is ok.
bool ScriptedDialogs::Input(const QString& caption, const QString& prompt, QString& value) {
    asked.push_back(
        {caption + QLatin1Char('\n') + prompt, BoxKind::Information, BoxButtons::OKCancel});
    if (inputAnswers.empty()) return false;
    auto [ok, text] = inputAnswers.front();
    inputAnswers.pop_front();
    if (ok) value = text;
    return ok;
}

QStringList ScriptedDialogs::OpenFiles(FileDialogRequest& request) {
    fileRequests.push_back(request);
    if (fileAnswers.empty()) return {};
    QStringList r = fileAnswers.front();
    fileAnswers.pop_front();
    return r;
}

// The filter answer selects the last ";;"-separated entry that starts with it. The file name then
// comes from the same queue, and is recorded the same way, as OpenFiles.
QString ScriptedDialogs::SaveFile(FileDialogRequest& request) {
    if (!filterAnswers.empty()) {
        const QString wanted = filterAnswers.front();
        filterAnswers.pop_front();
        for (const QString& entry : request.filter.split(QStringLiteral(";;")))
            if (entry.startsWith(wanted)) request.selectedFilter = entry;
    }
    const QStringList r = OpenFiles(request);
    return r.isEmpty() ? QString() : r.front();
}

QString ScriptedDialogs::ExistingDirectory(const QString&, const QString&) {
    if (directoryAnswers.empty()) return {};
    QString r = directoryAnswers.front();
    directoryAnswers.pop_front();
    return r;
}

bool ScriptedDialogs::ChooseColor(QColor& color) {
    if (colorAnswers.empty()) return false;
    auto [ok, c] = colorAnswers.front();
    colorAnswers.pop_front();
    if (ok) color = c;
    return ok;
}

} // namespace lumara
