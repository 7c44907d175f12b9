/*
 * Collects the operands between BI and ID in m_operands and passes them to keysRead at ID, then to
 * imageRead with the inline image that follows; two flags track the current step, and every
 * operator also goes to operatorRead.
 */
#include "InlineImageParser.h"

void InlineImageParser::handleObject(QPDFObjectHandle object) {
    // The counter only moves when a stop question is set, which is then asked on the 256th, 512th,
    // … object.
    if (m_stop && ++m_objects % 256 == 0 && m_stop()) terminateParsing();
    if (object.isOperator()) {
        const std::string op = object.getOperatorValue();
        if (op == "BI") {
            m_inImage = true;
            m_operands.clear();
        } else if (op == "ID") {
            if (m_inImage) keysRead(m_operands);
            // A stray ID without an open BI leaves no keys pending, so no image data is reported
            // for it.
            m_haveKeys = m_inImage;
            m_inImage = false;
        } else {
            m_haveKeys = false;
        }
        operatorRead(op);
        return;
    }
    if (object.isInlineImage() && m_haveKeys) {
        m_haveKeys = false;
        imageRead(m_operands, object.getInlineImageValue());
        return;
    }
    if (m_inImage) m_operands.push_back(object);
}

void InlineImageParser::keysRead(std::vector<QPDFObjectHandle>&) {}

void InlineImageParser::imageRead(std::vector<QPDFObjectHandle>&, const std::string&) {}

void InlineImageParser::operatorRead(const std::string&) {}
