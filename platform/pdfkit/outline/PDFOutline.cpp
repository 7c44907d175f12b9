#include "PDFOutline.h"

#include <algorithm>

PDFOutline::~PDFOutline() {
    for (const auto& child : m_children) {
        if (child) child->m_parent = nullptr;
    }
}

void PDFOutline::insertChild(const std::shared_ptr<PDFOutline>& child, int index) {
    if (!child) return;
    for (const PDFOutline* ancestor = this; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor == child.get()) return;
    }
    // Keep the item alive while it moves: its old parent may hold the only reference.
    const std::shared_ptr<PDFOutline> keep = child;
    keep->removeFromParent();
    const int clamped = std::clamp(index, 0, numberOfChildren());
    m_children.insert(m_children.begin() + clamped, keep);
    keep->m_parent = this;
}

void PDFOutline::removeFromParent() {
    if (!m_parent) return;
    auto& siblings = m_parent->m_children;
    const auto it = std::find_if(siblings.begin(), siblings.end(),
                                 [this](const std::shared_ptr<PDFOutline>& item) { return item.get() == this; });
    m_parent = nullptr;
    // Erasing may release the last reference to this item, so nothing of it is touched afterwards.
    if (it != siblings.end()) siblings.erase(it);
}

std::shared_ptr<PDFOutline> PDFOutline::childAtIndex(int index) const {
    if (index < 0 || index >= numberOfChildren()) return nullptr;
    return m_children[static_cast<size_t>(index)];
}
