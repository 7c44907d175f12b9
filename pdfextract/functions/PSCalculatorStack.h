#pragma once
// The operand stack of the PostScript calculator.
//
// Items are booleans, 64-bit integers or reals. Pops of a given kind take the top item only when it has
// that kind and otherwise leave both the stack and their out value unchanged: that is the evaluator's
// operand rule. The stack holds at most kMaxItems items: a push beyond that is dropped and sets
// overflowed(), after which the evaluator abandons the run (the function's outputs become 0).
// Copy, Index and Roll do nothing for counts outside their bounds. One stack serves one evaluation at a
// time on one thread; Reset makes it ready for the next.

#include <cstddef>
#include <cstdint>
#include <vector>

enum PSItemKind : int32_t { PSItemBoolean = 0, PSItemInteger = 1, PSItemReal = 2 };

struct PSStackItem {
    double realValue = 0;
    PSItemKind kind = PSItemBoolean;
    int64_t integerValue = 0;
    uint8_t booleanValue = 0;
};

class PSCalculatorStack {
public:
    static constexpr int64_t kMaxItems = 1000;

    PSCalculatorStack() { Reset(); }

    // Empties the stack, clears the overflow mark and reserves room for 100 items.
    void Reset();

    void PushReal(double value);
    void PushInteger(int64_t value);
    void PushBoolean(bool value);

    // Integer (as a double) or real on top: stores it in out and removes it; otherwise nothing.
    void PopNumber(double& out);
    void PopInteger(int64_t& out);
    void PopBoolean(uint8_t& out);
    // Removes the top item, if any.
    void Pop();

    bool TopIsInteger() const { return !IsEmpty() && m_items.back().kind == PSItemInteger; }
    bool TopIsReal() const { return !IsEmpty() && m_items.back().kind == PSItemReal; }
    bool TopIsBoolean() const { return !IsEmpty() && m_items.back().kind == PSItemBoolean; }
    bool TopTwoAreIntegers() const;
    bool TopTwoAreNumbers() const;
    bool IsEmpty() const { return m_items.empty(); }
    bool HasFewerThan(int64_t n) const { return count() < n; }
    // The top item's kind is a or b; false for an empty stack.
    bool TopKindIs(PSItemKind a, PSItemKind b) const;

    void Clear() { m_items.clear(); }
    void Reverse();
    // 0 < n <= count: pushes copies of the top n items, the deepest first.
    void Copy(int64_t n);
    // 0 <= n < count: pushes a copy of the item n places below the top.
    void Index(int64_t n);
    // 0 < n <= count: shifts the top n items circularly by j places (j > 0 moves the top item down).
    void Roll(int64_t n, int64_t j);

    int64_t count() const { return int64_t(m_items.size()); }
    int64_t top() const { return count() - 1; }
    const PSStackItem& item(int64_t index) const { return m_items[size_t(index)]; }
    bool overflowed() const { return m_overflowed; }

private:
    bool Reserve(int64_t extra);
    void Push(const PSStackItem& item);

    std::vector<PSStackItem> m_items;
    bool m_overflowed = false;
};
