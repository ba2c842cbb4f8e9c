// Text-mode line reading. The original platform read text files in text mode,
// where a carriage return before the line feed never reached the program;
// here files are read as bytes, so the reader drops that carriage return
// itself. Lines may be of any length.
#ifndef TEXTLINE_H
#define TEXTLINE_H

#include <istream>
#include <string>

// Reads the next line without its line end into sLine. False at the end of
// the stream when no character was left to read.
bool ReadTextLine(std::istream& oStream, std::string& sLine);

#endif
