#pragma once
// The end of a qpdf output pipeline that writes into a CheckedFile.
//
// qpdf calls write() from deep inside QPDFWriter::write(), in places (its encryption among them) where an
// exception thrown by a pipeline ends the process. So this pipeline never throws: a failed write is kept in
// the CheckedFile, later bytes are dropped, and the caller asks file.failed() / file.commit() once
// QPDFWriter::write() has returned. Not owned: the file outlives the pipeline.

#include <qpdf/Pipeline.hh>

#include "CheckedFile.h"

class CheckedFilePipeline final : public Pipeline {
public:
    explicit CheckedFilePipeline(CheckedFile& file) : Pipeline("checked file", nullptr), m_file(file) {}
    void write(unsigned char const* data, size_t length) override { m_file.write(data, length); }
    void finish() override {}

private:
    CheckedFile& m_file;
};
