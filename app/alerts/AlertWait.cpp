/*
 * Hands one alert's answer over once: the atomic exchange lets only the first end() run and clear
 * the callback, then fulfils the promise that waitForAnswer reads.
 */
#include "AlertWait.h"

#include <utility>

AlertWait::AlertWait(qint64 dismissAnswer, std::function<void(qint64)> endCallback)
    : dismissAnswer_(dismissAnswer), endCallback_(std::move(endCallback)), future_(promise_.get_future()) {}

void AlertWait::end(qint64 answer) {
    if (answered_.exchange(true)) return;
    if (endCallback_) endCallback_(answer);
    endCallback_ = nullptr;
    promise_.set_value(answer);
}

qint64 AlertWait::waitForAnswer() { return future_.get(); }
