// Text-mode line reading. The original platform read text files in text mode,
// where a carriage return before the line feed never reached the program;
// here files are read as bytes, so the reader drops that carriage return
// itself. Lines may be of any length. Every text file format of the system
// reads its lines here.
#ifndef TEXTLINE_H
#define TEXTLINE_H

#include <istream>
#include <string>

// Reads the next line without its line feed into sLine. In text mode a
// carriage return right before the line feed is dropped as well; one that
// ends the stream without a line feed after it stays part of the line, as in
// the original text mode. False at the end of the stream when no character
// was left to read, and on a read error (the stream is bad then).
bool ReadTextLine(std::istream& oStream, std::string& sLine, bool bTextMode = true);

#endif
