#pragma once
// poppler reports damaged input, its own recoveries and wrong passwords on stderr. Every failure that reaches
// the user here is answered with a reason instead, so poppler's messages (those of its core, through
// poppler-qt6) are silenced once per process before the first document is opened. Thread-safe; later calls do nothing.
void SilencePopplerMessages();
