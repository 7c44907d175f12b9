#pragma once
// Parsing the content of a page or a form XObject with qpdf under a page's bound.
//
// qpdf's own page parser decodes every content stream into one buffer before it parses a token, so a page
// whose content inflates to gigabytes would be held whole and would take as long as it takes. Here the
// streams are decoded through a sink that asks `stop` (the page's deadline) as the bytes arrive and refuses
// content beyond a size limit; the parse itself reads the decoded bytes in place.
//
// Units: bytes. Threads: the caller's; the QPDF document must not be used by another thread meanwhile.

#include <QtGlobal>
#include <functional>

#include <qpdf/QPDFObjectHandle.hh>

// The decoded content of one page (or form) that is parsed at most (ordinary pages have a few MiB).
inline constexpr qint64 kMaxPageContentBytes = qint64(256) << 20;

enum class ContentParse {
    Done,      // parsed to its end, to the first stream that cannot be decoded, or until the callbacks
               // ended the parse (they know why)
    Stopped,   // stop() answered true while the content was decoded; nothing was parsed
    TooLarge,  // the decoded content exceeds the limit; nothing was parsed
};

// Parses contents (a page's /Contents, a stream or an array of streams, or a form XObject's stream) with
// callbacks. Streams are joined by a line break, as qpdf joins them; a stream that cannot be decoded ends
// the content (what came before it is parsed). Parse errors reach the caller as qpdf's exceptions. stop
// is asked as decoded bytes arrive; during the parse the callbacks ask it themselves (InlineImageParser's
// setStop) and end the parse with terminateParsing.
ContentParse ParseContentBounded(QPDFObjectHandle contents, QPDFObjectHandle::ParserCallbacks* callbacks,
                                 const std::function<bool()>& stop, qint64 limit = kMaxPageContentBytes);
