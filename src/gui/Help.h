#pragma once
// The help pages: HTML installed with the program, one anchor per help
// context, opened in the desktop's browser.

#include <QString>

namespace lumara {

// The folder holding index.html: $LUMARA_HELP_DIR, else share/lumara/help
// beside the program's installation; empty when neither has the pages.
QString HelpFolder();
// Opens the page of context (0: the contents); says so when the pages are
// not installed or no browser could open them.
void ShowHelpTopic(int context);

} // namespace lumara
