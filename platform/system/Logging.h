#pragma once
// The program's diagnostic areas. Every message goes through one of these categories, so that
// QT_LOGGING_RULES turns areas on and off ("pagloom.image.debug=true"). Debug messages are off by default;
// warnings are for conditions a developer must see, never for a failure the user is told about anyway (that
// travels as a failure reason, see Failure.h).

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)  // pagloom.engine: drivers, options, outputs
Q_DECLARE_LOGGING_CATEGORY(lcPdf)     // pagloom.pdf: documents, writing, extraction
Q_DECLARE_LOGGING_CATEGORY(lcImage)   // pagloom.image: image files and codecs
Q_DECLARE_LOGGING_CATEGORY(lcText)    // pagloom.text: document readers and printing
Q_DECLARE_LOGGING_CATEGORY(lcWeb)     // pagloom.web: the web engine
Q_DECLARE_LOGGING_CATEGORY(lcApp)     // pagloom.app: the window
