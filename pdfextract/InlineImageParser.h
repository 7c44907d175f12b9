#pragma once
// Inline images (BI key value ... ID data EI) met while qpdf parses a content stream: the key and value
// operands between BI and ID of each image are collected and handed to a subclass, once when ID is reached
// and once more with the image's data when the data follows. With a stop question set, the parse ends once
// it answers true (asked every few hundred objects: the page's deadline).
//
// Threads: one parser belongs to the parse that drives it.

#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class InlineImageParser : public QPDFObjectHandle::ParserCallbacks {
public:
    void setStop(std::function<bool()> stop) { m_stop = std::move(stop); }
    void handleObject(QPDFObjectHandle object) override;
    void handleEOF() override {}

protected:
    // At ID: the operands between BI and ID, keys and values alternating (non-const: qpdf reads through
    // non-const handles).
    virtual void keysRead(std::vector<QPDFObjectHandle>& operands);
    // The image's data, right after its keys.
    virtual void imageRead(std::vector<QPDFObjectHandle>& operands, const std::string& data);
    // Every operator of the content, in order (BI and ID included), after the parser has taken it in.
    virtual void operatorRead(const std::string& op);

private:
    bool m_inImage = false;   // between BI and ID
    bool m_haveKeys = false;  // ID seen, the data not yet
    std::vector<QPDFObjectHandle> m_operands;
    std::function<bool()> m_stop;
    std::uint64_t m_objects = 0;
};
