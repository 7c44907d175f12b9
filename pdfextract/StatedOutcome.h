#pragma once
// Outcomes that are no failure but that the user is told: "no images in this document", "the document has
// no text". An extraction tool states one when the document simply holds nothing of the kind it extracts;
// the caller shows it apart from failures (the harness prints "outcome: PATH: TEXT").
//
// Threads: one outcome per thread, like the failure reason; the entry point states it on the thread that
// called it. TakeStatedOutcome answers it and forgets it.

#include <QString>

void StateOutcome(const QString& outcome);
QString TakeStatedOutcome();
