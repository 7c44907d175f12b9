#pragma once
// Outline (bookmark) trees and their destinations.
//
// An outline is a tree of shared nodes. A document's outlineRoot() is the invisible root; its children are
// the top-level bookmarks. Destinations point at a PDFPage handle; when a tree is installed in another
// document with setOutlineRoot(), destinations on pages that were inserted from elsewhere are mapped onto
// the copies of those pages at write time, and items whose page is not in the written document keep their
// label but get no destination.
//
// Ownership: a parent owns its children (shared pointers); a destination's page handle keeps that page's
// document data alive. A tree is used by one thread at a time.

#include <QPointF>
#include <QString>
#include <memory>
#include <vector>

#include "PDFPage.h"

class PDFDestination {
public:
    PDFDestination() = default;
    // A destination on a page at a point in page space (the view's upper-left corner).
    PDFDestination(const PDFPage& page, const QPointF& point) : m_page(page), m_point(point) {}
    static PDFDestination initWithPage(const PDFPage& page, const QPointF& point) { return {page, point}; }

    const PDFPage& page() const { return m_page; }
    QPointF point() const { return m_point; }
    bool isNull() const { return m_page.isNull(); }

private:
    PDFPage m_page;
    QPointF m_point;
};

class PDFOutline : public std::enable_shared_from_this<PDFOutline> {
public:
    PDFOutline() = default;
    ~PDFOutline();
    PDFOutline(const PDFOutline&) = delete;
    PDFOutline& operator=(const PDFOutline&) = delete;
    static std::shared_ptr<PDFOutline> init() { return std::make_shared<PDFOutline>(); }

    QString label() const { return m_label; }
    void setLabel(const QString& label) { m_label = label; }

    const PDFDestination& destination() const { return m_destination; }
    void setDestination(const PDFDestination& destination) { m_destination = destination; }

    // Inserts an item (with its own children) at index, clamped into 0..numberOfChildren(). An item that
    // already has a parent is removed from it first. Inserting an item into itself or into one of its own
    // descendants would make a cycle and is ignored.
    void insertChild(const std::shared_ptr<PDFOutline>& child, int index);
    void removeFromParent();
    int numberOfChildren() const { return static_cast<int>(m_children.size()); }
    std::shared_ptr<PDFOutline> childAtIndex(int index) const;
    // The item this one is a child of; nullptr for a root. Not an owning pointer: a parent that is destroyed
    // clears it in its children.
    PDFOutline* parent() const { return m_parent; }

    // Shown expanded in viewers.
    bool isOpen() const { return m_open; }
    void setIsOpen(bool open) { m_open = open; }

private:
    QString m_label;
    PDFDestination m_destination;
    std::vector<std::shared_ptr<PDFOutline>> m_children;
    PDFOutline* m_parent = nullptr;
    bool m_open = false;
};
