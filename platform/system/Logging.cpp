/*
 * Defines the six declared categories; each shows info and above, so debug stays off until a rule
 * enables it.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcEngine, "pagloom.engine", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPdf, "pagloom.pdf", QtInfoMsg)
Q_LOGGING_CATEGORY(lcImage, "pagloom.image", QtInfoMsg)
Q_LOGGING_CATEGORY(lcText, "pagloom.text", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWeb, "pagloom.web", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "pagloom.app", QtInfoMsg)
