#pragma once
// List bullets printed as characters. Qt draws the markers of bulleted lists (disc, circle, square) as shapes,
// which leave nothing in the PDF's text: the bullets would be missing when the text is extracted, searched
// or read aloud. While a PrintedListBullets lives, those lists draw no marker of Qt's, and draw() paints each
// item's bullet as a character ("•", "◦", "▪") in the item's own font and colour, where Qt puts its shape:
// before the first line, a space's width from the text. A list whose reader gave its labels a place
// (ListLabelHanging: DOCX, ODT) has every label, numbers too, drawn here, starting that far before the text,
// as word processors place them (Qt would end them just before the text).
//
// Only lists whose items all lie in the document's own flow are changed; a list inside a table or frame keeps
// Qt's shapes. Coordinates are the layout's (points on the 72-dpi writer).
//
// Threads: the document's. Create it while the document has a null page size (so that taking the markers
// away lays nothing out) and before the document is laid out for print; it gives the document a null page
// size again when it puts the markers back.

#include <QString>
#include <QTextBlock>
#include <QTextListFormat>
#include <utility>
#include <vector>

class QPainter;
class QTextDocument;
class QTextList;

class PrintedListBullets {
public:
    explicit PrintedListBullets(QTextDocument& document);
    ~PrintedListBullets();
    PrintedListBullets(const PrintedListBullets&) = delete;
    PrintedListBullets& operator=(const PrintedListBullets&) = delete;

    // Draws the bullets of the items whose first line begins within [top, bottom) of the laid-out document,
    // with the painter in document coordinates.
    void draw(QPainter& painter, double top, double bottom) const;

private:
    struct Item {
        QTextBlock block;
        QString bullet;       // the label: a bullet character, or the item's number with its prefix and suffix
        qreal hanging = 0;    // points the label starts before the text; 0: it ends a space before the text
    };
    QTextDocument& m_document;
    std::vector<std::pair<QTextList*, QTextListFormat>> m_saved;  // formats to put back
    std::vector<Item> m_items;                                    // in document order
};
