/*
 * Decodes a page's content, one stream or an array of them, into one buffer, asking the stop
 * question and checking the size limit on every piece qpdf writes. The joined bytes are then
 * parsed as a single content stream with the caller's callbacks, and the result tells whether the
 * parse ran, was stopped or hit the limit.
 */
#include "PageContentParse.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Collects decoded content. Throwing ends the stream's decoding: qpdf catches it and gives the stream up.
class BoundedContentSink final : public Pipeline {
public:
    BoundedContentSink(const std::function<bool()>& stop, qint64 limit)
        : Pipeline("page content", nullptr), m_stop(stop), m_limit(limit) {}

    void write(unsigned char const* data, size_t length) override {
        // The stop question comes first, so running out of time is reported even when the piece
        // would also pass the limit.
        if (m_stop()) {
            stopped = true;
            throw std::runtime_error("page content: out of time");
        }
        // Example: with limit 100 and 90 bytes held, a 20-byte piece makes 110 and is refused as
        // too large.
        if (qint64(bytes.size()) + qint64(length) > m_limit) {
            tooLarge = true;
            throw std::length_error("page content beyond the limit");
        }
        bytes.append(reinterpret_cast<const char*>(data), length);
    }
    void finish() override {}

    std::string bytes;
    bool stopped = false;
    bool tooLarge = false;

private:
    // Only a reference is kept, so stop must outlive the sink, as the caller's argument does in
    // ParseContentBounded.
    const std::function<bool()>& m_stop;
    const qint64 m_limit;
};

}  // namespace

ContentParse ParseContentBounded(QPDFObjectHandle contents, QPDFObjectHandle::ParserCallbacks* callbacks,
                                 const std::function<bool()>& stop, qint64 limit) {
    std::vector<QPDFObjectHandle> streams;
    if (contents.isStream()) streams.push_back(contents);
    else if (contents.isArray()) streams = contents.getArrayAsVector();
    QPDF* owner = nullptr;
    BoundedContentSink sink(stop, limit);
    for (QPDFObjectHandle& stream : streams) {
        if (!stream.isStream()) continue;
        if (!owner) owner = stream.getOwningQPDF();
        // A newline between streams keeps the last token of one from joining the first token of
        // the next.
        if (!sink.bytes.empty() && sink.bytes.back() != '\n') sink.bytes.push_back('\n');
        const bool decoded = stream.pipeStreamData(&sink, 0, qpdf_dl_specialized);
        // stop() is asked again here because the sink only asks when something is written.
        if (sink.stopped || stop()) return ContentParse::Stopped;
        if (sink.tooLarge) return ContentParse::TooLarge;
        // A stream that cannot be decoded ends the joining; what was gathered so far is still
        // parsed.
        if (!decoded) break;
    }
    if (sink.bytes.empty() || !owner) return ContentParse::Done;
    // The buffer reads the bytes in place; the stream is emptied after the parse, so that the document
    // keeps no pointer into them.
    auto data = std::make_shared<Buffer>(reinterpret_cast<unsigned char*>(sink.bytes.data()), sink.bytes.size());
    QPDFObjectHandle parsed = QPDFObjectHandle::newStream(owner, data);
    struct Empty {
        QPDFObjectHandle& stream;
        // The destructor runs even when parseAsContents throws, so the stream is emptied on every
        // way out.
        ~Empty() { stream.replaceStreamData(std::string(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull()); }
    } empty{parsed};
    parsed.parseAsContents(callbacks);
    return ContentParse::Done;
}
