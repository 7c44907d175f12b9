// RTF reader: control words and destinations of RTF into a QTextDocument (through RTFDocumentBuilder).
//
// Group state (character and paragraph properties, destination, \uc count) is a stack bounded at
// kRTFMaxGroupDepth; deeper input fails. Text bytes are decoded in the code page of the current font's
// \fcharset, else the document's (\ansicpg; Windows-1252 by default). Truncated input gives the document read
// so far. Destinations we do not render (\info, \stylesheet, headers, footers, footnotes, field
// instructions, anything starting with \*) are skipped. One reader per call; no shared state.

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextDocument>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DocumentBuilding.h"
#include "DocumentReaders.h"
#include "RTFCodePages.h"
#include "RTFDocumentBuilder.h"
#include "RTFControlWords.h"
#include "RTFLexer.h"
#include "RTFReaderInternal.h"
#include "RTFReaderState.h"
#include "ReaderImages.h"

namespace {

// Shape: inside {\*\shpinst}, where only the picture of the shape's "pib" property is read; ShapeName: the
// name of a shape property ({\sn name}).
enum class Destination { Text, Skip, FontTable, ColorTable, Picture, Attachment, Object, Alternate, Shape, ShapeName };

// Each new group starts as a copy of its parent's state (see GroupOpen in read()), so formatting
// and destination are inherited, and popping the group restores the parent's.
struct GroupState {
    Destination destination = Destination::Text;
    RTFCharState chr;
    RTFParaState para;
    int unicodeSkip = 1;
    bool listLabel = false;  // inside \listtext: the label a list item shows
};

constexpr int kMaxTwips = 31680;  // 22 inches: larger indents and spacings are clamped
// Cells past this count in one row definition are dropped at their \cellx.
constexpr int kMaxRowCells = 64;
// Attachment files larger than this are not read.
constexpr qint64 kMaxAttachmentBytes = 256 * 1024 * 1024;

// Used for indents, line spacing and cell edges, which may be negative; for example, \li40000
// becomes 31680.
int clampTwips(int value) { return std::clamp(value, -kMaxTwips, kMaxTwips); }
// Padding is never negative, and more than 10 inches on a side is taken as 10 inches.
int clampPadding(int value) { return std::clamp(value, 0, 14400); }

// Answers -1 for anything that is not a hex digit; picture data skips such characters, so spaces
// and line breaks inside hex data are ignored.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Checked only against the first character of the text that follows an attachment group.
bool isAttachmentMark(QChar c) {
    return c.unicode() == 0x00AC || c.unicode() == 0xFFFC || c.unicode() == 0x200B;
}

// The natural size of a picture in points, from its resolution (72 dpi when it has none).
QSizeF naturalSize(const QImage& image) {
    // A picture that records no resolution is shown at 96 pixels per inch, as word processors do.
    const double dpmX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 96 / 0.0254;
    const double dpmY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 96 / 0.0254;
    // dpm * 0.0254 is dots per inch, so points = pixels * 72 / dpi. For example, 960 pixels at 96
    // dpi give 960 * 72 / 96 = 720 points.
    return QSizeF(image.width() * 72 / (dpmX * 0.0254), image.height() * 72 / (dpmY * 0.0254));
}

class RTFReader {
public:
    // bytes must outlive the reader: both bytes_ and the lexer keep a reference to it.
    RTFReader(const QByteArray& bytes, const QString& baseFolder, const QHash<QString, QByteArray>* attachments)
        : bytes_(bytes), lexer_(bytes), baseFolder_(baseFolder), attachments_(attachments) {}

    std::unique_ptr<QTextDocument> read(QString* error);

private:
    // Needs a non-empty stack; read() dispatches no token before the first GroupOpen has pushed a
    // state.
    GroupState& top() { return stack_.back(); }
    bool inText() const { return stack_.back().destination == Destination::Text; }
    // Text in a hidden run, or outside the text destination, is dropped rather than emitted.
    bool textVisible() const { return inText() && !stack_.back().chr.hidden; }

    void handleText(QByteArrayView text);
    void handleHexByte(unsigned char byte);
    void handleSymbol(char symbol);
    void handleWord(const RTFToken& token);
    bool handleBinary(int count);
    void closeGroup();

    int currentCodePage() const;
    void appendBytes(QByteArrayView bytes);
    void flushBytes();
    void emitText(const QString& text);
    void finishListLabel();
    // A side of the cell's or the row's padding, or its unit (\clpad*, \clpadf*, \trpadd*, \trpaddf*).
    void setPadding(RTFWord word, int value);
    // Appends the pending list label sized (and, unless it has a font of its own, set) as itemFormat.
    void placeListLabel(const QTextCharFormat& itemFormat);
    // Pending code-page bytes are flushed first, so the character lands after the text read before
    // it.
    void emitChar(char16_t c) {
        if (!textVisible()) return;
        flushBytes();
        emitText(QString(QChar(c)));
    }
    // One UTF-16 unit of \uN: a high surrogate waits for the low one that completes it; a surrogate without
    // its partner becomes U+FFFD.
    void emitUnicodeUnit(char16_t unit);
    // Writes a high surrogate still waiting for its partner as U+FFFD.
    void resolveSurrogate();
    void endParagraph(bool pageBreak);

    QTextCharFormat charFormat() const;
    QTextBlockFormat blockFormat() const;

    void commitFontEntry();
    void commitColor();
    // A picture of the text, or with shape the picture of that shape, framed by it unless it states a size.
    void finishPicture(const RTFShapeState* shape = nullptr);
    void finishAttachment();

    const QByteArray& bytes_;
    RTFLexer lexer_;
    QString baseFolder_;
    const QHash<QString, QByteArray>* attachments_;
    RTFDocumentBuilder* builder_ = nullptr;
    RTFTextDecoder decoder_;

    std::vector<GroupState> stack_;
    bool star_ = false;
    int pendingSkip_ = 0;
    bool truncated_ = false;

    int ansiCodePage_ = 1252;
    int defaultFont_ = 0;
    int defaultTabTwips_ = 720;  // \deftab
    std::unordered_map<int, RTFFontInfo> fonts_;
    RTFFontEntry fontEntry_;
    QVector<QColor> colors_;
    int red_ = -1, green_ = -1, blue_ = -1;
    RTFRowDefinition row_;
    RTFCellState cell_;
    RTFRowPaddingState rowPadding_;
    RTFPictureState picture_;
    RTFShapeState shape_;
    RTFAttachmentState attachment_;
    bool swallowAttachmentMark_ = false;

    QByteArray pendingBytes_;
    int pendingCodePage_ = 0;
    char16_t pendingHighSurrogate_ = 0;
    // The list label being read, its format at its start, and whether it is in a table.
    QString label_;
    QTextCharFormat labelFormat_;
    bool labelInTable_ = false;
    bool labelOwnFont_ = false;  // the label's group names a font other than the document's default
    // A label read whole, waiting for the item's first text (or its paragraph's end) to take its size.
    QString pendingLabel_;
};

std::unique_ptr<QTextDocument> RTFReader::read(QString* error) {
    // Leading spaces, tabs and line ends are tolerated before the header.
    qsizetype start = 0;
    while (start < bytes_.size() && (bytes_[start] == ' ' || bytes_[start] == '\t' || bytes_[start] == '\r' ||
                                     bytes_[start] == '\n'))
        ++start;
    // Only the header is checked here; a non-RTF input returns null with an error, and no document
    // is made.
    if (!QByteArrayView(bytes_).sliced(start).startsWith("{\\rtf")) {
        if (error) *error = QStringLiteral("not an RTF document");
        return nullptr;
    }

    auto document = std::make_unique<QTextDocument>();
    // The builder lives on this frame; builder_ points to it only until read() returns and is
    // reset at the end.
    RTFDocumentBuilder builder(document.get(), &row_);
    builder_ = &builder;
    stack_.reserve(64);

    bool done = false;
    while (!done && !truncated_) {
        RTFToken token = lexer_.next();
        if (token.kind == RTFToken::Kind::End) break;
        if (stack_.empty() && token.kind != RTFToken::Kind::GroupOpen) continue;  // white space before the header

        // Characters after \uN that stand in for it in readers without Unicode.
        if (pendingSkip_ > 0) {
            switch (token.kind) {
            case RTFToken::Kind::Text: {
                const qsizetype n = std::min<qsizetype>(pendingSkip_, token.text.size());
                pendingSkip_ -= int(n);
                token.text = token.text.sliced(n);
                if (token.text.isEmpty()) continue;
                break;
            }
            case RTFToken::Kind::HexByte:
            case RTFToken::Kind::ControlSymbol: --pendingSkip_; continue;
            case RTFToken::Kind::ControlWord:
                --pendingSkip_;
                if (token.word == "bin" && token.hasParameter && token.parameter > 0) {
                    QByteArrayView ignored;
                    if (!lexer_.takeBinary(token.parameter, &ignored)) truncated_ = true;
                }
                continue;
            // A group boundary ends the skip, and the token is then handled as usual.
            default: pendingSkip_ = 0; break;
            }
        }

        switch (token.kind) {
        case RTFToken::Kind::GroupOpen:
            // Flushing before the push makes pending bytes take the format of the group they were
            // read in, since emitText uses the top group's format.
            flushBytes();
            // \* applies only to the control word directly after it.
            star_ = false;
            // The depth limit fails the whole read rather than truncating it.
            if (int(stack_.size()) >= kRTFMaxGroupDepth) {
                if (error) *error = QStringLiteral("RTF groups are nested too deeply");
                return nullptr;
            }
            stack_.push_back(stack_.empty() ? GroupState{} : stack_.back());
            break;
        case RTFToken::Kind::GroupClose:
            flushBytes();
            star_ = false;
            // Closing the outermost group ends reading; the outer state is never popped, so top()
            // stays valid.
            if (stack_.size() <= 1) {
                done = true;  // the document's own group ends; anything after it is not read
                break;
            }
            closeGroup();
            break;
        case RTFToken::Kind::Text: handleText(token.text); break;
        case RTFToken::Kind::HexByte: handleHexByte(token.byte); break;
        case RTFToken::Kind::ControlSymbol: handleSymbol(token.symbol); break;
        case RTFToken::Kind::ControlWord:
            if (token.word == "bin") {
                // \bin is handled here because its bytes bypass the lexer; a count that runs past
                // the end marks the input truncated and stops the loop.
                if (!handleBinary(token.hasParameter ? token.parameter : 0)) truncated_ = true;
            } else {
                handleWord(token);
            }
            break;
        case RTFToken::Kind::End: break;
        }
    }

    // Order matters: pending bytes and a lone high surrogate are written first. Then groups left
    // open are closed so pictures and attachments still finish. Then a waiting list label is
    // placed. Only then is the last paragraph formatted.
    flushBytes();
    resolveSurrogate();
    // A truncated file ends inside its groups: finish pictures and attachments still open.
    while (stack_.size() > 1) closeGroup();
    placeListLabel(charFormat());
    builder.finish(blockFormat(), charFormat());
    // \deftab is in twips and the tab stops are in points: 720 twips give 36 points.
    textread::SetDefaultTabStops(*document, defaultTabTwips_ / 20.0);
    builder_ = nullptr;
    return document;
}

void RTFReader::closeGroup() {
    // Copied before the pop because the destination and label flag of the group being closed are
    // still needed.
    const GroupState closed = stack_.back();
    stack_.pop_back();
    const Destination parent = stack_.back().destination;
    switch (closed.destination) {
    case Destination::FontTable: commitFontEntry(); break;
    case Destination::Picture:
        // Groups inside a picture inherit its Picture destination, so only the group whose parent
        // is not a picture finishes it. A picture directly under a shape is framed by that shape.
        if (parent == Destination::Shape) finishPicture(&shape_);
        else if (parent != Destination::Picture) finishPicture();
        break;
    case Destination::Attachment:
        // As with pictures, only the outermost attachment group finishes the attachment.
        if (parent != Destination::Attachment) finishAttachment();
        break;
    default: break;
    }
    // Only leaving the outermost \listtext group ends the label; inner groups inherit listLabel.
    if (closed.listLabel && !stack_.back().listLabel) finishListLabel();
}

// A label with no number or bullet is only the separator after an empty one (a heading's outline level
// without numbering): it is left out, as readers that number from the list table show nothing there.
void RTFReader::finishListLabel() {
    // label_ is emptied here, so the next \listtext starts fresh.
    const QString label = std::exchange(label_, QString());
    // An empty label also returns here, because all_of is true for an empty string.
    if (std::all_of(label.begin(), label.end(), [](QChar c) { return c.isSpace(); })) return;
    pendingLabel_ = label;
}

void RTFReader::setPadding(RTFWord word, int value) {
    // The arithmetic needs the 16 padding words to be consecutive in the order of the case list in
    // handleWord. That order is four cell sides, four cell units, four row sides, then four row
    // units. For example, RowPaddingLeftUnit has index 13: 13 >= 8 selects the row, 13 % 4 = 1 is
    // the side, and 13 % 8 = 5 >= 4 selects the unit.
    const int index = int(word) - int(RTFWord::CellPaddingTop);
    RTFPadding& padding = index < 8 ? cell_.padding : rowPadding_.padding;
    const auto side = RTFPadding::Side(index % 4);
    if (index % 8 < 4)
        padding.twips[side] = clampPadding(value);
    else
        padding.unit[side] = value;
}

// Word processors number items from the list table and draw the label in the item's size; \listtext, which
// they skip, usually resets its characters to the document's default (\plain). So the label takes the
// item's size, and its font too unless the label names one (a Symbol bullet).
void RTFReader::placeListLabel(const QTextCharFormat& itemFormat) {
    // The label is taken out as it is appended, so it is placed only once.
    if (pendingLabel_.isEmpty()) return;
    QTextCharFormat format = labelFormat_;
    // The item's size replaces the label's only when the item has one.
    if (itemFormat.fontPointSize() > 0) format.setFontPointSize(itemFormat.fontPointSize());
    if (!labelOwnFont_ && itemFormat.hasProperty(QTextFormat::FontFamilies))
        format.setFontFamilies(itemFormat.fontFamilies().toStringList());
    builder_->appendText(std::exchange(pendingLabel_, QString()), format, labelInTable_);
}

int RTFReader::currentCodePage() const {
    // The group's \f wins, else the \deff font. Its code page applies when the font table gave
    // one; otherwise the document's \ansicpg applies.
    const int number = stack_.back().chr.font >= 0 ? stack_.back().chr.font : defaultFont_;
    const auto found = fonts_.find(number);
    if (found != fonts_.end() && found->second.codePage > 0) return found->second.codePage;
    return ansiCodePage_;
}

void RTFReader::appendBytes(QByteArrayView bytes) {
    const int codePage = currentCodePage();
    // A change of code page flushes first, so bytes of different code pages are never decoded
    // together. Bytes of one code page split across several tokens, such as hex-escaped multi-byte
    // characters, stay together.
    if (!pendingBytes_.isEmpty() && codePage != pendingCodePage_) flushBytes();
    // Recorded after the flush, so the buffer's code page always matches the bytes in it.
    pendingCodePage_ = codePage;
    pendingBytes_.append(bytes);
}

void RTFReader::flushBytes() {
    if (pendingBytes_.isEmpty()) return;
    const QString text = decoder_.decode(pendingBytes_, pendingCodePage_);
    pendingBytes_.clear();
    emitText(text);
}

void RTFReader::emitUnicodeUnit(char16_t unit) {
    if (!textVisible()) return;
    flushBytes();
    // A low surrogate completes a waiting high one into a single pair. Any other unit first turns
    // a waiting high surrogate into U+FFFD.
    if (QChar::isLowSurrogate(unit) && pendingHighSurrogate_) {
        const QChar pair[2] = {QChar(pendingHighSurrogate_), QChar(unit)};
        pendingHighSurrogate_ = 0;
        emitText(QString(pair, 2));
        return;
    }
    resolveSurrogate();
    if (QChar::isHighSurrogate(unit)) {
        pendingHighSurrogate_ = unit;
        return;
    }
    // A low surrogate that arrives with no high one before it is replaced.
    emitText(QString(QChar(QChar::isLowSurrogate(unit) ? char16_t(QChar::ReplacementCharacter) : unit)));
}

void RTFReader::resolveSurrogate() {
    if (!pendingHighSurrogate_) return;
    pendingHighSurrogate_ = 0;
    emitText(QString(QChar(QChar::ReplacementCharacter)));
}

void RTFReader::emitText(const QString& text) {
    // Text of any kind first writes out a high surrogate left unpaired.
    resolveSurrogate();
    QString visible = text;
    // Only the first text after an attachment group is checked. The flag is cleared whether or not
    // a mark was removed.
    if (swallowAttachmentMark_ && !visible.isEmpty()) {
        // The character that stands for an attachment in the text follows its group.
        if (isAttachmentMark(visible.front())) visible.remove(0, 1);
        swallowAttachmentMark_ = false;
    }
    // Inside \listtext, text is gathered into the label instead of the document. The format and
    // table state are captured at the label's first text.
    if (top().listLabel) {
        if (label_.isEmpty()) {
            labelFormat_ = charFormat();
            labelInTable_ = top().para.inTable;
            labelOwnFont_ = top().chr.font >= 0 && top().chr.font != defaultFont_;
        }
        label_ += visible;
        return;
    }
    const QTextCharFormat format = charFormat();
    // A waiting label is placed just before the item's first text, taking that text's size and
    // font.
    placeListLabel(format);
    builder_->appendText(visible, format, top().para.inTable);
}

void RTFReader::endParagraph(bool pageBreak) {
    // A \par inside the font table, a picture or a skipped destination is ignored.
    if (!inText()) return;
    flushBytes();
    resolveSurrogate();
    // The attachment mark must follow within the same paragraph to be dropped.
    swallowAttachmentMark_ = false;
    placeListLabel(charFormat());
    builder_->endParagraph(blockFormat(), charFormat(), top().para.inTable, pageBreak);
}

void RTFReader::handleText(QByteArrayView text) {
    switch (top().destination) {
    case Destination::Text: {
        if (top().chr.hidden) break;
        // Control characters other than tabs are not text (a few writers leave NULs or form feeds behind).
        const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; };
        // Fast path: the bytes are appended without a copy when there is nothing to strip.
        if (std::none_of(text.begin(), text.end(), isControl)) {
            appendBytes(text);
            break;
        }
        QByteArray kept;
        for (const char c : text)
            if (!isControl(c)) kept.append(c);
        appendBytes(kept);
        break;
    }
    case Destination::FontTable:
        // Each ';' ends one font entry. Name bytes are kept raw until the commit, which decodes
        // them in the font's own code page.
        for (const char c : text) {
            if (c == ';')
                commitFontEntry();
            else
                fontEntry_.nameBytes.append(c);
        }
        break;
    case Destination::ColorTable:
        // Only ';' matters here, since the numbers arrive as \red, \green and \blue. Each ';' adds
        // one entry. For example, "{\colortbl;\red255\green0\blue0;}" gives an invalid color at
        // index 0 and red at index 1.
        for (const char c : text)
            if (c == ';') commitColor();
        break;
    case Destination::Picture:
        // Hex digits pair up high nibble first. A digit left over waits in pendingNibble across
        // tokens: "8" followed by "9F" gives byte 0x89, with F waiting.
        for (const char c : text) {
            const int value = hexValue(c);
            if (value < 0) continue;
            if (picture_.pendingNibble < 0) {
                picture_.pendingNibble = value;
            } else {
                picture_.data.append(char(picture_.pendingNibble * 16 + value));
                picture_.pendingNibble = -1;
            }
        }
        break;
    case Destination::Attachment: attachment_.nameBytes.append(text); break;
    case Destination::ShapeName:
        // Property names are capped at 64 bytes.
        if (shape_.propertyName.size() < 64) shape_.propertyName.append(text.data(), text.size());
        break;
    case Destination::Shape:
    case Destination::Skip:
    case Destination::Object:
    case Destination::Alternate: break;
    }
}

// \'hh bytes take the same code-page path as plain text, so they decode together with the text
// around them.
void RTFReader::handleHexByte(unsigned char byte) {
    const char c = char(byte);
    switch (top().destination) {
    case Destination::Text:
        if (!top().chr.hidden) appendBytes(QByteArrayView(&c, 1));
        break;
    case Destination::FontTable: fontEntry_.nameBytes.append(c); break;
    case Destination::Attachment: attachment_.nameBytes.append(c); break;
    default: break;
    }
}

void RTFReader::handleSymbol(char symbol) {
    switch (symbol) {
    case '*': star_ = true; return;
    case '\\':
    case '{':
    case '}':
        // An escaped backslash or brace is a literal character in text and in font and attachment
        // names.
        if (top().destination == Destination::Text) {
            emitChar(char16_t(symbol));
        } else if (top().destination == Destination::FontTable) {
            fontEntry_.nameBytes.append(symbol);
        } else if (top().destination == Destination::Attachment) {
            attachment_.nameBytes.append(symbol);
        }
        return;
    case '~': emitChar(0x00A0); return;
    case '-': emitChar(0x00AD); return;
    case '_': emitChar(0x2011); return;
    // A backslash before a line end is a paragraph mark.
    case '\n': endParagraph(false); return;
    case '\t': emitChar(u'\t'); return;
    default: return;
    }
}

// A non-positive count reads nothing. When too few bytes remain, the rest of the input is skipped
// and false marks the read as truncated. Bytes outside a picture are consumed and dropped.
bool RTFReader::handleBinary(int count) {
    if (count <= 0) return true;
    QByteArrayView data;
    if (!lexer_.takeBinary(count, &data)) {
        lexer_.skipToEnd();
        return false;
    }
    flushBytes();
    if (top().destination == Destination::Picture) picture_.data.append(data);
    return true;
}

void RTFReader::handleWord(const RTFToken& token) {
    const std::optional<RTFWord> found = LookUpRTFWord(token.word);
    // star_ is consumed by this word whether or not the word is known.
    const bool starred = star_;
    star_ = false;
    if (!found) {
        // An unknown destination marked \* is skipped whole; other unknown words are ignored.
        if (starred) top().destination = Destination::Skip;
        return;
    }
    const RTFWord word = *found;
    if (starred && word != RTFWord::ShapePicture && word != RTFWord::UnicodeAlternate &&
        !(word == RTFWord::ShapeInstance && top().destination == Destination::Text)) {
        top().destination = Destination::Skip;
        return;
    }
    const int value = token.parameter;
    // A flag word with no parameter or a non-zero one turns the property on: \b and \b2 set bold,
    // \b0 clears it.
    const bool on = !token.hasParameter || value != 0;
    GroupState& state = top();
    RTFCharState& chr = state.chr;
    RTFParaState& para = state.para;

    // Words that change formatting end the run of text gathered so far.
    flushBytes();

    switch (word) {
    case RTFWord::FontTable:
        state.destination = Destination::FontTable;
        fontEntry_ = RTFFontEntry{};
        break;
    case RTFWord::ColorTable:
        state.destination = Destination::ColorTable;
        red_ = green_ = blue_ = -1;
        break;
    case RTFWord::SkipDestination: state.destination = Destination::Skip; break;
    case RTFWord::Picture:
        if (state.destination == Destination::Shape) {
            // The shape's own picture; fills and other pictures of its properties are not content.
            const bool isShapePicture = shape_.propertyName.trimmed() == "pib" && !shape_.pictureTaken;
            state.destination = isShapePicture ? Destination::Picture : Destination::Skip;
            picture_ = RTFPictureState{};
            shape_.pictureTaken = shape_.pictureTaken || isShapePicture;
        } else if (state.destination == Destination::Text || state.destination == Destination::Skip ||
                   state.destination == Destination::Picture) {
            if (state.destination != Destination::Skip) state.destination = Destination::Picture;
            picture_ = RTFPictureState{};
        }
        break;
    case RTFWord::ShapeInstance:
        if (state.destination == Destination::Text && !chr.hidden) {
            state.destination = Destination::Shape;
            shape_ = RTFShapeState{};
        } else {
            state.destination = Destination::Skip;
        }
        break;
    case RTFWord::ShapeLeft: if (state.destination == Destination::Shape) shape_.left = value; break;
    case RTFWord::ShapeTop: if (state.destination == Destination::Shape) shape_.top = value; break;
    case RTFWord::ShapeRight: if (state.destination == Destination::Shape) shape_.right = value; break;
    case RTFWord::ShapeBottom: if (state.destination == Destination::Shape) shape_.bottom = value; break;
    case RTFWord::ShapePropertyName:
        if (state.destination == Destination::Shape) {
            state.destination = Destination::ShapeName;
            shape_.propertyName.clear();
        }
        break;
    case RTFWord::ShapePropertyValue: break;
    case RTFWord::ShapePicture: break;  // {\*\shppict {\pict ...}}: the picture is read as it stands
    case RTFWord::Attachment:
        if (state.destination == Destination::Text) {
            state.destination = Destination::Attachment;
            attachment_ = RTFAttachmentState{};
        }
        break;
    case RTFWord::Object:
        if (state.destination == Destination::Text) state.destination = Destination::Object;
        break;
    case RTFWord::ObjectResult:
        // Inside an object only \objresult returns to text, so the object's stored result is
        // shown.
        if (state.destination == Destination::Object) state.destination = Destination::Text;
        break;
    case RTFWord::FieldResult: break;
    case RTFWord::ListText:
        // A \listtext nested in one already open is not restarted.
        if (state.destination == Destination::Text && !state.listLabel) {
            // A label still waiting (two labels with no text between) goes in first, as it was read.
            placeListLabel(charFormat());
            state.listLabel = true;
            label_.clear();
        }
        break;
    case RTFWord::UnicodePair:
        if (state.destination == Destination::Text) state.destination = Destination::Alternate;
        break;
    case RTFWord::UnicodeAlternate:
        if (state.destination == Destination::Alternate) state.destination = Destination::Text;
        break;

    case RTFWord::Ansi: ansiCodePage_ = 1252; break;
    case RTFWord::Mac: ansiCodePage_ = 10000; break;
    case RTFWord::Pc: ansiCodePage_ = 437; break;
    case RTFWord::Pca: ansiCodePage_ = 850; break;
    case RTFWord::AnsiCodePage:
        // Code pages outside 1..99999 are ignored.
        if (value > 0 && value < 100000) ansiCodePage_ = value;
        break;
    case RTFWord::DefaultFont: defaultFont_ = value; break;
    case RTFWord::DefaultTab:
        if (value > 0) defaultTabTwips_ = std::min(value, kMaxTwips);
        break;

    case RTFWord::FontFamilyNil: fontEntry_.hint = QFont::AnyStyle; break;
    case RTFWord::FontFamilyRoman: fontEntry_.hint = QFont::Serif; break;
    case RTFWord::FontFamilySwiss: fontEntry_.hint = QFont::SansSerif; break;
    case RTFWord::FontFamilyModern: fontEntry_.hint = QFont::TypeWriter; break;
    case RTFWord::FontFamilyScript: fontEntry_.hint = QFont::Cursive; break;
    case RTFWord::FontFamilyDecor: fontEntry_.hint = QFont::Decorative; break;
    case RTFWord::FontFamilyTech: fontEntry_.hint = QFont::AnyStyle; break;
    // \cpg, when given, wins over the charset's code page at commit.
    case RTFWord::FontCharset: fontEntry_.charsetCodePage = RTFCodePageForCharset(value); break;
    case RTFWord::FontCodePage:
        if (value > 0 && value < 100000) fontEntry_.explicitCodePage = value;
        break;

    // A component not given stays -1 until the ';'.
    case RTFWord::Red: red_ = std::clamp(value, 0, 255); break;
    case RTFWord::Green: green_ = std::clamp(value, 0, 255); break;
    case RTFWord::Blue: blue_ = std::clamp(value, 0, 255); break;

    case RTFWord::Plain: chr = RTFCharState{}; break;
    case RTFWord::Font:
        if (state.destination == Destination::FontTable) {
            // A new \f in the font table commits a previous entry whose name was not ended by ';'.
            if (!fontEntry_.nameBytes.isEmpty() || !fontEntry_.name.isEmpty()) commitFontEntry();
            fontEntry_ = RTFFontEntry{};
            fontEntry_.number = value;
        } else {
            chr.font = value;
        }
        break;
    // Half points: \fs24 is 12 points. A missing or non-positive value falls back to 24, and the
    // value is capped at 3276.
    case RTFWord::FontSize: chr.halfPoints = token.hasParameter && value > 0 ? std::min(value, 3276) : 24; break;
    case RTFWord::Bold: chr.bold = on; break;
    case RTFWord::Italic: chr.italic = on; break;
    case RTFWord::Underline:
        chr.underline = on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline;
        break;
    case RTFWord::UnderlineDotted: chr.underline = on ? QTextCharFormat::DotLine : QTextCharFormat::NoUnderline; break;
    case RTFWord::UnderlineDashed:
        chr.underline = on ? QTextCharFormat::DashUnderline : QTextCharFormat::NoUnderline;
        break;
    case RTFWord::UnderlineWave:
        chr.underline = on ? QTextCharFormat::WaveUnderline : QTextCharFormat::NoUnderline;
        break;
    case RTFWord::UnderlineNone: chr.underline = QTextCharFormat::NoUnderline; break;
    case RTFWord::Strike: chr.strike = on; break;
    case RTFWord::Foreground: chr.foreground = value; break;
    case RTFWord::Background: chr.background = value; break;
    case RTFWord::Superscript:
        chr.vertical = on ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal;
        break;
    case RTFWord::Subscript: chr.vertical = on ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal; break;
    case RTFWord::NoSuperSub: chr.vertical = QTextCharFormat::AlignNormal; break;
    case RTFWord::Caps: chr.caps = on ? QFont::AllUppercase : QFont::MixedCase; break;
    case RTFWord::SmallCaps: chr.caps = on ? QFont::SmallCaps : QFont::MixedCase; break;
    case RTFWord::Hidden: chr.hidden = on; break;
    case RTFWord::UnicodeSkip: state.unicodeSkip = std::clamp(value, 0, 16); break;
    case RTFWord::Unicode: {
        // \uN is a signed 16-bit value; anything outside that range is no character.
        const char16_t unit = value < -32768 || value > 65535 ? char16_t(0xFFFD)
                                                              : char16_t(value < 0 ? value + 65536 : value);
        if (state.destination == Destination::Text) {
            emitUnicodeUnit(unit);
        } else if (state.destination == Destination::FontTable) {
            // Pending name bytes are decoded before the unit is added, so the name keeps its
            // order.
            fontEntry_.name += decoder_.decode(fontEntry_.nameBytes, ansiCodePage_);
            fontEntry_.nameBytes.clear();
            fontEntry_.name += QChar(unit);
        }
        pendingSkip_ = state.unicodeSkip;
        break;
    }

    case RTFWord::ParagraphDefault: para = RTFParaState{}; break;
    case RTFWord::AlignLeft: para.alignment = Qt::AlignLeft; break;
    case RTFWord::AlignRight: para.alignment = Qt::AlignRight; break;
    case RTFWord::AlignCenter: para.alignment = Qt::AlignHCenter; break;
    case RTFWord::AlignJustify: para.alignment = Qt::AlignJustify; break;
    case RTFWord::LeftIndent: para.leftTwips = clampTwips(value); break;
    case RTFWord::RightIndent: para.rightTwips = clampTwips(value); break;
    case RTFWord::FirstIndent: para.firstTwips = clampTwips(value); break;
    case RTFWord::SpaceBefore: para.beforeTwips = std::clamp(value, 0, kMaxTwips); break;
    case RTFWord::SpaceAfter: para.afterTwips = std::clamp(value, 0, kMaxTwips); break;
    case RTFWord::LineSpacing: para.lineTwips = clampTwips(value); break;
    case RTFWord::LineMultiple: para.lineMultiple = on; break;
    case RTFWord::InTable: para.inTable = on; break;
    // \itapN puts the paragraph in a table for any N above zero.
    case RTFWord::TableLevel: para.inTable = value > 0; break;
    case RTFWord::PageBreakBefore: para.pageBreakBefore = on; break;
    case RTFWord::TabStop:
        // At most 64 tab stops per paragraph. Each \tx uses the kind set before it and then resets
        // the kind to left; a decimal tab aligns on '.'.
        if (para.tabs.size() < 64)
            para.tabs.append(QTextOption::Tab(std::clamp(value, 0, kMaxTwips) / 20.0, para.nextTabType,
                                              para.nextTabType == QTextOption::DelimiterTab ? QChar('.')
                                                                                             : QChar()));
        para.nextTabType = QTextOption::LeftTab;
        break;
    case RTFWord::TabRight: para.nextTabType = QTextOption::RightTab; break;
    case RTFWord::TabCenter: para.nextTabType = QTextOption::CenterTab; break;
    case RTFWord::TabDecimal: para.nextTabType = QTextOption::DelimiterTab; break;

    case RTFWord::Paragraph:
    case RTFWord::Section: endParagraph(false); break;
    case RTFWord::Page: endParagraph(true); break;
    // Nested tables are flattened: an inner cell becomes a tab and an inner row a line separator.
    case RTFWord::Line: emitChar(QChar::LineSeparator); break;
    case RTFWord::Tab:
    case RTFWord::NestedCell: emitChar(u'\t'); break;
    case RTFWord::NestedRow: emitChar(QChar::LineSeparator); break;
    case RTFWord::EmDash: emitChar(0x2014); break;
    case RTFWord::EnDash: emitChar(0x2013); break;
    case RTFWord::EmSpace: emitChar(0x2003); break;
    case RTFWord::EnSpace: emitChar(0x2002); break;
    case RTFWord::QuarterSpace: emitChar(0x2005); break;
    case RTFWord::Bullet: emitChar(0x2022); break;
    case RTFWord::LeftQuote: emitChar(0x2018); break;
    case RTFWord::RightQuote: emitChar(0x2019); break;
    case RTFWord::LeftDoubleQuote: emitChar(0x201C); break;
    case RTFWord::RightDoubleQuote: emitChar(0x201D); break;
    case RTFWord::ZeroWidthJoiner: emitChar(0x200D); break;
    case RTFWord::ZeroWidthNonJoiner: emitChar(0x200C); break;
    case RTFWord::LeftToRightMark: emitChar(0x200E); break;
    case RTFWord::RightToLeftMark: emitChar(0x200F); break;

    case RTFWord::RowDefaults:
        // \trowd starts a new row definition. The builder reads row_ through its pointer whenever
        // a row opens.
        row_ = RTFRowDefinition{};
        cell_ = RTFCellState{};
        rowPadding_ = RTFRowPaddingState{};
        break;
    case RTFWord::CellRightEdge:
        if (row_.cells.size() < kMaxRowCells) {
            // Twips to points: \cellx5760 puts the right edge at 288 points. The properties
            // gathered since the last \cellx belong to this cell. cell_ is reset afterwards even
            // when the cell is dropped at the cell limit.
            cell_.cell.rightEdge = clampTwips(value) / 20.0;
            cell_.cell.background = RTFCellShading(cell_, colors_);
            cell_.cell.padding = RTFCellPadding(cell_.padding, rowPadding_);
            row_.cells.append(cell_.cell);
        }
        cell_ = RTFCellState{};
        break;
    case RTFWord::CellMergeFirst: break;  // the first of merged cells is an ordinary cell
    case RTFWord::CellMerge: cell_.cell.mergesLeft = true; break;
    case RTFWord::CellColumnFirst: cell_.cell.startsColumn = true; break;
    case RTFWord::CellColumnMerge: cell_.cell.mergesUp = true; break;
    case RTFWord::CellBackground: cell_.background = value; break;
    case RTFWord::CellPattern: cell_.pattern = value; break;
    case RTFWord::CellShading: cell_.shading = std::clamp(value, 0, 10000); break;
    // A single cell border marks the whole row as having borders.
    case RTFWord::CellBorder: row_.borders = true; break;
    case RTFWord::CellPaddingTop:
    case RTFWord::CellPaddingLeft:
    case RTFWord::CellPaddingBottom:
    case RTFWord::CellPaddingRight:
    case RTFWord::CellPaddingTopUnit:
    case RTFWord::CellPaddingLeftUnit:
    case RTFWord::CellPaddingBottomUnit:
    case RTFWord::CellPaddingRightUnit:
    case RTFWord::RowPaddingTop:
    case RTFWord::RowPaddingLeft:
    case RTFWord::RowPaddingBottom:
    case RTFWord::RowPaddingRight:
    case RTFWord::RowPaddingTopUnit:
    case RTFWord::RowPaddingLeftUnit:
    case RTFWord::RowPaddingBottomUnit:
    case RTFWord::RowPaddingRightUnit: setPadding(word, value); break;
    case RTFWord::RowGap: rowPadding_.gapTwips = clampPadding(value); break;
    case RTFWord::Cell:
        // \cell and \row act only in text. A waiting label and a lone surrogate go in before the
        // cell or row is closed.
        if (inText()) {
            resolveSurrogate();
            placeListLabel(charFormat());
            builder_->endCell(blockFormat(), charFormat());
        }
        // An attachment mark does not carry across a cell boundary.
        swallowAttachmentMark_ = false;
        break;
    case RTFWord::Row:
        if (inText()) {
            resolveSurrogate();
            placeListLabel(charFormat());
            builder_->endRow(blockFormat(), charFormat());
        }
        break;

    // The blip kind decides whether a picture is decoded at all: pictures of kind Other are
    // dropped at finish.
    case RTFWord::PNGBlip: picture_.kind = RTFPictureState::Kind::PNG; break;
    case RTFWord::JPEGBlip: picture_.kind = RTFPictureState::Kind::JPEG; break;
    case RTFWord::OtherPicture: picture_.kind = RTFPictureState::Kind::Other; break;
    case RTFWord::PictureGoalWidth: picture_.goalWidth = std::clamp(value, 0, kMaxTwips); break;
    case RTFWord::PictureGoalHeight: picture_.goalHeight = std::clamp(value, 0, kMaxTwips); break;
    // Scales are percentages, kept within 1 to 1000.
    case RTFWord::PictureScaleX: picture_.scaleX = std::clamp(value, 1, 1000); break;
    case RTFWord::PictureScaleY: picture_.scaleY = std::clamp(value, 1, 1000); break;
    case RTFWord::AttachmentWidth: attachment_.widthTwips = std::clamp(value, 0, kMaxTwips); break;
    case RTFWord::AttachmentHeight: attachment_.heightTwips = std::clamp(value, 0, kMaxTwips); break;
    }
}

QTextCharFormat RTFReader::charFormat() const {
    return RTFCharFormat(stack_.back().chr, fonts_, defaultFont_, colors_);
}

QTextBlockFormat RTFReader::blockFormat() const { return RTFBlockFormat(stack_.back().para); }

void RTFReader::commitFontEntry() {
    RTFFontEntry& entry = fontEntry_;
    // An explicit \cpg beats the charset. With neither, the name is decoded in the document's code
    // page while the entry's stored code page stays 0.
    const int codePage = entry.explicitCodePage > 0 ? entry.explicitCodePage : entry.charsetCodePage;
    QString name = entry.name + decoder_.decode(entry.nameBytes, codePage > 0 ? codePage : ansiCodePage_);
    name = name.trimmed();
    // An entry is kept only with a number and either a name or a family hint. A later entry with
    // the same number replaces the earlier one.
    if (entry.number >= 0 && (!name.isEmpty() || entry.hint != QFont::AnyStyle))
        fonts_[entry.number] = RTFFontInfo{name, entry.hint, codePage};
    entry = RTFFontEntry{};
}

void RTFReader::commitColor() {
    // At most 65536 entries. An entry with no component given is an invalid color, which later
    // means the default; otherwise each missing component is 0.
    if (colors_.size() < 65536)
        colors_.append(red_ < 0 && green_ < 0 && blue_ < 0
                           ? QColor()
                           : QColor(std::max(red_, 0), std::max(green_, 0), std::max(blue_, 0)));
    red_ = green_ = blue_ = -1;
}

void RTFReader::finishPicture(const RTFShapeState* shape) {
    // picture_ is emptied at once, so a picture that fails to decode leaves nothing behind for the
    // next one.
    RTFPictureState picture = std::move(picture_);
    picture_ = RTFPictureState{};
    if (picture.data.isEmpty() || picture.kind == RTFPictureState::Kind::Other) return;
    // Shape pictures skip this check: a shape is entered only from visible text.
    if (!shape && !textVisible()) return;
    const QImage image = textread::DecodeDocumentImage(picture.data);
    if (image.isNull()) return;
    QSizeF size = naturalSize(image);
    // Sizing runs in order: natural size, then the shape's box in twips, then \picwgoal/\pichgoal,
    // then the scale. For example, natural 720×360 points with \picwgoal2880 becomes 144 wide, and
    // \picscalex50 then makes it 72.
    if (shape && shape->right > shape->left && shape->bottom > shape->top)
        size = QSizeF(std::min(shape->right - shape->left, kMaxTwips) / 20.0,
                      std::min(shape->bottom - shape->top, kMaxTwips) / 20.0);
    if (picture.goalWidth > 0) size.setWidth(picture.goalWidth / 20.0);
    if (picture.goalHeight > 0) size.setHeight(picture.goalHeight / 20.0);
    size = QSizeF(size.width() * picture.scaleX / 100.0, size.height() * picture.scaleY / 100.0);
    resolveSurrogate();
    placeListLabel(charFormat());
    builder_->appendImage(image, size, charFormat(), top().para.inTable);
}

void RTFReader::finishAttachment() {
    RTFAttachmentState attachment = std::move(attachment_);
    attachment_ = RTFAttachmentState{};
    // The mark is swallowed even when no image is found, so the placeholder character never shows.
    if (!inText()) return;
    swallowAttachmentMark_ = true;
    const QString name = decoder_.decode(attachment.nameBytes, ansiCodePage_).trimmed();
    if (name.isEmpty()) return;

    QByteArray data;
    if (attachments_) {
        // When a map is given it is the only source; the folder is not consulted.
        data = attachments_->value(name);
    } else if (!baseFolder_.isEmpty()) {
        // Only files inside the folder: no absolute names, no way up.
        if (QDir::isAbsolutePath(name) || name.split(QLatin1Char('/')).contains(QStringLiteral(".."))) return;
        QFile file(QDir(baseFolder_).filePath(name));
        // Files that cannot be opened or are larger than the limit are skipped without an error.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxAttachmentBytes) return;
        data = file.readAll();
    }
    if (data.isEmpty()) return;
    const QImage image = textread::DecodeDocumentImage(data);
    if (image.isNull()) return;
    QSizeF size = naturalSize(image);
    // The stated size applies only when both width and height are given.
    if (attachment.widthTwips > 0 && attachment.heightTwips > 0)
        size = QSizeF(attachment.widthTwips / 20.0, attachment.heightTwips / 20.0);
    if (top().chr.hidden) return;
    resolveSurrogate();
    placeListLabel(charFormat());
    builder_->appendImage(image, size, charFormat(), top().para.inTable);
}

}  // namespace

// With attachments, names are looked up in the map and baseFolder is not used for them. The result
// is null, with error set, only for input without an RTF header or with groups nested too deeply.
std::unique_ptr<QTextDocument> ReadRTFDocumentWithAttachments(const QByteArray& bytes, const QString& baseFolder,
                                                              const QHash<QString, QByteArray>* attachments,
                                                              QString* error) {
    RTFReader reader(bytes, baseFolder, attachments);
    return reader.read(error);
}

std::unique_ptr<QTextDocument> ReadRTFDocument(const QByteArray& bytes, const QString& baseFolder,
                                               QString* error) {
    // Attachments are then loaded from files under baseFolder, when it is not empty.
    return ReadRTFDocumentWithAttachments(bytes, baseFolder, nullptr, error);
}
