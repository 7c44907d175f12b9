#pragma once
// The texts pagloom-engine prints for --help and --version: its usage, every entry point with the fields of
// its options and the codes they take. Kept beside the job readers (EngineJob.cpp, ImageConversionJob.cpp),
// whose field names it lists.

#include <QString>

QString EngineHelpText();
QString EngineVersionLine();  // "pagloom-engine 0.1"
