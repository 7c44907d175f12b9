/*
 * Holds one stated outcome per thread, and taking it returns it and clears it.
 */
#include "StatedOutcome.h"

namespace {
thread_local QString t_outcome;
}

void StateOutcome(const QString& outcome) { t_outcome = outcome; }

QString TakeStatedOutcome() {
    QString outcome;
    outcome.swap(t_outcome);
    return outcome;
}
