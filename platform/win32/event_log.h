// The Windows Application log: a program registered there as an event source, and one event
// written under a source's name.
#pragma once
#include <string>

#include "platform/win32/win32_base.h"

namespace qm::win32 {

// Registers `source` in the Application log with this program's own file as its message file
// (the viewer takes an event's text from the message table compiled into it), when this process
// may write that key. A registration that names another file is left alone while that file is
// there (another copy of the program, installed elsewhere, may own it), and taken over once it
// is gone. Says nothing: without the rights (or with another owner) the events are written all
// the same, and the viewer shows their words as data instead of as their text.
void ClaimEventSource(const std::wstring& source);

// Writes one event: `text` its only insertion string (the message of every ID is "%1"), `data`
// (UTF-8) its binary data, shortened to what an event record takes. False when the system
// refused it; the caller decides whether that matters.
bool WriteEvent(const std::wstring& source, WORD type, DWORD id, const std::string& text,
                const std::string& data);

}  // namespace qm::win32
