#pragma once
// Type identifiers: reverse-DNS names of file formats ("public.jpeg", "com.adobe.pdf", ...), the file
// extensions that carry them, and which type is a kind of which ("public.jpeg" conforms to "public.image",
// which conforms to "public.data" and "public.content", and so on up to "public.item").
//
// One fixed table serves every caller that asks the platform for a file's type: it is built into the program
// and never changes, so every function here is pure and may be called from any thread. A file's type comes
// from its extension (compared in lower case); file contents are looked at only for a file without an
// extension, and only to recognise a PDF ("%PDF-" at the start). An extension that the table does not know
// gives no identifier (an empty string): no identifiers are made up for unknown extensions.
//
// Identifiers are returned in their declared spelling. Conformance questions compare identifiers without
// regard to case, as type identifiers are case-insensitive names.

#include <QString>
#include <QUrl>

// The identifier of the file at a local file URL; empty when the URL is not a local file, the file does not
// exist, or its type is unknown. A folder is "public.folder" unless its extension names a package format
// (such as "rtfd"). An extension-less regular file whose first bytes are "%PDF-" is "com.adobe.pdf".
QString TypeIdentifierForURL(const QUrl& url);

// The four-character type code of the file at a local file URL, written quoted ("'PDF '"), or empty. Files
// here carry no type codes, so one is derived from the contents for the only code anything asks about: an
// extension-less regular file with "%PDF-" in its first 1024 bytes has "'PDF '". Links are followed.
QString TypeCodeForURL(const QUrl& url);

// The identifier that files with this extension (without the dot, any case) have; empty when unknown.
QString TypeIdentifierForExtension(const QString& extension);

// True when identifier names the type parent or one of its subtypes. Every identifier conforms to itself,
// declared or not; an undeclared identifier conforms to nothing else. Empty identifiers conform to nothing.
bool TypeConformsTo(const QString& identifier, const QString& parent);

// The usual extension (without the dot) for files of this type; empty when the type has none (abstract
// types such as "public.image") or is unknown.
QString PreferredExtensionForTypeIdentifier(const QString& identifier);

// True when the table declares the identifier (case-insensitive).
bool TypeIdentifierIsDeclared(const QString& identifier);

// The extension of the last component of a path, without the dot, as written (not lowered); empty for a
// name without a dot, a name ending in a dot, or a hidden name whose only dot leads (".profile").
QString PathExtension(const QString& path);
