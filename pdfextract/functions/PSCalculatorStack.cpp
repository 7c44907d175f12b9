// The PostScript calculator's operand stack.
#include "PSCalculatorStack.h"

#include <algorithm>

// Leaves the stack ready for a new evaluation, so nothing from an earlier run, including an
// overflow, carries over.
void PSCalculatorStack::Reset() {
    m_items.clear();
    m_items.reserve(100);
    m_overflowed = false;
}

// The check on count plus extra against kMaxItems (1000) comes before any item is added. A refusal
// sets the sticky overflow mark, which Execute tests before each token. With 999 items, Reserve(1)
// passes and Reserve(2) fails.
bool PSCalculatorStack::Reserve(int64_t extra) {
    if (count() + extra > kMaxItems) {
        m_overflowed = true;
        return false;
    }
    return true;
}

void PSCalculatorStack::Push(const PSStackItem& item) {
    // Past the limit the item is dropped rather than pushed, so the stack never holds more than
    // kMaxItems.
    if (Reserve(1)) m_items.push_back(item);
}

void PSCalculatorStack::PushReal(double value) {
    PSStackItem item;
    item.kind = PSItemReal;
    item.realValue = value;
    Push(item);
}

void PSCalculatorStack::PushInteger(int64_t value) {
    PSStackItem item;
    item.kind = PSItemInteger;
    item.integerValue = value;
    Push(item);
}

void PSCalculatorStack::PushBoolean(bool value) {
    PSStackItem item;
    item.kind = PSItemBoolean;
    item.booleanValue = value ? 1 : 0;
    Push(item);
}

// An integer is widened to a double. A boolean or empty top leaves both the stack and out
// unchanged.
void PSCalculatorStack::PopNumber(double& out) {
    if (TopIsInteger()) {
        out = double(m_items.back().integerValue);
        m_items.pop_back();
    } else if (TopIsReal()) {
        out = m_items.back().realValue;
        m_items.pop_back();
    }
}

void PSCalculatorStack::PopInteger(int64_t& out) {
    if (!TopIsInteger()) return;
    out = m_items.back().integerValue;
    m_items.pop_back();
}

void PSCalculatorStack::PopBoolean(uint8_t& out) {
    if (!TopIsBoolean()) return;
    out = m_items.back().booleanValue;
    m_items.pop_back();
}

void PSCalculatorStack::Pop() {
    if (!IsEmpty()) m_items.pop_back();
}

bool PSCalculatorStack::TopTwoAreIntegers() const {
    const size_t n = m_items.size();
    return n >= 2 && m_items[n - 1].kind == PSItemInteger && m_items[n - 2].kind == PSItemInteger;
}

bool PSCalculatorStack::TopTwoAreNumbers() const {
    const size_t n = m_items.size();
    // Non-boolean here means integer or real, in either mix.
    return n >= 2 && m_items[n - 1].kind != PSItemBoolean && m_items[n - 2].kind != PSItemBoolean;
}

bool PSCalculatorStack::TopKindIs(PSItemKind a, PSItemKind b) const {
    return !IsEmpty() && (m_items.back().kind == a || m_items.back().kind == b);
}

void PSCalculatorStack::Reverse() { std::reverse(m_items.begin(), m_items.end()); }

void PSCalculatorStack::Copy(int64_t n) {
    // n is at most count, so the copies at most double the stack before the limit check. On [a b
    // c], Copy(2) gives [a b c b c].
    if (n <= 0 || n > count() || !Reserve(n)) return;
    const size_t first = m_items.size() - size_t(n);
    for (size_t i = 0; i < size_t(n); ++i) m_items.push_back(m_items[first + i]);
}

void PSCalculatorStack::Index(int64_t n) {
    // Index(0) duplicates the top. On [a b c], Index(2) pushes a.
    if (n < 0 || n >= count() || !Reserve(1)) return;
    m_items.push_back(m_items[m_items.size() - 1 - size_t(n)]);
}

void PSCalculatorStack::Roll(int64_t n, int64_t j) {
    // On [a b c], Roll(3, 1) gives [c a b] and Roll(3, -1) gives [b c a].
    if (n <= 0 || n > count() || j == 0) return;
    // Rolling by j equals rolling by j modulo n, which keeps a huge j cheap.
    int64_t shift = j % n;
    // C++ % keeps the sign of j, so a negative remainder is moved into 0..n-1. With j = -4 and n =
    // 3, -4 % 3 is -1, which becomes 2.
    if (shift < 0) shift += n;
    if (shift == 0) return;
    const auto first = m_items.end() - n;
    // j > 0 moves the top item below the others: a right rotation of the top n items.
    std::rotate(first, m_items.end() - shift, m_items.end());
}
