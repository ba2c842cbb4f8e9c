// Opens a document with the application the desktop associates with it,
// through xdg-open (package xdg-utils).
#ifndef DESKTOPOPEN_H
#define DESKTOPOPEN_H

#include <string>

// True when the opener took the document: it ended with 0, or it is still
// running after OPEN_REPORT_MS (some desktops run the viewer in the
// opener's process, and the caller must not wait for the viewer to close).
// False when no opener could be started or it reported a failure.
bool OpenWithDesktop(const std::string& sPath);

const int OPEN_REPORT_MS = 3000;

#endif
