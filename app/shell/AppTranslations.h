#pragma once
// The window's texts are looked up by key (qtTrId); this installs the English texts that come with the
// program. Call once on the main thread after the QApplication exists and before the window is built.
// Returns false when the compiled texts cannot be loaded (the keys themselves are shown then).

bool InstallAppTranslations();
