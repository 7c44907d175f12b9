#pragma once
// Stream data kept on disk until a document is written: large image streams (the encoded page images of a
// long run) are appended to one scratch file of the process and read back while the writer streams the
// document out, so memory no longer grows with the number of pages.
//
// The scratch file is made unlinked in the temporary folder (nothing is left behind, whatever happens) and
// lives as long as any stream data spooled into it; it is shared by every document of the process. When no
// scratch file can be made, the data stay in memory.
//
// Threads: any; appends and reads are serialised by the spool's own lock.

#include <qpdf/QPDFObjectHandle.hh>

#include <QByteArray>
#include <memory>

// A provider for a stream whose data are bytes (spooled to disk when they are at least minimumSpooled
// bytes long, else kept in memory). The provider owns what it needs; set it with replaceStreamData.
std::shared_ptr<QPDFObjectHandle::StreamDataProvider> SpooledStreamData(const QByteArray& bytes,
                                                                       qsizetype minimumSpooled = 256 * 1024);
// A provider for a stream whose data are bytes kept in memory (shared with the caller's copy), for a
// document that is written out as soon as it is made.
std::shared_ptr<QPDFObjectHandle::StreamDataProvider> InMemoryStreamData(const QByteArray& bytes);
