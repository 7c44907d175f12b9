#pragma once
// For the PDF-side fuzz targets: the input is the body of a PDF, object 1 first ("<< ... >>" or
// "<< ... >>\nstream\n...\nendstream"), optionally followed by "endobj" and further numbered objects that
// object 1 refers to ("2 0 obj ... endobj"). It is wrapped into a file with a catalogue of its own and
// opened by qpdf (nullptr when it cannot be), which rebuilds the cross-reference table, so references, streams and cycles all work as in
// a real file. Warnings are suppressed.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

struct FuzzPDFObjects {
    std::string file;  // qpdf reads the memory file lazily: it lives as long as the document
    std::unique_ptr<QPDF> pdf;
    QPDFObjectHandle first;  // object 1 (a null object when the input defines none)
};

inline std::unique_ptr<FuzzPDFObjects> OpenFuzzPDFObjects(const uint8_t* data, size_t size) {
    auto objects = std::make_unique<FuzzPDFObjects>();
    std::string& file = objects->file;
    file = "%PDF-1.7\n1 0 obj\n";
    file.append(reinterpret_cast<const char*>(data), size);
    file += "\nendobj\n9000 0 obj\n<< /Type /Catalog /Pages 9001 0 R >>\nendobj\n"
            "9001 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
            "trailer\n<< /Size 9002 /Root 9000 0 R >>\n%%EOF\n";
    try {
        auto pdf = std::make_unique<QPDF>();
        pdf->setSuppressWarnings(true);
        pdf->processMemoryFile("fuzz input", file.data(), file.size());
        objects->first = pdf->getObjectByID(1, 0);
        objects->pdf = std::move(pdf);
    } catch (const std::exception&) {
        return nullptr;
    }
    return objects;
}
