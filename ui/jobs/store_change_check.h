// The check every change of the library the reader offers makes before it starts: a library
// that refuses writing is said to be read-only, with its folder, and nothing is asked or begun.
#pragma once

class CDataSource;
class CUiTexts;

// True when connection's library may be changed (CDataSource::CheckStoreWritable answers 0).
// Otherwise shows one message box with the status's text in the interface language and the
// library's data folder, and answers false. User-interface thread.
bool StoreMayChange(CDataSource& connection, const CUiTexts& texts);
