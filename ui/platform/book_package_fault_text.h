// A book's package that could not be read, as the reader tells the user where the book's tree
// node, its table of contents or its page meets it.
#pragma once

#include "platform/cstring.h"

class CUiTexts;

// The package that the calling thread's last request through the current connection could not
// read (CDataSource::GetBookPackageFault), in the interface language: the status code's text
// (GetShownErrorText), then the file named as damaged, as one that cannot be read with the file
// layer's cause, or as missing. "" when that request read every package it opened, and without
// a connection.
CString DescribeBookPackageFault(const CUiTexts& texts);

// Shows DescribeBookPackageFault in an error message box when it says something; true then.
bool ShowBookPackageFault(const CUiTexts& texts);
